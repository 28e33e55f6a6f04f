#pragma once
// The raw text of Plotly's default template, compiled into the library at build time.

#include <string_view>

namespace kalvora::chartora {

std::string_view plotly_template_text();

}  // namespace kalvora::chartora
