// The two demo expression sources: names, shapes, missing values and the group effects that
// the analyses are meant to find.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>
#include <set>

#include "demo_test_support.h"

namespace kalvora::demo::testing {
namespace {

const Table& protein() { return tables().protein; }
const Table& glycoform() { return tables().glycoform; }

std::set<std::string> as_set(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

TEST(DemoMatrices, ShapesAndSampleOrder) {
  EXPECT_EQ(protein().n_cols(), 2000u);
  EXPECT_EQ(glycoform().n_cols(), 1500u);
  EXPECT_EQ(as_set(protein().columns).size(), protein().n_cols()) << "duplicate protein";
  EXPECT_EQ(as_set(glycoform().columns).size(), glycoform().n_cols()) << "duplicate glycoform";
  EXPECT_EQ(protein().index, tables().sample_information.index);
  EXPECT_EQ(glycoform().index, tables().sample_information.index);
  for (const Table* matrix : {&protein(), &glycoform()})
    for (const Column& column : matrix->data) ASSERT_EQ(column.type, ColumnType::Float);
}

// Read from the sources of truth, not from the lists compiled into the library.
TEST(DemoMatrices, ProteinsAreRealGenesIncludingEveryEnzyme) {
  const std::set<std::string> pool =
      as_set(split(read_file(std::string(KALVORA_SOURCE_DIR) + "/src/demo/gene_symbols.txt"), '\n'));
  for (const std::string& gene : protein().columns) EXPECT_TRUE(pool.count(gene)) << gene;

  // The workbook's GENE column, extracted by data/make_enzyme_genes.sh.
  std::vector<std::string> enzymes = split(read_file(KALVORA_TEST_DATA "/enzyme_genes.txt"), '\n');
  enzymes.pop_back();  // after the last line feed
  ASSERT_EQ(enzymes.size(), 78u);
  const std::set<std::string> proteins = as_set(protein().columns);
  for (const std::string& gene : enzymes) EXPECT_TRUE(proteins.count(gene)) << gene;
}

// GENE_start_SEQUENCE_sitecount_site_COMPOSITION: the gene is a measured protein, the site is
// the protein position of the peptide's first asparagine, which opens an N-X-S/T sequon, and
// the peptide holds as many asparagines as it has sites.
TEST(DemoMatrices, GlycoformNamesHaveSixConsistentFields) {
  const std::set<std::string> proteins = as_set(protein().columns);
  const std::regex composition("N\\dH\\dF\\dS\\dG0");
  for (const std::string& name : glycoform().columns) {
    const std::vector<std::string> fields = split(name, '_');
    ASSERT_EQ(fields.size(), 6u) << name;
    const std::string& sequence = fields[2];
    EXPECT_TRUE(proteins.count(fields[0])) << name;
    EXPECT_TRUE(std::regex_match(sequence, std::regex("[A-Z]+[KR]"))) << name;
    EXPECT_TRUE(std::regex_match(fields[5], composition)) << name;
    const std::size_t asparagine = sequence.find('N');
    ASSERT_NE(asparagine, std::string::npos) << name;
    ASSERT_LT(asparagine + 2, sequence.size()) << name;
    EXPECT_NE(sequence[asparagine + 1], 'P') << name;
    EXPECT_TRUE(sequence[asparagine + 2] == 'S' || sequence[asparagine + 2] == 'T') << name;
    EXPECT_EQ(std::stoul(fields[4]), std::stoul(fields[1]) + asparagine) << name;
    EXPECT_EQ(std::to_string(std::count(sequence.begin(), sequence.end(), 'N')), fields[3]) << name;
  }
}

// A few percent missing overall; most features complete, so clustering keeps most of them
// without imputation, and some mostly empty, so the missing-value filter has work to do.
TEST(DemoMatrices, MissingValuesAreAFewPercent) {
  for (const Table* matrix : {&protein(), &glycoform()}) {
    std::size_t missing = 0, complete = 0, sparse = 0;
    for (const Column& column : matrix->data) {
      std::size_t gaps = 0;
      for (std::size_t row = 0; row < column.size(); ++row) gaps += column.missing(row);
      missing += gaps;
      complete += gaps == 0;
      sparse += 2 * gaps > column.size();
    }
    const double share = double(missing) / double(matrix->n_rows() * matrix->n_cols());
    EXPECT_GT(share, 0.01);
    EXPECT_LT(share, 0.06);
    EXPECT_GT(complete, matrix->n_cols() * 6 / 10);
    EXPECT_GE(sparse, 3u);
  }
}

struct Shift {
  const char* feature;
  const char* column;
  const char* group;
  const char* reference;
  double at_least;  // signed: a negative bound asks for a fall at least that large
};

TEST(DemoMatrices, KnownGenesDifferBetweenGroups) {
  const Shift shifts[] = {
      {"CRP", "Pathological_Status", "Tumor", "Normal", 0.5},
      {"SAA1", "Pathological_Status", "Tumor", "Normal", 0.5},
      {"HP", "Pathological_Status", "Tumor", "Normal", 0.5},
      {"FUT8", "Pathological_Status", "Tumor", "Normal", 0.5},
      {"MGAT5", "Pathological_Status", "Tumor", "Normal", 0.5},
      {"COL1A1", "Pathological_Status", "Tumor", "Normal", -0.5},
      {"LUM", "Pathological_Status", "Tumor", "Normal", -0.5},
      {"CRP", "Pathological_Status", "Tumor", "Benign", 0.3},
      {"CRP", "Pathological_Status", "Benign", "Normal", 0.1},
      {"PLG", "Stage(Categorical)", "Late", "Early", 0.3},
      {"FGA", "Stage(Categorical)", "Late", "Early", 0.3},
  };
  for (const Shift& s : shifts) {
    const double difference = group_mean(protein(), s.feature, s.column, s.group) -
                              group_mean(protein(), s.feature, s.column, s.reference);
    if (s.at_least > 0) {
      EXPECT_GT(difference, s.at_least) << s.feature << " " << s.group;
    } else {
      EXPECT_LT(difference, s.at_least) << s.feature << " " << s.group;
    }
  }
}

// Fucosylated glycoforms rise in tumours beyond the others: only a third of the sites remodel
// their glycans, so the shift over all of them is modest but far above chance.
TEST(DemoMatrices, FucosylatedGlycoformsRiseInTumors) {
  double fucosylated = 0, others = 0;
  int n_fucosylated = 0, n_others = 0;
  for (const std::string& name : glycoform().columns) {
    const double shift = group_mean(glycoform(), name, "Pathological_Status", "Tumor") -
                         group_mean(glycoform(), name, "Pathological_Status", "Normal");
    if (std::isnan(shift)) continue;  // a mostly empty glycoform may lack one group entirely
    const bool fucose = split(name, '_')[5].find("F1") != std::string::npos;
    (fucose ? fucosylated : others) += shift;
    ++(fucose ? n_fucosylated : n_others);
  }
  ASSERT_GT(n_fucosylated, 100);
  ASSERT_GT(n_others, 100);
  EXPECT_GT(fucosylated / n_fucosylated - others / n_others, 0.1);
}

double sd(const std::vector<double>& values) {
  double mean = 0;
  for (double v : values) mean += v;
  mean /= double(values.size());
  double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  return std::sqrt(squares / double(values.size() - 1));
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The pooled QC aliquots agree with one another far better than the study samples do.
TEST(DemoMatrices, QcSamplesAreTight) {
  for (const Table* matrix : {&protein(), &glycoform()}) {
    std::vector<double> qc_spread, study_spread;
    for (const Column& column : matrix->data) {
      std::vector<double> qc, study;
      for (std::size_t row = 0; row < column.size(); ++row) {
        if (column.missing(row)) continue;
        (matrix->index[row].find("QC") != std::string::npos ? qc : study).push_back(column.number(row));
      }
      if (qc.size() < 2) continue;
      qc_spread.push_back(sd(qc));
      study_spread.push_back(sd(study));
    }
    EXPECT_LT(median(qc_spread), 0.3 * median(study_spread));
  }
}

}  // namespace
}  // namespace kalvora::demo::testing
