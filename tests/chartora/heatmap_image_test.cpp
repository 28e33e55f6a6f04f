/*
 * Checks the heatmap and image figures against stored plotly.py references, and checks the image
 * figure's defaults and failures on files written at run time. ShowImageFiles makes a fresh folder
 * before each test, removes it after, and writes the bytes each case needs into it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "chartora/chartora.h"
#include "chartora/figure.h"
#include "reference.h"

namespace kalvora::chartora {
namespace {

using namespace testing;
using ::testing::IsEmpty;

TEST(Heatmap, MatchesPlotlyReferenceWithBalanceStops) {
  const Json ref = load_reference("heatmap");
  const Json& in = ref["input"];
  const Json figure = heatmap_plot(double_rows(in["expr"]), strings(in["samples"]),
                                   strings(in["features"]), double_rows(in["sample_labels"]),
                                   double_rows(in["feature_labels"]),
                                   in["sample_text"].get<TextMatrix>(),
                                   in["feature_text"].get<TextMatrix>());
  // The colours' values go out to four significant digits, all else as plotly.py writes it.
  EXPECT_THAT(json_differences(without_template(figure), ref["figure"], {{".data[0].z", colour_digits}}), IsEmpty());
  // The text form of the number shows that the figure itself sends 3.142, rounded to four
  // significant digits, and not only that it lies within the comparison's tolerance.
  EXPECT_EQ(figure["data"][0]["z"][1][2].dump(), "3.142");
}

TEST(ShowImage, MatchesPlotlyReference) {
  const Json ref = load_reference("image");
  const Json& in = ref["input"];
  const Json figure = show_image(std::string(KALVORA_TEST_DATA) + "/" + in["file"].get<std::string>(),
                                 in["img_width"], in["img_height"], in["scale_factor"]);
  EXPECT_THAT(json_differences(without_template(figure), ref["figure"]), IsEmpty());
}

class ShowImageFiles : public ::testing::Test {
 protected:
  // The process id in the folder name keeps test processes that run at the same time from sharing
  // or deleting each other's files.
  std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                 ("chartora_image_" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(folder); }
  void TearDown() override { std::filesystem::remove_all(folder); }
  std::string write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is returned and read.
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return (folder / name).string();
  }
};

TEST_F(ShowImageFiles, DefaultsScaleAndAnyBytesAreLabelledPng) {
  // Every padding length of base64, and bytes that are no PNG at all.
  const struct { std::string bytes; std::string encoded; } cases[] = {
      {"", ""}, {"\xff\xd8\xff", "/9j/"}, {"ab", "YWI="}, {"abcd", "YWJjZA=="}};
  for (const auto& c : cases) {
    const Json figure = show_image(write("pic.jpg", c.bytes));
    const Json& image = figure["layout"]["images"][0];
    EXPECT_EQ(image["source"], "data:image/png;base64," + c.encoded);
    // With no size given, the image is 400 wide and 300 high; its top edge sits at y = 300, and
    // the axes span exactly the image.
    EXPECT_EQ(image["sizex"], 400.0);
    EXPECT_EQ(image["y"], 300.0);
    EXPECT_EQ(figure["layout"]["xaxis"]["range"], (Json{0, 400.0}));
    EXPECT_EQ(figure["layout"]["yaxis"]["range"], (Json{0, 300.0}));
  }
}

TEST_F(ShowImageFiles, UnreadablePathThrows) {
  EXPECT_THROW(show_image((folder / "missing.png").string()), std::runtime_error);
  // A directory cannot be read as a file, so it throws just as a missing path does.
  EXPECT_THROW(show_image(folder.string()), std::runtime_error);
}

}  // namespace
}  // namespace kalvora::chartora
