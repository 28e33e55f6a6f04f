/*
 * Tests the file export of the enzyme volcano. A crowded table is rendered, and the PDF is read
 * back through pdftotext with word boxes. The test checks that each gene name appears exactly once
 * as a word and that no two of those boxes overlap. Other tests cover choosing the format by
 * suffix, concurrent writes and the error cases, and they call the label placer directly. Each
 * fixture test works in its own folder under the temporary directory, created in SetUp and removed
 * with everything in it in TearDown.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <unistd.h>

#include "chartora/chartora.h"
#include "errors/errors.h"
#include "chartora/label_layout.h"
#include "support/pdf_text.h"

namespace kalvora::chartora {
namespace {

using kalvora::testing::have_pdftotext;
using kalvora::testing::pdf_text;

// Words of the PDF with their boxes, from pdftotext's bounding-box output.
struct Word {
  std::string text;
  Box box;
};

std::vector<Word> pdf_words(const std::string& pdf) {
  // The true argument asks for the bounding-box HTML. The regex takes only words whose attributes
  // come in the order xMin, yMin, xMax, yMax, with plain decimal numbers.
  const std::string html = pdf_text(pdf, true);
  static const std::regex word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  std::vector<Word> words;
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
    const auto& m = *it;
    // Group 5 is the word text, and groups 1–4 become the box in xMin, yMin, xMax, yMax order.
    words.push_back({m[5], {std::stod(m[1]), std::stod(m[2]), std::stod(m[3]), std::stod(m[4])}});
  }
  return words;
}

Table enzymes(const std::vector<std::string>& genes, const std::vector<double>& fc,
              const std::vector<double>& fdr, const std::vector<std::string>& stages) {
  Table table;
  table.index = genes;
  table.add_column("Log2FC(median)", Column::of_floats(fc));
  table.add_column("-Log10(FDR)", Column::of_floats(fdr));
  // Braces turn the stage strings into the optional cells of_texts takes.
  table.add_column("Stage", Column::of_texts({stages.begin(), stages.end()}));
  return table;
}

class GenzVolcanoPdf : public ::testing::Test {
 protected:
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("chartora_pdf_" + std::to_string(::getpid()));
  void SetUp() override { std::filesystem::create_directories(folder); }
  void TearDown() override { std::filesystem::remove_all(folder); }
};

TEST_F(GenzVolcanoPdf, EveryGeneLabelledAndNoLabelsOverlap) {
  // Without pdftotext the words cannot be read back, so the test is skipped rather than failed.
  if (!have_pdftotext()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
  // A crowd: six genes on one spot, two sharing coordinates exactly, an unstaged gene.
  const std::vector<std::string> genes{"MGAT1", "MGAT2", "MAN1A1", "MAN1A2", "FUT8", "ST6GAL1",
                                       "B4GALT1", "ALG6", "GANAB", "UGGT1"};
  const Table table = enzymes(genes, {1.0, 1.0, 1.01, 1.02, 0.98, 1.0, -2.0, 0.1, -0.7, 2.5},
                              {3.0, 3.0, 3.02, 2.98, 3.01, 3.03, 5.0, 0.2, 1.0, 4.0},
                              {"Precursor", "Precursor", "Trimming", "Trimming", "Capping",
                               "Capping", "NA", "Precursor", "Trimming", "Capping"});
  const std::string out = (folder / "enzymes.pdf").string();
  genz_volcano_pdf(table, out);
  ASSERT_TRUE(std::filesystem::exists(out));
  // After a successful write, no file with the ".partial" suffix may remain beside the output.
  EXPECT_FALSE(std::filesystem::exists(out + ".partial"));

  std::vector<Word> labels;
  for (const auto& w : pdf_words(out)) {
    // Only words equal to a gene name count. Tick labels and legend text are ignored, and a name
    // split into two words would not be found.
    if (std::find(genes.begin(), genes.end(), w.text) != genes.end()) labels.push_back(w);
  }
  std::vector<std::string> found;
  for (const auto& w : labels) found.push_back(w.text);
  // Unordered equality with the gene list means every gene is labelled and none twice.
  EXPECT_THAT(found, ::testing::UnorderedElementsAreArray(genes));
  for (std::size_t i = 0; i < labels.size(); ++i) {
    for (std::size_t j = i + 1; j < labels.size(); ++j) {
      EXPECT_FALSE(labels[i].box.overlaps(labels[j].box)) << labels[i].text << " / " << labels[j].text;
    }
  }
  const std::string text = pdf_text(out);
  for (const char* legend : {"Stage", "Precursor", "Trimming", "Capping", "NA"}) {
    EXPECT_NE(text.find(legend), std::string::npos) << legend;
  }
}

TEST_F(GenzVolcanoPdf, ConcurrentCallsEachWriteTheirFile) {
  const Table table = enzymes({"A", "B"}, {1, -1}, {2, 3}, {"Capping", "Trimming"});
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    // i is captured by value so each thread writes its own file. The table is shared read-only by
    // reference.
    threads.emplace_back([&, i] { genz_volcano_pdf(table, (folder / (std::to_string(i) + ".pdf")).string()); });
  }
  for (auto& t : threads) t.join();
  for (int i = 0; i < 4; ++i) {
    std::ifstream in(folder / (std::to_string(i) + ".pdf"), std::ios::binary);
    std::string head(5, '\0');
    in.read(head.data(), 5);
    EXPECT_EQ(head, "%PDF-");
  }
}

// The file's suffix, in any case, chooses its format; no temporary file is left beside it.
TEST_F(GenzVolcanoPdf, TheSuffixChoosesTheFormat) {
  const Table table = enzymes({"A", "B"}, {1, -1}, {2, 3}, {"Capping", "Trimming"});
  const auto head = [&](const char* name, std::size_t n) {
    std::ifstream in(folder / name, std::ios::binary);
    std::string text(n, '\0');
    in.read(text.data(), static_cast<std::streamsize>(n));
    return text.substr(0, static_cast<std::size_t>(in.gcount()));
  };
  // Suffixes in mixed case: ".PNG", ".svg" and ".Pdf".
  for (const char* name : {"v.PNG", "v.svg", "v.Pdf"}) genz_volcano_pdf(table, (folder / name).string());
  EXPECT_EQ(head("v.PNG", 8), "\x89PNG\r\n\x1a\n");
  EXPECT_NE(head("v.svg", 400).find("<svg"), std::string::npos);
  EXPECT_EQ(head("v.Pdf", 5), "%PDF-");
  // An unknown suffix throws InputError. The set check below then shows that this call left no
  // file at all.
  EXPECT_THROW(genz_volcano_pdf(table, (folder / "v.txt").string()), InputError);
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"v.PNG", "v.Pdf", "v.svg"}));
}

TEST_F(GenzVolcanoPdf, UnwritablePathAndMissingColumnThrow) {
  const Table table = enzymes({"A"}, {1}, {2}, {"Capping"});
  // A parent folder that does not exist makes the write fail with runtime_error.
  EXPECT_THROW(genz_volcano_pdf(table, (folder / "no" / "such" / "x.pdf").string()), std::runtime_error);
  Table no_stage = table;
  // Stage was added last, and columns and data have to be trimmed together to stay in step.
  no_stage.columns.pop_back();
  no_stage.data.pop_back();
  EXPECT_THROW(genz_volcano_pdf(no_stage, (folder / "y.pdf").string()), std::out_of_range);
}

TEST(LabelLayout, CrowdedLabelsEndApartAndInsideTheArea) {
  // Thirty identical labels asked for the same spot around a small obstacle.
  std::vector<Label> labels(30, Label{50, 50, 12, 4});
  const Box area{0, 0, 100, 100};
  const std::vector<Box> obstacles{{48, 48, 52, 52}};
  const auto boxes = place_labels(labels, obstacles, area);
  ASSERT_EQ(boxes.size(), labels.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_FALSE(boxes[i].overlaps(obstacles[0])) << i;
    EXPECT_GE(boxes[i].x0, area.x0);
    EXPECT_LE(boxes[i].x1, area.x1);
    for (std::size_t j = i + 1; j < boxes.size(); ++j) EXPECT_FALSE(boxes[i].overlaps(boxes[j])) << i << "/" << j;
  }
  // Labels with room to spare stay where they asked to be.
  const auto alone = place_labels({Label{10, 10, 5, 2}, Label{60, 60, 5, 2}}, {}, area);
  // With room to spare, each label keeps its requested corner: x0 = 10 for the first, y0 = 60 for
  // the second.
  EXPECT_DOUBLE_EQ(alone[0].x0, 10);
  EXPECT_DOUBLE_EQ(alone[1].y0, 60);
}

}  // namespace
}  // namespace kalvora::chartora
