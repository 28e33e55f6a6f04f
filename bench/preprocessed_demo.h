#pragma once
// The demo project written to a folder with its matrices taken as already preprocessed (no step
// applied), so an analysis run reads exactly what `kalvora demo` serves.

#include <filesystem>
#include <optional>
#include <string>

#include "callbacks/project/my_path.h"
#include "demo/demo_project.h"

namespace kalvora::bench {

// Writes the demo project under `root` and returns its project-paths text.
inline std::string preprocessed_demo(const std::filesystem::path& root) {
  demo::write_demo_project(root.string());
  const std::string paths = demo::demo_paths_text(root.string());
  const callbacks::MyPath my_path(paths);
  for (const auto& [source, file] : my_path.get_expression_files())
    std::filesystem::copy_file(file, my_path.get_preprocess_path(std::optional<std::string>(source)),
                               std::filesystem::copy_options::overwrite_existing);
  return paths;
}

}  // namespace kalvora::bench
