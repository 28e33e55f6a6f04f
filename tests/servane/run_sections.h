#pragma once
// Every section's run on the small project, as the replacement tests drive it: in the test
// itself, and in the process of its own that a test ends at a step (killed_run/main.cpp).

#include <functional>
#include <string_view>
#include <vector>

#include "callbacks/project/project.h"

namespace kalvora::servane::testing {

struct Section {
  const char* name;
  callbacks::Folder folder;
  const char* input;    // the input file given in two versions: "protein.txt" or "info.txt"
  bool reads_matrices;  // the preprocessing runs before it, outside the fault
  bool keeps_others;    // false: its run empties its folder, the user's files there go
  bool shared;          // a second request while it runs shares it; else it waits for the lock
  std::function<void(const callbacks::Project&)> run;
};

const std::vector<Section>& sections();
// The section of that name; std::out_of_range for none.
const Section& section_named(std::string_view name);

}  // namespace kalvora::servane::testing
