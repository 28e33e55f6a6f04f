#pragma once
// Shared fixtures of the demo tests: the generated tables (made once) and small helpers.

#include <filesystem>
#include <string>
#include <vector>

#include "demo/demo_project.h"
#include "table/table.h"

namespace kalvora::demo::testing {

// make_demo_tables() is deterministic, so every test may share one copy.
const DemoTables& tables();

std::vector<std::string> split(const std::string& text, char sep);
std::string read_file(const std::filesystem::path& path);

// Mean of the feature's present values over the samples of one "Pathological_Status" group
// (or of one stage, for the column "Stage(Categorical)"); NaN when the group has no value.
double group_mean(const Table& matrix, const std::string& feature, const std::string& column,
                  const std::string& group);

// A fresh empty folder under the system's temporary folder, removed with the object.
struct TempFolder {
  TempFolder();
  ~TempFolder();
  std::filesystem::path path;
};

}  // namespace kalvora::demo::testing
