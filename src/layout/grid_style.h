#pragma once
// The style sheet that gives the page's grid classes their widths: "row" holds its cards side
// by side, "four columns", "six columns" and "eight columns" take a third, a half and two thirds
// of it. The cards set only class names, so the page needs this served with it (in the index
// page's head) to lay the sections out in rows.

#include <string>

namespace kalvora::layout {

const std::string& grid_stylesheet();

}  // namespace kalvora::layout
