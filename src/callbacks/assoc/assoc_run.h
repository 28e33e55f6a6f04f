#pragma once
// The phenotype-feature association run of the dashboard: the chosen samples and features of
// one source, their Spearman correlation with one phenotype and, for a phenotype not tagged
// numerical, their one-variable logistic regression (see assoc/assoc.h), written as
// "correlation.txt" and "logistic.txt" in "FeatureAssociation" with the one-row summary
// "summary.txt" naming them.

#include <optional>
#include <string>
#include <vector>

#include "callbacks/project/project.h"

namespace kalvora::callbacks {

// The group choice that takes every sample, offered for a numerical sample phenotype.
inline constexpr const char* all_samples = "All Samples";

// What the page asked for, read by the page-value reader.
struct AssocRunRequest {
  std::string source;                      // a key of the project
  std::string phenotype;                   // a column of the numeric phenotype table
  std::optional<std::string> sample_phenotype;  // a column of the sample-information table
  std::vector<std::string> groups;         // as the group dropdown shows them (Python str())
  std::optional<std::string> feature_set;  // "All Features" or a feature-set key
};

struct AssocRunResult {
  std::string summary_path;
  std::vector<std::string> notices;  // why an analysis wrote no table, for the section's card
};

// Samples: those of the sample-information table, in its order, whose sample phenotype reads
// as one of the groups (every sample when the first group is "All Samples"), kept when the
// matrix has them. Features: every matrix column for "All Features", else the features of the
// chosen set of the source (none for no choice or an unknown set). Both analyses are computed
// first; then, under the folder's lock, the folder's results are replaced in one replacement: each
// table with a row, and the summary (columns "Source", "Phenotype", "SamplePhenotype",
// "SampleGroups" (joined by ";"), "FeatureSet", "CorrelationPath", "LogisticPath", a path left
// empty when its analysis kept no row (a table of an earlier run then stays, named by no
// summary), then the inputs "MatrixStamp" and "InfoStamp" of callbacks/project/input_stamps.h),
// the rest of the folder ("feature_sets.txt", the user's files) carried over as it is. A
// failure or a kill leaves the last run's files or this run's, never a mix. The same request while
// it runs waits for it (Project::shared_run).
// Nothing is computed or written, and nothing is returned, when the source has no
// preprocessed matrix, the project's sample-information file is missing, or the phenotype is not
// a column of the numeric phenotype table at `numeric_info_path`.
// InputError, before anything is computed, for an unknown source, a sample phenotype that is
// not a column (groups other than "All Samples" chosen), no chosen sample in the matrix, no
// chosen feature, a phenotype with fewer than two values among the chosen samples, or a
// feature set naming features the matrix no longer has since an input of the result it was
// found in changed (the message names the input and the run button that finds it again);
// DataError for a feature set naming features the matrix lacks otherwise, or a numeric
// phenotype table without a chosen sample.
// The checks of the run alone, with its errors, reading what the run reads before it computes
// (the tables through the cache) and computing and writing nothing: what a press with these
// choices would be refused for.
void check_phenotype_feature_association(const Project& project, const AssocRunRequest& request,
                                         const std::string& numeric_info_path,
                                         const std::optional<std::string>& feature_sets_path);

std::optional<AssocRunResult> update_phenotype_feature_correlation_inter(
    const Project& project, const AssocRunRequest& request, const std::string& numeric_info_path,
    const std::optional<std::string>& feature_sets_path);

}  // namespace kalvora::callbacks
