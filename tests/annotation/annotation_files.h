#pragma once
// A project with preprocessed "Protein" and "Glycoform" matrices and a reference-data folder,
// in a fresh temporary folder per test.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "callbacks/project/project.h"

namespace kalvora::callbacks::testing {

class AnnotationFiles : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A preprocessed matrix of two samples whose columns are `features`.
  void preprocess(const std::string& source, const std::vector<std::string>& features) const;
  void write_proteins(const std::string& text) const;
  // The workbook's sheet `sheet`: a title row, `header` in row 2, then `rows`.
  void write_workbook(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
                      const std::string& sheet = "Glycosite and glycoprotein DB") const;

  Project project() const { return Project(paths); }

  std::filesystem::path root, out, database;
  std::string paths;  // OutDir, Meta, Glycoform, Protein
};

}  // namespace kalvora::callbacks::testing
