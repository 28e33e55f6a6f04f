// The demo project on disk and the project-paths text that names it.

#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "demo_test_support.h"
#include "table/read_csv.h"
#include "table/table_file.h"

namespace kalvora::demo::testing {
namespace {

namespace fs = std::filesystem;

const std::string database = KALVORA_DATABASE_DIR;
const std::vector<std::string_view> table_files = {sample_information_file, protein_file, glycoform_file};

std::map<std::string, std::string> entries(const std::string& paths_text) {
  std::map<std::string, std::string> found;
  for (const std::string& entry : split(paths_text, '\t')) {
    const std::size_t sign = entry.rfind('=');
    EXPECT_NE(sign, std::string::npos) << entry;
    found[entry.substr(0, sign)] = entry.substr(sign + 1);
  }
  return found;
}

// Every file of the folder (path inside it -> what `of` gives for it).
template <class Of>
std::map<std::string, std::string> every_file(const fs::path& folder, Of of) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file()) files[fs::relative(entry.path(), folder).string()] = of(entry.path());
  return files;
}

// Two runs, one of them over an existing project, give byte-identical files; the run over the
// existing project writes none of them again: each keeps its stamp (size, modification time,
// inode), which derived results record of their inputs.
TEST(DemoProjectFiles, EveryRunWritesTheSameFiles) {
  TempFolder first, second;
  const auto stamp = [](const fs::path& path) { return stamp_text(*stamp_if_file(path.string())); };
  write_demo_project(first.path.string(), database);
  const auto stamps = every_file(first.path, stamp);
  write_demo_project(second.path.string(), database);
  write_demo_project(first.path.string(), database);
  EXPECT_EQ(every_file(first.path, stamp), stamps);
  EXPECT_EQ(every_file(first.path, read_file), every_file(second.path, read_file));
  for (std::string_view name : table_files) EXPECT_GT(read_file(first.path / name).size(), 1000u) << name;
  for (const std::string name : {"database/brennic_human_2016.xlsx", "database/protein.txt",
                                 "output/user/database/enrichment/GO_Biological_Process.gmt"})
    EXPECT_EQ(stamps.count(name), 1u) << name;
}

TEST(DemoProjectFiles, TablesReadBackAsGenerated) {
  TempFolder folder;
  write_demo_project(folder.path.string());
  CsvOptions tabs;
  tabs.sep = '\t';
  const Table info = read_csv((folder.path / sample_information_file).string(), tabs);
  EXPECT_EQ(info.index, tables().sample_information.index);
  EXPECT_EQ(info.columns, tables().sample_information.columns);
  EXPECT_EQ(read_file(folder.path / sample_information_file).substr(0, 9), "SampleID\t");

  const Table protein = read_csv((folder.path / protein_file).string(), tabs);
  ASSERT_EQ(protein.columns, tables().protein.columns);
  ASSERT_EQ(protein.index, tables().protein.index);
  for (std::size_t col = 0; col < protein.n_cols(); ++col)
    for (std::size_t row = 0; row < protein.n_rows(); ++row) {
      const double written = tables().protein.data[col].number(row);
      const double read = protein.data[col].number(row);
      if (std::isnan(written)) ASSERT_TRUE(std::isnan(read)) << protein.columns[col];
      else ASSERT_EQ(read, written) << protein.columns[col];
    }
}

TEST(DemoProjectFiles, PathsTextNamesTheWrittenProject) {
  TempFolder folder;
  write_demo_project(folder.path.string());
  const std::map<std::string, std::string> found = entries(demo_paths_text(folder.path.string()));
  const fs::path root = fs::canonical(folder.path);
  EXPECT_EQ(found, (std::map<std::string, std::string>{
                       {"OutDir", (root / "output").string()},
                       {"Meta", (root / "clinical_information3.txt").string()},
                       {"Protein", (root / "protein_log2r_20210811.txt").string()},
                       {"Glycoform", (root / "glycoform_log2r_20210811.txt").string()}}));
  EXPECT_TRUE(fs::is_directory(found.at("OutDir")));
  for (const char* key : {"Meta", "Protein", "Glycoform"}) EXPECT_TRUE(fs::is_regular_file(found.at(key))) << key;
}

// A relative folder or a trailing separator must not leak into the text: values are taken as
// written, so "out//Preprocess" or a path relative to another working folder would follow.
TEST(DemoProjectFiles, PathsTextIsAbsoluteAndNormalised) {
  const std::string expected = demo_paths_text((fs::current_path() / "demo-here").string());
  EXPECT_EQ(demo_paths_text("demo-here"), expected);
  EXPECT_EQ(demo_paths_text("demo-here/"), expected);
  EXPECT_EQ(demo_paths_text("./x/../demo-here"), expected);
  EXPECT_EQ(expected.find("//"), std::string::npos);
}

// "=" would move the key/value split of an entry and TAB or a line break would split the
// text: such a folder is refused before anything is written.
TEST(DemoProjectFiles, FolderThatNoPathsTextCanNameIsRefused) {
  TempFolder parent;
  for (const std::string name : {"a=b", "a\tb", "a\nb"}) {
    const fs::path folder = parent.path / name;
    EXPECT_THROW(demo_paths_text(folder.string()), std::invalid_argument) << name;
    EXPECT_THROW(write_demo_project(folder.string()), std::invalid_argument) << name;
    EXPECT_FALSE(fs::exists(folder)) << name;
  }
}

TEST(DemoProjectFiles, GeneSetLibraryGoesToTheUserGeneSetFolder) {
  TempFolder with, without, empty_database;
  write_demo_project(with.path.string(), database);
  const fs::path copied = with.path / "output/user/database/enrichment/GO_Biological_Process.gmt";
  ASSERT_TRUE(fs::is_regular_file(copied));
  EXPECT_EQ(read_file(copied), read_file(fs::path(database) / "GO_Biological_Process.gmt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(copied.parent_path()), fs::directory_iterator()), 1)
      << "temporary file left behind";

  write_demo_project(without.path.string());
  EXPECT_FALSE(fs::exists(without.path / "output/user"));
  EXPECT_THROW(write_demo_project(with.path.string(), empty_database.path.string()), std::runtime_error);
}

}  // namespace
}  // namespace kalvora::demo::testing
