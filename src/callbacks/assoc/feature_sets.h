#pragma once
// The feature-sets table: "feature_sets.txt" in "FeatureAssociation", one row per set of features
// an analysis found, with the columns "Module", "Source", "Label" and "Features" (the names joined
// by ";"; an empty set leaves the cell empty), then "MatrixStamp" and "InfoStamp", the inputs of
// the result the set was found in (callbacks/project/input_stamps.h; empty when that result records
// none). A set is named by its key, the module, "@" and the label (Differential@S-U,
// Decomposition@TOP100, FeatureClustering@Cluster:(2)), among the rows of one source; no module or
// label holds "@".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callbacks/project/option_list.h"
#include "callbacks/project/project.h"
#include "table/table.h"

namespace kalvora::callbacks {

// The file name of the table, in "FeatureAssociation".
inline constexpr const char* feature_sets_name = "feature_sets.txt";

// The choice of the association's feature-set dropdown that stands for every feature.
inline constexpr std::string_view all_features = "All Features";

struct FeatureSet {
  std::string module;
  std::string source;
  std::string label;
  std::vector<std::string> features;
  std::string matrix_stamp;
  std::string info_stamp;
};

std::string feature_set_key(std::string_view module, std::string_view label);

// The ";"-joined lists of the feature-sets table's "Features" and the association summary's
// "SampleGroups": joined, and split back with empty pieces left out.
std::string join_names(const std::vector<std::string>& names);
std::vector<std::string> split_names(std::string_view joined);

// The component id of the run button of the analysis a module's sets come from ("Differential":
// "run-diff-button"); "" for another module.
std::string_view module_run_button(std::string_view module);

// The table of `sets`, in their order; the header alone when there are none.
Table feature_sets_table(const std::vector<FeatureSet>& sets);

// The keys of the sets of `source` in table order, as an option list with the first selected;
// no options when `feature_sets` is null or holds no set of that source. DataError naming
// `file` when the table lacks one of the four columns.
OptionList get_feature_sets(const Table* feature_sets, const std::string& source,
                            const std::string& file = "the feature-sets table");

// The row of the first set of `source` whose key is `key`; nothing when `feature_sets` is null or
// the key holds no "@" or names no set of that source. DataError as above.
std::optional<std::size_t> feature_set_row(const Table* feature_sets, const std::string& source,
                                           const std::string& key,
                                           const std::string& file = "the feature-sets table");

// Whether a set of any source is named `key`; false when `feature_sets` is null. DataError as
// above.
bool names_feature_set(const Table* feature_sets, const std::string& key,
                       const std::string& file = "the feature-sets table");

// The features of the first set of `source` whose key is `key`, in stored order (empty pieces
// left out); none when `feature_sets` is null, the key holds no "@" or names no set of that
// source, or the set is empty. DataError as above.
std::vector<std::string> get_features_from_sets(const Table* feature_sets, const std::string& source,
                                                const std::string& key,
                                                const std::string& file = "the feature-sets table");

// The feature-sets table a page's "feature-sets-inter" value names, read through the project
// (see Project::stored_result), or nullptr when it names none.
std::shared_ptr<const Table> stored_feature_sets(const Project& project, const std::optional<std::string>& value);

}  // namespace kalvora::callbacks
