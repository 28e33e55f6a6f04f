#include "preprocess/preprocess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "errors/errors.h"

#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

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

// A matrix split into several blocks of samples and of features, against pandas
// (data/make_preprocess_reference.py builds the same matrix from the same formulas): the
// features dropped, and the sums and missing counts of the result by sample and by feature.
TEST(Preprocess, LargerMatricesAgreeWithPandas) {
  constexpr int samples = 19, features = 600;
  std::vector<double> values;
  std::vector<std::string> ids, names;
  for (int s = 0; s < samples; ++s) {
    ids.push_back("S" + std::to_string(s));
    for (int f = 0; f < features; ++f) {
      const bool missing = (s * 31 + f * 17) % 13 == 0 || (f % 50 == 7 && s % 5 < 3);
      values.push_back(missing ? NAN : ((s * 7919 + f * 104729) % 1009) / 64.0 - 4.0);
    }
  }
  for (int f = 0; f < features; ++f) names.push_back(std::string(1, 'F') += std::to_string(f));
  const Table in = Table::from_matrix(ids, names, values);
  std::ifstream file(std::string(KALVORA_TEST_DATA) + "/preprocess_reference.json");
  const auto reference = nlohmann::json::parse(file);
  const auto cell = [](const nlohmann::json& j) -> Cell {
    return j.is_string() ? Cell{j.get<std::string>()} : Cell{j.get<std::int64_t>()};
  };
  const auto near = [](double actual, double expected) {
    return std::abs(actual - expected) <= 1e-9 * std::max(1.0, std::abs(expected));
  };
  for (const auto& [name, expected] : reference.items()) {
    const auto& s = expected["settings"];
    const Table out = preprocess(in, with(cell(s[0]), cell(s[1]), cell(s[2]), cell(s[3])));
    std::vector<std::string> dropped;
    for (const std::string& feature : names)
      if (!out.find_column(feature)) dropped.push_back(feature);
    EXPECT_EQ(dropped, expected["dropped"].get<std::vector<std::string>>()) << name;
    if (out.n_cols() != names.size() - dropped.size()) continue;
    for (int r = 0; r < samples; ++r) {
      double sum = 0;
      int missing = 0;
      for (const Column& c : out.data) {
        if (std::isnan(c.floats[r])) ++missing;
        else sum += c.floats[r];
      }
      EXPECT_PRED2(near, sum, expected["sample_sums"][r].get<double>()) << name << ", sample " << r;
      EXPECT_EQ(missing, expected["sample_missing"][r].get<int>()) << name << ", sample " << r;
    }
    for (std::size_t c = 0; c < out.n_cols(); ++c) {
      double sum = 0;
      for (double v : out.data[c].floats) sum += std::isnan(v) ? 0 : v;
      EXPECT_PRED2(near, sum, expected["feature_sums"][c].get<double>()) << name << ", " << out.columns[c];
    }
  }
}

// What the steps drop is counted for the user: the present values Log2 finds no logarithm for (a
// missing value is none of them) and the features the filter then removes, over every block of
// features the steps run in.
TEST(Preprocess, CountsTheValuesWithoutALogarithmAndTheFeaturesFilteredOut) {
  // The matrices worked out by hand, row by row. With Log2: s1 1 3 2 -, s2 2 4 - -, s3 3 - 4 -,
  // s4 4 2 - 5 (log2 of 0 in F2); sample medians 2, 3, 3.5 and 4.
  const double na = NAN;
  const struct {
    Settings settings;
    std::size_t no_logarithm, filtered_out;
    std::vector<std::string> columns;
    std::vector<double> values;
  } cases[] = {
      {with(NA, NA, NA, NA), 0, 0, {"F1", "F2", "F3", "F4"}, {2, 8, 4, na, 4, 16, na, na, 8, 0, 16, na, 16, 4, na, 32}},
      // Each feature's gaps then take its smallest normalised value.
      {with("Log2", NA, "MedianNorm", "FeatureMin"), 1, 0, {"F1", "F2", "F3", "F4"},
       {-1, 1, 0, 1, -1, 1, 0, 1, -0.5, -2, 0.5, 1, 0, -2, 0, 1}},
      // F4, 75 % missing.
      {with(NA, std::int64_t{50}, NA, NA), 0, 1, {"F1", "F2", "F3"}, {2, 8, 4, 4, 16, na, 8, 0, 16, 16, 4, na}},
      // F2 at 25 % once log2 of 0 is missing: F1 alone stays, each sample its own median.
      {with("Log2", std::int64_t{20}, "MedianNorm", "FeatureMin"), 1, 3, {"F1"}, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const Preprocessed done = preprocess_counted(matrix(), c.settings);
    EXPECT_EQ(done.dropped.no_logarithm, c.no_logarithm);
    EXPECT_EQ(done.dropped.filtered_out, c.filtered_out);
    EXPECT_EQ(done.matrix.columns, c.columns);
    EXPECT_THAT(done.matrix.row_major(), ::testing::Pointwise(::testing::NanSensitiveDoubleEq(), c.values));
  }

  constexpr int samples = 7, features = 700;
  constexpr double limit = 40;
  std::vector<double> values;
  std::vector<std::string> ids, names;
  std::size_t non_positive = 0, over_limit = 0;
  std::vector<int> lost(features, 0);
  for (int s = 0; s < samples; ++s) {
    ids.push_back(std::to_string(s));
    for (int f = 0; f < features; ++f) {
      const bool missing = (s + f) % 9 == 0;
      const double value = missing ? NAN : (s * 31 + f * 17) % 11 - 3.0;
      values.push_back(value);
      non_positive += value <= 0;
      lost[f] += missing || value <= 0;
    }
  }
  for (int f = 0; f < features; ++f) {
    names.push_back(std::to_string(f));
    over_limit += 100.0 * lost[f] / samples > limit;
  }
  ASSERT_GT(over_limit, 0u);
  ASSERT_LT(over_limit, std::size_t{features});
  const Preprocessed done =
      preprocess_counted(Table::from_matrix(ids, names, values), with("Log2", limit, "MedianNorm", "FeatureMin"));
  EXPECT_EQ(done.dropped.no_logarithm, non_positive);
  EXPECT_EQ(done.dropped.filtered_out, over_limit);
  EXPECT_EQ(done.matrix.n_cols(), features - over_limit);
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
