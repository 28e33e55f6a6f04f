#include "callbacks/project/project.h"

#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "callbacks/prep/preprocess_run.h"
#include "callbacks/project/project_files.h"
#include "callbacks/project/result_labels.h"
#include "errors/errors.h"
#include "table/table_cache.h"

namespace kalvora::callbacks {
namespace {

namespace fs = std::filesystem;

class ProjectFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::path(::testing::TempDir()) / ("kalvora_project_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "out" / "Differential");
    write(root / "info.txt", "ID\tStatus\nS1\tTumor\nS2\tNormal\n");
    write(root / "protein.txt", "ID\tA\nS1\t1.0\nS2\t2.0\n");
    write(root / "out" / "Differential" / "summary.txt", "Source\tDiffPath\nProtein\t/etc/passwd\n");
    paths = "OutDir=" + (root / "out").string() + "\tMeta=" + (root / "info.txt").string() +
            "\tProtein=" + (root / "protein.txt").string();
  }
  void TearDown() override { fs::remove_all(root); }
  static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }
  static std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  fs::path root;
  std::string paths;
};

// Paths the page holds, or a result table lists, are opened only inside the output root.
TEST_F(ProjectFiles, PathsFromThePageOrATableStayInsideTheOutputRoot) {
  const Project project(paths);
  const std::string summary = (root / "out" / "Differential" / "summary.txt").string();
  fs::create_symlink("/etc", root / "out" / "Differential" / "elsewhere");
  fs::create_symlink(root / "protein.txt", root / "out" / "linked.txt");

  EXPECT_EQ(project.stored_result(summary), fs::canonical(summary).string());
  EXPECT_EQ(project.stored_result(std::nullopt), std::nullopt);
  EXPECT_EQ(project.stored_result(""), std::nullopt);
  EXPECT_EQ(project.stored_result((root / "out" / "Differential" / "gone.txt").string()), std::nullopt);
  for (const std::string& outside :
       {std::string("/etc/passwd"), (root / "out" / ".." / "info.txt").string(),
        (root / "out" / "Differential" / "elsewhere" / "passwd").string(), (root / "out" / "linked.txt").string(),
        (root / "out").string(), std::string("../../etc/passwd")}) {
    SCOPED_TRACE(outside);
    try {
      project.stored_result(outside);
      ADD_FAILURE() << "not refused";
    } catch (const InputError& e) {
      EXPECT_NE(std::string(e.what()).find("outside the project's output folder"), std::string::npos) << e.what();
    }
  }
  // A summary naming a file elsewhere is a fault of that file, shown as such.
  const auto table = project.result(summary);
  EXPECT_THROW(project.listed_result(table->column("DiffPath").text(0), summary), DataError);

  // A summary of a project copied or moved here names the old place: the file of that name
  // beside the summary is read, and nothing else, neither through "." or ".." nor through a link.
  const fs::path kept = root / "out" / "Differential" / "p_diff.txt";
  write(kept, "Feature\tSignificance\n");
  fs::create_symlink("/etc/passwd", root / "out" / "Differential" / "passwd");
  EXPECT_EQ(project.listed_result("/old/place/Differential/p_diff.txt", summary), fs::canonical(kept).string());
  EXPECT_EQ(project.listed_result_if_present((root / "out" / "Differential" / "gone.txt").string(), summary),
            std::nullopt);
  for (const std::string& refused : {std::string("/etc/passwd"), std::string("/old/place/other_diff.txt"),
                                     std::string("/old/place/Differential/.."), std::string("/old/place/Differential/"),
                                     (root / "info.txt").string()}) {
    SCOPED_TRACE(refused);
    try {
      project.listed_result_if_present(refused, summary);
      ADD_FAILURE() << "not refused";
    } catch (const DataError& e) {
      EXPECT_EQ(std::string(e.what()), "The summary " + summary + " names " + refused +
                                           ", outside the project's output folder " + (root / "out").string());
    }
  }
}

// A symbolic link named as a preprocessed matrix is the matrix only while it leads to a file
// inside the output folder: one leading out of it is neither read nor kept by the next
// preprocessing, which writes the matrix in its place.
TEST_F(ProjectFiles, APreprocessedMatrixLinkedFromOutsideIsNotTheMatrix) {
  const Project project(paths);
  const Source protein = project.sources().front();
  const fs::path matrix = project.preprocessed_path(protein);
  init_preprocess_data(project);
  const std::string written = read(matrix);
  const struct {
    fs::path target;
    bool is_matrix;
  } cases[] = {{root / "elsewhere.txt", false}, {root / "out" / "mine.txt", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target.string());
    fs::copy_file(matrix, c.target, fs::copy_options::overwrite_existing);
    fs::remove(matrix);
    fs::create_symlink(c.target, matrix);
    EXPECT_EQ(project.has_matrix(protein), c.is_matrix);
    EXPECT_EQ(project.matrix(protein) != nullptr, c.is_matrix);
    init_preprocess_data(project);
    EXPECT_EQ(fs::is_symlink(matrix), c.is_matrix);
    EXPECT_EQ(read(matrix), written);
    EXPECT_EQ(read(c.target), written);
    fs::remove(matrix);
    init_preprocess_data(project);
  }
}

TEST_F(ProjectFiles, StartUpCheckNamesTheEntryAtFault) {
  EXPECT_NO_THROW(Project(paths).check());
  ::mkfifo((root / "fifo.txt").c_str(), 0600);
  struct Case {
    std::string paths;
    const char* said;
  };
  const std::vector<Case> cases{
      {"Meta=" + (root / "info.txt").string(), "no output folder (OutDir)"},
      {"OutDir=" + (root / "nowhere").string(), "nowhere does not exist"},
      {"OutDir=" + (root / "info.txt").string(), "is not a folder"},
      {paths + "\tGlyco=" + (root / "glyco.txt").string(), "source 'Glyco'"},
      {paths + "\tGlyco=" + (root / "fifo.txt").string(), "is not a regular file"},
      {"OutDir=" + (root / "out").string() + "\tMeta=" + (root / "info.xlsx").string(), "(Meta)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paths);
    try {
      Project(c.paths).check();
      ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.said), std::string::npos) << e.what();
    }
  }
}

// Entries joined by spaces read as one entry of one key: the text then names no output root,
// and the message says how entries are separated; a text that simply lacks one says only that.
TEST_F(ProjectFiles, MissingOutputRootSaysWhenEntriesWereJoined) {
  const std::string none = "the project names no output folder (OutDir)";
  const std::string separated = none + ": entries are separated by TABs (or line breaks in a --paths-file), and ";
  const struct {
    std::string paths;
    std::string said;
  } cases[] = {
      {"Meta=/d/info.txt\tProtein=/d/p.txt", none},
      {"Meta=/d/my info.txt\tProtein=/d/p.txt", none},  // white space in a value alone
      {"OutDir=/d/out Meta=/d/info.txt Protein=/d/p.txt",
       separated + "'OutDir=/d/out Meta=/d/info.txt Protein=/d/p.txt' reads as one entry"},
      {"Meta=/d/info.txt\tOutDir=/d/out\nProtein=/d/p.txt",
       separated + "'OutDir=/d/out\\nProtein=/d/p.txt' reads as one entry"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.paths);
    try {
      Project(c.paths).check();
      ADD_FAILURE() << "accepted";
    } catch (const DataError& e) {
      EXPECT_EQ(e.what(), c.said);
    }
  }
}

TEST_F(ProjectFiles, DuplicateSampleIdsAreRefusedNamingTheId) {
  write(root / "info.txt", "ID\tStatus\nS1\tTumor\nS2\tNormal\nS1\tNormal\n");
  try {
    Project(paths).info();
    FAIL() << "accepted";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("'S1' twice"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("info.txt"), std::string::npos) << e.what();
  }
}

// A table is parsed once: again only when its file changes, never after the program wrote it.
TEST_F(ProjectFiles, TablesAreParsedOnceUntilTheirFileChanges) {
  TableCache& cache = TableCache::global();
  const Project project(paths);
  const Source source = project.sources().at(0);
  const std::uint64_t before = cache.reads();
  EXPECT_EQ(project.source_matrix(source)->column("A").floats.at(1), 2.0);
  EXPECT_EQ(project.source_matrix(source)->column("A").floats.at(1), 2.0);
  EXPECT_EQ(cache.reads(), before + 1);

  write(root / "protein.txt", "ID\tA\nS1\t1.0\nS2\t20.0\n");
  EXPECT_EQ(project.source_matrix(source)->column("A").floats.at(1), 20.0);
  EXPECT_EQ(cache.reads(), before + 2);

  fs::create_directories(root / "out" / "Preprocess");
  auto written = std::make_shared<const Table>(*project.source_matrix(source));
  const std::string name = fs::path(project.preprocessed_path(source)).filename().string();
  project.replace_results(Folder::Preprocess, {{name, written, true}}, {});
  EXPECT_EQ(project.matrix(source), written);
  EXPECT_EQ(cache.reads(), before + 2);
}

// Whichever way a table is written, the next read of its file parses nothing when the table
// reads back exactly as written; one that would not (text cells, no row labels) is parsed.
TEST_F(ProjectFiles, WrittenTablesAreServedWithoutParsing) {
  TableCache& cache = TableCache::global();
  const Project project(paths);
  const std::string shared_path = (root / "out" / "shared.txt").string();
  const std::string copied_path = (root / "out" / "copied.txt").string();
  const std::string result_path = (root / "out" / "result.txt").string();
  const auto shared = std::make_shared<const Table>(
      Table::from_matrix({"S1", "S2"}, {"A", "B"}, {1.5, 2.0, 3.0, 4.25}, std::string("ID")));
  Table copied = *shared;
  const std::uint64_t before = cache.reads();

  write_project_table(shared, shared_path, true);
  write_project_table(copied, copied_path, true);
  copied.data[0].floats[0] = 99.0;  // the cache holds what was written, not the caller's table
  EXPECT_EQ(project.table(shared_path), shared);
  EXPECT_EQ(project.table(copied_path)->column("A").floats, (std::vector<double>{1.5, 3.0}));
  EXPECT_EQ(cache.reads(), before);

  Table result;
  result.index = {"0"};
  result.add_column("Feature", Column::of_texts({std::string("A")}));
  write_project_table(result, result_path, false);
  EXPECT_EQ(project.result(result_path)->column("Feature").text(0), "A");
  EXPECT_EQ(cache.reads(), before + 1);
}

// The labels a result table holds come back as written, whatever they look like, its numbers as
// numbers; the user's tables are read as ever, a phenotype of digits being numbers even under the
// name of a label column of the results.
TEST_F(ProjectFiles, ResultTablesKeepTheirLabelsAsWritten) {
  const Project project(paths);
  std::string header = "ClusterNumber", row = "3";
  for (const std::string& column : result_label_columns()) {
    header += "\t" + column;
    row += "\t007";
  }
  write(root / "out" / "result.txt", header + "\n" + row + "\n");
  const auto result = project.result((root / "out" / "result.txt").string());
  for (const std::string& column : result_label_columns())
    EXPECT_EQ(result->column(column).cell(0), Cell(std::string("007"))) << column;
  EXPECT_EQ(result->column("ClusterNumber").cell(0), Cell(std::int64_t{3}));

  write(root / "info.txt", "ID\tGroup\tSample\nS1\t01\t1\nS2\t02\t2\n");
  EXPECT_EQ(project.info()->column("Group").type, ColumnType::Int);
  EXPECT_EQ(project.info()->column("Sample").type, ColumnType::Int);
}

// A feature named twice keeps both columns (the second renamed) and is logged once per file.
TEST_F(ProjectFiles, FeatureNamedTwiceIsKeptRenamedAndLoggedOnce) {
  write(root / "protein.txt", "ID\tA\tA\nS1\t1.0\t3.0\nS2\t2.0\t4.0\n");
  const Project project(paths);
  ::testing::internal::CaptureStderr();
  const auto first = project.source_matrix(project.sources().at(0));
  project.source_matrix(project.sources().at(0));
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(first->columns, (std::vector<std::string>{"A", "A.1"}));
  EXPECT_NE(log.find("'A' as 'A.1'"), std::string::npos) << log;
  EXPECT_EQ(log.find("names a feature"), log.rfind("names a feature")) << log;
}

}  // namespace
}  // namespace kalvora::callbacks
