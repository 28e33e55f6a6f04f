#include <gtest/gtest.h>

#include <fstream>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sstream>

#include "callbacks/prep/preprocess_refresh.h"
#include "callbacks/prep/preprocess_run.h"
#include "callbacks/prep/preprocess_settings.h"
#include "callbacks/differential/diff_run.h"
#include "callbacks/project/input_stamps.h"
#include "callbacks/project/result_folder.h"
#include "callbacks/project/data_tables.h"
#include "chartora/chartora.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "preprocess/preprocess.h"
#include "project_fixture.h"
#include "support/earlier_record.h"
#include "table/table_cache.h"
#include "table/table_file.h"

namespace kalvora::callbacks::testing {
namespace {


const std::string kHeader = "Source\tPath\tTransformation\tNormalization\tImputation\tFilter\n";

// The line of a Protein matrix whose filter removed P2 and P3 (a third missing each).
std::string two_protein_features_removed() {
  return "Source 'Protein': the missing-value filter (" + layout::quoted_label("preprocess-max-miss-ratio-input") +
         ") removed 2 of its 3 features (1 kept).";
}

class PreprocessRefresh : public ProjectTest {
 protected:
  // The refresh as the page calls it: the page's controls apply only with the button.
  Json refresh(const std::string& source, const Json& trans, const Json& miss, const Json& norm,
               const Json& impute, bool button, const std::string& paths_text = "") {
    const Project p(paths_text.empty() ? paths() : paths_text);
    std::optional<preprocess::Settings> applied;
    if (button)
      applied = preprocess::Settings{.transformation = json_cell(trans), .normalization = json_cell(norm),
                                     .imputation = json_cell(impute), .filter = json_cell(miss)};
    return update_preprocess_figure(p, p.source(source, "test"), applied).figure;
  }
  // What a drawing without the button says beside the figure.
  std::vector<std::string> drawn_notices(const std::string& source) {
    const Project p = project();
    return update_preprocess_figure(p, p.source(source, "test"), std::nullopt).notices;
  }
  Table protein_source() const { return *standard_read_expression_file((data / "protein.tsv").string()); }
  Table protein_matrix() const { return *standard_read_expression_file(matrix_path("protein")); }
};

TEST_F(PreprocessRefresh, WithoutSettingsTableShowsThePlaceholderAndWritesNothing) {
  const Json figure = refresh("Protein", "Log2", 50, "NA", "NA", true);
  EXPECT_EQ(figure, chartora::build_default_fig(500));
  EXPECT_TRUE(fs::is_empty(out));
}

TEST_F(PreprocessRefresh, WithoutTheButtonDrawsTheStoredSettingsAndWritesNothing) {
  init_preprocess_data(project());
  const std::string settings = read(settings_path());
  const std::string matrix = read(matrix_path("protein"));

  const Json figure = refresh("Protein", "Log2", 10, "MedianNorm", "GlobalMin", false);

  EXPECT_EQ(figure, chartora::sample_distribution(protein_source(), "Protein"));
  EXPECT_EQ(read(settings_path()), settings);
  EXPECT_EQ(read(matrix_path("protein")), matrix);
}

TEST_F(PreprocessRefresh, TheButtonAppliesThePageSettingsToTheSourceOnceAndStoresThem) {
  init_preprocess_data(project());
  const preprocess::Settings chosen{.transformation = std::string("Log2"),
                                    .imputation = std::string("SampleMin"),
                                    .filter = std::int64_t{30}};
  const Table expected = preprocess::preprocess(protein_source(), chosen);

  const Json first = refresh("Protein", "Log2", 30, "NA", "SampleMin", true);
  const std::string first_matrix = read(matrix_path("protein"));
  const Json second = refresh("Protein", "Log2", 30, "NA", "SampleMin", true);

  expect_same_matrix(protein_matrix(), expected);
  EXPECT_EQ(read(matrix_path("protein")), first_matrix);
  EXPECT_EQ(first, second);
  const PreprocessParameters stored = update_preprocess_parameters(project(), "Protein");
  EXPECT_EQ(stored.transformation, "Log2");
  EXPECT_EQ(stored.filter, 30);
  EXPECT_EQ(stored.normalization, "NA");
  EXPECT_EQ(stored.imputation, "SampleMin");
  // Drawn later without the button, the stored settings give the same figure, told the same.
  EXPECT_EQ(refresh("Protein", "NA", 50, "NA", "NA", false), first);
  EXPECT_EQ(drawn_notices("Protein"), std::vector<std::string>{two_protein_features_removed()});
  EXPECT_EQ(first["layout"]["title"]["text"], "Protein");
}

// The analyses that follow a press read the matrix it wrote without parsing the file again.
TEST_F(PreprocessRefresh, TheMatrixThePressWroteIsReadWithoutParsing) {
  init_preprocess_data(project());
  refresh("Protein", "Log2", 30, "MedianNorm", "SampleMin", true);
  TableCache& cache = TableCache::global();
  const std::uint64_t before = cache.reads();
  const auto served = project().required_matrix(project().source("Protein", "test"));
  EXPECT_EQ(cache.reads(), before);
  expect_same_matrix(*served, protein_matrix());
}

TEST_F(PreprocessRefresh, StoresInEveryRowOfTheSourceAndWritesMissingCellsAsNA) {
  write(settings_path(), kHeader + "Protein\tNA\tNA\tNA\tNA\t50\n" +
                             "Glycoform\tNA\tLog2\t\tNA\t20\n" +
                             "Protein\tNA\tNA\tNA\tNA\t70\n");

  refresh("Protein", "Log2", nullptr, "MedianNorm", "NA", true);

  EXPECT_EQ(read(settings_path()), kHeader + "Protein\tNA\tLog2\tMedianNorm\tNA\tNA\n" +
                                       "Glycoform\tNA\tLog2\tNA\tNA\t20\n" +
                                       "Protein\tNA\tLog2\tMedianNorm\tNA\tNA\n");
  const preprocess::Settings chosen{.transformation = std::string("Log2"),
                                    .normalization = std::string("MedianNorm")};
  expect_same_matrix(protein_matrix(), preprocess::preprocess(protein_source(), chosen));
}

// A source whose file is gone keeps its matrix and is drawn from it, with a notice saying so and
// what that matrix lost; the button cannot apply settings to it and leaves the matrix as it is.
TEST_F(PreprocessRefresh, ASourceWhoseFileIsGoneIsDrawnFromItsLastMatrix) {
  init_preprocess_data(project());
  refresh("Protein", "Log2", 20, "NA", "NA", true);
  const std::string matrix = read(matrix_path("protein"));
  fs::remove(data / "protein.tsv");

  const Project p = project();
  const PreprocessFigure drawn = update_preprocess_figure(p, p.source("Protein", "test"), std::nullopt);
  EXPECT_EQ(drawn.figure, chartora::sample_distribution(protein_matrix(), "Protein"));
  ASSERT_EQ(drawn.notices.size(), 2u);
  EXPECT_NE(drawn.notices[0].find((data / "protein.tsv").string() + " does not exist"), std::string::npos)
      << drawn.notices[0];
  EXPECT_NE(drawn.notices[0].find("drawn from its last preprocessed matrix"), std::string::npos) << drawn.notices[0];
  EXPECT_EQ(drawn.notices[1], two_protein_features_removed());
  EXPECT_THROW(refresh("Protein", "NA", 50, "NA", "NA", true), DataError);
  EXPECT_EQ(read(matrix_path("protein")), matrix);
}

// A record written before it kept what a matrix lost (no NoLogarithm, FilteredOut): the matrix
// is drawn as computed from its source, and told. At the next load a matrix keeps its file only
// when that holds exactly what its source and settings give now (results computed from it stay
// current); otherwise it is computed again: settings or source changed, the file cut short, the
// source rewritten in place with its size and date put back (its record then unchanged). Either
// way what it lost is recorded from the matrix kept, and it is told from disk after.
TEST_F(PreprocessRefresh, AMatrixRecordedWithoutWhatItLostKeepsItsFileOnlyWhileItHoldsWhatItsInputsGive) {
  // Log2 finds no logarithm for S2's P1; P3 misses two values of three.
  const std::string source_text = "SampleID\tP1\tP2\tP3\nS1\t1.5\t2.0\t\nS2\t0\t2.5\t3.0\nS3\t0.5\t2.5\t\n";
  const fs::path record = out / "Preprocess" / "derived_from.txt";
  const fs::path source = data / "protein.tsv";
  const auto settings_row = [](int filter) { return "Protein\tNA\tLog2\tNA\tNA\t" + std::to_string(filter) + "\n"; };
  struct Case {
    const char* name;
    std::function<void()> change;  // none: nothing changes
    int filter;                    // the stored one afterwards
  };
  const std::vector<Case> cases{
      {"same file and settings", {}, 40},
      {"settings changed", [&] { write(settings_path(), kHeader + settings_row(70)); }, 70},
      {"source rewritten", [&] { write(source, source_text + "S4\t1.0\t2.0\t3.0\n"); }, 40},
      {"matrix cut short",
       [&] { fs::resize_file(matrix_path("protein"), fs::file_size(matrix_path("protein")) / 2); },
       40},
      {"source rewritten in place, size and date put back",
       [&] {
         const auto date = fs::last_write_time(source);
         std::string other = source_text;
         other.replace(other.find("S2\t0\t"), 5, "S2\t4\t");  // S2's P1 now has a logarithm
         std::ofstream(source, std::ios::binary | std::ios::in) << other;
         fs::last_write_time(source, date);
       },
       40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(source, source_text);
    write(settings_path(), kHeader + settings_row(40));
    init_preprocess_data(project());
    const std::string earlier = without_dropped_counts(read(record));
    ASSERT_EQ(earlier.substr(0, earlier.find('\n')), "Table\tFile\tStamp\tSettings");
    write(record, earlier);
    const Source protein = project().source("Protein", "test");
    EXPECT_FALSE(recorded_matrix(project(), protein).current);
    const std::vector<std::string> told = drawn_notices("Protein");
    const auto source_stamp = stamp_if_file(source.string());
    if (c.change) c.change();
    const auto before = stamp_if_file(matrix_path("protein"));

    init_preprocess_data(project());

    EXPECT_EQ(stamp_if_file(matrix_path("protein")) == before, !c.change);
    const preprocess::Settings stored{.transformation = std::string("Log2"), .filter = std::int64_t{c.filter}};
    const preprocess::Preprocessed expected = preprocess::preprocess_counted(protein_source(), stored);
    expect_same_matrix(protein_matrix(), expected.matrix);
    const RecordedMatrix recorded = recorded_matrix(project(), protein);
    EXPECT_TRUE(recorded.current);
    EXPECT_EQ(recorded.dropped, expected.dropped);
    if (!c.change) {
      EXPECT_FALSE(told.empty());
      EXPECT_EQ(drawn_notices("Protein"), told);
    }
    if (std::string(c.name) == "source rewritten in place, size and date put back") {
      EXPECT_EQ(stamp_if_file(source.string()), source_stamp);
      EXPECT_EQ(expected.dropped.no_logarithm, 0u);
    }
  }
}

// A press that computes the matrix the file there holds byte for byte (the same settings again,
// or settings that change nothing in it) keeps that file, its inode and date, so the differential
// result computed from it stays current; a press that changes the matrix replaces the file, and
// that result then says its matrix changed.
TEST_F(PreprocessRefresh, APressKeepsTheMatrixFileWhileItComputesTheSameBytes) {
  // Two tumours and two normals; P3 misses one value of four.
  write(data / "protein.tsv",
        "SampleID\tP1\tP2\tP3\nS1\t1.5\t2.0\t\nS2\t1.0\t2.5\t3.0\nS3\t0.5\t2.5\t3.5\nS4\t2.0\t1.0\t2.0\n");
  init_preprocess_data(project());
  refresh("Protein", "Log2", 50, "NA", "NA", true);
  const std::string summary = update_diff_inter(project(), {.sources = {"Protein"},
                                                            .method = "T-test(Unpaired)",
                                                            .phenotype = "Pathological_Status",
                                                            .target_group = "Tumor",
                                                            .reference_group = "Normal",
                                                            .fdr = {0.05, false},
                                                            .fold_change = {2, true}});
  const auto changed = [&] { return changed_inputs(project(), *project().result(summary)); };
  ASSERT_TRUE(changed().empty());
  struct Case {
    const char* name;
    int filter;
    const char* normalization;
    bool kept;
  };
  for (const Case& c : {Case{"the same settings again", 50, "NA", true},
                        Case{"a filter that removes no feature", 30, "NA", true},
                        Case{"another normalization", 30, "MedianNorm", false}}) {
    SCOPED_TRACE(c.name);
    const auto before = stamp_if_file(matrix_path("protein"));
    refresh("Protein", "Log2", c.filter, c.normalization, "NA", true);
    EXPECT_EQ(stamp_if_file(matrix_path("protein")) == before, c.kept);
    const preprocess::Settings chosen{.transformation = std::string("Log2"),
                                      .normalization = std::string(c.normalization),
                                      .filter = std::int64_t{c.filter}};
    expect_same_matrix(protein_matrix(), preprocess::preprocess(protein_source(), chosen));
    EXPECT_EQ(update_preprocess_parameters(project(), "Protein").filter, c.filter);
    EXPECT_TRUE(recorded_matrix(project(), project().source("Protein", "test")).current);
    EXPECT_EQ(changed().empty(), c.kept);
  }
}

// A press whose settings table is refused at its last step, once its matrix set is in place (the
// table's place taken by a folder, so the rename over it fails), says what became of the matrix:
// replaced, or kept when the chosen settings leave it as it was. Either way the stored settings
// stay, and once the table can be written the next page load puts the matrix of those back.
TEST_F(PreprocessRefresh, APressWhoseSettingsCannotBeStoredSaysWhatBecameOfTheMatrix) {
  init_preprocess_data(project());
  const std::string settings = read(settings_path());
  const std::string matrix = read(matrix_path("protein"));
  struct Case {
    const char* name;
    int filter;  // 50 and 60 remove no feature: a third missing at most
    const char* normalization;
    std::string said;
  };
  const std::vector<Case> cases{
      {"matrix replaced", 50, "MedianNorm",
       "; the preprocessed matrix of 'Protein' was replaced all the same, but the settings it was computed with were "
       "not stored: the next page load computes it again with the stored ones."},
      {"matrix the same", 60, "NA",
       "; the settings were not stored, and the preprocessed matrix of 'Protein', the same with them as before, is "
       "kept as it was."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = stamp_if_file(matrix_path("protein"));
    {
      const ScopedStepHook in_the_way([&](std::string_view step) {
        if (step != "clean") return;
        fs::remove(settings_path());
        fs::create_directories(fs::path(settings_path()) / "mine");
      });
      try {
        refresh("Protein", "NA", c.filter, c.normalization, "NA", true);
        ADD_FAILURE() << "the settings were not stored, and nothing said so";
      } catch (const DataError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write " + settings_path() + ": " + std::strerror(EISDIR) + c.said);
      }
    }
    EXPECT_EQ(stamp_if_file(matrix_path("protein")) == before, c.normalization == std::string("NA"));
    fs::remove_all(settings_path());
    write(settings_path(), settings);
    init_preprocess_data(project());
    EXPECT_EQ(read(matrix_path("protein")), matrix);
    EXPECT_TRUE(recorded_matrix(project(), project().source("Protein", "test")).current);
  }
}

TEST_F(PreprocessRefresh, ASourceWithoutARowOrOutsideTheProjectIsRefused) {
  write(settings_path(), kHeader + "Protein\tNA\tNA\tNA\tNA\t50\n" + "Gone\tNA\tNA\tNA\tNA\t50\n");
  EXPECT_THROW(refresh("Glycoform", "NA", 50, "NA", "NA", false), DataError);
  EXPECT_THROW(refresh("Gone", "NA", 50, "NA", "NA", true), InputError);
  EXPECT_FALSE(fs::exists(out / "Preprocess" / "protein_preprocess.txt"));
}

TEST_F(PreprocessRefresh, ASourceCalledNAIsAnOrdinarySource) {
  const std::string na_paths = "OutDir=" + out.string() + "\tNA=" + (data / "protein.tsv").string();
  EXPECT_EQ(init_preprocess_data(Project(na_paths)).sources.value, "NA");

  refresh("NA", "Log2", 50, "NA", "NA", true, na_paths);

  const preprocess::Settings log2{.transformation = std::string("Log2"), .filter = std::int64_t{50}};
  expect_same_matrix(protein_matrix(), preprocess::preprocess(protein_source(), log2));
  EXPECT_EQ(update_preprocess_parameters(Project(na_paths), "NA").transformation, "Log2");
  EXPECT_EQ(read(settings_path()), kHeader + "NA\t" + matrix_path("protein") + "\tLog2\tNA\tNA\t50\n");
}

}  // namespace
}  // namespace kalvora::callbacks::testing
