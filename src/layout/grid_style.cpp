#include "layout/grid_style.h"

namespace kalvora::layout {

const std::string& grid_stylesheet() {
  // Floats rather than flex: a "row" nested in a column (the association samples) must still
  // stack its children, which only the column classes put side by side.
  static const std::string css = R"css(
.row { box-sizing: border-box; width: 100%; }
.row::after { content: ""; display: table; clear: both; }
/* Some pairs of halves sit in a Div without the "row" class; it must still hold its floats. */
div:has(> .columns) { display: flow-root; }
.columns { box-sizing: border-box; float: left; padding: 0 10px; }
.four.columns { width: 33.3333%; }
.six.columns { width: 50%; }
.eight.columns { width: 66.6667%; }
@media (max-width: 750px) { .columns { float: none; width: 100%; } }
/* A path input takes the whole width and a right margin besides: inline, the line break after it
   would stand past the page's right edge and make the whole page scroll sideways. */
#input-card > .dash-input-container { display: flex; }
)css";
  return css;
}

}  // namespace kalvora::layout
