#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "chartora/chartora.h"
#include "reference.h"

namespace kalvora::chartora {
namespace {

using namespace testing;
using ::testing::IsEmpty;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Each reference file holds the inputs and the expected figure; json_differences lists every
// mismatch, so an empty list means the figures agree.
TEST(Association, FiguresMatchPlotlyReferences) {
  const Json scatter_ref = load_reference("scatter");
  const Json& s = scatter_ref["input"];
  EXPECT_THAT(json_differences(without_template(scatter_plot(doubles(s["x"]), doubles(s["y"]),
                                                             s["x_name"], s["y_name"],
                                                             strings(s["hover_text"]), s["height"])),
                               scatter_ref["figure"]),
              IsEmpty());

  const Json corr_ref = load_reference("corrplot");
  EXPECT_THAT(json_differences(without_template(corrplot(doubles(corr_ref["input"]["x"]),
                                                         doubles(corr_ref["input"]["y"]))),
                               corr_ref["figure"]),
              IsEmpty());

  const Json roc_ref = load_reference("roc");
  const Json& r = roc_ref["input"];
  EXPECT_THAT(json_differences(without_template(roc_plot(doubles(r["fpr"]), doubles(r["tpr"]),
                                                         r["auc"], r["height"])),
                               roc_ref["figure"]),
              IsEmpty());
}

TEST(Association, RocTitleRoundsAucAndDiagonalStaysWithoutData) {
  // The AUC is printed with two decimals, so 0.756 rounds to 0.76 and 1 becomes 1.00, while NaN
  // prints as "nan".
  const struct { double auc; const char* title; } cases[] = {
      {0.756, "AUC:0.76"}, {0.5, "AUC:0.50"}, {1, "AUC:1.00"}, {nan, "AUC:nan"}};
  for (const auto& c : cases) {
    const Json figure = roc_plot({}, {}, c.auc);
    EXPECT_EQ(figure["layout"]["title"]["text"], c.title);
    EXPECT_TRUE(figure["data"][0]["x"].empty());
    // With empty FPR and TPR the curve trace has no points, but the second trace still runs the
    // diagonal from 0 to 1.
    EXPECT_EQ(figure["data"][1]["x"], (Json{0, 1}));
  }
}

TEST(Association, CorrplotKeepsCompletePairsAndFallsBackWithoutAny) {
  // Pairs are taken by position: (1,2) and (4,8) are complete, the NaN at either side drops pairs
  // 1 and 2, and 9 has no partner, so x is {1,4} and y {2,8}.
  const Json figure = corrplot({1, nan, 3, 4, 9}, {2, 5, nan, 8});
  EXPECT_EQ(figure["data"][0]["x"], (Json{1.0, 4.0}));
  EXPECT_EQ(figure["data"][0]["y"], (Json{2.0, 8.0}));
  // A single complete pair is still plotted rather than treated as empty.
  EXPECT_EQ(corrplot({5}, {6})["data"][0]["x"], (Json{5.0}));

  // No pair is complete here, so the figure has no data, a LightSteelBlue background and the
  // requested height of 300.
  const Json empty = corrplot({nan, 1}, {2, nan}, 300);
  EXPECT_TRUE(empty["data"].empty());
  EXPECT_EQ(empty["layout"]["paper_bgcolor"], "LightSteelBlue");
  EXPECT_EQ(empty["layout"]["height"], 300);
}

TEST(Association, ScatterSizesMarkersByYAndWritesMissingAsNull) {
  // Marker sizes follow y one for one: a zero stays 0.0 and the NaN becomes null.
  const Json figure = scatter_plot({0.1, 0.2}, {0, nan}, "X", "Y", {"a", "b"}, 500);
  EXPECT_EQ(figure["data"][0]["marker"]["size"], (Json{0.0, nullptr}));
  EXPECT_EQ(figure["data"][0]["hoverinfo"], "text");
}

}  // namespace
}  // namespace kalvora::chartora
