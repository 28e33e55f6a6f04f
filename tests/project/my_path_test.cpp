/*
 * Tests MyPath, which reads a TAB-separated list of key=value entries, and its helpers: the entry
 * pattern, whitespace stripping, path splitting, placing bare file names under a sample folder,
 * and the getters for output folders and files. The folder getters run against a temporary root
 * named by process id. The tests can then check which getters make folders and which leave the
 * root empty.
 */
#include "callbacks/project/my_path.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>

#include "defaults/defaults.h"

namespace kalvora::callbacks {
namespace {

namespace fs = std::filesystem;
using Opt = std::optional<std::string>;

TEST(ParsePath, FollowsThePatternRules) {
  const struct {
    const char* entry;
    Opt key, value;
  } cases[] = {
      {"a=b=c", "a=b", "c"},
      {"a=b=", "a", "b="},
      {"=x", std::nullopt, "x"},
      {"==x", "=", "x"},
      {"Meta=", std::nullopt, std::nullopt},
      {"Meta", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
      {"=", std::nullopt, std::nullopt},
      {"Protein=/d/a=b.txt", "Protein=/d/a", "b.txt"},
      {" Protein = p.txt \r", " Protein ", " p.txt \r"},
      {"OutDir=/o\n", "OutDir", "/o"},           // the end anchor matches before a final line break
      {"OutDir=/o\nMeta=m.txt", std::nullopt, std::nullopt},  // a dot never crosses a line break
      {"OutDir=/o\n\n", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // Each entry is parsed alone, with no MyPath built.
    auto [key, value] = MyPath::parse_path(c.entry);
    EXPECT_EQ(key, c.key) << '"' << c.entry << '"';
    EXPECT_EQ(value, c.value) << '"' << c.entry << '"';
  }
}

// By the checks below, the constructor splits on TAB only and strips each entry, multi-byte spaces
// included. Entries without a key or value are skipped, and a later duplicate key replaces an
// earlier one (Glycoform gives g2.txt). Keys are case-sensitive, so "outdir" is its own entry.
TEST(MyPathEntries, SplitStripAndReplace) {
  const MyPath p(
      "\tOutDir=/o\t\t Protein = p.txt \r\tnoequals\tMeta=\t=x\t==y\tGlycoform=g1.txt\tGlycoform=g2.txt\toutdir=/x\t"
      "Protein=/d/a=b.txt\t mRNA=m.tsv\u3000");
  EXPECT_EQ(p.get_out_dir(), Opt("/o"));
  EXPECT_EQ(p["Meta"], std::nullopt);
  // "==y" gives key "=" and value "y"; "=x" has no key and is skipped.
  EXPECT_EQ(p["="], Opt("y"));
  using Files = std::vector<std::pair<std::string, std::string>>;
  // Expression files exclude OutDir and come sorted by key in byte order, upper case before lower
  // case.
  EXPECT_EQ(p.get_expression_files(), (Files{{"=", "y"},
                                             {"Glycoform", "g2.txt"},
                                             {"Protein", "p.txt"},
                                             {"Protein=/d/a", "b.txt"},
                                             {"mRNA", "m.tsv"},
                                             {"outdir", "/x"}}));
}

TEST(MyPathEntries, LineBreaksDoNotSeparateAndEmptyTextHasNoEntries) {
  // The line break stays inside the one entry and the pattern fails, so even OutDir is missing.
  EXPECT_EQ(MyPath("OutDir=/o\nMeta=m.txt").get_out_dir(), std::nullopt);
  const MyPath empty("");
  EXPECT_EQ(empty.get_out_dir(), std::nullopt);
  EXPECT_TRUE(empty.get_expression_files().empty());
}

TEST(PyStrip, PythonWhiteSpace) {
  // Leading ASCII white space, the \x1c separator and trailing multi-byte spaces are removed,
  // while the inner space stays.
  EXPECT_EQ(py_strip(" \t\n\r\x0b\x0c\x1c a b \xc2\xa0\xe2\x80\x83\xe3\x80\x80"), "a b");
  EXPECT_EQ(py_strip("\xc3\xa9t\xc3\xa9 "), "\xc3\xa9t\xc3\xa9");  // non-space multi-byte letters stay
  EXPECT_EQ(py_strip("   "), "");
}

TEST(PathSplit, LikePythonPosixPath) {
  const struct {
    const char* path;
    PathParts parts;
  } cases[] = {
      {"/d/sample.info.txt", {"/d", "sample.info", ".txt"}},
      {"matrix", {"", "matrix", ""}},
      {".hidden", {"", ".hidden", ""}},
      {"/d/", {"/d", "", ""}},
      {"/", {"/", "", ""}},
      {"//d//x.tsv", {"//d", "x", ".tsv"}},
      {"a/..b.c", {"a", "..b", ".c"}},
      {"a.b/c", {"a.b", "c", ""}},
      {"p.TXT", {"", "p", ".TXT"}},
      {"x.", {"", "x", "."}},
  };
  // The directory part loses its trailing slash except for the root, leading dots stay in the
  // name, only the last dot splits off a suffix, and case is kept.
  for (const auto& c : cases) EXPECT_EQ(path_full_split(c.path), c.parts) << c.path;
}

TEST(FixPath, PlacesBareNamesOnly) {
  // Only a name with no directory part is joined to the folder: "./" counts as a directory, and an
  // empty name gives "/s/".
  EXPECT_EQ(fix_path("info.txt", "/s"), "/s/info.txt");
  EXPECT_EQ(fix_path("./info.txt", "/s"), "./info.txt");
  EXPECT_EQ(fix_path("/abs/info.txt", "/s"), "/abs/info.txt");
  EXPECT_EQ(fix_path("", "/s"), "/s/");
  // The global sample folder is saved and restored so other tests see it unchanged.
  const std::string before = defaults::sample_dir();
  defaults::set_sample_dir("/samples");
  EXPECT_EQ(fix_path("m.txt"), "/samples/m.txt");
  defaults::set_sample_dir(before);
}

class OutputTree : public testing::Test {
 protected:
  void SetUp() override {
    root_ = (fs::temp_directory_path() / ("kalvora_paths_" + std::to_string(::getpid()))).string();
    fs::create_directories(root_);
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string root_;
};

TEST_F(OutputTree, FolderGettersMakeTheirFolderOnce) {
  const MyPath p("OutDir=" + root_);
  const struct {
    // Each row pairs a member getter with the folder name it should add to the root.
    std::string (MyPath::*getter)() const;
    const char* name;
  } folders[] = {
      {&MyPath::get_preprocess_dir, "Preprocess"},     {&MyPath::get_diff_dir, "Differential"},
      {&MyPath::get_phenotype_dir, "PhenotypeProfiling"}, {&MyPath::get_decomposition_dir, "Decomposition"},
      {&MyPath::get_clustering_dir, "FeatureClustering"}, {&MyPath::get_feature_association_dir, "FeatureAssociation"},
      {&MyPath::get_enrichment_dir, "PhenotypeEnrichment"},
  };
  for (const auto& f : folders) {
    const std::string expected = root_ + "/" + f.name;
    EXPECT_EQ((p.*f.getter)(), expected);
    EXPECT_TRUE(fs::is_directory(expected)) << f.name;
    { std::ofstream(expected + "/keep.txt") << "x"; }
    // A second call neither fails nor empties the existing folder.
    EXPECT_EQ((p.*f.getter)(), expected);  // an existing folder is left as it is
    EXPECT_TRUE(fs::exists(expected + "/keep.txt"));
  }
  EXPECT_EQ(p.get_diff_summary_path(), root_ + "/Differential/summary.txt");
  EXPECT_EQ(p.get_decomposition_summary_path(), root_ + "/Decomposition/summary.txt");
  EXPECT_EQ(p.get_clustering_summary_path(), root_ + "/FeatureClustering/summary.txt");
  EXPECT_EQ(p.get_feature_sets_path(), root_ + "/FeatureAssociation/feature_sets.txt");
  EXPECT_EQ(p.get_feature_association_summary_path(), root_ + "/FeatureAssociation/summary.txt");
  EXPECT_EQ(p.get_phenotype_feature_correlation_path(), root_ + "/FeatureAssociation/correlation.txt");
  EXPECT_EQ(p.get_phenotype_feature_logistic_path(), root_ + "/FeatureAssociation/logistic.txt");
}

TEST_F(OutputTree, TrailingSeparatorDoublesAndMissingRootFails) {
  // The root is joined with "/" as written, so a trailing slash doubles. An absent root throws and
  // is not created, and text with no OutDir throws runtime_error.
  EXPECT_EQ(MyPath("OutDir=" + root_ + "/").get_diff_dir(), root_ + "//Differential");
  EXPECT_THROW(MyPath("OutDir=" + root_ + "/absent").get_diff_dir(), std::filesystem::filesystem_error);
  EXPECT_FALSE(fs::exists(root_ + "/absent"));
  EXPECT_THROW(MyPath("Meta=m.txt").get_diff_dir(), std::runtime_error);
}

TEST_F(OutputTree, ParamDirFallsBackToOutDirAndIsStored) {
  MyPath p("OutDir=" + root_ + "\tProtein=p.txt");
  EXPECT_EQ(p["ParamDir"], std::nullopt);
  // Without ParamDir the settings file goes under OutDir, and that folder is then stored as the
  // ParamDir entry without counting as an expression file.
  EXPECT_EQ(p.get_preprocess_param_path(), root_ + "/preprocess_settings.txt");
  EXPECT_EQ(p["ParamDir"], Opt(root_));
  EXPECT_EQ(p.get_expression_files().size(), 1u);
  EXPECT_EQ(MyPath("OutDir=/o\tParamDir=/p").get_param_dir(), Opt("/p"));
  MyPath none("Meta=m.txt");
  EXPECT_EQ(none.get_param_dir(), std::nullopt);
  EXPECT_THROW(none.get_preprocess_param_path(), std::runtime_error);
  // None of these calls made a folder under the root.
  EXPECT_TRUE(fs::is_empty(root_));  // no getter here makes a folder
}

TEST_F(OutputTree, PreprocessPathByBaseName) {
  const MyPath p("OutDir=" + root_ + "\tProtein=/data/prot.matrix.tsv\tGlycoform=glyco.txt");
  // The base name drops only the last suffix, so "prot.matrix.tsv" gives "prot.matrix".
  EXPECT_EQ(p.get_preprocess_path(Opt("Protein")), root_ + "/Preprocess/prot.matrix_preprocess.txt");
  EXPECT_EQ(p.get_preprocess_path(Cell{std::string("Glycoform")}), root_ + "/Preprocess/glyco_preprocess.txt");
  EXPECT_THROW(p.get_preprocess_path(Opt("mRNA")), std::runtime_error);
  // The Preprocess folder is made before the unknown source fails.
  EXPECT_TRUE(fs::is_directory(root_ + "/Preprocess"));  // made before the failure
}

TEST_F(OutputTree, MissingSourceIsNAAndMakesNothing) {
  const MyPath p("OutDir=" + root_);
  // No source, "NA", a NaN cell and an empty cell all answer "NA" and make no folder.
  EXPECT_EQ(p.get_preprocess_path(Opt()), "NA");
  EXPECT_EQ(p.get_preprocess_path(Opt("NA")), "NA");
  EXPECT_EQ(p.get_preprocess_path(Cell{std::nan("")}), "NA");
  EXPECT_EQ(p.get_preprocess_path(Cell{}), "NA");
  EXPECT_TRUE(fs::is_empty(root_));
}

TEST_F(OutputTree, MetaPaths) {
  const MyPath p("OutDir=" + root_ + "\tMeta=/d/sample.info.xlsx");
  EXPECT_EQ(p.get_meta_path(), "/d/sample.info.xlsx");
  // The phenotype file is named from the Meta file's base name, under PhenotypeProfiling.
  EXPECT_EQ(p.get_numeric_phenotype_path(), root_ + "/PhenotypeProfiling/sample.info_numeric.txt");
  const std::string before = defaults::sample_dir();
  defaults::set_sample_dir("/samples");
  // A bare Meta name is placed under the sample folder.
  EXPECT_EQ(MyPath("Meta=info.txt").get_meta_path(), "/samples/info.txt");
  defaults::set_sample_dir(before);
  // Text without a Meta entry throws runtime_error.
  EXPECT_THROW(MyPath("OutDir=" + root_).get_meta_path(), std::runtime_error);
}

}  // namespace
}  // namespace kalvora::callbacks
