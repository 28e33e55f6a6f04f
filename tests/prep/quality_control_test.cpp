/*
 * Tests the quality-control callbacks: which samples are preselected, which sources offer a
 * preprocessed matrix, how a source's samples are listed, and the correlation and CV figures drawn
 * for a selection. The fixture adds the Preprocess folder to the temporary project and can write a
 * small glycoform matrix there. Each figure test reads that matrix back and compares the output of
 * update_qc_figures with figures built directly by chartora from the same matrix and the expected
 * samples.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "callbacks/prep/quality_control.h"
#include "callbacks/project/data_tables.h"
#include "chartora/chartora.h"
#include "errors/errors.h"
#include "project_fixture.h"

namespace kalvora::callbacks::testing {
namespace {

struct PreselectionCase {
  const char* name;
  std::vector<std::string> samples;  // sorted, as the sample options list them
  std::vector<std::string> expected;
};

class QcPreselection : public ::testing::TestWithParam<PreselectionCase> {};

// By the cases, names holding upper-case "QC" anywhere are taken first, at most three in list
// order; without them the first three samples are taken, fewer when the list is shorter, and an
// empty list selects nothing.
TEST_P(QcPreselection, PicksQcIdsThenTheThreeSplIdsThenTheFirstThree) {
  EXPECT_EQ(qc_preselection(GetParam().samples), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QcPreselection,
    ::testing::Values(
        PreselectionCase{"first_three_of_four_qc", {"A", "QC_a", "QC_b", "QC_c", "xQC"}, {"QC_a", "QC_b", "QC_c"}},
        PreselectionCase{"one_qc", {"A", "B", "C", "PoolQC"}, {"PoolQC"}},
        PreselectionCase{"lower_case_qc_does_not_count", {"S1", "S2", "S3", "qc1"}, {"S1", "S2", "S3"}},
        PreselectionCase{"spl_ids", {"A1", "SPL 001", "SPL 002", "SPL 003", "SPL 006"},
                         {"SPL 001", "SPL 003", "SPL 006"}},
        PreselectionCase{"two_spl_ids_only", {"A1", "SPL 001", "SPL 003", "SPL 004"}, {"A1", "SPL 001", "SPL 003"}},
        PreselectionCase{"two_samples", {"001", "002"}, {"001", "002"}},
        PreselectionCase{"no_sample", {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

class QualityControl : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    // Sources are offered only when their matrix sits in this folder, so the folder is made here
    // and each test writes its own matrices.
    fs::create_directories(out / "Preprocess");
  }
  void write_glycoform_matrix() {
    // Rows are out of order and "s0" is lower case, which shows how the sample list sorts; S1 has
    // no G2 value.
    write(matrix_path("glycoform"), "SampleID\tG1\tG2\nS2\t4.0\t1.0\nS1\t2.0\t\nQC1\t8.0\t2.0\ns0\t1.0\t0.5\n");
  }
  QcFigures figures(const std::optional<std::string>& source, const std::vector<std::string>& samples) {
    return update_qc_figures(project(), source, samples);
  }
};

TEST_F(QualityControl, SourcesAreThoseWithAPreprocessedMatrix) {
  // Before any matrix exists there are no options and the value is null.
  OptionList none = update_qc_data_source(project());
  EXPECT_EQ(none.options, Json::array());
  EXPECT_TRUE(none.value.is_null());

  write(matrix_path("protein"), "SampleID\tP1\nS1\t1.0\n");
  const OptionList one = update_qc_data_source(project());
  EXPECT_EQ(one.options, Json::parse(R"([{"label": "Protein", "value": "Protein"}])"));
  EXPECT_EQ(one.value, "Protein");
}

TEST_F(QualityControl, SamplesAreSortedAndTheQcSamplePreselected) {
  write_glycoform_matrix();
  const OptionList samples = update_qc_samples(project(), "Glycoform");
  Json ids = Json::array();
  for (const Json& option : samples.options) ids.push_back(option["value"]);
  // Byte order puts upper case before lower case, so "s0" sorts last.
  EXPECT_EQ(ids, Json::parse(R"(["QC1", "S1", "S2", "s0"])"));
  EXPECT_EQ(samples.value, Json::parse(R"(["QC1"])"));

  // A source without a matrix and no source at all both give empty options and an empty selection.
  for (const auto& source : {std::optional<std::string>("Protein"), std::optional<std::string>()}) {
    const OptionList empty = update_qc_samples(project(), source);
    EXPECT_EQ(empty.options, Json::array());
    EXPECT_EQ(empty.value, Json::array());
  }
}

TEST_F(QualityControl, FiguresDrawTheSelectedSamplesTheMatrixHas) {
  write_glycoform_matrix();
  const Table matrix = *standard_read_expression_file(matrix_path("glycoform"));

  // A selection left over from another source keeps only the samples this matrix has.
  const auto [corr, cv, notices] = figures("Glycoform", {"S1", "P9", "QC1"});
  // "P9" is not in the matrix and is dropped, while the remaining samples keep the selection's
  // order.
  EXPECT_EQ(corr, chartora::qc_corr_matrix_plot(matrix, {"S1", "QC1"}));
  EXPECT_EQ(cv, chartora::qc_cv_hist_plot(matrix, {"S1", "QC1"}));

  // Before any selection.
  const auto [no_corr, no_cv, no_notices] = figures("Glycoform", {});
  // With nothing selected the correlation figure is null, yet the CV histogram is still drawn from
  // the empty list.
  EXPECT_TRUE(no_corr.is_null());
  EXPECT_EQ(no_cv, chartora::qc_cv_hist_plot(matrix, {}));
}

// "Select All" picks every sample the list offers: the correlation matrix draws the first five
// in the list's (sorted) order and says so, while the CV histogram takes every sample.
TEST_F(QualityControl, SelectingEverySampleCapsOnlyTheCorrelationMatrix) {
  std::string text = "SampleID\tG1\tG2\tG3\n";
  // Zero-padded names S01 to S12 make text order equal numeric order.
  for (int s = 12; s >= 1; --s)  // written in reverse: the list sorts them
    text += fmt::format("S{:02}\t{}\t{}\t{}\n", s, s, 2 * s + 1, s % 5);
  write(matrix_path("glycoform"), text);
  const Table matrix = *standard_read_expression_file(matrix_path("glycoform"));

  std::vector<std::string> all;
  for (const Json& option : update_qc_samples(project(), "Glycoform").options) all.push_back(option["value"]);
  const auto [corr, cv, notices] = figures("Glycoform", all);
  EXPECT_EQ(corr["layout"]["title"]["text"], "The first 5 of 12 chosen samples, in the list's order");
  EXPECT_EQ(corr["layout"]["xaxis"]["title"]["text"], "S01");
  // Five samples make a five by five grid of 25 axes, the last of them titled "S05".
  EXPECT_EQ(corr["layout"]["xaxis25"]["title"]["text"], "S05");
  EXPECT_EQ(corr["data"].size(), 5u + 10u);
  EXPECT_EQ(cv, chartora::qc_cv_hist_plot(matrix, all));
  // The matrix has three feature columns, so the histogram's x holds three values.
  EXPECT_EQ(cv["data"][0]["x"].size(), 3u);
}

TEST_F(QualityControl, WithoutAMatrixBothFiguresArePlaceholders) {
  for (const auto& source : {std::optional<std::string>("Protein"), std::optional<std::string>()}) {
    const auto [corr, cv, notices] = figures(source, {"S1"});
    EXPECT_EQ(corr, chartora::build_default_fig());
    EXPECT_EQ(cv, chartora::build_default_fig());
  }
  // An unknown source name throws, unlike a known source that only lacks a matrix.
  EXPECT_THROW(figures("Elsewhere", {"S1"}), InputError);
}

}  // namespace
}  // namespace kalvora::callbacks::testing
