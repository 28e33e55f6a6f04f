/*
 * Sets up and removes the temporary project the preprocessing tests share, and provides their file
 * helpers and comparisons. SetUp makes a randomly named folder with out, data and samples
 * sub-folders, copies two test data files into data, writes a small glycoform matrix beside them
 * and points the default sample folder at samples. TearDown removes the whole folder with
 * everything a test wrote into it.
 */
#include "project_fixture.h"

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "defaults/defaults.h"

namespace kalvora::callbacks::testing {

// Glycoform: four samples, the QC sample sorting first.
constexpr const char* kGlycoform =
    "SampleID\tG1\tG2\n"
    "S2\t4.0\t1.0\n"
    "S1\t2.0\t\n"
    "QC1\t8.0\t2.0\n"
    "S3\t1.0\t0.5\n";

void ProjectTest::SetUp() {
  std::random_device seed;
  // The number from random_device names the folder, so separate runs get separate folders.
  root = fs::temp_directory_path() / ("kalvora-prep-" + std::to_string(seed()));
  out = root / "out";
  data = root / "data";
  samples = root / "samples";
  for (const auto& dir : {out, data, samples}) fs::create_directories(dir);
  fs::copy_file(fs::path(KALVORA_TEST_DATA) / "protein.tsv", data / "protein.tsv");
  fs::copy_file(fs::path(KALVORA_TEST_DATA) / "info.txt", data / "info.txt");
  write(data / "glycoform.txt", kGlycoform);
  // Bare file names then resolve under this test's samples folder.
  defaults::set_sample_dir(samples.string());
}

void ProjectTest::TearDown() { fs::remove_all(root); }

std::string ProjectTest::paths(const std::string& extra) const {
  std::string text = "OutDir=" + out.string() + "\tMeta=" + (data / "info.txt").string() +
                     "\tProtein=" + (data / "protein.tsv").string() +
                     "\tGlycoform=" + (data / "glycoform.txt").string();
  // Extra entries follow a TAB, the separator between entries.
  if (!extra.empty()) text += "\t" + extra;
  return text;
}

void ProjectTest::write(const fs::path& path, const std::string& text) {
  // Binary mode writes the text byte for byte, with no line-ending translation.
  std::ofstream file(path, std::ios::binary);
  file << text;
}

std::string ProjectTest::read(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void expect_same_matrix(const Table& actual, const Table& expected) {
  EXPECT_EQ(actual.index, expected.index);
  EXPECT_EQ(actual.columns, expected.columns);
  const std::vector<double> a = actual.row_major(), e = expected.row_major();
  ASSERT_EQ(a.size(), e.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    // NaN never equals itself, so an expected NaN is checked with isnan instead.
    if (std::isnan(e[i])) EXPECT_TRUE(std::isnan(a[i])) << "value " << i;
    else EXPECT_DOUBLE_EQ(a[i], e[i]) << "value " << i;
  }
}

// The whole file is parsed on each call, and at() throws if no figure has that name.
Json reference_figure(const std::string& name) {
  std::ifstream in(std::string(KALVORA_TEST_DATA) + "/figures.json");
  return Json::parse(in).at(name);
}

}  // namespace kalvora::callbacks::testing
