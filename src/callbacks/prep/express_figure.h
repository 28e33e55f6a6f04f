#pragma once
// The figures this library draws itself are the ones Plotly Express would draw (a box per
// sample, a bar per phenotype value): the frame Plotly Express gives them, and the layout
// update that plotly.py applies on top of it.

#include <string>

#include "callbacks/project/option_list.h"

namespace kalvora::callbacks {

// {"data": [trace], "layout": {template, both axes titled, legend, margin, <mode>}} as
// Plotly Express lays out one trace on a single x/y pair of axes.
Json express_figure(Json trace, const std::string& x_title, const std::string& y_title,
                    const std::string& mode_key, const std::string& mode_value);

// Sets the layout keys in the order given, merging nested objects the way update_layout
// does (an axis keeps its anchor and title when a style is applied to it).
void update_layout(Json& figure, const Json& values);

}  // namespace kalvora::callbacks
