#include "callbacks/project/result_labels.h"

namespace kalvora::callbacks {

const std::vector<std::string>& result_label_columns() {
  static const std::vector<std::string> columns{
      // the summaries of the differential, principal-components, clustering and association runs
      "Source", "Method", "BaseName", "Phenotype", "TargetGroup", "RefGroup", "DiffPath", "SamplePhenotype",
      "SampleGroups", "FeatureSet", "CorrelationPath", "LogisticPath", "MatrixStamp", "InfoStamp",
      // the samples of a clustering, in its order
      "Sample", "Group",
      // the feature sets
      "Module", "Label", "Features",
      // the association tables
      "Feature", "FPR", "TPR", "Thresholds",
      // an enrichment result and the record of the chart on display
      "Gene_set", "Term", "Overlap", "Genes", "GeneSets", "ResultPath", "Query", "LibraryStamp"};
  return columns;
}

}  // namespace kalvora::callbacks
