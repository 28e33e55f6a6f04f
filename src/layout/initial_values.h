#pragma once
// The values the page starts its controls with, before any callback has answered: what a value
// sent by the page still holds when the callback that fills the control has not answered yet.

#include <string_view>

#include "web/dash/dash.h"

namespace kalvora::layout {

// The `value` the page gives the component `id` (a dropdown's first selection, a number
// input's number); null for a component without one, or that the page does not hold. Read
// once from the page the builders make.
const web::Json& initial_value(std::string_view id);

}  // namespace kalvora::layout
