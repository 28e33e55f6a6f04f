/*
 * Tests the expression-paths callbacks against the project fixture's folders: parsing Name=path
 * lines, creating or finding the preprocess folder, and the source table and matrix slots the page
 * fills after a click. Parsing rules are pinned down by example. Leading spaces and a trailing
 * carriage return are dropped, but spaces around '=' are kept. Relative paths resolve under
 * samples, lines with no '=' or a second '=' and paths that do not exist yield no entry.
 */
#include <gtest/gtest.h>

#include "callbacks/prep/expression_paths.h"
#include "project_fixture.h"

namespace kalvora::callbacks::testing {
namespace {

using ExpressionPaths = ProjectTest;
using Entries = std::vector<std::pair<std::string, std::string>>;

TEST_F(ExpressionPaths, ValidEntriesAreTwoItemLinesWhosePathExists) {
  // " spaced.tsv" exists with its leading space, so the "Protein = spaced.tsv" case shows that the
  // space after '=' is kept rather than trimmed.
  write(samples / "p.tsv", "x\n");
  write(samples / " spaced.tsv", "x\n");
  // Relative paths are expected as samples, '/', then the name as written; an empty path becomes
  // the samples folder itself, which exists and is therefore kept.
  const std::string in_samples = samples.string() + "/";
  const struct {
    std::string text;
    Entries expected;
  } cases[] = {
      {"Protein=p.tsv\nGlycoform=/no/such.txt", {{"Protein", in_samples + "p.tsv"}}},
      {"  Protein=" + (data / "protein.tsv").string() + "\r\n", {{"Protein", (data / "protein.tsv").string()}}},
      {"Protein = spaced.tsv", {{"Protein ", in_samples + " spaced.tsv"}}},
      {"a=b=p.tsv\nno sign", {}},
      {"Protein=", {{"Protein", in_samples}}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(validate_expr_paths(c.text), c.expected) << c.text;
}

TEST_F(ExpressionPaths, PreprocessFolderIsMadeOnlyUnderAnExistingRoot) {
  // An empty root and a missing root both give nullopt, and the missing root is not created as a
  // side effect.
  EXPECT_EQ(get_preprocess_dir(""), std::nullopt);
  EXPECT_EQ(get_preprocess_dir((root / "missing").string()), std::nullopt);
  EXPECT_FALSE(fs::exists(root / "missing"));
  const std::string dir = (out / "preprocess").string();
  EXPECT_EQ(get_preprocess_dir(out.string()), dir);
  EXPECT_TRUE(fs::is_directory(dir));
  // A second call returns the same path, so an already existing folder is accepted.
  EXPECT_EQ(get_preprocess_dir(out.string()), dir);
  // A regular file named preprocess already in place still yields the path.
  write(data / "preprocess", "a file");
  EXPECT_EQ(get_preprocess_dir(data.string()), (data / "preprocess").string());
}

TEST_F(ExpressionPaths, PreprocessPathKeepsTheMatrixFileName) {
  const std::string text = "Protein=" + (data / "protein.tsv").string() +
                           "\nProtein=" + (data / "glycoform.txt").string();
  // "NA" and null both mean no source and give nullopt.
  EXPECT_EQ(get_preprocess_path(text, "NA", out.string()), std::nullopt);
  EXPECT_EQ(get_preprocess_path(text, nullptr, out.string()), std::nullopt);
  // Glycoform names no entry, so out_of_range; the next line checks that none of these three calls
  // created the folder.
  EXPECT_THROW(get_preprocess_path(text, "Glycoform", out.string()), std::out_of_range);
  EXPECT_FALSE(fs::exists(out / "preprocess"));
  // Protein is listed twice and the result keeps the first entry's file name, protein.tsv.
  EXPECT_EQ(get_preprocess_path(text, "Protein", out.string()), (out / "preprocess" / "protein.tsv").string());
  // A missing output root throws invalid_argument here, unlike get_preprocess_dir's nullopt.
  EXPECT_THROW(get_preprocess_path(text, "Protein", (root / "missing").string()), std::invalid_argument);
}

TEST_F(ExpressionPaths, DataSourceTableAnswersOnlyAfterAClick) {
  // A zero click count gives nullopt, while a null one throws.
  EXPECT_EQ(update_data_source_inter(0, "Protein=p.txt"), std::nullopt);
  EXPECT_THROW(update_data_source_inter(nullptr, "Protein=p.txt"), std::invalid_argument);
  const auto text = update_data_source_inter(1, "Protein=p.txt\nGlycoform");
  ASSERT_TRUE(text);
  // The table is split-oriented with an integer index; the line without '=' gets a null path.
  EXPECT_EQ(Json::parse(*text), Json::parse(R"({"columns": ["Source", "Path"], "index": [0, 1],
                                               "data": [["Protein", "p.txt"], ["Glycoform", null]]})"));
  // Once clicked, a second '=', empty text and a line without '=' are all refused.
  for (const char* wrong : {"a=b=c", "", "no sign"})
    EXPECT_THROW(update_data_source_inter(2, wrong), std::invalid_argument) << wrong;
}

TEST_F(ExpressionPaths, MatrixSlotsHoldTheFirstTenFiles) {
  // Without a click, all ten slots are empty optionals.
  EXPECT_EQ(update_expr_inter(0, "x"), (std::array<std::optional<std::string>, 10>{}));
  const std::string text = "Protein=" + (data / "protein.tsv").string() +
                           "\nGlycoform=" + (data / "glycoform.txt").string();
  const auto slots = update_expr_inter(1, text);
  const Json protein = Json::parse(*slots[0]);
  EXPECT_EQ(protein["columns"], Json::parse(R"(["P1", "P2", "P3"])"));
  EXPECT_EQ(protein["index"], Json::parse(R"(["S1", "S2", "S3"])"));
  EXPECT_EQ(protein["data"][1], Json::parse("[1.0, null, 3.0]"));
  // The glycoform index keeps file order, QC1 included.
  EXPECT_EQ(Json::parse(*slots[1])["index"], Json::parse(R"(["S2", "S1", "QC1", "S3"])"));
  // Unused slots hold an empty split table rather than nullopt.
  for (std::size_t i = 2; i < slots.size(); ++i)
    EXPECT_EQ(Json::parse(*slots[i]), Json::parse(R"({"columns": [], "index": [], "data": []})"));
  // A final line feed adds an empty line, which names no file.
  EXPECT_THROW(update_expr_inter(1, text + "\n"), std::out_of_range);
}

}  // namespace
}  // namespace kalvora::callbacks::testing
