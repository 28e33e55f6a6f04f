// The enzyme-glycoform correlation and its heatmap against scipy (data/make_reference.py), and
// how glycan classes are flagged from the composition code, what becomes of duplicate enzyme
// columns, and the heatmap's height per enzyme.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "callbacks/genz/genz_correlation.h"
#include "errors/errors.h"
#include "support/reference_data.h"

namespace kalvora::callbacks {
namespace {

using Names = std::vector<std::string>;

// The enzyme-glycoform fixture from the shared reference JSON. Its samples, glyco, gene_values,
// enzymes, chosen, kept, table, x and y entries are read below.
const nlohmann::json& reference() { return test_reference::reference_json(); }

// Samples by features from the fixture's rows (null: missing).
Table samples_by(const nlohmann::json& rows, const Names& features) {
  // Values are gathered row after row, one fixture row per sample, so from_matrix lays them out as
  // samples by features. A JSON null becomes NaN, a missing value.
  std::vector<double> values;
  for (const auto& row : rows)
    for (const auto& v : row) values.push_back(v.is_null() ? std::numeric_limits<double>::quiet_NaN() : v.get<double>());
  return Table::from_matrix(reference()["samples"].get<Names>(), features, values);
}

// Correlates every glycoform with every listed enzyme over the chosen samples, exactly as the
// scipy script was given.
Table reference_correlation() {
  const auto& r = reference();
  return genz_correlation(samples_by(r["glyco"], r["glycoforms"].get<Names>()),
                          samples_by(r["gene_values"], r["genes"].get<Names>()), r["enzymes"].get<Names>(),
                          r["chosen"].get<Names>());
}

// Checks the table cell by cell to 1e-12, then checks that the heatmap's x and y orders equal the
// scipy leaf orders.
TEST(GenzCorrelation, TableAndLeafOrdersMatchScipy) {
  const auto& r = reference();
  const Table table = reference_correlation();
  EXPECT_EQ(table.index, r["kept"].get<Names>()) << "GP4 has a missing value outside the chosen samples";
  ASSERT_EQ(table.columns, r["enzymes"].get<Names>());
  for (std::size_t g = 0; g < table.n_rows(); ++g)
    for (std::size_t e = 0; e < table.n_cols(); ++e)
      EXPECT_NEAR(table.data[e].floats[g], r["table"][g][e].get<double>(), 1e-12) << table.index[g] << " " << table.columns[e];
  const auto figure = genz_heatmap(table);
  EXPECT_EQ(figure["data"][0]["x"].get<Names>(), r["x"].get<Names>());
  EXPECT_EQ(figure["data"][0]["y"].get<Names>(), r["y"].get<Names>());
  // The six reference enzymes at 20 pixels each.
  EXPECT_EQ(figure["layout"]["height"], 20 * 6);
  ASSERT_EQ(figure["data"].size(), 4u);
  // Traces 1 to 3 are the class strips, and each has one value per heatmap column.
  for (std::size_t t = 1; t < 4; ++t) EXPECT_EQ(figure["data"][t]["z"][0].size(), r["x"].size());
}

// ALG3 misses S3: only its own pairs lose that sample.
TEST(GenzCorrelation, AMissingEnzymeValueAffectsItsOwnPairsOnly) {
  const Table table = reference_correlation();
  // A copy, not a reference, so changing a value here leaves the shared fixture whole for the
  // other tests.
  auto r = reference();
  r["gene_values"][2][3] = 0.5;  // S3 of ALG3 given a value
  const Table filled = genz_correlation(samples_by(r["glyco"], r["glycoforms"].get<Names>()),
                                        samples_by(r["gene_values"], r["genes"].get<Names>()),
                                        r["enzymes"].get<Names>(), r["chosen"].get<Names>());
  for (std::size_t e = 0; e < table.n_cols(); ++e) {
    // Exact equality: filling one enzyme's missing sample must leave every other enzyme column bit
    // for bit the same.
    const bool same = table.data[e].floats == filled.data[e].floats;
    EXPECT_EQ(same, table.columns[e] != "ALG3") << table.columns[e];
  }
}

// Values are laid out row-major by sample. The second ALG1 column, 2,1,4,3, against G1, 1,2,3,4,
// has deviations whose products sum to 3 over squares summing to 5, giving 0.6. ALG2 is asked for
// but absent from the gene table, so it gives no column.
TEST(GenzCorrelation, DuplicateEnzymeColumnsStayDuplicate) {
  const Names samples = {"A", "B", "C", "D"};
  const Table glyco = Table::from_matrix(samples, {"G1", "G2"}, {1, 4, 2, 3, 3, 1, 4, 2});
  const Table genes = Table::from_matrix(samples, {"ALG1", "ALG1", "TP53"}, {1, 2, 0, 2, 1, 0, 3, 4, 0, 4, 3, 0});
  const Table table = genz_correlation(glyco, genes, {"ALG1", "ALG2"}, samples);
  EXPECT_EQ(table.columns, (Names{"ALG1", "ALG1"}));
  EXPECT_DOUBLE_EQ(table.data[0].floats[0], 1.0);
  EXPECT_NEAR(table.data[1].floats[0], 0.6, 1e-12);
  // A chosen sample that the tables lack, here Z, is an input error.
  EXPECT_THROW(genz_correlation(glyco, genes, {"ALG1"}, {"A", "Z"}), InputError);
}

// Flags come from an N/H/F/S/G code anywhere in the name. In these cases N2 with H5 or more is
// high-mannose (H4 is not), and F1 removes that flag. A nonzero G clears all three flags, and N1,
// N12 or no code give none.
TEST(GenzCorrelation, ClassFlagsFromTheCompositionCode) {
  struct Case {
    const char* name;
    int hm, fuc, sia;
  };
  const std::vector<Case> cases = {
      {"N2H5F0S0G0", 1, 0, 0},     {"x_N2H9F0S0G0_y", 1, 0, 0}, {"N2H4F0S0G0", 0, 0, 0},
      {"N2H5F1S0G0", 0, 1, 0},     {"N4H5F1S2G0", 0, 1, 1},     {"N3H3F0S1G0", 0, 0, 1},
      {"N4H5F0S2G1", 0, 0, 0},     {"no code", 0, 0, 0},        {"N12H10F0S0G0", 0, 0, 0},
      {"N1H5F1S1G0", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const GlycanFlags f = glycan_flags(c.name);
    EXPECT_EQ((std::vector<int>{f.high_mannose, f.fucosylated, f.sialylated}), (std::vector<int>{c.hm, c.fuc, c.sia}))
        << c.name;
  }
}

// Thirty enzymes give 600 pixels, 20 per enzyme.
TEST(GenzHeatmap, TwentyPixelsPerEnzymeAndNumericStrips) {
  Names enzymes, glycoforms = {"N2H5F0S0G0", "N4H5F1S2G0", "plain"};
  chartora::Matrix z;
  for (int e = 0; e < 30; ++e) {
    enzymes.push_back(fmt::format("E{}", e));
    z.push_back({0.1 * e, -0.2, 0.3});
  }
  const auto figure = chartora::genz_corr_heatmap(z, glycoforms, enzymes, {{1, 0, 0}, {0, 1, 0}, {0, 1, 0}});
  EXPECT_EQ(figure["layout"]["height"], 600);
  EXPECT_EQ(figure["data"][1]["y"][0], "HM");
  // The strip values are written as JSON floats, not integers or booleans.
  EXPECT_EQ(figure["data"][2]["z"][0].dump(), "[0.0,1.0,0.0]");
  EXPECT_EQ(figure["data"][3]["yaxis"], "y4");
}

// Rows and columns that cannot be clustered on correlation distance are left out before the
// linkage; too few left is an error.
TEST(GenzHeatmap, UnclusterableRowsAndColumnsLeftOut) {
  // E4 is NaN in every row, and G4 is a constant 0.2 with no spread, so neither has a correlation
  // distance and the heatmap is left 3 by 3.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Glycoforms G1..G4 by enzymes E1..E4: E4 all missing, G4 without spread.
  const Table corr = Table::from_matrix({"G1", "G2", "G3", "G4"}, {"E1", "E2", "E3", "E4"},
                                        {0.1, 0.5, -0.3, nan, 0.7, -0.2, 0.4, nan, -0.6, 0.3, 0.9, nan, 0.2, 0.2, 0.2, nan});
  const auto figure = genz_heatmap(corr);
  EXPECT_EQ(figure["data"][0]["x"].size(), 3u);
  EXPECT_EQ(figure["data"][0]["y"].size(), 3u);
  // With E2 all missing, too little is left to cluster, and the error reports zero enzymes and
  // zero glycoforms.
  const Table narrow = Table::from_matrix({"G1", "G2", "G3"}, {"E1", "E2"}, {0.1, nan, 0.7, nan, 0.3, nan});
  try {
    genz_heatmap(narrow);
    FAIL() << "no error";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("0 enzyme(s) and 0 glycoform(s)"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace kalvora::callbacks
