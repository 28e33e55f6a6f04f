/*
 * Checks that the placeholder figure has no traces, a fixed frame of margins, background and
 * height, and that its layout carries the Plotly template, the same one that plotly_template()
 * returns and the stored reference holds.
 */
#include <gtest/gtest.h>

#include "chartora/chartora.h"
#include "reference.h"

namespace kalvora::chartora {
namespace {

TEST(Placeholder, EmptyFigureWithFrameAndHeight) {
  const Json figure = build_default_fig(400);
  EXPECT_TRUE(figure["data"].empty());
  const Json& layout = figure["layout"];
  EXPECT_EQ(layout["margin"], (Json{{"l", 20}, {"r", 20}, {"t", 20}, {"b", 20}}));
  EXPECT_EQ(layout["paper_bgcolor"], "LightSteelBlue");
  EXPECT_EQ(layout["height"], 400);
  // With no argument, the height falls back to the shared default.
  EXPECT_EQ(build_default_fig()["layout"]["height"], defaults::default_figure_height);
}

TEST(Placeholder, CarriesPlotlyTemplate) {
  const Json figure = build_default_fig();
  const Json& tpl = figure["layout"]["template"];
  ASSERT_TRUE(tpl.contains("data"));
  ASSERT_TRUE(tpl.contains("layout"));
  EXPECT_EQ(tpl["layout"]["colorway"][0], "#636efa");
  EXPECT_EQ(tpl, plotly_template());
  EXPECT_TRUE(testing::json_differences(tpl, testing::load_reference("template")).empty());
}

}  // namespace
}  // namespace kalvora::chartora
