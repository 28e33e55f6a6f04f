#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "callbacks/data_tables.h"
#include "callbacks/preprocess_refresh.h"
#include "callbacks/preprocess_run.h"
#include "preprocess/preprocess.h"
#include "project_fixture.h"

namespace kalvora::callbacks::testing {
namespace {

const std::string kHeader = "Source\tPath\tTransformation\tNormalization\tImputation\tFilter\n";

class PreprocessRun : public ProjectTest {
 protected:
  Table read_matrix(const std::string& path) const { return *standard_read_expression_file(path); }
  Table source(const std::string& file) const { return read_matrix((data / file).string()); }
};

TEST_F(PreprocessRun, FreshProjectWritesEveryMatrixAndTheDefaultSettings) {
  const OptionList result = init_preprocess_data(paths());

  EXPECT_EQ(result.options, Json::parse(R"([{"label": "Glycoform", "value": "Glycoform"},
                                            {"label": "Protein", "value": "Protein"}])"));
  EXPECT_EQ(result.value, "Glycoform");
  EXPECT_EQ(read(settings_path()),
            kHeader + "Glycoform\t" + matrix_path("glycoform") + "\tNA\tNA\tNA\t50\n" +
                "Protein\t" + matrix_path("protein") + "\tNA\tNA\tNA\t50\n");
  expect_same_matrix(read_matrix(matrix_path("protein")), source("protein.tsv"));
  expect_same_matrix(read_matrix(matrix_path("glycoform")), source("glycoform.txt"));
}

TEST_F(PreprocessRun, AppliesTheFirstStoredRowAndReplacesTheFolder) {
  // Two rows for Protein (the first wins), a row for a source that is gone, none for Glycoform.
  write(settings_path(), kHeader + "Protein\tNA\tLog2\tNA\tNA\t50\n" +
                             "Gone\tNA\tNA\tNA\tNA\t50\n" +
                             "Protein\tNA\tNA\tMedianNorm\tNA\t50\n");
  fs::create_directories(out / "Preprocess");
  write(out / "Preprocess" / "stale_preprocess.txt", "x\n");

  init_preprocess_data(paths());

  EXPECT_FALSE(fs::exists(out / "Preprocess" / "stale_preprocess.txt"));
  const preprocess::Settings log2{.transformation = std::string("Log2"), .filter = std::int64_t{50}};
  expect_same_matrix(read_matrix(matrix_path("protein")),
                     preprocess::preprocess(source("protein.tsv"), log2));
  EXPECT_EQ(read(settings_path()),
            kHeader + "Glycoform\t" + matrix_path("glycoform") + "\tNA\tNA\tNA\t50\n" +
                "Protein\t" + matrix_path("protein") + "\tLog2\tNA\tNA\t50\n");
}

TEST_F(PreprocessRun, RefusesTwoSourcesSharingABaseNameBeforeTouchingAnything) {
  fs::create_directories(data / "copy");
  fs::copy_file(data / "protein.tsv", data / "copy" / "protein.txt");
  const std::string settings = kHeader + "Protein\tNA\tLog2\tNA\tNA\t50\n";
  write(settings_path(), settings);
  fs::create_directories(out / "Preprocess");
  write(out / "Preprocess" / "protein_preprocess.txt", "previous\n");

  try {
    init_preprocess_data(paths("Copy=" + (data / "copy" / "protein.txt").string()));
    FAIL() << "two sources named the same matrix";
  } catch (const std::invalid_argument& e) {
    EXPECT_NE(std::string(e.what()).find("'Copy'"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("'Protein'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read(out / "Preprocess" / "protein_preprocess.txt"), "previous\n");
  EXPECT_EQ(read(settings_path()), settings);
}

TEST_F(PreprocessRun, AFailingSourceLeavesThePreviousResults) {
  init_preprocess_data(paths());
  const std::string settings = read(settings_path());
  const std::string glycoform = read(matrix_path("glycoform"));
  const std::string protein = read(matrix_path("protein"));
  write(data / "protein.tsv", "SampleID\tP1\nS1\t1.0\t2.0\t3.0\n");  // a row longer than the header

  EXPECT_ANY_THROW(init_preprocess_data(paths()));

  EXPECT_EQ(read(settings_path()), settings);
  EXPECT_EQ(read(matrix_path("glycoform")), glycoform);
  EXPECT_EQ(read(matrix_path("protein")), protein);
}

TEST_F(PreprocessRun, WithoutSourcesTheFolderIsEmptiedAndTheSettingsKeepTheirHeader) {
  init_preprocess_data(paths());
  fs::remove(data / "protein.tsv");
  fs::remove(data / "glycoform.txt");

  const OptionList result = init_preprocess_data(paths());

  EXPECT_EQ(result.options, Json::array());
  EXPECT_TRUE(result.value.is_null());
  EXPECT_TRUE(fs::is_empty(out / "Preprocess"));
  EXPECT_EQ(read(settings_path()), kHeader);
  // The header-only table reads back: the next run starts from the default row.
  fs::copy_file(fs::path(KALVORA_TEST_DATA) / "protein.tsv", data / "protein.tsv");
  EXPECT_EQ(init_preprocess_data(paths()).value, "Protein");
  EXPECT_EQ(read(settings_path()), kHeader + "Protein\t" + matrix_path("protein") + "\tNA\tNA\tNA\t50\n");
}


// Runs and button refreshes on several threads: the Preprocess folder's lock keeps a run from
// sweeping away a refresh's half-written table, so every call succeeds and the files stay whole.
TEST_F(PreprocessRun, ConcurrentRunsAndRefreshesLeaveWholeTables) {
  init_preprocess_data(paths());
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        try {
          if ((t + i) % 2 == 0) init_preprocess_data(paths());
          else update_preprocess_figure(paths(), t % 2 ? "Protein" : "Glycoform", "NA", 50, "MedianNorm", "NA", true);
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
