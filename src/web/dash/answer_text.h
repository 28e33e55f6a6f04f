#pragma once
// The text of a callback's answer, {"multi":true,"response":{id:{property:value}}}, written in
// one pass straight from the handler's values: no envelope is built as JSON, no value copied.

#include <string>
#include <vector>

#include "web/dash/application.h"

namespace kalvora::web {

// Outputs left as they are (no_update) are left out; properties of one component are written
// together, components in the order of their first output. Empty when every output is left
// as it is. A duplicate output's mark is left out of its property ("children@notice" answers
// "children"): the page knows the property by its own name.
std::string answer_text(const std::vector<Dependency>& outputs, const CallbackResult& values);

}  // namespace kalvora::web
