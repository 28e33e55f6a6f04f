#pragma once
// The project-paths text: TAB-separated "key=value" entries naming the output root (OutDir),
// the settings folder (ParamDir), the sample-information file (Meta) and one matrix per source.

#include <string>
#include <utility>
#include <vector>

namespace kalvora::app {

struct ProjectFiles {
  std::string out_dir;
  std::string meta;
  std::vector<std::pair<std::string, std::string>> sources;  // name, matrix file
  std::string param_dir;                                     // optional
};

// Throws std::invalid_argument for a missing part, a source name that is a reserved key or
// empty, or a value holding a TAB or a line break (it would split the text).
std::string paths_text_of(const ProjectFiles& files);
// "NAME=FILE" of --source.
std::pair<std::string, std::string> source_of(const std::string& name_eq_file);
// The text of a --paths-file: entries may be separated by TABs or by lines.
std::string paths_text_of_file_content(const std::string& content);

}  // namespace kalvora::app
