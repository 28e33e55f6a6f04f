#include "callbacks/decomposition/features_used.h"

#include "callbacks/decomposition/decomposition_run.h"
#include "callbacks/project/features_left_out.h"

namespace kalvora::callbacks {

std::vector<std::string> decomposition_features_used(const Project& project, const std::string& summary_path) {
  // The correlation table holds a row per feature the components were computed from.
  return left_out_lines(project, summary_path, {"Principal components", pca_corr_suffix, "", ""});
}

}  // namespace kalvora::callbacks
