// The assembled page: its ids in page order, its section order and what it leaves out.

#include <gtest/gtest.h>

#include <set>

#include "layout/layout.h"
#include "tree.h"

namespace kalvora::layout {
namespace {

using testing::ids_of;

// Every id on the assembled page, each component before its children, in page order. The section
// comments only group the list; the run button stands alone between annotation and differential
// expression.
const std::vector<std::string> page_ids = {
    "app-container",
    // stores
    "store-card", "Paths", "info-inter", "decomposition-inter", "numeric-info-inter", "data-source-inter",
    "diff-inter", "profile-corr-inter", "feature-clustering-inter", "feature-sets-inter",
    "phenotype-feature-result-inter", "enrich-gsea-pres-inter", "path-check-result", "test-div",
    // input
    "input-card", "expr-input", "info-input", "out-dir", "path_checklist",
    // profiling
    "profile-component", "profile-control", "profile-phenotype-dropdown", "loading-phenotype-distribution",
    "loading-output-phenotype-distribution", "profile-distr_card", "profile-distr-fig", "profile-corr-card",
    "loading-phenotype-correlation", "loading-output-phenotype-correlation", "profile-corr-fig",
    // preprocess
    "preproc-card", "preproc-control-card", "preprocess-source-dropdown", "preprocess-transform-dropdown",
    "preprocess-max-miss-ratio-input", "preprocess-normalization-dropdown", "preprocess-imputation-dropdown",
    "preprocess-button", "loading-preprocess-distribution", "loading-output-preprocess-distribution",
    "preproc-figure-card", "loading-preprocess-figure", "loading-output-preprocess-figure", "preprocess-figure",
    // quality control
    "qc-card", "qc-control-card", "qc-data-source-dropdown", "qc-samples-dropdown", "loading-qc",
    "loading-output-qc", "qc-corr-card", "qc-corr-fig", "qc-cv-card", "qc-cv-fig",
    // annotation
    "annotation-card", "annotation-control-card", "annotation-source-dropdown", "loading-annotation-table",
    "loading-output-annotation-table", "association-table-card", "annotation-id-datatable",
    "run-button",
    // differential expression
    "diff-exp-analysis-component", "diff-exp-analysis-control-card", "diff-data-source-dropdown",
    "phenotype-dropdown", "diff-exp-analysis-methods-dropdown", "diff-fdr-input", "diff-log2fc-input",
    "target-groups-dropdown", "refer-groups-dropdown", "run-diff-button", "loading-diff-calculation",
    "loading-output-diff-calculation", "diff-exp-analysis-volcano", "diff-fig-source-dropdown",
    "loading-diff-volcano", "loading-output-diff-volcano", "diff-volcano-fig", "diff-exp-analysis-box",
    "diff-gene-dropdown", "loading-diff-box", "loading-output-diff-box", "diff-box-fig",
    // decomposition
    "decomposition-card", "decomposition_control-card", "decomposition-data-source-dropdown",
    "decomposition-method-dropdown", "run-decomposition-button", "loading-decomposition",
    "loading-output-decomposition", "decomposition-figure-card", "decomposition-figure-source-dropdown",
    "decomposition-figure-phenotype-dropdown", "decomposition-figure-1", "decomposition-figure-2",
    // feature clustering
    "clustering-card", "clustering-control-card", "clustering-source-dropdown", "clustering-phenotype-dropdown",
    "clustering-number-input", "run-feature-clustering-button", "loading-feature-clustering",
    "loading-output-feature-clustering", "clustering-figure-card", "clustering-figure-source",
    "loading-clustering-figure-1", "loading-output-clustering-figure-1", "clustering-figure-1",
    // association
    "association-card", "association-control", "assoc-data-source-dropdown", "assoc-phenotype-dropdown",
    "assoc-target-phenotype-dropdown", "assoc-target-groups-dropdown", "assoc-feature-set-dropdown",
    "run-assoc-button", "loading-phenotype-feature-1", "loading-output-phenotype-feature-1",
    "loading-phenotype-feature-2", "loading-output-phenotype-feature-2", "association-correlation-card",
    "loading-phenotype-feature-corr", "loading-output-phenotype-feature-corr", "assoc-corr-fig",
    "association-roc-card", "assoc-roc-figure-feature-dropdown", "loading-phenotype-feature-roc",
    "loading-output-phenotype-feature-roc", "assoc-roc-fig",
    // enrichment
    "enrich-analysis", "enrich-control-div", "enrich_control_card", "enrich-data-source-dropdown",
    "enrich-feature-set-dropdown", "enrich-gene-sets-dropdown", "enrich-pathway-div", "enrich-enrichr-card",
    "loading-phenotype-enrich-figure1", "loading-output-phenotype-enrich-figure1", "enrich-ora-fig"};

TEST(Page, HoldsEveryIdOnceInPageOrder) {
  // The project text here has no effect on which ids appear; it only fills the Paths store.
  const auto ids = ids_of(build_layout("OutDir=out"));
  EXPECT_EQ(ids, page_ids);
  // The count is pinned on its own so that a length change is reported plainly.
  EXPECT_EQ(ids.size(), 142u);
  // If the set of ids is smaller than the list, some id appears twice.
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
}

TEST(Page, PlacesSectionsInOrderWithLineBreaksBetween) {
  const Json page = build_layout("OutDir=out");
  ASSERT_EQ(page["type"], "Div");
  // The root carries only its id and its children, and no style or class.
  EXPECT_EQ(page["props"].size(), 2u) << "only id and children";
  const Json& children = page["props"]["children"];
  // The 27 children are the store card, the input card, then each section preceded by a Br, and
  // finally five trailing Br.
  ASSERT_EQ(children.size(), 27u);
  const std::vector<std::string> expected = {
      "store-card", "input-card", "Br", "profile-component", "Br", "preproc-card", "Br", "qc-card", "Br",
      "annotation-card", "Br", "run-button", "Br", "diff-exp-analysis-component", "Br", "decomposition-card", "Br",
      "clustering-card", "Br", "association-card", "Br", "enrich-analysis", "Br", "Br", "Br", "Br", "Br"};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Json& child = children[i];
    // A child without an id, such as a line break, is identified by its type instead.
    const std::string seen = child["props"].contains("id") ? child["props"]["id"].get<std::string>()
                                                            : child["type"].get<std::string>();
    // The child's position is reported counting from 1.
    EXPECT_EQ(seen, expected[i]) << "child " << i + 1;
  }
}

TEST(Page, RunButtonIsRedWithWhiteTextAndUnclicked) {
  const Json page = build_layout("");
  const Json& button = testing::component_by_id(page, "run-button");
  EXPECT_EQ(button["type"], "Button");
  EXPECT_EQ(button["props"]["children"], "Phenotype association Analysis");
  // The button starts with n_clicks set to 0 rather than unset, the same as the other buttons in
  // the control table.
  EXPECT_EQ(button["props"]["n_clicks"], 0);
  EXPECT_EQ(button["props"]["style"], (Json{{"background-color", "red"}, {"color", "white"}}));
}

// Ids are compared, so this catches an unplaced card, or any of its parts, being added to the
// page.
TEST(Page, LeavesOutTheCardsItDoesNotPlace) {
  const auto page = ids_of(build_layout("OutDir=out"));
  const std::set<std::string> on_page(page.begin(), page.end());
  for (const Json& card : {build_genz_card(), build_association_survival_card(), build_enrich_gsea_card()}) {
    const auto ids = ids_of(card);
    // Guards against a card with no ids, which would let the loop below pass without checking
    // anything.
    ASSERT_FALSE(ids.empty());
    for (const auto& id : ids) EXPECT_FALSE(on_page.count(id)) << id;
  }
}

TEST(Page, PathsStoreHoldsTheProjectTextUnchanged) {
  // Both an empty text and a tab-separated one must come back from the Paths store character for
  // character.
  for (const std::string paths : {"", "OutDir=/tmp/out\tMeta=info.txt\tProtein=p.txt"}) {
    const Json page = build_layout(paths);
    EXPECT_EQ(testing::component_by_id(page, "Paths")["props"]["data"], paths);
  }
}

// Properties the page does not set must be absent: a null would reach the browser's components
// as a value.
TEST(Page, SetsNoNullProperty) {
  // Every null property is collected as "id.key" so a failure lists them all at once.
  std::vector<std::string> nulls;
  testing::for_each_component(build_layout("x"), [&](const Json& c) {
    for (const auto& [key, value] : c["props"].items())
      if (value.is_null()) nulls.push_back(c["props"].value("id", c["type"].get<std::string>()) + "." + key);
  });
  EXPECT_TRUE(nulls.empty()) << ::testing::PrintToString(nulls);
}

// For every spinner on the page, checks that it follows the naming rule and holds a single output
// Div.
TEST(Page, EverySpinnerWrapsOnlyItsOutputDiv) {
  int spinners = 0;
  testing::for_each_component(build_layout("x"), [&](const Json& c) {
    if (c["type"] != "Loading") return;
    ++spinners;
    const std::string id = c["props"]["id"];
    // rfind from position 0 only matches at the start, so this is a prefix test. ASSERT returns
    // from the lambda only, so the walk goes on to the next component.
    ASSERT_EQ(id.rfind("loading-", 0), 0u) << id;
    // Drops the 8 characters of "loading-", e.g. "loading-qc" becomes "qc", and the child must
    // then be "loading-output-qc".
    const std::string suffix = id.substr(8);
    const Json& children = c["props"]["children"];
    ASSERT_TRUE(children.is_array() && children.size() == 1) << id;
    EXPECT_EQ(children[0]["type"], "Div");
    // The output Div's props must be exactly its id, so it starts with no children.
    EXPECT_EQ(children[0]["props"], (Json{{"id", "loading-output-" + suffix}}));
  });
  // Only spinners on the page are counted, so the genz card's two are not part of the 17.
  EXPECT_EQ(spinners, 17);
}

}  // namespace
}  // namespace kalvora::layout
