#pragma once
// The text columns of the result tables the program writes without row labels: summaries,
// records, the sample clustering, the feature sets, the association and enrichment tables. They
// hold labels (sample IDs, feature names, groups, sources, phenotypes, set members, terms) and the
// paths and stamps that name files, and are read back as the text written, never typed: a
// clustering of the samples "01005" and "01017" names those samples, not the numbers 1005 and
// 1017. A text column added to one of those tables belongs here.

#include <string>
#include <vector>

namespace kalvora::callbacks {

const std::vector<std::string>& result_label_columns();

}  // namespace kalvora::callbacks
