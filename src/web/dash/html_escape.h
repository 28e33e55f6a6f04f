#pragma once

#include <string>
#include <string_view>

namespace kalvora::web {

// Text made safe to place inside HTML elements and quoted attributes.
std::string escape_html(std::string_view text);

}  // namespace kalvora::web
