#pragma once
// The page's own style sheet, served inline in the index page's head: the grid of the cards
// (grid_style.h), and the message lines with their loading indicators.

#include <string>
#include <string_view>

namespace kalvora::layout {

// The classes of the loading indicator (dcc.Loading: its `parent_className`) around a message
// line: as it stands, and while the section's run computes, or its result waits for runs going.
// Running, the line says a run is going, beside a spinner of its own, and hides its notice asking
// for a press.
inline constexpr const char* line_loading_class = "kalvora-line";
inline constexpr const char* running_loading_class = "kalvora-line kalvora-running";

// The loading indicator around the message line `line` ("loading-output-<name>"): "loading-<name>".
std::string loading_of(std::string_view line);

const std::string& page_stylesheet();

}  // namespace kalvora::layout
