// Both enzyme operations on the demo project after its preprocessing and differential runs: the
// enzyme volcano file and the correlation heatmap's JSON are written beside the project.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "callbacks/differential/diff_run.h"
#include "callbacks/genz/genz_correlation.h"
#include "callbacks/genz/genz_table.h"
#include "callbacks/prep/preprocess_run.h"
#include "chartora/chartora.h"
#include "demo/demo_project.h"
#include "support/temp_folder.h"
#include "table/read_csv.h"
#include "web/process/resources.h"

namespace kalvora::callbacks {
namespace {

namespace fs = std::filesystem;

// Points resource lookup at the database folder set at build time before each test, since the
// enzyme gene list is read from it.
class GenzDemo : public testing::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    web::set_database_dir(KALVORA_DATABASE_DIR);
  }
};

// The order matters: the differential run needs the preprocessed data, and the enzyme table is
// built from the file that the differential run writes.
TEST_F(GenzDemo, VolcanoFileAndHeatmapFromTheDemoProject) {
  const std::string root = path("demo");
  demo::write_demo_project(root);
  const Project project(demo::demo_paths_text(root));
  init_preprocess_data(project);
  const std::string summary = update_diff_inter(
      project, {{"Protein"}, "T-test(Unpaired)", "Pathological_Status", "Tumor", "Normal", {0.05, false}, {1.5, false}});
  // The differential file is found in the folder of the returned summary path, under the demo's
  // file name.
  const std::string diff_path = fs::path(summary).parent_path() / "protein_log2r_20210811_preprocess_diff.txt";

  const Table enzymes = get_genz_from_diff(diff_path);
  EXPECT_EQ(enzymes.n_rows(), enzyme_stages().genes.size()) << "the demo's Protein source holds every enzyme gene";
  EXPECT_EQ(enzymes.columns.back(), "Stage");
  const std::string volcano = path("genz_volcano.pdf");
  chartora::genz_volcano_pdf(enzymes, volcano);
  ASSERT_TRUE(fs::exists(volcano));
  EXPECT_GT(fs::file_size(volcano), 1000u);

  std::vector<std::string> samples;
  const auto info = project.info();
  // Only samples with a Pathological_Status value take part in the correlation.
  for (std::size_t r = 0; r < info->n_rows(); ++r)
    if (!info->column("Pathological_Status").missing(r)) samples.push_back(info->index[r]);
  const std::string expr_paths = "Protein=" + root + "/" + std::string(demo::protein_file) + "\nGlycoform=" + root +
                                 "/" + std::string(demo::glycoform_file);
  // The output folder must exist before calc_corr_genz writes corr_genz.txt into it.
  fs::create_directories(path("genz"));
  const auto heatmap = calc_corr_genz(expr_paths, "Protein", samples, project.out_dir(), path("genz"));
  std::ofstream(path("genz_heatmap.json")) << heatmap.dump();

  ASSERT_EQ(heatmap["data"].size(), 4u);
  const auto enzyme_rows = heatmap["data"][0]["y"].size();
  EXPECT_GE(enzyme_rows, 2u);
  EXPECT_EQ(heatmap["layout"]["height"], 20 * static_cast<int>(enzyme_rows));
  const Table corr = read_csv(path("genz/corr_genz.txt"), {'\t', true});
  // The written table keeps one column per enzyme row. It can have more glycoform rows than the
  // heatmap, because rows that cannot be clustered are left out of the figure.
  EXPECT_EQ(corr.n_cols(), enzymes.n_rows());
  EXPECT_GE(corr.n_rows(), heatmap["data"][0]["x"].size());
  EXPECT_GT(fs::file_size(path("genz_heatmap.json")), 1000u);
}

}  // namespace
}  // namespace kalvora::callbacks
