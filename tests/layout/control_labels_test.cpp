// Controls are named in messages by what the page shows above them (or on them, for buttons).
#include <gtest/gtest.h>

#include "layout/control_labels.h"

namespace kalvora::layout {
namespace {

TEST(ControlLabels, TheCaptionAboveEachControlOrTheButtonsText) {
  const struct {
    const char* id;
    const char* label;
  } cases[] = {
      {"diff-fdr-input", "FDR threshold"},                 // inside a half-width column
      {"diff-log2fc-input", "Fold change"},                // the second column of the same row
      {"refer-groups-dropdown", "Select reference group"},
      {"decomposition-data-source-dropdown", "Process data source(s)"},
      {"clustering-number-input", "Select Cluster Number"},
      {"assoc-target-phenotype-dropdown", "Phenotype"},    // the nearer of two captions
      {"assoc-feature-set-dropdown", "Select feature set"},  // captioned outside its row
      {"run-diff-button", "Refresh diff"},
      {"run-feature-clustering-button", "Refresh Clustering"},
      {"diff-inter", "diff-inter"},                        // a store has no caption
  };
  for (const auto& c : cases) EXPECT_EQ(control_label(c.id), c.label) << c.id;
}

}  // namespace
}  // namespace kalvora::layout
