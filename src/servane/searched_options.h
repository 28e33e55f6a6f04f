#pragma once
// A dropdown over thousands of features offers a page of them, and the ones matching what the
// user types: building its search over every option would hold the browser for most of a
// second at each page load, for a list nobody scrolls through.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "web/dash/dash.h"

namespace kalvora::servane {

// Options offered at once, at most.
inline constexpr std::size_t listed_options = 100;

// The options of `names` (in their order) that hold `typed` (any case), or the first of them
// when nothing is typed, at most listed_options; `chosen`, when it is one of `names`, always
// among them (first when it would not be), so the dropdown can show its label.
web::Json searched_options(const std::vector<std::string>& names, const std::optional<std::string>& typed,
                           const std::optional<std::string>& chosen);

}  // namespace kalvora::servane
