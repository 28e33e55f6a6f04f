#pragma once
// Building blocks shared by the figure functions: an empty figure with the template, traces
// written the way plotly.py writes them, and numbers with NaN as null.

#include <string>
#include <vector>

#include "chartora/chartora.h"

namespace kalvora::chartora {

// {"data": [], "layout": {"template": ...}}: what plotly.py's go.Figure() serialises to.
Json new_figure();

// A trace of the given type. plotly.py writes trace properties sorted by name with "type"
// last; props are given as an unordered json so that order comes for free.
Json make_trace(const std::string& type, const nlohmann::json& props);

// NaN and infinities become null: Plotly leaves those points out.
Json number(double value);
nlohmann::json numbers(const std::vector<double>& values);
nlohmann::json texts(const std::vector<std::string>& values);

// The axis style most figures give both axes.
Json axis_template();

// Sets layout keys in the order given, merging nested objects (so an axis keeps its title
// when a style is applied after it, as update_layout does).
void update_layout(Json& figure, const Json& values);

// A (possibly nested) text as plotly.py writes titles: {"text": ...}.
Json title_of(const std::string& text);

}  // namespace kalvora::chartora
