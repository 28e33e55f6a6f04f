/*
 * Tests the phenotype-profiling callbacks on the project fixture: the phenotype dropdown built
 * from a sample-information header, bar and heatmap figures compared with reference figures, and
 * the numeric and correlation tables written under PhenotypeProfiling. Expected tables are
 * recomputed with toolkit functions from the file as read_info_file reads it, so the callbacks are
 * checked against that computation rather than stored numbers. The later tests replace the
 * sample-information file with one of an older date, to show that the derived tables follow its
 * content and not its date.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "callbacks/prep/phenotype_profiling.h"
#include "callbacks/project/data_tables.h"
#include "callbacks/project/my_path.h"
#include "errors/errors.h"
#include "project_fixture.h"
#include "reference.h"
#include "table/read_csv.h"
#include "table/table_file.h"
#include "toolkit/toolkit.h"

namespace kalvora::callbacks::testing {
namespace {

using chartora::testing::json_differences;
using chartora::testing::without_template;

// value is the expected preselected value, null for none, or the string "refused" when the
// callback must throw DataError, in which case options is not checked.
struct PhenotypeCase {
  const char* name;
  const char* file;    // the sample-information file's name
  const char* header;  // its first line
  Json options;        // the option values
  Json value;
};

using PhenotypeProfiling = ProjectTest;

class PhenotypeOptions : public ProjectTest, public ::testing::WithParamInterface<PhenotypeCase> {};

TEST_P(PhenotypeOptions, OfferEveryColumnAndPreselectTheDefaultPhenotype) {
  const PhenotypeCase& c = GetParam();
  // A header may carry data rows after it, as duplicate_sample does, and a final line feed is
  // added.
  write(data / c.file, std::string(c.header) + "\n");
  // The project text is tab-separated key=value pairs naming the output folder and the Meta file.
  const Project p("OutDir=" + out.string() + "\tMeta=" + (data / c.file).string());
  if (c.value == "refused") {
    EXPECT_THROW(update_profile_phenotypes(p), DataError);
    return;
  }
  const OptionList result = update_profile_phenotypes(p);
  Json values = Json::array();
  for (const Json& option : result.options) {
    // Each label must equal its value, so only the values are compared with c.options.
    EXPECT_EQ(option["label"], option["value"]);
    values.push_back(option["value"]);
  }
  EXPECT_EQ(values, c.options);
  EXPECT_EQ(result.value, c.value);
}

// ID is never offered, Pathological_Status is preselected even when not first, without it the
// first column is chosen, and a .dat suffix or a repeated sample S1 is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhenotypeOptions,
    ::testing::Values(
        PhenotypeCase{"default_not_first", "a.txt", "ID\tAge\tPathological_Status\tPairs",
                      {"Age", "Pathological_Status", "Pairs"}, "Pathological_Status"},
        PhenotypeCase{"no_default", "b.txt", "ID\tStage\tAge", {"Stage", "Age"}, "Stage"},
        PhenotypeCase{"no_columns", "c.txt", "ID", Json::array(), nullptr},
        PhenotypeCase{"unread_suffix", "d.dat", "ID\tStage", Json::array(), "refused"},
        PhenotypeCase{"duplicate_sample", "e.txt", "ID\tStage\nS1\t1\nS1\t2", Json::array(), "refused"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhenotypeProfiling, ValueCountsFollowFirstAppearanceWithMissingAsNA) {
  const Json stage = update_profile_distr(project(), "Stage");
  EXPECT_EQ(json_differences(without_template(stage), reference_figure("stage_bar")),
            std::vector<std::string>{});
  // The numbers stay numbers on the page: 1.0 and 2.0, not "1.0" and "2.0".
  EXPECT_TRUE(stage["data"][0]["x"][0].is_number_float());
  // With false, the figure must match the status_bar_no_number reference instead.
  const Json status = update_profile_distr(project(), "Pathological_Status", false);
  EXPECT_EQ(json_differences(without_template(status), reference_figure("status_bar_no_number")),
            std::vector<std::string>{});
  // An unknown column is an InputError, not a DataError.
  EXPECT_THROW(update_profile_distr(project(), "Nope"), InputError);
}

TEST_F(PhenotypeProfiling, PhenotypeTablesAreWrittenWithoutPairsUnderTheMetaBaseName) {
  const std::string numeric = update_numeric_phenotype_inter(project());
  const std::string corr = update_phenotype_corr_inter(project());

  // Both file names come from the Meta file's base name info, with _numeric and _corr added.
  EXPECT_EQ(numeric, (out / "PhenotypeProfiling" / "info_numeric.txt").string());
  EXPECT_EQ(corr, (out / "PhenotypeProfiling" / "info_corr.txt").string());
  const Table info = read_info_file((data / "info.txt").string());
  const Table numeric_table = read_csv(numeric, {.sep = '\t'});
  // Only these three columns, in this order, are written, so Pairs is left out.
  EXPECT_EQ(numeric_table.columns, (std::vector<std::string>{"Pathological_Status", "Stage", "Age"}));
  expect_same_matrix(numeric_table, toolkit::build_numeric_info_df(info));
  expect_same_matrix(read_csv(corr, {.sep = '\t'}), toolkit::calc_profile_corr(info));
}

// The phenotype tables follow the sample-information file, not its date: another file put in
// its place with an older date (`cp -p`, `rsync -a`) derives them again, like an edit; the file
// left as it is derives nothing.
TEST_F(PhenotypeProfiling, PhenotypeTablesFollowTheSampleInformationOlderOrNewer) {
  const fs::path meta = data / "info.txt";
  const fs::path numeric_file = out / "PhenotypeProfiling" / "info_numeric.txt";
  // Moves the modification time back an hour, so the new content looks older than the derived
  // table and a date-only comparison would miss it.
  const auto an_hour_before = [](const fs::path& path) {
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
  };
  struct Case {
    const char* name;
    const char* info;  // the new content; none: the file stays as it is
    std::function<void(const fs::path&, const std::string&)> put;
  };
  const auto in_place = [&](const fs::path& path, const std::string& text) {
    write(path, text);  // cp -p: the same file rewritten, its old date put back
    an_hour_before(path);
  };
  const auto renamed = [&](const fs::path& path, const std::string& text) {
    // The temporary file is written and dated first, then renamed over info.txt, so a different
    // file takes its place.
    const fs::path temp = path.parent_path() / ".info.txt.part";  // rsync -a: a new file renamed over it
    write(temp, text);
    an_hour_before(temp);
    fs::rename(temp, path);
  };
  // The rsync case swaps Stage for Grade, so the column set changes as well as the values.
  const std::vector<Case> cases{
      {"unchanged", nullptr, {}},
      {"cp -p", "SampleID\tPathological_Status\tStage\nS1\tTumor\t3\nS2\tNormal\t1\nS3\tTumor\t2\n", in_place},
      {"rsync -a", "SampleID\tPathological_Status\tGrade\nS1\tNormal\t1\nS2\tTumor\t2\nS3\tTumor\t4\n", renamed},
  };
  // This first call derives the tables, so the unchanged case has a stamp to compare with.
  update_numeric_phenotype_inter(project());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = stamp_if_file(numeric_file.string());
    if (c.info) c.put(meta, c.info);
    const std::string numeric = update_numeric_phenotype_inter(project());
    const std::string corr = update_phenotype_corr_inter(project());
    if (!c.info) {
      // Unchanged input must leave the numeric file's stamp as it was, meaning it was not written
      // again.
      EXPECT_EQ(stamp_if_file(numeric), before);
      continue;
    }
    // The expected tables are recomputed from the replaced file's content.
    const Table info = read_info_file(meta.string());
    expect_same_matrix(read_csv(numeric, {.sep = '\t'}), toolkit::build_numeric_info_df(info));
    expect_same_matrix(read_csv(corr, {.sep = '\t'}), toolkit::calc_profile_corr(info));
  }
}

TEST_F(PhenotypeProfiling, CorrelationHeatmapTakesTheRowLabelsForBothAxes) {
  // Reads the fixed corr.txt from the test data folder rather than a table the project derived.
  const Json figure = update_phenotype_corr_fig(project(), (fs::path(KALVORA_TEST_DATA) / "corr.txt").string());
  EXPECT_EQ(json_differences(without_template(figure), reference_figure("corr_heatmap")),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace kalvora::callbacks::testing
