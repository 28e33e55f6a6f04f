#include <gtest/gtest.h>

#include "callbacks/prep/preprocess_refresh.h"
#include "callbacks/prep/preprocess_run.h"
#include "callbacks/prep/preprocess_settings.h"
#include "callbacks/project/data_tables.h"
#include "chartora/chartora.h"
#include "errors/errors.h"
#include "preprocess/preprocess.h"
#include "project_fixture.h"
#include "table/table_cache.h"

namespace kalvora::callbacks::testing {
namespace {


const std::string kHeader = "Source\tPath\tTransformation\tNormalization\tImputation\tFilter\n";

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
  // Drawn later without the button, the stored settings give the same figure.
  EXPECT_EQ(refresh("Protein", "NA", 50, "NA", "NA", false), first);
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

// A source whose file is gone keeps its matrix and is drawn from it, with a notice saying so;
// the button cannot apply settings to it and leaves the matrix as it is.
TEST_F(PreprocessRefresh, ASourceWhoseFileIsGoneIsDrawnFromItsLastMatrix) {
  init_preprocess_data(project());
  refresh("Protein", "Log2", 50, "NA", "NA", true);
  const std::string matrix = read(matrix_path("protein"));
  fs::remove(data / "protein.tsv");

  const Project p = project();
  const PreprocessFigure drawn = update_preprocess_figure(p, p.source("Protein", "test"), std::nullopt);
  EXPECT_EQ(drawn.figure, chartora::sample_distribution(protein_matrix(), "Protein"));
  ASSERT_EQ(drawn.notices.size(), 1u);
  EXPECT_NE(drawn.notices[0].find((data / "protein.tsv").string() + " does not exist"), std::string::npos)
      << drawn.notices[0];
  EXPECT_NE(drawn.notices[0].find("drawn from its last preprocessed matrix"), std::string::npos) << drawn.notices[0];
  EXPECT_THROW(refresh("Protein", "NA", 50, "NA", "NA", true), DataError);
  EXPECT_EQ(read(matrix_path("protein")), matrix);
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
