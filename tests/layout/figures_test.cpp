// The initial figures of the graphs: the shared placeholder at the height each card gives it,
// following the layout's figure height when it changes, and the upload-free graph config.

#include <gtest/gtest.h>

#include <optional>

#include "chartora/chartora.h"
#include "layout/layout.h"
#include "tree.h"

namespace kalvora::layout {
namespace {

// Offsets from the layout's figure height; no offset means the graph takes the browser's height.
const std::vector<std::pair<std::string, std::optional<int>>> graph_heights = {
    {"profile-distr-fig", 0},       {"profile-corr-fig", 0},         {"preprocess-figure", -100},
    {"qc-corr-fig", -100},          {"qc-cv-fig", -100},             {"diff-volcano-fig", std::nullopt},
    {"diff-box-fig", std::nullopt}, {"decomposition-figure-1", -100}, {"decomposition-figure-2", -100},
    {"clustering-figure-1", -100},  {"assoc-corr-fig", 0},           {"assoc-roc-fig", 0},
    {"assoc-surv-fig", 0},          {"enrich-ora-fig", 0},           {"enrich-gsea-fig", 0},
    {"genz-pathways-figure", 0},    {"genz-corr-cluster-figure", 0}};

// Holds the page plus the three cards the layout does not place, as separate array elements, so
// every graph listed in graph_heights can be found.
Json all_cards() {
  return Json::array({build_layout("x"), build_association_survival_card(), build_enrich_gsea_card(),
                      build_genz_card()});
}

// Searches the cards one at a time. A miss in one card shows up as std::out_of_range and the next
// card is tried. If no card holds the id, the function throws with the id as its message, and the
// test fails on that graph.
const Json& graph_in(const Json& cards, const std::string& id) {
  for (const Json& card : cards) {
    try {
      return testing::component_by_id(card, id);
    } catch (const std::out_of_range&) {
    }
  }
  throw std::out_of_range(id);
}

// Rebuilds every card so the heights reflect the layout height at the time of the call.
void expect_heights(int figure_height) {
  const Json cards = all_cards();
  for (const auto& [id, offset] : graph_heights) {
    const Json& props = graph_in(cards, id)["props"];
    const Json& layout = props["figure"]["layout"];
    // Every placeholder starts with an empty data array, whatever its height.
    EXPECT_TRUE(props["figure"]["data"].is_array() && props["figure"]["data"].empty()) << id;
    EXPECT_EQ(layout["margin"], (Json{{"l", 20}, {"r", 20}, {"t", 20}, {"b", 20}})) << id;
    EXPECT_EQ(layout["paper_bgcolor"], "LightSteelBlue") << id;
    EXPECT_TRUE(layout.contains("template")) << id;
    // With an offset, the height is derived from the layout height. For example, 500 + -100 gives
    // 400 for preprocess-figure. The whole figure must also equal chartora's default figure at
    // that height.
    if (offset) {
      EXPECT_EQ(layout["height"], figure_height + *offset) << id;
      EXPECT_EQ(props["figure"], chartora::build_default_fig(figure_height + *offset)) << id;
    } else {
      // A graph without an offset must carry no height key, so the browser sizes it.
      EXPECT_FALSE(layout.contains("height")) << id;
    }
  }
}

TEST(Figures, StartAsPlaceholdersAtTheirCardsHeights) { expect_heights(500); }

// Changes the shared layout state, which later tests also read, so the value is saved first and
// restored afterwards.
TEST(Figures, FollowTheLayoutFigureHeightWhenItChanges) {
  LayoutState& state = layout_state();
  const int saved = state.default_figure_height;
  state.default_figure_height = 600;
  // The cards are built after the change, so a height fixed when the builders were written fails
  // this check.
  expect_heights(600);
  state.default_figure_height = saved;
}

// Each Graph's props, once other_props has taken the id and figure out, must be exactly this
// config.
TEST(Figures, EveryGraphHasTheFigureAndTheUploadFreeConfigOnly) {
  std::size_t graphs = 0;
  for (const Json& card : all_cards()) {
    testing::for_each_component(card, [&](const Json& c) {
      if (c["type"] != "Graph") return;
      ++graphs;
      EXPECT_EQ(c["namespace"], "dash_core_components");
      EXPECT_EQ(testing::other_props(c)["props"], (Json{{"config", {{"showSendToCloud", false}, {"displaylogo", false}}}}))
          << c["props"]["id"];
    });
  }
  // Every listed graph was found above, so if a graph is added without an entry in graph_heights,
  // this count no longer matches.
  EXPECT_EQ(graphs, graph_heights.size());
}

}  // namespace
}  // namespace kalvora::layout
