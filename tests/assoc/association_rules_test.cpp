// What the association analyses promise beyond the reference values: the labels they refuse,
// the phenotypes they skip, and tables that follow the requested features.
#include <cmath>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "assoc/assoc.h"
#include "table/write_table.h"

namespace kalvora::assoc {
namespace {

// Samples s0..s11; feature "rising" follows the phenotype, "flat" is constant, "gaps" has
// values at the first six samples only.
struct Fixture {
  std::vector<std::string> samples;
  Table data, info;
  Fixture() {
    // Status alternates 0 and 1, and age rises by 3 from 40. Rising gives 0, 1.5, 3, 3, 4.5 and so
    // on, tying at s2 and s3. Gaps is 0, 1.5, ..., 7.5 for s0 to s5 and NaN after.
    std::vector<double> rising, flat, gaps, status, age;
    for (int i = 0; i < 12; ++i) {
      samples.push_back(fmt::format("s{}", i));
      rising.push_back(i + 0.5 * (i % 3));
      flat.push_back(4.0);
      gaps.push_back(i < 6 ? i * 1.5 : NAN);
      status.push_back(i % 2);
      age.push_back(40 + 3 * i);
    }
    data.index = info.index = samples;
    data.add_column("rising", Column::of_floats(rising));
    data.add_column("flat", Column::of_floats(flat));
    data.add_column("gaps", Column::of_floats(gaps));
    info.add_column("Status", Column::of_floats(status));
    info.add_column("Age(Numerical)", Column::of_floats(age));
  }
};

TEST(AssociationTables, RowsFollowTheRequestedFeatures) {
  const Fixture f;
  // The requested order differs from the data's column order, and "gaps" is asked for twice.
  const std::vector<std::string> features{"gaps", "flat", "rising", "gaps"};
  const Table corr = phenotype_feature_correlation(f.data, f.samples, features, f.info, "Age(Numerical)");
  EXPECT_EQ(corr.columns, (std::vector<std::string>{"Feature", "Phenotype", "Correlation", "P-value"}));
  EXPECT_EQ(corr.column("Feature").texts,
            (std::vector<std::optional<std::string>>{"gaps", "flat", "rising", "gaps"}));
  // Rows are renumbered from 0 in request order, and the repeated feature gets its own row 3.
  EXPECT_EQ(corr.index, (std::vector<std::string>{"0", "1", "2", "3"}));
  // Mixed with computed rows, the constant one's whole numbers become floats, as pandas keeps them.
  EXPECT_EQ(corr.column("Correlation").type, ColumnType::Float);
  // The constant feature yields a correlation of 0 and a p-value of 1 rather than NaN.
  EXPECT_EQ(corr.column("Correlation").number(1), 0.0);
  EXPECT_EQ(corr.column("P-value").number(1), 1.0);
  EXPECT_EQ(corr.column("Correlation").number(0), 1.0);  // six pairs, strictly rising together
  EXPECT_EQ(corr.column("P-value").number(0), 0.0);

  const Table logistic = phenotype_feature_logistic(f.data, f.samples, features, f.info, "Status");
  EXPECT_EQ(logistic.columns,
            (std::vector<std::string>{"Feature", "Phenotype", "AUC", "FPR", "TPR", "Thresholds"}));
  // "gaps" has six pairs, fewer than the ten a split needs.
  EXPECT_EQ(logistic.column("Feature").texts, (std::vector<std::optional<std::string>>{"flat", "rising"}));
  EXPECT_EQ(logistic.column("FPR").text(0), "0.0,1.0");
  EXPECT_EQ(logistic.column("TPR").text(0), "0.0,1.0");
}

// When every row is a constant one, the correlation column stays Int, and the written table shows
// 0 and 1 without decimals.
TEST(AssociationTables, OnlyConstantRowsKeepWholeNumbers) {
  const Fixture f;
  const Table corr = phenotype_feature_correlation(f.data, f.samples, {"flat"}, f.info, "Status");
  EXPECT_EQ(corr.column("Correlation").type, ColumnType::Int);
  EXPECT_EQ(table_text(corr, false), "Feature\tPhenotype\tCorrelation\tP-value\nflat\tStatus\t0\t1\n");
}

TEST(AssociationTables, NumericalTagSkipsTheLogisticBeforeReadingAnything) {
  const Fixture f;
  // The sample and feature "unknown" exist nowhere, yet nothing is refused: the "(Numerical)" tag
  // alone yields zero rows.
  EXPECT_EQ(phenotype_feature_logistic(f.data, {"unknown"}, {"unknown"}, f.info, "Weight(Numerical)").n_rows(), 0u);
  EXPECT_TRUE(is_numerical_phenotype("Age (Numerical) at entry"));
  // The tag is matched with its exact case and parentheses, anywhere in the name but not as the
  // whole name, so the bare word, a lowercase form and brackets do not count.
  for (const char* name : {"Numerical", "Age(numerical)", "Age[Numerical]"}) EXPECT_FALSE(is_numerical_phenotype(name));
}

TEST(AssociationTables, AbsentLabelsAreNamed) {
  const Fixture f;
  const struct {
    std::vector<std::string> samples, features;
    std::string phenotype, named;
  } cases[] = {{{"s0", "s99"}, {"rising"}, "Status", "s99"},
               {{"s0"}, {"rising", "nowhere"}, "Status", "nowhere"},
               {{"s0"}, {"rising"}, "Height", "Height"}};
  for (const auto& c : cases) {
    // Both analyses take the same arguments, so they run through one loop as plain function
    // pointers.
    for (auto analysis : {phenotype_feature_correlation, phenotype_feature_logistic}) {
      try {
        analysis(f.data, c.samples, c.features, f.info, c.phenotype);
        ADD_FAILURE() << c.named << " was not refused";
      } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
      }
    }
  }
}

// Two runs on the same inputs, with a repeated feature, must produce identical text, so nothing in
// the logistic rows varies between runs.
TEST(AssociationTables, RunsOnTheSameInputsGiveTheSameTables) {
  const Fixture f;
  const std::vector<std::string> features{"rising", "flat", "rising"};
  EXPECT_EQ(table_text(phenotype_feature_logistic(f.data, f.samples, features, f.info, "Status"), false),
            table_text(phenotype_feature_logistic(f.data, f.samples, features, f.info, "Status"), false));
}

}  // namespace
}  // namespace kalvora::assoc
