// Each card's shape (components, classes, ids, captions, nesting) and the initial properties of
// every control, as the handlers of the dashboard expect to find them.

#include <gtest/gtest.h>

#include "layout/layout.h"
#include "tree.h"

namespace kalvora::layout {
namespace {

using testing::shape;

// One row of the shape table: a label for failure messages, the builder to call, and the whole
// card it must produce written in the shape notation.
struct CardShape {
  // Used only as the message streamed after a failed comparison, so a failure names the card's
  // builder rather than a bare index.
  const char* builder;
  // A builder that takes no arguments and returns the card's component tree; the test calls it
  // afresh for each check instead of keeping a tree.
  Json (*build)();
  // The card in the notation the strings use: a type, an optional [class], an optional #id, an
  // optional quoted caption, then its children in parentheses separated by single spaces. For
  // example, Frame(Graph#qc-cv-fig) is a Frame holding one Graph with that id, and Br is a bare
  // line break.
  std::string expected;
};

// The phenotype dropdowns depend on the phenotype list; the shapes do not.
const std::vector<CardShape> card_shapes = {
    {"input", build_input_card,
     "Div#input-card(Hr P\"Expression Matrix Paths\" Textarea#expr-input Br P\"Information Matrix Path\" "
     "Input#info-input Br P\"Output Directory\" Input#out-dir Checklist#path_checklist)"},
    {"profile_control", build_profile_control_card,
     "Div[four columns]#profile-control(H5\"Phenotype Profiling Analysis\" Br P\"Select phenotype\" "
     "Dropdown#profile-phenotype-dropdown Br Br "
     "Loading#loading-phenotype-distribution(Div#loading-output-phenotype-distribution))"},
    {"profile_distr", build_profile_distr_card,
     "Div[four columns]#profile-distr_card(P\"Distribution\" Frame(Graph#profile-distr-fig))"},
    {"profile_corr", build_profile_corr_card,
     "Div[four columns]#profile-corr-card(P\"Correlation\" "
     "Loading#loading-phenotype-correlation(Div#loading-output-phenotype-correlation) Frame(Graph#profile-corr-fig))"},
    {"preproc_control", build_preproc_control_card,
     "Div[four columns]#preproc-control-card(H5\"Preprocess\" P\"Data Source\" Dropdown#preprocess-source-dropdown Br "
     "Div[row](Div[six columns](P\"1. Transform\" Dropdown#preprocess-transform-dropdown Br "
     "P\"3. Max Missing ratio (%)\" Input#preprocess-max-miss-ratio-input) "
     "Div[six columns](P\"2. Normalization\" Dropdown#preprocess-normalization-dropdown Br P\"4. Imputation\" "
     "Dropdown#preprocess-imputation-dropdown)) Br Button#preprocess-button\"Refresh Preprocess\" Br "
     "Loading#loading-preprocess-distribution(Div#loading-output-preprocess-distribution))"},
    {"preproc_figure", build_preproc_figure_card,
     "Div[eight columns]#preproc-figure-card(P\"Sample distribution\" "
     "Frame(Loading#loading-preprocess-figure(Div#loading-output-preprocess-figure) Graph#preprocess-figure))"},
    {"qc_control", build_qc_control_card,
     "Div[four columns]#qc-control-card(H5\"Expression Quality Control\" P\"Select data source\" "
     "Dropdown#qc-data-source-dropdown Br P\"Select QC or target samples\" Dropdown#qc-samples-dropdown Br "
     "Loading#loading-qc(Div#loading-output-qc))"},
    {"qc_corr", build_qc_corr_card, "Div[four columns]#qc-corr-card(P\"Correlation Matrix\" Frame(Graph#qc-corr-fig))"},
    {"qc_cv", build_qc_cv_card, "Div[four columns]#qc-cv-card(P\"Histogram (CV)\" Frame(Graph#qc-cv-fig))"},
    {"annotation_control", build_annotation_control_card,
     "Div[four columns]#annotation-control-card(H5\"Knowledge Database Annotation\" P\"Select data source\" "
     "Dropdown#annotation-source-dropdown Br Br Loading#loading-annotation-table(Div#loading-output-annotation-table))"},
    {"annotation_table", build_annotation_table_card,
     "Div[eight columns]#association-table-card(P\"Identification table\" DataTable#annotation-id-datatable)"},
    {"diff_control", build_diff_control_card,
     "Div[four columns]#diff-exp-analysis-control-card(H5\"Differential Expression Analysis\" "
     "P\"Select data source\" Dropdown#diff-data-source-dropdown P\"Select phenotype\" Dropdown#phenotype-dropdown "
     "P\"Select methods\" Dropdown#diff-exp-analysis-methods-dropdown "
     "Div(Div[six columns](P\"FDR threshold\" Input#diff-fdr-input) Div[six columns](P\"Fold change\" "
     "Input#diff-log2fc-input)) Br P\"Select target group\" Dropdown#target-groups-dropdown "
     "P\"Select reference group\" Dropdown#refer-groups-dropdown Br "
     "Div(Div[six columns](Button#run-diff-button\"Refresh diff\") "
     "Div[six columns](Loading#loading-diff-calculation(Div#loading-output-diff-calculation))))"},
    {"diff_volcano", build_diff_volcano_card,
     "Div[four columns]#diff-exp-analysis-volcano(P\"Figure Data Source\" Dropdown#diff-fig-source-dropdown Br "
     "P\"Volcano plot\" Loading#loading-diff-volcano(Div#loading-output-diff-volcano) Frame(Graph#diff-volcano-fig))"},
    {"diff_boxplot", build_diff_boxplot_card,
     "Div[four columns]#diff-exp-analysis-box(P\"Figure Feature\" Dropdown#diff-gene-dropdown Br P\"Box plot\" "
     "Loading#loading-diff-box(Div#loading-output-diff-box) Frame(Graph#diff-box-fig))"},
    {"decomposition_control", build_decomposition_control_card,
     "Div[four columns]#decomposition_control-card(H5\"Dimensionality Reduction Analysis\" "
     "P\"Process data source(s)\" Dropdown#decomposition-data-source-dropdown P\"Select method\" "
     "Dropdown#decomposition-method-dropdown Br Div[row](Div[six columns](Button#run-decomposition-button"
     "\"Refresh DECOMP\") Div[six columns](Loading#loading-decomposition(Div#loading-output-decomposition))))"},
    {"decomposition_figure_control", build_decomposition_figure_control_card,
     "Div[row](Div[six columns](P\"Select data source\" Dropdown#decomposition-figure-source-dropdown) "
     "Div[six columns](P\"Select phenotype\" Dropdown#decomposition-figure-phenotype-dropdown))"},
    {"decomposition_figure_panels", build_decomposition_figure_panels_card,
     "Div[row](Div[six columns](P\"PCA (2-D plot)\" Frame(Graph#decomposition-figure-1)) "
     "Div[six columns](P\"PCA Variance ratio\" Frame(Graph#decomposition-figure-2)))"},
    {"clustering_control", build_clustering_control_card,
     "Div[four columns]#clustering-control-card(H5\"Feature Clustering Analysis\" P\"Select data source\" "
     "Dropdown#clustering-source-dropdown Br P\"Select Phenotype\" Dropdown#clustering-phenotype-dropdown Br "
     "P\"Select Cluster Number\" Input#clustering-number-input Br Br "
     "Div[row](Div[six columns](Button#run-feature-clustering-button\"Refresh Clustering\") "
     "Div[six columns](Loading#loading-feature-clustering(Div#loading-output-feature-clustering))))"},
    {"clustering_figure", build_clustering_figure_card,
     "Div[eight columns]#clustering-figure-card(P\"Clustering Heatmap\" Dropdown#clustering-figure-source "
     "Loading#loading-clustering-figure-1(Div#loading-output-clustering-figure-1) Br Frame(Graph#clustering-figure-1))"},
    {"association_control", build_association_control_card,
     "Div[four columns]#association-control(H5\"Phenotype-Feature Association Analysis\" P\"Select data source\" "
     "Dropdown#assoc-data-source-dropdown P\"Select phenotype\" Dropdown#assoc-phenotype-dropdown Br "
     "P\"Select samples by phenotype\" Div[row](Div[row](P\"Phenotype\" Dropdown#assoc-target-phenotype-dropdown) "
     "Div[row](P\"Type(s)\" Dropdown#assoc-target-groups-dropdown)) Br P\"Select feature set\" "
     "Div[row](Dropdown#assoc-feature-set-dropdown) Br Div[row](Div[six columns](Button#run-assoc-button"
     "\"Refresh Assoc\") Div[six columns](Loading#loading-phenotype-feature-1(Div#loading-output-phenotype-feature-1) "
     "Loading#loading-phenotype-feature-2(Div#loading-output-phenotype-feature-2))))"},
    {"association_correlation", build_association_correlation_card,
     "Div#association-correlation-card(P\"Correlation\" "
     "Loading#loading-phenotype-feature-corr(Div#loading-output-phenotype-feature-corr) Frame(Graph#assoc-corr-fig))"},
    {"association_roc", build_association_roc_card,
     "Div#association-roc-card(P\"Select feature\" Dropdown#assoc-roc-figure-feature-dropdown "
     "Loading#loading-phenotype-feature-roc(Div#loading-output-phenotype-feature-roc) "
     "P\"Receiver operating characteristic curve (ROC)\" Frame(Graph#assoc-roc-fig))"},
    {"association_survival", build_association_survival_card,
     "Div#association-survival-card(P\"KaplanMeierFitter (KMF)\" Graph#assoc-surv-fig)"},
    {"enrich_control", build_enrich_control_card,
     "Div#enrich_control_card(H5\"Enrichment Analysis\" P\"Select data source\" Dropdown#enrich-data-source-dropdown "
     "Br P\"Select feature set\" Dropdown#enrich-feature-set-dropdown Br P\"Gene sets\" "
     "Dropdown#enrich-gene-sets-dropdown)"},
    {"enrich_ora", build_enrich_ora_card,
     "Div#enrich-enrichr-card(P\"ORA analysis\" "
     "Loading#loading-phenotype-enrich-figure1(Div#loading-output-phenotype-enrich-figure1) Frame(Graph#enrich-ora-fig))"},
    {"enrich_gsea", build_enrich_gsea_card,
     "Div#enrich-gsea-card(P\"GSEA analysis\" Dropdown#enrich-gsea-pathway-dropdown Br Graph#enrich-gsea-fig)"},
    {"genz_control", build_genz_control_card,
     "Div(H5\"Glycosylation Enzymes Analysis\" P\"Select data source\" Dropdown#genz-source-dropdown Br "
     "P\"Select samples by phenotype\" Dropdown#genz-phenotype-dropdown Br Dropdown#genz-phenotype-groups-dropdown Br)"},
    {"genz_figure", build_genz_figure_card,
     "Div[row](Div[row](Div[six columns](Loading#loading-genz-pathways(Div#loading-output-genz-pathways) "
     "Frame(Graph#genz-pathways-figure)) Div[six columns]) Br "
     "Div[row](Loading#loading-genz-corr-cluster(Div#loading-output-genz-corr-cluster) "
     "Frame(Graph#genz-corr-cluster-figure)))"},
};

// Each card is compared as one whole string, so adding, dropping or reordering a component, or
// changing a class, id or caption anywhere inside it, fails that card.
TEST(Cards, HaveTheirComponentsInOrder) {
  // The builder label goes after the comparison, so the report names the failing card while the
  // loop still checks every other card.
  for (const auto& card : card_shapes) EXPECT_EQ(shape(card.build()), card.expected) << card.builder;
}

// A row card is its cards side by side, built by their own builders.
TEST(Cards, RowsHoldTheirCardsInOrder) {
  // A composite card: its builder, the head of its own shape (type, class and id, without
  // children), and the builders whose cards must be its children, in order.
  struct Row {
    // Called once per row; its shape is compared with the string assembled from the head and the
    // parts.
    Json (*build)();
    std::string head;
    // The children's builders in page order; their shapes are taken from these builders at run
    // time, so this test checks only how they are placed and leaves each card's own contents to
    // the table above.
    std::vector<Json (*)()> parts;
  };
  // build_decomposition_figure_card appears twice: as the second part of the decomposition row,
  // and as a row of its own whose head carries a grid class instead of the row class. This checks
  // its control and panel halves as well.
  const std::vector<Row> rows = {
      {build_profile_card, "Div[row]#profile-component",
       {build_profile_control_card, build_profile_distr_card, build_profile_corr_card}},
      {build_preprocess_card, "Div[row]#preproc-card", {build_preproc_control_card, build_preproc_figure_card}},
      {build_qc_card, "Div[row]#qc-card", {build_qc_control_card, build_qc_corr_card, build_qc_cv_card}},
      {build_annotation_card, "Div[row]#annotation-card",
       {build_annotation_control_card, build_annotation_table_card}},
      {build_diff_card, "Div[row]#diff-exp-analysis-component",
       {build_diff_control_card, build_diff_volcano_card, build_diff_boxplot_card}},
      {build_decomposition_card, "Div[row]#decomposition-card",
       {build_decomposition_control_card, build_decomposition_figure_card}},
      {build_decomposition_figure_card, "Div[eight columns]#decomposition-figure-card",
       {build_decomposition_figure_control_card, build_decomposition_figure_panels_card}},
      {build_clustering_card, "Div[row]#clustering-card", {build_clustering_control_card, build_clustering_figure_card}},
      {build_association_card, "Div[row]#association-card",
       {build_association_control_card, build_association_figure_card}},
  };
  // The expected text is built up, not written out, so a change inside a part card fails only the
  // table test, not this one too.
  for (const auto& row : rows) {
    // The head ends before the children, e.g. "Div[row]#qc-card".
    std::string expected = row.head;
    expected.append("(");
    // The separator is written before every part except the first, so there is no leading or
    // trailing space. For the qc row this gives head + "(" + control + " " + corr + " " + cv +
    // ")".
    for (std::size_t i = 0; i < row.parts.size(); ++i) expected.append(i ? " " : "").append(shape(row.parts[i]()));
    // append returns the string itself, so the closing parenthesis is added inside the comparison.
    EXPECT_EQ(shape(row.build()), expected.append(")"));
  }
  // Sections whose grid classes sit on wrapping Divs around cards without a class of their own.
  EXPECT_EQ(shape(build_association_figure_card()),
            "Div[eight columns](Div[row](Div[six columns](" + shape(build_association_correlation_card()) +
                ") Div[six columns](" + shape(build_association_roc_card()) + ")))");
  // The enrichment row wraps its control card and ORA card in Divs that carry both the grid class
  // and an id of their own. The GSEA card is not among its parts.
  EXPECT_EQ(shape(build_enrich_card()), "Div[row]#enrich-analysis(Div[four columns]#enrich-control-div(" +
                                            shape(build_enrich_control_card()) +
                                            ") Div[eight columns]#enrich-pathway-div(" +
                                            shape(build_enrich_ora_card()) + "))");
  // Here the wrapping Divs carry only a grid class and no id, so they add no ids to the page.
  EXPECT_EQ(shape(build_genz_card()), "Div[row]#genz-card(Div[four columns](" + shape(build_genz_control_card()) +
                                          ") Div[eight columns](" + shape(build_genz_figure_card()) + "))");
}

// Builds the page and then appends the cards the layout does not place as extra children of the
// root. This lets component_by_id reach their controls and spinners with one lookup. The root's
// children list is mutated only in this local copy.
Json whole_page() {
  Json page = build_layout("");
  // The cards the page does not place are checked with the rest.
  for (const Json& extra : {build_genz_card(), build_association_survival_card(), build_enrich_gsea_card()})
    page["props"]["children"].push_back(extra);
  // Returned by value; each test calls this itself, so appending never affects another test's
  // page.
  return page;
}

// Initial properties of each control other than its id (and a graph's figure): exactly these,
// nothing more.
TEST(Cards, ControlsStartWithTheirOptionsAndValues) {
  // Maps each control id to the exact component expected for it once the id is removed. Because
  // Json equality compares types, a string "50" is not the same as the number 50: the max-missing
  // ratio starts as a string, while the cluster number (3) and the FDR (0.01) start as numbers. In
  // the raw strings, \n stays as two characters until Json::parse turns it into a newline, so the
  // expression textarea starts with two lines. The two phenotype dropdowns are left out because
  // their options follow the phenotype list and are checked with the layout state.
  const std::vector<std::pair<std::string, std::string>> table = {
      {"expr-input",
       R"j({"type":"Textarea","props":{"value":"Protein=protein_log2r_20210811.txt\nGlycoform=glycoform_log2r_20210811.txt","style":{"height":100,"width":"100%"}}})j"},
      {"info-input",
       R"j({"type":"Input","props":{"type":"text","placeholder":"","value":"clinical_information3.txt","style":{"marginRight":"10px","width":"100%"}}})j"},
      {"out-dir",
       R"j({"type":"Input","props":{"type":"text","placeholder":"","value":"","style":{"marginRight":"10px","width":"100%"}}})j"},
      {"path_checklist",
       R"j({"type":"Checklist","props":{"options":[{"label":"Confirm Paths","value":"CP"}],"value":[],"labelStyle":{"display":"inline-block"}}})j"},
      {"profile-phenotype-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"preprocess-source-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":"NA"}})j"},
      {"preprocess-transform-dropdown",
       R"j({"type":"Dropdown","props":{"options":[{"label":"NA","value":"NA"},{"label":"Log2","value":"Log2"}],"value":"NA"}})j"},
      {"preprocess-max-miss-ratio-input", R"j({"type":"Input","props":{"type":"number","value":"50"}})j"},
      {"preprocess-normalization-dropdown",
       R"j({"type":"Dropdown","props":{"options":[{"label":"NA","value":"NA"},{"label":"MedianNorm","value":"MedianNorm"}],"value":"NA"}})j"},
      {"preprocess-imputation-dropdown",
       R"j({"type":"Dropdown","props":{"options":[{"label":"NA","value":"NA"},{"label":"GlobalMin","value":"GlobalMin"},{"label":"SampleMin","value":"SampleMin"},{"label":"FeatureMin","value":"FeatureMin"}],"value":"NA"}})j"},
      {"preprocess-button", R"j({"type":"Button","props":{"n_clicks":0}})j"},
      {"qc-data-source-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"qc-samples-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":"","multi":true}})j"},
      {"annotation-source-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":"NA"}})j"},
      {"diff-data-source-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":"","multi":true}})j"},
      {"diff-exp-analysis-methods-dropdown",
       R"j({"type":"Dropdown","props":{"options":[{"label":"T-test(Unpaired)","value":"T-test(Unpaired)"},{"label":"T-test(Paired)","value":"T-test(Paired)"},{"label":"Wilcoxon(Unpaired)","value":"Wilcoxon(Unpaired)"},{"label":"Wilcoxon(Paired)","value":"Wilcoxon(Paired)"}],"value":"Wilcoxon(Unpaired)"}})j"},
      {"diff-fdr-input",
       R"j({"type":"Input","props":{"type":"number","placeholder":"FDR threshold","value":0.01,"style":{"width":"50%"}}})j"},
      {"diff-log2fc-input",
       R"j({"type":"Input","props":{"type":"number","placeholder":"Fold change threshold","value":1.5,"style":{"width":"50%"}}})j"},
      {"target-groups-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"refer-groups-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"run-diff-button", R"j({"type":"Button","props":{"n_clicks":0}})j"},
      {"diff-fig-source-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"diff-gene-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"decomposition-data-source-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":"","multi":true}})j"},
      {"decomposition-method-dropdown",
       R"j({"type":"Dropdown","props":{"options":[{"label":"PCA","value":"PCA"}],"value":"PCA"}})j"},
      {"run-decomposition-button", R"j({"type":"Button","props":{"n_clicks":0}})j"},
      {"decomposition-figure-source-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"clustering-source-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":"NA","multi":true}})j"},
      {"clustering-phenotype-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":"NA"}})j"},
      {"clustering-number-input",
       R"j({"type":"Input","props":{"type":"number","placeholder":"","value":3,"style":{"marginRight":"10px","width":"100%"}}})j"},
      {"run-feature-clustering-button", R"j({"type":"Button","props":{"n_clicks":0}})j"},
      {"clustering-figure-source", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"assoc-data-source-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"assoc-phenotype-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"assoc-target-phenotype-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"assoc-target-groups-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":"","multi":true}})j"},
      {"assoc-feature-set-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"run-assoc-button", R"j({"type":"Button","props":{"n_clicks":0}})j"},
      {"assoc-roc-figure-feature-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"enrich-data-source-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"enrich-feature-set-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"enrich-gene-sets-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"enrich-gsea-pathway-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":""}})j"},
      {"genz-source-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":"NA"}})j"},
      {"genz-phenotype-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":"NA"}})j"},
      {"genz-phenotype-groups-dropdown", R"j({"type":"Dropdown","props":{"options":[],"value":"NA","multi":true}})j"},
  };
  // The whole page is needed because the genz controls live only in a card the layout does not
  // place.
  const Json page = whole_page();
  // Each control is found anywhere in the tree by its id. other_props removes what the comment
  // above excludes, and the rest must equal the table entry exactly, so an extra or missing
  // property fails.
  for (const auto& [id, expected] : table)
    EXPECT_EQ(testing::other_props(testing::component_by_id(page, id)), Json::parse(expected)) << id;
}

// Each spinner turns beside its line (the page's style sheet reads the class), never hiding what
// the line says.
TEST(Cards, SpinnersInControlCardsAreDefaultAndBesideFiguresCircle) {
  // Suffixes of the spinners set beside figures, which must use the circle type.
  const std::vector<std::string> circles = {
      "preprocess-figure",      "phenotype-correlation", "diff-volcano",   "diff-box",
      "clustering-figure-1",    "phenotype-feature-corr", "phenotype-feature-roc", "phenotype-enrich-figure1",
      "genz-pathways",          "genz-corr-cluster"};
  // Suffixes of the spinners inside control cards, which must use the default type. Together the
  // two lists name 19 spinners: the 17 on the page plus the two in the genz card.
  const std::vector<std::string> defaults = {
      "preprocess-distribution", "phenotype-distribution", "qc",  "annotation-table",    "diff-calculation",
      "decomposition",           "feature-clustering",     "phenotype-feature-1", "phenotype-feature-2"};
  // Built on the whole page so that the genz card's two circle spinners can be found.
  const Json page = whole_page();
  // Each list is paired with the spinner type it expects, so one loop checks both groups. The ids
  // are rebuilt as "loading-" + suffix, e.g. "loading-qc".
  for (const auto& [type, suffixes] : {std::pair{"circle", circles}, std::pair{"default", defaults}})
    for (const auto& suffix : suffixes)
      EXPECT_EQ(testing::other_props(testing::component_by_id(page, "loading-" + suffix)),
                (Json{{"type", "Loading"},
                      {"props",
                       {{"type", type}, {"parent_className", "kalvora-line"}, {"overlay_style", {{"visibility", "visible"}}}}}}))
          << suffix;
}

// The store card is built directly from the project text, without the rest of the page.
TEST(Cards, StoresStartEmptyButPaths) {
  const Json card = build_dcc_store_card("OutDir=o");
  const Json& children = card["props"]["children"];
  // An ASSERT rather than an EXPECT, because the checks below index up to child 12 and must not
  // run on a shorter list.
  ASSERT_EQ(children.size(), 13u);
  // The first store's props are exactly its id and the project text, passed through unchanged.
  EXPECT_EQ(children[0]["props"], (Json{{"id", "Paths"}, {"data", "OutDir=o"}}));
  // Covers children 1 to 11, which are the stores between the Paths store and the trailing Div.
  for (std::size_t i = 1; i < 12; ++i) {
    EXPECT_EQ(children[i]["type"], "Store");
    // A single property means a store starts with no data key at all. On failure, the dump shows
    // which extra keys appeared.
    EXPECT_EQ(children[i]["props"].size(), 1u) << children[i]["props"].dump();
  }
  // The last child must equal a Div that has only the id, so it has no children and no style.
  EXPECT_EQ(children[12], web::html::Div({{"id", "test-div"}}));
}

// The annotation table starts filled with placeholder rows, so both of its pages can be browsed
// before any annotation runs.
TEST(Cards, AnnotationTableStartsWithTwoPagesOfPlaceholderRows) {
  const Json card = build_annotation_table_card();
  // The table is looked up inside the card alone, so the test does not depend on the page layout.
  const Json& table = testing::component_by_id(card, "annotation-id-datatable");
  const Json& props = table["props"];
  // The table belongs to the dash_table namespace, not the core components namespace the graphs
  // use.
  EXPECT_EQ(table["namespace"], "dash_table");
  const Json& data = props["data"];
  // 14 rows with a page size of 10 make two pages: 10 rows, then 4. ASSERT guards the indexing
  // below.
  ASSERT_EQ(data.size(), 14u);
  for (std::size_t i = 0; i < data.size(); ++i) {
    // Rows alternate: even indexes hold G1/P1 and odd indexes hold G2/P2, so row 13 is G2/P2.
    const std::string n = i % 2 == 0 ? "1" : "2";
    EXPECT_EQ(data[i], (Json{{"Gene", "G" + n}, {"ProteinName", "P" + n}})) << i;
  }
  EXPECT_EQ(props["columns"], Json::parse(R"j([{"name":"Gene","id":"Gene","deletable":false,"selectable":false},
                                              {"name":"ProteinName","id":"ProteinName","deletable":false,"selectable":false}])j"));
  // The checked keys are erased from a copy, so the remaining props are compared exactly and any
  // new or missing property fails.
  Json rest = props;
  for (const char* key : {"data", "columns"}) rest.erase(key);
  EXPECT_EQ(rest, Json::parse(R"j({"style_cell":{"whiteSpace":"normal","height":"auto"},"id":"annotation-id-datatable",
      "editable":false,"row_deletable":false,"filter_action":"native","sort_action":"native","sort_mode":"multi",
      "row_selectable":"single","selected_rows":[],"page_action":"native","page_current":0,"page_size":10})j"));
}

// The served project's files, not the demo's names, on the page that serves it.
TEST(Cards, InputCardShowsTheServedProject) {
  // The three fields are the expression lines, the information file and the output directory shown
  // in the input card.
  const ShownProject shown{"Lipid=/data/lipid.tsv", "/data/info.xlsx", "/data/results"};
  // The project text for the Paths store and the shown project are passed separately. The
  // assertions below look only at what the input card shows.
  const Json page = build_layout("OutDir=/data/results", shown);
  // The page is searched as serialized text, so the test does not depend on which component holds
  // each value.
  const std::string text = page.dump();
  // Each value must appear as a "value" property, not just anywhere in the text such as in the
  // Paths store's data.
  for (const std::string& value : {shown.expression_lines, shown.meta, shown.out_dir})
    EXPECT_NE(text.find("\"value\":\"" + value + "\""), std::string::npos) << value;
  // The default expression file name from the textarea's initial value must be gone, so the shown
  // project replaces the defaults instead of being added beside them.
  EXPECT_EQ(text.find("protein_log2r_20210811.txt"), std::string::npos);
}

}  // namespace
}  // namespace kalvora::layout
