/*
 * Builds and reads the TAB-separated project-paths text. paths_text_of joins a ProjectFiles into
 * "OutDir=", an optional "ParamDir=", "Meta=" and one "name=file" per source, in that order,
 * checking each value first. source_of splits one --source argument. paths_text_of_file_content
 * rejoins a file's lines or TAB-separated entries into that single-line form.
 */
#include "paths_text.h"

#include <stdexcept>

namespace kalvora::app {

namespace {

void check_value(const std::string& what, const std::string& value) {
  if (value.empty()) throw std::invalid_argument(what + " is empty");
  if (value.find_first_of("\t\r\n") != std::string::npos)
    throw std::invalid_argument(what + " holds a TAB or a line break: " + value);
}

}  // namespace

// Splits at the first "=", so "Protein=a=b.txt" gives the name "Protein" and the file "a=b.txt";
// an empty name or file passes here and is refused later by paths_text_of.
std::pair<std::string, std::string> source_of(const std::string& name_eq_file) {
  auto eq = name_eq_file.find('=');
  if (eq == std::string::npos) throw std::invalid_argument("--source wants NAME=FILE, got: " + name_eq_file);
  return {name_eq_file.substr(0, eq), name_eq_file.substr(eq + 1)};
}

std::string paths_text_of(const ProjectFiles& files) {
  check_value("the output folder (--out-dir)", files.out_dir);
  check_value("the sample-information file (--meta)", files.meta);
  if (files.sources.empty()) throw std::invalid_argument("no expression source (--source NAME=FILE) given");
  std::string text = "OutDir=" + files.out_dir;
  if (!files.param_dir.empty()) {
    check_value("the settings folder (--param-dir)", files.param_dir);
    text += "\tParamDir=" + files.param_dir;
  }
  text += "\tMeta=" + files.meta;
  for (const auto& [name, file] : files.sources) {
    check_value("a source name", name);
    // The reader takes the key up to the last "=" of an entry, so a name may not hold one.
    if (name == "OutDir" || name == "ParamDir" || name == "Meta" || name.find('=') != std::string::npos)
      throw std::invalid_argument("a source may not be named " + name);
    check_value("the file of source " + name, file);
    text += "\t" + name + "=" + file;
  }
  return text;
}

std::string paths_text_of_file_content(const std::string& content) {
  std::string text;
  std::string entry;
  auto flush = [&] {
    // An entry made only of spaces is dropped, so blank lines and doubled TABs add no empty entry;
    // for example "a\n\n b" gives "a", a TAB, then " b", with the leading space kept.
    if (entry.find_first_not_of(" \t\r") != std::string::npos) text += (text.empty() ? "" : "\t") + entry;
    entry.clear();
  };
  for (char c : content) {
    if (c == '\n' || c == '\t') {
      flush();
    } else if (c != '\r') {
      entry += c;
    }
  }
  flush();
  return text;
}

}  // namespace kalvora::app
