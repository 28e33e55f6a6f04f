/*
 * Tests update_diff_inter end to end. A fixture writes a sample-information file and two
 * preprocessed matrices under out/Preprocess. Each test builds a project from a paths text, runs a
 * request and inspects out/Differential. Expected tables are recomputed with
 * diff::compare_two_groups on exactly the samples the run should pick, so each case pins down the
 * grouping or pairing rules. Other tests check the summary's columns and stamps, how the cut-offs
 * are written, that each run replaces the whole folder, that a failing run leaves the last results
 * untouched, and which error type each problem raises.
 */
#include <filesystem>
#include <functional>
#include <set>
#include <cmath>
#include <stdexcept>

#include <gtest/gtest.h>

#include "callbacks/differential/diff_run.h"
#include "diff/diff.h"
#include "errors/errors.h"
#include "support/temp_folder.h"
#include "table/read_csv.h"
#include "table/table_file.h"
#include "table/write_table.h"

namespace kalvora::callbacks {
namespace {

using Samples = std::vector<std::string>;
namespace fs = std::filesystem;

// Stage mirrors Status with numbers, so both phenotypes give the same groups. Pairs: pA has
// the reference first, pD is shared by three rows, pE's partner N6 is absent from Protein,
// T6 has no pair.
const char* const info_text =
    "ID\tStatus\tStage\tPairs\n"
    "N1\tNormal\t2\tpA\n"
    "T1\tTumor\t1\tpA\n"
    "T2\tTumor\t1\tpB\n"
    "N2\tNormal\t2\tpB\n"
    "T3\tTumor\t1\tpC\n"
    "N3\tNormal\t2\tpC\n"
    "T4\tTumor\t1\tpD\n"
    "N4\tNormal\t2\tpD\n"
    "N5\tNormal\t2\tpD\n"
    "T5\tTumor\t1\tpE\n"
    "N6\tNormal\t2\tpE\n"
    "T6\tTumor\t1\t\n";

class DiffRun : public testing::TempFolderTest {
 protected:
  // Protein lacks N6, and Glyco holds all twelve samples in another order. A run that matched
  // samples by position instead of by id would produce a different table.
  void SetUp() override {
    TempFolderTest::SetUp();
    testing::write_file(path("info.tsv"), info_text);
    fs::create_directories(path("out/Preprocess"));
    protein_ = matrix({"N1", "T1", "T2", "N2", "T3", "N3", "T4", "N4", "N5", "T5", "T6"}, 4, 1.0);
    glyco_ = matrix({"T6", "T5", "T4", "T3", "T2", "T1", "N1", "N2", "N3", "N4", "N5", "N6"}, 3,
                    2.0);
    write_table(protein_, path("out/Preprocess/protein_preprocess.txt"));
    write_table(glyco_, path("out/Preprocess/glyco_preprocess.txt"));
  }

  // Samples by features; tumour samples shifted up so some features come out significant.
  static Table matrix(const Samples& samples, int n_features, double seed) {
    std::vector<std::string> features;
    for (int f = 0; f < n_features; ++f) features.push_back(std::string("F").append(std::to_string(f + 1)));
    std::vector<double> values;
    for (std::size_t s = 0; s < samples.size(); ++s)
      for (int f = 0; f < n_features; ++f)
        values.push_back(std::sin(seed * (s + 1) * (f + 2)) + (samples[s][0] == 'T' ? f : 0.0));
    return Table::from_matrix(samples, features, values);
  }

  // A tab-separated KEY=value text. The files it names for the sources are never written: the run
  // reads each source's matrix from out/Preprocess, and Lipid has none.
  std::string paths(const std::string& meta = "info.tsv") const {
    return "OutDir=" + path("out") + "\tMeta=" + path(meta) + "\tProtein=" + path("protein.tsv") +
           "\tGlyco=" + path("glyco.csv") + "\tLipid=" + path("lipid.tsv");
  }

  // The defaults are Status, Tumor against Normal, with FDR 0.05 and fold change 2. The flag true
  // marks a value typed as an integer, as shown by how the summary writes it.
  static DiffRunRequest request(std::vector<std::string> sources, const std::string& method) {
    return {.sources = std::move(sources),
            .method = method,
            .phenotype = "Status",
            .target_group = "Tumor",
            .reference_group = "Normal",
            .fdr = {0.05, false},
            .fold_change = {2, true}};
  }
  std::string run(const DiffRunRequest& r, const std::string& meta = "info.tsv") const {
    return update_diff_inter(Project(paths(meta)), r);
  }

  std::string diff_path(const std::string& base) const {
    return path("out/Differential/" + base + "_preprocess_diff.txt");
  }

  // The table the run must have written: the test on exactly these samples.
  static std::string expected_table(const Table& matrix, const Samples& target,
                                    const Samples& reference, const std::string& method,
                                    double fdr = 0.05, double log2fc = 1.0) {
    // Transposes to features by samples and renders the table as text. The default log2fc 1.0
    // matches the fold change 2 of the default request.
    return table_text(
        diff::compare_two_groups(matrix.transposed(), target, reference, method, fdr, log2fc));
  }

  std::set<std::string> differential_files() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(path("out/Differential")))
      names.insert(entry.path().filename().string());
    return names;
  }

  Table protein_, glyco_;
};

TEST_F(DiffRun, UnpairedRunWritesOneTablePerSourceAndTheSummary) {
  const std::string summary = run(request({"Protein", "Glyco"}, "Wilcoxon(Unpaired)"));
  EXPECT_EQ(summary, path("out/Differential/summary.txt"));
  // Each row ends with what it was computed from: its matrix and the sample information.
  const auto stamp = [&](const std::string& file) { return stamp_text(*stamp_if_file(path(file))); };
  // One row per source, in request order. Both the matrix stamp and the info stamp are taken from
  // the files after the run.
  EXPECT_EQ(testing::read_file(summary),
            "Source\tPhenotype\tTargetGroup\tRefGroup\tFDR\tFoldChange\tMethod\tDiffPath\tMatrixStamp\tInfoStamp\n"
            "Protein\tStatus\tTumor\tNormal\t0.05\t2\tWilcoxon(Unpaired)\t" +
                diff_path("protein") + "\t" + stamp("out/Preprocess/protein_preprocess.txt") + "\t" +
                stamp("info.tsv") +
                "\n"
                "Glyco\tStatus\tTumor\tNormal\t0.05\t2\tWilcoxon(Unpaired)\t" +
                diff_path("glyco") + "\t" + stamp("out/Preprocess/glyco_preprocess.txt") + "\t" + stamp("info.tsv") +
                "\n");
  // N6 is not in the Protein matrix; T6 and the unpaired samples all take part.
  EXPECT_EQ(testing::read_file(diff_path("protein")),
            expected_table(protein_, {"T1", "T2", "T3", "T4", "T5", "T6"},
                           {"N1", "N2", "N3", "N4", "N5"}, "Wilcoxon(Unpaired)"));
  // Glyco includes N6, so its reference group has six samples where Protein's has five.
  EXPECT_EQ(testing::read_file(diff_path("glyco")),
            expected_table(glyco_, {"T1", "T2", "T3", "T4", "T5", "T6"},
                           {"N1", "N2", "N3", "N4", "N5", "N6"}, "Wilcoxon(Unpaired)"));
  const Table back = read_csv(diff_path("protein"), {'\t', true});
  EXPECT_EQ(back.index_name, "Feature");
  EXPECT_TRUE(back.find_column("Significance"));
}

TEST_F(DiffRun, PairedDesignsPassPairsInPairOrderTargetFirst) {
  struct Case {
    const char* source;
    const char* method;
    const Table* matrix;
    const char* base;
    Samples target, reference;
  };
  // In Protein, pA (N1 listed before T1), pB and pC pair. pD has three rows and is dropped, pE's
  // N6 is absent, and T6 has no pair. In Glyco, N6 is present, so pE adds T5 with N6. Targets go
  // first, in the order each pair first appears.
  const std::vector<Case> cases{
      {"Protein", "T-test(Paired)", &protein_, "protein", {"T1", "T2", "T3"}, {"N1", "N2", "N3"}},
      {"Protein", "Wilcoxon(Paired)", &protein_, "protein", {"T1", "T2", "T3"},
       {"N1", "N2", "N3"}},
      {"Glyco", "T-test(Paired)", &glyco_, "glyco", {"T1", "T2", "T3", "T5"},
       {"N1", "N2", "N3", "N6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.method);
    run(request({c.source}, c.method));
    EXPECT_EQ(testing::read_file(diff_path(c.base)),
              expected_table(*c.matrix, c.target, c.reference, c.method));
  }
}

TEST_F(DiffRun, NumericPhenotypeMatchesGroupsByText) {
  const std::string unpaired =
      expected_table(protein_, {"T1", "T2", "T3", "T4", "T5", "T6"},
                     {"N1", "N2", "N3", "N4", "N5"}, "T-test(Unpaired)", 1.0, std::log2(1.5));
  {
    DiffRunRequest values = request({"Protein"}, "T-test(Unpaired)");
    // Stage holds the numbers 1 and 2 and is matched as text, giving the same groups as Status.
    values.phenotype = "Stage";
    values.target_group = "1";
    values.reference_group = "2";
    // An FDR typed as 1 is written as the float 1.0. Fold change 1.5 becomes the cut-off log2(1.5)
    // ≈ 0.585 used in the expected table.
    values.fdr = {1, true};
    values.fold_change = {1.5, false};
    const std::string summary = run(values);
    EXPECT_EQ(testing::read_file(diff_path("protein")), unpaired);
    // The summary keeps all ten header columns.
    EXPECT_EQ(read_csv(summary, {'\t', false}).columns.size(), 10u);
    EXPECT_NE(testing::read_file(summary).find("\tStage\t1\t2\t1.0\t1.5\tT-test(Unpaired)\t"),
              std::string::npos)
        << testing::read_file(summary);
  }
}

// The FDR cut-off is a fraction, written as a float however it was typed (1 as 1.0); the fold
// change is written as it was typed.
TEST_F(DiffRun, FdrIsWrittenAsAFloatAndTheFoldChangeAsTyped) {
  const struct {
    Number fdr;
    Number fold_change;
    const char* fdr_written;
    const char* fold_change_written;
  } cases[] = {{{1, true}, {2, true}, "1.0", "2"},
               {{1, false}, {2, false}, "1.0", "2.0"},
               {{0.05, false}, {1.5, false}, "0.05", "1.5"}};
  for (const auto& c : cases) {
    DiffRunRequest values = request({"Protein"}, "T-test(Unpaired)");
    values.fdr = c.fdr;
    values.fold_change = c.fold_change;
    const Table summary = read_csv(run(values), {'\t', false});
    EXPECT_EQ(summary.column("FDR").text(0), c.fdr_written) << c.fdr_written;
    EXPECT_EQ(summary.column("FoldChange").text(0), c.fold_change_written) << c.fold_change_written;
  }
}

TEST_F(DiffRun, EachRunReplacesTheWholeFolder) {
  run(request({"Protein", "Glyco"}, "T-test(Unpaired)"));
  EXPECT_EQ(differential_files(), (std::set<std::string>{"protein_preprocess_diff.txt",
                                                         "glyco_preprocess_diff.txt",
                                                         "summary.txt"}));
  // The second run names only Glyco, so the Protein table from the first run must be gone.
  run(request({"Glyco"}, "T-test(Unpaired)"));
  EXPECT_EQ(differential_files(),
            (std::set<std::string>{"glyco_preprocess_diff.txt", "summary.txt"}));
}

TEST_F(DiffRun, FailedRunLeavesTheLastGoodResults) {
  run(request({"Protein", "Glyco"}, "T-test(Unpaired)"));
  const std::string summary = testing::read_file(path("out/Differential/summary.txt"));
  const std::string protein = testing::read_file(diff_path("protein"));
  const auto files = differential_files();

  struct Case {
    const char* name;
    std::function<void(DiffRunRequest&)> spoil;
    const char* message;  // the error names the value at fault
  };
  // Each case spoils one value of a Glyco-only request. The run must fail with a message naming
  // that value, and the folder from the earlier Protein plus Glyco run must be untouched. That
  // includes Protein's table, which a successful Glyco run would remove.
  const std::vector<Case> cases{
      {"method", [](DiffRunRequest& r) { r.method = "T-test"; }, "'T-test'"},
      {"phenotype", [](DiffRunRequest& r) { r.phenotype = "Grade"; }, "'Grade'"},
      {"target", [](DiffRunRequest& r) { r.target_group = "Unknown"; }, "target group 'Unknown'"},
      {"reference", [](DiffRunRequest& r) { r.reference_group = ""; }, "reference group ''"},
      {"fold change", [](DiffRunRequest& r) { r.fold_change = {-2, true}; }, "fold change"},
      {"fdr", [](DiffRunRequest& r) { r.fdr = {5, true}; }, "FDR"},
      {"same group twice", [](DiffRunRequest& r) { r.reference_group = "Tumor"; },
       "The target group (\"Select target group\") and the reference group (\"Select reference group\") are both "
       "'Tumor': choose two different groups."},
      // Protein lacks N6, so the pair pE holds one sample there.
      {"one sample in a group",
       [](DiffRunRequest& r) {
         // With Pairs as the phenotype, the group pE holds only T5 in Protein, while pA holds two
         // samples.
         r.sources = {"Protein"};
         r.phenotype = "Pairs";
         r.target_group = "pE";
         r.reference_group = "pA";
       },
       "The target group 'pE' of 'Pairs' has only 1 sample in the matrix of 'Protein' ('T5'); the test needs at least "
       "2 in each group."},
      {"no matrix", [](DiffRunRequest& r) { r.sources = {"Glyco", "Lipid"}; }, "lipid_preprocess.txt"},
      {"not a source", [](DiffRunRequest& r) { r.sources = {"Protein", "Meta"}; }, "'Meta'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiffRunRequest values = request({"Glyco"}, "T-test(Unpaired)");
    c.spoil(values);
    try {
      run(values);
      ADD_FAILURE() << "the run did not fail";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
    // These three checks run after every case: same files, same summary, same Protein table.
    EXPECT_EQ(differential_files(), files);
    EXPECT_EQ(testing::read_file(path("out/Differential/summary.txt")), summary);
    EXPECT_EQ(testing::read_file(diff_path("protein")), protein);
  }
  // A folder the user put inside stops the run before anything is replaced.
  fs::create_directories(path("out/Differential/mine"));
  // A subfolder inside out/Differential raises DataError. The summary and the subfolder both
  // survive.
  EXPECT_THROW(run(request({"Glyco"}, "T-test(Unpaired)")), DataError);
  EXPECT_EQ(testing::read_file(path("out/Differential/summary.txt")), summary);
  EXPECT_TRUE(fs::is_directory(path("out/Differential/mine")));
}

TEST_F(DiffRun, OnlyPairedMethodsUseThePairsColumn) {
  // This file has no Pairs column. Unpaired methods still run on T1 and T2 against N1 and N2,
  // while the paired method below raises InputError.
  testing::write_file(path("info_nopairs.tsv"),
                      "ID\tStatus\nN1\tNormal\nT1\tTumor\nN2\tNormal\nT2\tTumor\n");
  for (const char* method : {"T-test(Unpaired)", "Wilcoxon(Unpaired)"}) {
    run(request({"Protein"}, method), "info_nopairs.tsv");
    EXPECT_EQ(testing::read_file(diff_path("protein")),
              expected_table(protein_, {"T1", "T2"}, {"N1", "N2"}, method));
  }
  EXPECT_THROW(run(request({"Protein"}, "Wilcoxon(Paired)"), "info_nopairs.tsv"), InputError);
  // A paired run whose groups share no pair is refused rather than writing empty tests.
  DiffRunRequest unpaired_groups = request({"Protein"}, "T-test(Paired)");
  unpaired_groups.target_group = "Normal";
  EXPECT_THROW(run(unpaired_groups), InputError);
  // One pair is too few for a paired test, though each group holds two samples.
  testing::write_file(path("info_onepair.tsv"), "ID\tStatus\tPairs\nN1\tNormal\tpA\nT1\tTumor\tpA\nT2\tTumor\t\nN2\tNormal\t\n");
  try {
    run(request({"Protein"}, "T-test(Paired)"), "info_onepair.tsv");
    ADD_FAILURE() << "a paired test of one pair ran";
  } catch (const InputError& e) {
    EXPECT_STREQ(e.what(), "Only 1 pair of the \"Pairs\" column joins the target and the reference group in 'Protein'; "
                           "a paired test needs at least 2 pairs.");
  }
}

TEST_F(DiffRun, RefusesProjectsWithoutMetaOrOutDir) {
  // The paths text lacks Meta here and OutDir below, and both cases raise DataError.
  EXPECT_THROW(update_diff_inter(Project("OutDir=" + path("out") + "\tProtein=" + path("protein.tsv")),
                                 request({"Protein"}, "T-test(Unpaired)")),
               DataError);
  EXPECT_THROW(update_diff_inter(Project("Meta=" + path("info.tsv") + "\tProtein=" + path("protein.tsv")),
                                 request({"Protein"}, "T-test(Unpaired)")),
               DataError);
}

}  // namespace
}  // namespace kalvora::callbacks
