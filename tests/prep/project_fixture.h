#pragma once
// A small project in a temporary folder: two sources ("Protein", "Glycoform"), a
// sample-information table with "Pairs", and an output root; settings are written per test.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "callbacks/project/option_list.h"
#include "callbacks/project/project.h"
#include "table/table.h"

namespace kalvora::callbacks::testing {

namespace fs = std::filesystem;

class ProjectTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // "OutDir=...<TAB>Meta=...<TAB>Protein=...<TAB>Glycoform=..." plus `extra` entries.
  std::string paths(const std::string& extra = "") const;
  Project project(const std::string& extra = "") const { return Project(paths(extra)); }
  std::string settings_path() const { return (out / "preprocess_settings.txt").string(); }
  std::string matrix_path(const std::string& base) const {
    return (out / "Preprocess" / (base + "_preprocess.txt")).string();
  }

  static void write(const fs::path& path, const std::string& text);
  static std::string read(const fs::path& path);

  fs::path root, out, data, samples;
};

// Same labels, columns and values (NaN equal to NaN).
void expect_same_matrix(const Table& actual, const Table& expected);

// The reference figures made by data/make_figures.py.
Json reference_figure(const std::string& name);

}  // namespace kalvora::callbacks::testing
