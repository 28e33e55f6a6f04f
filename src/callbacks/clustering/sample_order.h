#pragma once
// How the clustering heatmap orders its samples: phenotype group by phenotype group, and inside
// a group from the member most like the others (highest median Spearman correlation with them)
// to the least.

#include <string>
#include <vector>

#include "table/table.h"

namespace kalvora::callbacks {

// One phenotype group: the text of its value (Python's str() of the cell, "2" in a whole-number
// column, "2.0" in one with missing cells) and its samples in table order.
struct PhenotypeGroup {
  std::string text;
  std::vector<std::string> samples;
};

// The groups of `phenotype` in ascending text order; rows with a missing value (or "NA") are in
// none. Throws std::out_of_range naming the phenotype when it is not a column.
std::vector<PhenotypeGroup> phenotype_groups(const Table& info, const std::string& phenotype);

// The group ranking of sort_in_group: `samples` (one group) with the median of each member's
// Spearman correlations with the others over every feature of its value row, sorted by that
// median, highest first. A coefficient is NaN when either row holds a missing value or is
// constant, and one NaN makes the member's median NaN; NaN medians (and a group of one) come
// last. Equal medians keep the order of `samples`. `rows[i]` is the value row of `samples[i]`.
struct RankedMember {
  std::string sample;
  double median_corr;
};
std::vector<RankedMember> sort_in_group(const std::vector<std::string>& samples,
                                        const std::vector<std::vector<double>>& rows);

}  // namespace kalvora::callbacks
