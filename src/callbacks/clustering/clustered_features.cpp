/*
 * Lists what a clustering left out of each source's matrix by passing left_out_lines the folder
 * name, both table suffixes and the reason wording.
 */
#include "callbacks/clustering/clustered_features.h"

#include "callbacks/project/features_left_out.h"

namespace kalvora::callbacks {

std::vector<std::string> clustering_features_used(const Project& project, const std::string& summary_path) {
  return left_out_lines(project, summary_path,
                        {"Clustering", "_feature_clustering.txt", "_sample_clustering.txt",
                         "being equal in every chosen sample"});
}

}  // namespace kalvora::callbacks
