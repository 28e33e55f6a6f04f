#include "layout/page_style.h"

#include "layout/grid_style.h"

namespace kalvora::layout {

namespace {

// dcc.Loading draws its spinner in a layer over the whole of its children, centred: over the
// words of the line it wraps. Its line keeps a margin on the left, and the layer is narrowed to
// that margin (the Loading's own styles are inline, hence !important), so the spinner turns
// beside the words. The Loading gives its class to its outer box and to the box of its children;
// the outer box is the one positioned. The layer is sized only while it holds a spinner: idle, it
// is an empty box in the flow, and a height there would move what stands below the line each time
// a spinner came and went.
const char* const line_css = R"css(
.kalvora-line { position: relative; }
.kalvora-line > .kalvora-line { position: static; margin-left: 34px; }
.kalvora-line > .kalvora-line ~ div:not(:empty) { width: 30px !important; height: 26px !important; overflow: hidden; }
.kalvora-line > .kalvora-line ~ div > * { transform: scale(0.5); margin: 0 !important; }
/* While a run computes, or a result waits for one, the line says so with a spinner of its own in
   the margin, and no longer asks for a press. Both show after half a second, so that a call
   answered at once flashes nothing. */
.kalvora-running > .kalvora-running .kalvora-stale { display: none; }
.kalvora-running > .kalvora-running ~ div { display: none !important; }
.kalvora-running > .kalvora-running > div::before { content: "A run is going: the results show here once it has ended.";
  display: block; max-height: 0; overflow: hidden; padding: 0 8px; color: #1f3a5f; background: #e8f0fb;
  border-radius: 3px; animation: kalvora-open 0s 0.5s forwards; }
.kalvora-running > .kalvora-running > div::after { content: ""; position: absolute; left: 6px; top: 4px; width: 12px;
  height: 12px; border: 3px solid #c5d5ee; border-top-color: #1f3a5f; border-radius: 50%; visibility: hidden;
  animation: kalvora-turn 0.9s linear infinite, kalvora-appear 0s 0.5s forwards; }
@keyframes kalvora-open { to { max-height: 10em; padding: 4px 8px; } }
@keyframes kalvora-appear { to { visibility: visible; } }
@keyframes kalvora-turn { to { transform: rotate(360deg); } }
)css";

}  // namespace

std::string loading_of(std::string_view line) {
  constexpr std::string_view line_prefix = "loading-output-";
  return "loading-" + std::string(line.substr(line.starts_with(line_prefix) ? line_prefix.size() : 0));
}

const std::string& page_stylesheet() {
  static const std::string css = grid_stylesheet() + line_css;
  return css;
}

}  // namespace kalvora::layout
