#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

#include <sys/stat.h>

#include "callbacks/data_tables.h"
#include "callbacks/preprocess_refresh.h"
#include "callbacks/preprocess_run.h"
#include "errors/errors.h"
#include "preprocess/preprocess.h"
#include "project_fixture.h"

namespace kalvora::callbacks::testing {
namespace {

const std::string kHeader = "Source\tPath\tTransformation\tNormalization\tImputation\tFilter\n";

class PreprocessRunTest : public ProjectTest {
 protected:
  Table read_matrix(const std::string& path) const { return *standard_read_expression_file(path); }
  Table source(const std::string& file) const { return read_matrix((data / file).string()); }
  static fs::file_time_type written(const std::string& path) { return fs::last_write_time(path); }
  // Makes `path` look older than everything written since, so a later write is newer.
  static void age(const fs::path& path) { fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1)); }
};

TEST_F(PreprocessRunTest, FreshProjectWritesEveryMatrixAndTheDefaultSettings) {
  const callbacks::PreprocessRun run = init_preprocess_data(project());

  EXPECT_EQ(run.sources.options, Json::parse(R"([{"label": "Glycoform", "value": "Glycoform"},
                                                  {"label": "Protein", "value": "Protein"}])"));
  EXPECT_EQ(run.sources.value, "Glycoform");
  EXPECT_TRUE(run.notices.empty());
  EXPECT_EQ(read(settings_path()),
            kHeader + "Glycoform\t" + matrix_path("glycoform") + "\tNA\tNA\tNA\t50\n" +
                "Protein\t" + matrix_path("protein") + "\tNA\tNA\tNA\t50\n");
  expect_same_matrix(read_matrix(matrix_path("protein")), source("protein.tsv"));
  expect_same_matrix(read_matrix(matrix_path("glycoform")), source("glycoform.txt"));
}

TEST_F(PreprocessRunTest, AppliesTheFirstStoredRowAndReplacesTheFolder) {
  // Two rows for Protein (the first wins), a row for a source that is gone, none for Glycoform.
  write(settings_path(), kHeader + "Protein\tNA\tLog2\tNA\tNA\t50\n" +
                             "Gone\tNA\tNA\tNA\tNA\t50\n" +
                             "Protein\tNA\tNA\tMedianNorm\tNA\t50\n");
  fs::create_directories(out / "Preprocess");
  write(out / "Preprocess" / "stale_preprocess.txt", "x\n");

  init_preprocess_data(project());

  EXPECT_FALSE(fs::exists(out / "Preprocess" / "stale_preprocess.txt"));
  const preprocess::Settings log2{.transformation = std::string("Log2"), .filter = std::int64_t{50}};
  expect_same_matrix(read_matrix(matrix_path("protein")),
                     preprocess::preprocess(source("protein.tsv"), log2));
  EXPECT_EQ(read(settings_path()),
            kHeader + "Glycoform\t" + matrix_path("glycoform") + "\tNA\tNA\tNA\t50\n" +
                "Protein\t" + matrix_path("protein") + "\tLog2\tNA\tNA\t50\n");
}

TEST_F(PreprocessRunTest, RefusesTwoSourcesSharingABaseNameBeforeTouchingAnything) {
  fs::create_directories(data / "copy");
  fs::copy_file(data / "protein.tsv", data / "copy" / "protein.txt");
  const std::string settings = kHeader + "Protein\tNA\tLog2\tNA\tNA\t50\n";
  write(settings_path(), settings);
  fs::create_directories(out / "Preprocess");
  write(out / "Preprocess" / "protein_preprocess.txt", "previous\n");

  try {
    init_preprocess_data(project("Copy=" + (data / "copy" / "protein.txt").string()));
    FAIL() << "two sources named the same matrix";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("'Copy'"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("'Protein'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read(out / "Preprocess" / "protein_preprocess.txt"), "previous\n");
  EXPECT_EQ(read(settings_path()), settings);
}

// A source that cannot be read (malformed, vanished, not a regular file) is reported on the
// card and keeps its matrix and its settings row, so nothing is lost when its file returns.
TEST_F(PreprocessRunTest, ASourceThatCannotBeReadKeepsItsResultsAndSettings) {
  write(settings_path(), kHeader + "Protein\tNA\tLog2\tNA\tNA\t50\n");
  init_preprocess_data(project());
  const std::string protein = read(matrix_path("protein"));
  const std::string settings = read(settings_path());
  const fs::path file = data / "protein.tsv";
  const std::string original = read(file);

  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* said;
  };
  const std::vector<Case> cases{
      {"malformed", [&] { write(file, "SampleID\tP1\nS1\t1.0\t2.0\t3.0\n"); }, "protein.tsv"},
      {"vanished", [&] { fs::remove(file); }, "does not exist"},
      {"fifo", [&] { fs::remove(file), ::mkfifo(file.c_str(), 0600); }, "is not a regular file"},
      {"duplicate sample", [&] { write(file, "SampleID\tP1\nS1\t1.0\nS1\t2.0\n"); }, "'S1' twice"},
      {"header only", [&] { write(file, "SampleID\tA2M\tP2\n"); }, "no rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    const callbacks::PreprocessRun run = init_preprocess_data(project());
    ASSERT_EQ(run.notices.size(), 1u);
    EXPECT_NE(run.notices[0].find("'Protein'"), std::string::npos) << run.notices[0];
    EXPECT_NE(run.notices[0].find(c.said), std::string::npos) << run.notices[0];
    EXPECT_NE(run.notices[0].find("kept"), std::string::npos) << run.notices[0];
    EXPECT_EQ(run.sources.options.size(), 2u);
    EXPECT_EQ(read(matrix_path("protein")), protein);
    EXPECT_NE(read(settings_path()).find("Protein\t" + matrix_path("protein") + "\tLog2\t"), std::string::npos);
    fs::remove(file);
    write(file, original);
  }
  // Back in place, the source is preprocessed with the settings it kept.
  age(matrix_path("protein"));
  EXPECT_TRUE(init_preprocess_data(project()).notices.empty());
  EXPECT_EQ(read(settings_path()), settings);
}

// At page load nothing is computed again while the matrices are newer than their files and the
// settings; a changed file makes its own matrix stale, not the others.
TEST_F(PreprocessRunTest, CurrentMatricesAreNotComputedAgain) {
  init_preprocess_data(project());
  const auto protein = written(matrix_path("protein"));
  const auto settings = written(settings_path());

  init_preprocess_data(project());
  EXPECT_EQ(written(matrix_path("protein")), protein);
  EXPECT_EQ(written(settings_path()), settings);

  // Everything an hour old but the glycoform file, which changed since its matrix was made.
  const auto hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  for (const fs::path& path : std::vector<fs::path>{settings_path(), data / "protein.tsv"})
    fs::last_write_time(path, hour_ago - std::chrono::minutes(1));
  for (const fs::path& path : std::vector<fs::path>{matrix_path("protein"), matrix_path("glycoform")}) fs::last_write_time(path, hour_ago);
  init_preprocess_data(project());
  EXPECT_EQ(written(matrix_path("protein")), hour_ago);
  EXPECT_GT(written(matrix_path("glycoform")), hour_ago);
  EXPECT_TRUE(preprocessed_is_current(project(), {"Protein", (data / "protein.tsv").string()}));
  EXPECT_TRUE(preprocessed_is_current(project(), {"Glycoform", (data / "glycoform.txt").string()}));
}

// Runs and button refreshes on several threads: the Preprocess folder's lock keeps a run from
// sweeping away a refresh's half-written table, so every call succeeds and the files stay whole.
TEST_F(PreprocessRunTest, ConcurrentRunsAndRefreshesLeaveWholeTables) {
  init_preprocess_data(project());
  const preprocess::Settings median{.normalization = std::string("MedianNorm"), .filter = std::int64_t{50}};
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        try {
          const Project p = project();
          if ((t + i) % 2 == 0) {
            // A source file touched: the run computes its matrix again.
            fs::last_write_time(data / "protein.tsv", fs::file_time_type::clock::now());
            init_preprocess_data(p);
          } else {
            update_preprocess_figure(p, p.source(t % 2 ? "Protein" : "Glycoform", "test"), median);
          }
        } catch (const std::exception& e) {
          ++failures;
          ADD_FAILURE() << e.what();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  const std::vector<std::string> left{"glycoform_preprocess.txt", "protein_preprocess.txt"};
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out / "Preprocess")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, left);
  EXPECT_EQ(read(settings_path()),
            kHeader + "Glycoform\t" + matrix_path("glycoform") + "\tNA\tMedianNorm\tNA\t50\n" +
                "Protein\t" + matrix_path("protein") + "\tNA\tMedianNorm\tNA\t50\n");
}

}  // namespace
}  // namespace kalvora::callbacks::testing
