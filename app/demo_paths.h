#pragma once

#include <string>

namespace kalvora::app {

// The demo project's paths text: its folder as the output root, and the default file names
// of the sample-information table and of the two sources, found in the sample folder.
std::string demo_paths_text(const std::string& folder);

}  // namespace kalvora::app
