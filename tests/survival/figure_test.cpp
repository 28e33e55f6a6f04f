/*
 * Checks the files written when a Kaplan–Meier figure from kmf_plot is saved: the format follows
 * the file suffix (PDF, PNG or SVG), other suffixes and unwritable targets throw, and the folder
 * afterwards holds exactly the files expected. Each test gets a fresh folder named after it, and
 * files() lists that folder sorted, so the comparisons do not depend on directory order. Saving is
 * also run from several threads on one figure, and on a table with no rows.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "errors/errors.h"
#include "freireich.h"
#include "support/pdf_text.h"
#include "survival/survival.h"

namespace kalvora::survival {
namespace {

using kalvora::testing::have_pdftotext;
using kalvora::testing::pdf_text;

// Returns at most `bytes` leading bytes; gcount trims the result when the file is shorter, and a
// file that cannot be opened yields an empty string.
std::string head_of(const std::filesystem::path& file, std::size_t bytes) {
  std::ifstream in(file, std::ios::binary);
  std::string head(bytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(bytes));
  return head.substr(0, static_cast<std::size_t>(in.gcount()));
}

class FigureFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    folder = std::filesystem::path(::testing::TempDir()) / (std::string("kalvora_survival_") + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  std::vector<std::string> files() const {
    std::vector<std::string> names;
    // Only direct entries are listed, so a folder such as taken.pdf counts as one name.
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::filesystem::path folder;
};

TEST_F(FigureFiles, PdfHoldsEveryGroupLabelThePValueTextAndTheAxisLabel) {
  if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  Table table = testing::freireich();
  table.data[0].texts[0] = "6-MP #1";  // PLplot's escape character, drawn as itself
  table.data[0].texts[1] = "Placebo";
  const KmfPlot plot = kmf_plot(table, {.ci_show = true, .xlabel = "weeks"});
  const std::string pdf = (folder / "km.pdf").string();
  plot.fig->save(pdf);
  const std::string text = pdf_text(pdf);
  // The third text is the corner p-value line: the two labels joined by a comma, then a colon and
  // the value.
  for (const std::string expected : {"6-MP #1", "Placebo", "6-MP #1,Placebo:4.17e-05", "weeks"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " not in:\n" << text;
  }
  // Saving leaves no temporary or side file next to the target.
  EXPECT_EQ(files(), std::vector<std::string>{"km.pdf"});
}

TEST_F(FigureFiles, SavesPngAndSvgBySuffixAndRefusesOthers) {
  const KmfPlot plot = kmf_plot(testing::freireich(), {.ci_show = true, .xlabel = {}});
  plot.fig->save((folder / "km.PNG").string());
  plot.fig->save((folder / "km.svg").string());
  // The eight-byte PNG signature; the upper-case suffix shows that the suffix is matched
  // regardless of case.
  EXPECT_EQ(head_of(folder / "km.PNG", 8), "\x89PNG\r\n\x1a\n");
  EXPECT_NE(head_of(folder / "km.svg", 400).find("<svg"), std::string::npos);
  // An unsupported suffix throws InputError and creates no file, as the final listing confirms.
  EXPECT_THROW(plot.fig->save((folder / "km.jpg").string()), InputError);
  EXPECT_EQ(files(), (std::vector<std::string>{"km.PNG", "km.svg"}));
}

TEST_F(FigureFiles, FailedSaveLeavesTheFolderAsItWas) {
  const KmfPlot plot = kmf_plot(testing::freireich());
  // A missing parent folder is not created by save.
  EXPECT_THROW(plot.fig->save((folder / "no" / "such" / "km.pdf").string()), std::runtime_error);
  // A folder in the target's place cannot be replaced: the drawing is discarded.
  std::filesystem::create_directories(folder / "taken.pdf" / "inside");
  EXPECT_THROW(plot.fig->save((folder / "taken.pdf").string()), std::runtime_error);
  // Neither failed save leaves a partial file behind, and the folder in the target's place stays
  // where it is.
  EXPECT_EQ(files(), std::vector<std::string>{"taken.pdf"});
}

TEST_F(FigureFiles, ConcurrentSavesEachWriteAWholeFile) {
  const KmfPlot plot = kmf_plot(testing::freireich(), {.ci_show = true, .xlabel = {}});
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // All four threads draw from the same figure at once; each file must still begin with the PDF
    // header and contain the end marker.
    threads.emplace_back([&, i] { plot.fig->save((folder / (std::to_string(i) + ".pdf")).string()); });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    const auto file = folder / (std::to_string(i) + ".pdf");
    EXPECT_EQ(head_of(file, 5), "%PDF-");
    std::ifstream in(file, std::ios::binary);
    std::stringstream body;
    body << in.rdbuf();
    EXPECT_NE(body.str().find("%%EOF"), std::string::npos) << i;
  }
}

TEST_F(FigureFiles, EmptyPlotStillSaves) {
  // With no rows there are no curves and no p-values, yet a valid PDF is still written.
  const KmfPlot plot = kmf_plot(testing::table_of({"group", "duration", "event"}, {}));
  plot.fig->save((folder / "empty.pdf").string());
  EXPECT_EQ(head_of(folder / "empty.pdf", 5), "%PDF-");
}

}  // namespace
}  // namespace kalvora::survival
