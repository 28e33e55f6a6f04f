#include "preprocess/preprocess.h"

#include <gtest/gtest.h>

#include "errors/errors.h"

#include <cmath>

#include "table/read_csv.h"

namespace kalvora::preprocess {
namespace {

// Samples by features; F3 is missing in two of four samples (50 %), F4 in three (75 %).
Table matrix() {
  return parse_csv(
      "Sample\tF1\tF2\tF3\tF4\n"
      "s1\t2\t8\t4\t\n"
      "s2\t4\t16\t\t\n"
      "s3\t8\t0\t16\t\n"
      "s4\t16\t4\t\t32\n",
      {'\t', true});
}

Settings with(Cell transformation, Cell filter, Cell normalization, Cell imputation) {
  return {std::move(transformation), std::move(normalization), std::move(imputation), std::move(filter)};
}

const std::string NA = "NA";

TEST(Preprocess, AllStepsSkippedGivesTheSameValuesAsFloats) {
  const Table in = matrix();
  const Table out = preprocess(in, {});
  EXPECT_EQ(out.index, in.index);
  EXPECT_EQ(out.index_name, in.index_name);
  EXPECT_EQ(out.columns, in.columns);
  EXPECT_EQ(out.column("F1").type, ColumnType::Float);
  EXPECT_EQ(out.column("F1").floats, (std::vector<double>{2, 4, 8, 16}));
}

TEST(Preprocess, Log2MakesNonPositiveValuesMissing) {
  const Table out = preprocess(matrix(), with("Log2", NA, NA, NA));
  EXPECT_EQ(out.column("F1").floats, (std::vector<double>{1, 2, 3, 4}));
  EXPECT_TRUE(out.column("F2").missing(2));  // log2 of 0
}

TEST(Preprocess, FilterAcceptsNumbersAndNumericText) {
  const struct {
    Cell filter;
    std::vector<std::string> kept;
  } cases[] = {
      {std::int64_t{50}, {"F1", "F2", "F3"}},
      {50.0, {"F1", "F2", "F3"}},
      {std::string("50"), {"F1", "F2", "F3"}},
      {std::string("49.9"), {"F1", "F2"}},
      {std::int64_t{0}, {"F1", "F2"}},
      {std::string(""), {"F1", "F2", "F3", "F4"}},
      {Cell{}, {"F1", "F2", "F3", "F4"}},
      {NA, {"F1", "F2", "F3", "F4"}},
  };
  for (const auto& c : cases) EXPECT_EQ(preprocess(matrix(), with(NA, c.filter, NA, NA)).columns, c.kept);
  // Missing values made by the transformation count: log2(0) puts F2 at 25 %.
  EXPECT_EQ(preprocess(matrix(), with("Log2", std::int64_t{20}, NA, NA)).columns,
            (std::vector<std::string>{"F1"}));
}

TEST(Preprocess, MedianNormSubtractsEachSampleMedian) {
  const Table out = preprocess(matrix(), with("Log2", std::int64_t{50}, "MedianNorm", NA));
  // s1 after log2: F1 1, F2 3, F3 2 -> median 2.
  EXPECT_EQ(out.column("F1").floats[0], -1.0);
  EXPECT_EQ(out.column("F2").floats[0], 1.0);
  EXPECT_EQ(out.column("F3").floats[0], 0.0);
  // s2: F1 2, F2 4, F3 missing -> median 3.
  EXPECT_EQ(out.column("F1").floats[1], -1.0);
  EXPECT_TRUE(out.column("F3").missing(1));
}

TEST(Preprocess, ImputationMinimums) {
  const struct {
    const char* method;
    double s2_f3, s4_f3;
  } cases[] = {
      {"GlobalMin", 0.0, 0.0},  // the smallest value of the matrix (F2 in s3)
      {"SampleMin", 4.0, 4.0},  // s2: min(4, 16); s4: min(16, 4, 32)
      {"FeatureMin", 4.0, 4.0}, // F3: min(4, 16)
  };
  for (const auto& c : cases) {
    const Table out = preprocess(matrix(), with(NA, NA, NA, c.method));
    EXPECT_EQ(out.column("F3").floats[1], c.s2_f3) << c.method;
    EXPECT_EQ(out.column("F3").floats[3], c.s4_f3) << c.method;
    EXPECT_EQ(out.column("F1").floats, (std::vector<double>{2, 4, 8, 16})) << c.method;
  }
  const Table sample_min = preprocess(matrix(), with(NA, NA, NA, "SampleMin"));
  EXPECT_EQ(sample_min.column("F4").floats[0], 2.0);  // s1: min(2, 8, 4)
  EXPECT_EQ(sample_min.column("F4").floats[2], 0.0);  // s3: min(8, 0, 16)
  const Table feature_min = preprocess(matrix(), with(NA, NA, NA, "FeatureMin"));
  EXPECT_EQ(feature_min.column("F4").floats[0], 32.0);
}

TEST(Preprocess, StepsRunInOrderAndTwiceFromSourceIsStable) {
  const Settings s = with("Log2", std::string("50"), "MedianNorm", "GlobalMin");
  const Table once = preprocess(matrix(), s);
  const Table again = preprocess(matrix(), s);
  EXPECT_EQ(once.row_major(), again.row_major());
  for (const auto& column : once.data)
    for (std::size_t r = 0; r < column.size(); ++r) EXPECT_FALSE(column.missing(r));
}

TEST(Preprocess, UnknownValuesNameTheSettingAndValue) {
  const struct {
    Settings settings;
    const char* message;
  } cases[] = {
      {with("Log10", NA, NA, NA), "Transformation"},
      {with(NA, NA, "Quantile", NA), "Normalization"},
      {with(NA, NA, NA, "KNN"), "'KNN'"},
      {with(NA, std::string("half"), NA, NA), "Filter"},
      {with(std::int64_t{2}, NA, NA, NA), "Transformation"},
  };
  for (const auto& c : cases) {
    try {
      preprocess(matrix(), c.settings);
      ADD_FAILURE() << "no error for " << c.message;
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  EXPECT_THROW(preprocess(parse_csv("S\tF\nx\tabc\n", {'\t', true}), {}), DataError);
}

TEST(Preprocess, SettingsFromATableRow) {
  const Table settings = parse_csv(
      "Source\tPath\tTransformation\tNormalization\tImputation\tFilter\n"
      "Protein\tNA\tLog2\tNA\tNA\t50\n",
      {'\t', false});
  const Settings s = Settings::from_row(settings, 0);
  EXPECT_EQ(s.transformation, Cell{std::string("Log2")});
  EXPECT_TRUE(is_missing(s.normalization));  // "NA" reads as missing, which skips the step too
  EXPECT_EQ(s.filter, Cell{std::int64_t{50}});
  EXPECT_THROW(Settings::from_row(settings.select_columns({"Source"}), 0), std::out_of_range);
}

}  // namespace
}  // namespace kalvora::preprocess
