// The demo cohort as the sample-information table describes it.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "demo_test_support.h"

namespace kalvora::demo::testing {
namespace {

// Every test here reads the one generated sample-information table shared through the test
// support.
const Table& info() { return tables().sample_information; }

// Matches any id that contains "QC" anywhere, not only ids of the "SPL QCn" form.
bool is_qc(const std::string& id) { return id.find("QC") != std::string::npos; }

TEST(DemoSampleInformation, ColumnsAndIds) {
  EXPECT_EQ(info().index_name, "SampleID");
  EXPECT_EQ(info().columns, (std::vector<std::string>{"Pathological_Status", "Stage(Categorical)",
                                                      "Age(Numerical)", "CA125(Numerical)", "Pairs"}));
  // 63 rows: 60 study ids plus the three QC ids checked in the next test.
  ASSERT_EQ(info().n_rows(), 63u);
  // regex_match needs the whole id to fit, so "SPL 0001" or "SPL 001a" would not count as a study
  // id.
  const std::regex study_id("SPL \\d{3}");
  int study = 0;
  for (const std::string& id : info().index) study += std::regex_match(id, study_id);
  EXPECT_EQ(study, 60);
  std::vector<std::string> sorted = info().index;
  std::sort(sorted.begin(), sorted.end());
  // After sorting, equal ids are adjacent, so adjacent_find finds any duplicate.
  EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << "duplicate id";
}

// The QC section preselects the first three ids (in text order) that contain "QC": those must
// be exactly the pooled QC samples, which carry no phenotype.
TEST(DemoSampleInformation, QcSamplesAreTheOnesPreselected) {
  // Sorting stands in for the text order the QC section uses. The first three ids containing "QC"
  // in that order are collected below.
  std::vector<std::string> sorted = info().index;
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::string> preselected;
  for (const std::string& id : sorted)
    if (is_qc(id) && preselected.size() < 3) preselected.push_back(id);
  EXPECT_EQ(preselected, (std::vector<std::string>{"SPL QC1", "SPL QC2", "SPL QC3"}));
  int qc_rows = 0;
  for (std::size_t row = 0; row < info().n_rows(); ++row) {
    if (!is_qc(info().index[row])) continue;
    ++qc_rows;
    // Every phenotype column, Pairs included, must be empty for a QC row.
    for (const Column& column : info().data) EXPECT_TRUE(column.missing(row)) << info().index[row];
  }
  EXPECT_EQ(qc_rows, 3);
}

TEST(DemoSampleInformation, StatusHasThreeLevelsAndStageOnlyTumors) {
  const Column& status = info().column("Pathological_Status");
  const Column& stage = info().column("Stage(Categorical)");
  std::map<std::string, int> counts;
  int staged = 0, unstaged_tumors = 0;
  for (std::size_t row = 0; row < info().n_rows(); ++row) {
    // Rows without a status are skipped. The counts 16 + 20 + 24 = 60 therefore cover exactly the
    // study samples.
    if (status.missing(row)) continue;
    ++counts[status.text(row)];
    // A missing stage is allowed for any status. Only tumours without a stage are counted, and
    // exactly one is expected.
    if (stage.missing(row)) {
      unstaged_tumors += status.text(row) == "Tumor";
      continue;
    }
    ++staged;
    // Any row that does carry a stage must be a tumour staged "Early" or "Late".
    EXPECT_EQ(status.text(row), "Tumor") << info().index[row];
    EXPECT_TRUE(stage.text(row) == "Early" || stage.text(row) == "Late") << stage.text(row);
  }
  EXPECT_EQ(counts, (std::map<std::string, int>{{"Benign", 16}, {"Normal", 20}, {"Tumor", 24}}));
  EXPECT_EQ(staged, 23);
  EXPECT_EQ(unstaged_tumors, 1);
}

// Each "Pairs" value names one patient's tumour and normal sample, which share the patient's
// records; every normal sample is paired.
TEST(DemoSampleInformation, PairsJoinOneTumorAndOneNormalOfOnePatient) {
  const Column& pairs = info().column("Pairs");
  const Column& status = info().column("Pathological_Status");
  const Column& age = info().column("Age(Numerical)");
  const Column& marker = info().column("CA125(Numerical)");
  std::map<std::string, std::vector<std::size_t>> members;
  for (std::size_t row = 0; row < info().n_rows(); ++row) {
    // A row without a pair value may be anything except a Normal sample.
    if (pairs.missing(row)) {
      EXPECT_NE(status.text(row), "Normal") << "unpaired normal " << info().index[row];
    } else {
      members[pairs.text(row)].push_back(row);
    }
  }
  // Each of the 20 pairs holds one Normal and one Tumor. So the 20 pairs use all 20 Normal samples
  // and 20 of the 24 tumours.
  EXPECT_EQ(members.size(), 20u);
  for (const auto& [pair, rows] : members) {
    ASSERT_EQ(rows.size(), 2u) << pair;
    std::vector<std::string> kinds{status.text(rows[0]), status.text(rows[1])};
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ(kinds, (std::vector<std::string>{"Normal", "Tumor"})) << pair;
    for (const Column* shared : {&age, &marker}) {
      // A value missing in either member is skipped, so a gap in one sample of a pair does not
      // fail the check.
      if (shared->missing(rows[0]) || shared->missing(rows[1])) continue;
      EXPECT_EQ(shared->number(rows[0]), shared->number(rows[1])) << pair;
    }
  }
}

TEST(DemoSampleInformation, NumericalPhenotypesAreNumbersWithAFewGaps) {
  for (const char* name : {"Age(Numerical)", "CA125(Numerical)"}) {
    const Column& column = info().column(name);
    EXPECT_TRUE(column.numeric()) << name;
    int missing = 0;
    for (std::size_t row = 0; row < info().n_rows(); ++row)
      if (!is_qc(info().index[row])) missing += column.missing(row);
    EXPECT_GE(missing, 1) << name;
    EXPECT_LE(missing, 5) << name;
  }
  const Column& age = info().column("Age(Numerical)");
  // Every age that is present, QC rows included, must lie between 30 and 85.
  for (std::size_t row = 0; row < info().n_rows(); ++row)
    if (!age.missing(row)) {
      EXPECT_GE(age.number(row), 30);
      EXPECT_LE(age.number(row), 85);
    }
}

}  // namespace
}  // namespace kalvora::demo::testing
