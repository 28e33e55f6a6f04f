// Runs one section on a project and ends at once, exit status 0, when the replacement of its
// folder reaches the named step (as a kill -9 or a power cut would end it); exit status 1 when
// it never does. The replacement tests start it as a process of its own rather than forking
// themselves: a fork inherits the state of the test's thread pool without its threads, and a
// parallel loop in the child could wait on them for ever.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>

#include "callbacks/project/result_folder.h"
#include "run_sections.h"

int main(int argc, char** argv) {
  using namespace kalvora;
  if (argc != 4) {
    std::cerr << "usage: killed_run PROJECT_PATHS SECTION STEP\n";
    return 2;
  }
  const std::string step = argv[3];
  try {
    const callbacks::Project project(argv[1]);
    const servane::testing::Section& section = servane::testing::section_named(argv[2]);
    const callbacks::ScopedStepHook hook([&](std::string_view at) {
      if (at == step) ::_exit(0);
    });
    section.run(project);
  } catch (const std::exception& e) {
    std::cerr << e.what() << "\n";
  }
  return 1;
}
