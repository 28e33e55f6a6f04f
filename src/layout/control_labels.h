#pragma once
// The names the page shows for its controls, so that a message can name a control the way the
// user sees it ("FDR threshold") rather than by its component id.

#include <string>
#include <string_view>

namespace kalvora::layout {

// The caption standing above the control `id` on the page (a dropdown, a number or text input,
// a checklist), or a button's own text; `id` itself for a component the page does not caption.
// Read once from the page the builders make.
std::string control_label(std::string_view id);
// The same in double quotes, as messages cite it: "FDR threshold".
std::string quoted_label(std::string_view id);

}  // namespace kalvora::layout
