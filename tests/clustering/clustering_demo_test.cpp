// The clustering run on the demo project gives the reference tools' sample order, leaves and
// flat clusters (data/make_demo_reference.py, run once on a folder `kalvora demo` wrote).
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "callbacks/clustering/clustering_run.h"
#include "callbacks/prep/preprocess_run.h"
#include "demo/demo_project.h"
#include "support/temp_folder.h"
#include "table/read_csv.h"

namespace kalvora::callbacks {
namespace {

using Names = std::vector<std::string>;

class ClusteringDemo : public testing::TempFolderTest {};

TEST_F(ClusteringDemo, ProteinLeavesAndClustersEqualTheReference) {
  std::ifstream in(std::string(KALVORA_TEST_DATA) + "/demo_reference.json");
  const auto reference = nlohmann::json::parse(in);
  demo::write_demo_project(path("demo"));
  const Project project(demo::demo_paths_text(path("demo")));
  init_preprocess_data(project);
  // k stays text because it is both the key into the reference's "maxclust" object and, through
  // std::stoll, the cluster count given to the run.
  for (const std::string k : {"3", "5"}) {
    SCOPED_TRACE("maxclust " + k);
    update_feature_clustering_inter(project, {{"Protein"}, "Pathological_Status", std::stoll(k)});
    const std::string folder = project.folder(Folder::FeatureClustering);
    // Read with the second option true, the feature table's first column becomes its index, which
    // is compared to the reference's feature names below. The sample table is read with it false.
    const Table samples = read_csv(folder + "/protein_log2r_20210811_preprocess_sample_clustering.txt", {'\t', false});
    EXPECT_EQ(samples.column("Sample").texts, (std::vector<std::optional<std::string>>(reference["samples"].begin(),
                                                                                        reference["samples"].end())));
    const Table features = read_csv(folder + "/protein_log2r_20210811_preprocess_feature_clustering.txt", {'\t', true});
    EXPECT_EQ(features.index, reference["features_in_leaf_order"].get<Names>());
    EXPECT_EQ(features.column("LeavesOriginIndex").ints, reference["leaves"].get<std::vector<std::int64_t>>());
    const auto labels = reference["maxclust"][k].get<std::vector<std::int64_t>>();
    std::vector<std::int64_t> expected;
    // The reference labels are by original feature position. Mapping them through the leaves puts
    // them in leaf order, the order of the written table. For example, leaves [2, 0, 1] with
    // labels [a, b, c] give [c, a, b].
    for (const auto& leaf : reference["leaves"]) expected.push_back(labels[leaf.get<std::size_t>()]);
    EXPECT_EQ(features.column("FeatureCluster").ints, expected);
  }
}

}  // namespace
}  // namespace kalvora::callbacks
