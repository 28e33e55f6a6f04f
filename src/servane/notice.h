#pragma once
// What a section says on its card when its work went through with something the user should
// know (a source that could not be read, its last results kept): a message line in the
// section's loading Div, or the empty text when there is nothing to say.

#include <string>
#include <vector>

#include "web/components.h"

namespace kalvora::servane {

web::Json notices(const std::vector<std::string>& lines);

}  // namespace kalvora::servane
