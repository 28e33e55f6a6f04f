#pragma once
// The record beside the preprocessed matrices ("derived_from.txt") as versions written before it
// kept what each matrix's steps dropped: the same rows without the last two columns
// (NoLogarithm, FilteredOut), as a project kept by such a version holds it.

#include <sstream>
#include <string>

namespace kalvora::callbacks::testing {

inline std::string without_dropped_counts(const std::string& record) {
  std::istringstream lines(record);
  std::string earlier;
  for (std::string line; std::getline(lines, line);) {
    for (int column = 0; column < 2; ++column) line.erase(line.rfind('\t'));
    earlier += line + "\n";
  }
  return earlier;
}

}  // namespace kalvora::callbacks::testing
