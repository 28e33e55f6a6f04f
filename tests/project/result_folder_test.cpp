#include "callbacks/project/result_folder.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <sstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include "errors/errors.h"
#include "table/write_table.h"
#include "support/ended_process.h"
#include "support/unprivileged.h"

namespace kalvora::callbacks {
namespace {

namespace fs = std::filesystem;
using testing::ended_process;
using testing::run_unprivileged;

std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every file of the folder with its text.
std::map<std::string, std::string> contents(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::directory_iterator(folder)) files[entry.path().filename()] = read(entry.path());
  return files;
}

std::shared_ptr<const Table> table_of(double value) {
  return std::make_shared<const Table>(Table::from_matrix({"S1"}, {"F1"}, {value}));
}

class ResultFolder : public ::testing::Test {
 protected:
  // Tables are written on one thread here: the tests fork, and a fork while the thread pool has
  // threads would inherit its state without them, so the child could wait on them for ever.
  tbb::global_control one_thread{tbb::global_control::max_allowed_parallelism, 1};

  void SetUp() override {
    root = fs::path(::testing::TempDir()) / ("kalvora_result_folder_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    folder = root / "Differential";
    // The old set: two tables and their summary.
    replace_folder(folder.string(), old_set());
    old_contents = contents(folder);
  }
  void TearDown() override { fs::remove_all(root); }

  static std::vector<ResultFile> old_set() {
    return {{"a_diff.txt", table_of(1), true}, {"b_diff.txt", table_of(2), true}, {"summary.txt", table_of(3), false}};
  }
  static std::vector<ResultFile> new_set() {
    return {{"a_diff.txt", table_of(10), true}, {"summary.txt", table_of(30), false}};
  }
  std::map<std::string, std::string> new_contents() const {
    const fs::path other = root / "expected";
    replace_folder(other.string(), new_set());
    return contents(other);
  }
  // Only the folder and nothing hidden beside it once a replacement has been completed.
  std::vector<std::string> beside() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root))
      if (entry.path().filename() != "expected") names.push_back(entry.path().filename());
    return names;
  }

  fs::path root, folder;
  std::map<std::string, std::string> old_contents;
};

const char* const steps[] = {"check", "stage", "write a_diff.txt", "write summary.txt", "swap", "clean"};

// A failure at any step (a full disk, a refused rename) leaves the old set or the new one whole,
// and the next replacement goes through.
TEST_F(ResultFolder, AFailureAtAnyStepLeavesOneWholeSet) {
  const auto expected = new_contents();
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    replace_folder(folder.string(), old_set());
    EXPECT_THROW(replace_folder(folder.string(), new_set(), {},
                                [&](std::string_view at) {
                                  if (at == step) throw DataError(std::string("injected at ") + step);
                                }),
                 DataError);
    const auto now = contents(folder);
    EXPECT_TRUE(now == old_contents || now == expected);
    replace_folder(folder.string(), new_set());
    EXPECT_EQ(contents(folder), expected);
    EXPECT_EQ(beside(), std::vector<std::string>{"Differential"});
  }
}

// A kill at any step, as a power cut or kill -9 would leave it: the process ends there at once.
TEST_F(ResultFolder, AKillAtAnyStepLeavesOneWholeSet) {
  const auto expected = new_contents();
  for (const char* step : steps) {
    SCOPED_TRACE(step);
    replace_folder(folder.string(), old_set());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      replace_folder(folder.string(), new_set(), {}, [&](std::string_view at) {
        if (at == step) ::_exit(0);
      });
      ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const auto now = contents(folder);
    EXPECT_TRUE(now == old_contents || now == expected) << "after a kill at " << step;
    // The next run clears what the killed one left and replaces the set.
    replace_folder(folder.string(), new_set());
    EXPECT_EQ(contents(folder), expected);
    EXPECT_EQ(beside(), std::vector<std::string>{"Differential"});
  }
}

TEST_F(ResultFolder, ASubFolderStopsTheReplacementBeforeAnythingIsWritten) {
  fs::create_directories(folder / "mine");
  try {
    replace_folder(folder.string(), new_set());
    FAIL() << "replaced a folder holding a folder";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("mine"), std::string::npos) << e.what();
  }
  fs::remove(folder / "mine");
  EXPECT_EQ(contents(folder), old_contents);
}

// A folder, or the folder it lies in, that this process cannot write is refused before
// anything is staged: the folder keeps its set, nothing is left beside it, a second run meets
// the same refusal (not a leftover it cannot clear), and once it can write the run goes through.
TEST_F(ResultFolder, AFolderThatCannotBeWrittenIsRefusedBeforeAnythingIsStaged) {
  const auto expected = new_contents();
  run_unprivileged(root, [&] {
    for (const fs::path& locked : {folder, root}) {
      SCOPED_TRACE(locked.string());
      fs::permissions(locked, fs::perms::owner_write, fs::perm_options::remove);
      for (int attempt = 1; attempt <= 2; ++attempt) {
        try {
          replace_folder(folder.string(), new_set());
          ADD_FAILURE() << "replaced the results of a folder it cannot write";
        } catch (const DataError& e) {
          EXPECT_EQ(std::string(e.what()), "Cannot write in the folder " + locked.string() + ": " +
                                               std::strerror(EACCES) + "; the results were not replaced.");
        }
        EXPECT_EQ(contents(folder), old_contents);
        EXPECT_EQ(beside(), std::vector<std::string>{"Differential"});
      }
      fs::permissions(locked, fs::perms::owner_write, fs::perm_options::add);
    }
    replace_folder(folder.string(), new_set());
    EXPECT_EQ(contents(folder), expected);
  });
}

// A staging folder that holds a set made read-only (left by a replacement that swapped such a
// set out) is ours by its name: the next replacement makes it removable and clears it.
TEST_F(ResultFolder, AReadOnlyLeftoverOfAnEarlierReplacementIsCleared) {
  const auto expected = new_contents();
  const fs::path left = root / ".Differential.staging";
  fs::create_directories(left);
  std::ofstream(left / "a_diff.txt") << "old\n";
  run_unprivileged(root, [&] {
    fs::permissions(left, fs::perms::owner_write, fs::perm_options::remove);
    replace_folder(folder.string(), new_set());
    EXPECT_EQ(contents(folder), expected);
    EXPECT_EQ(beside(), std::vector<std::string>{"Differential"});
  });
}

// Temporary files of interrupted writes are never carried over, and beside a table written in
// place (the settings table) they are cleared unless their writer is still running.
TEST_F(ResultFolder, LeftoversOfInterruptedWritesAreCleared) {
  const std::string dead = std::to_string(ended_process());
  std::ofstream(folder / ("a_diff.txt.tmp." + dead + ".0")) << "half";
  const std::vector<std::string> written{"a_diff.txt", "summary.txt"};
  EXPECT_TRUE(holds_leftovers(folder.string(), written));
  update_folder(folder.string(), new_set());
  EXPECT_EQ(contents(folder).size(), 3u);
  EXPECT_EQ(contents(folder).count("a_diff.txt.tmp." + dead + ".0"), 0u);
  EXPECT_FALSE(holds_leftovers(folder.string(), written));
  fs::create_directory(root / ".Differential.staging");
  EXPECT_TRUE(holds_leftovers(folder.string(), written));

  const std::string running = std::to_string(::getppid());
  const std::string own = std::to_string(::getpid());
  for (const std::string& name : {std::string("t.txt"), "t.txt.tmp." + dead + ".0", "t.txt.tmp." + running + ".3",
                                  "t.txt.tmp." + own + ".1", "u.txt.tmp." + dead + ".0", std::string("t.txt.tmp.x.0")})
    std::ofstream(root / name) << "x";
  clear_write_leftovers((root / "t.txt").string());
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(root))
    if (entry.is_regular_file()) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"t.txt", "t.txt.tmp." + running + ".3", "t.txt.tmp.x.0",
                                            "u.txt.tmp." + dead + ".0"}));
}

TEST_F(ResultFolder, KeptFilesAreCarriedOverUnchanged) {
  replace_folder(folder.string(), {{"summary.txt", table_of(30), false}}, {"b_diff.txt", "absent.txt"});
  const auto now = contents(folder);
  EXPECT_EQ(now.size(), 2u);
  EXPECT_EQ(now.at("b_diff.txt"), old_contents.at("b_diff.txt"));
}

// A table is held by a file only when its written text is the file's, byte for byte: not by a
// file cut short or running on, one with another value, one written without its row labels, a
// folder or nothing.
TEST_F(ResultFolder, ATableIsHeldOnlyByTheFileOfItsWrittenText) {
  const Table table = Table::from_matrix({"S1", "S2"}, {"F1", "F2"}, {1.5, 2.0, 0.25, 1e-05});
  const fs::path file = root / "table.txt";
  write_table(table, file.string());
  const std::string written = read(file);
  ASSERT_TRUE(holds_table(file.string(), table));
  struct Case {
    const char* name;
    std::function<void()> make;
  };
  const std::vector<Case> cases{
      {"cut short", [&] { std::ofstream(file, std::ios::binary) << written.substr(0, written.size() - 1); }},
      {"running on", [&] { std::ofstream(file, std::ios::binary) << written << "S3\t1.0\t2.0\n"; }},
      {"another value",
       [&] { write_table(Table::from_matrix({"S1", "S2"}, {"F1", "F2"}, {1.5, 2.0, 0.25, 2.0}), file.string()); }},
      {"without row labels", [&] { write_table(table, file.string(), false); }},
      {"a folder", [&] { fs::remove(file), fs::create_directory(file); }},
      {"nothing", [&] { fs::remove_all(file); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.make();
    EXPECT_FALSE(holds_table(file.string(), table));
    fs::remove_all(file);
  }
  write_table(table, file.string(), false);
  EXPECT_TRUE(holds_table(file.string(), table, false));
}

// A folder that holds more than its runs' tables keeps the rest across the swap as it is: a file
// keeps its identity, a link stays a link, a sub-folder keeps its entries and its read-only mode,
// and the old set it was carried from is still cleared. A sub-folder named like a new table
// would be lost under it: the run stops before anything is staged.
TEST_F(ResultFolder, AnUpdateCarriesEveryOtherEntryAsItIs) {
  const auto expected = new_contents();
  const auto inode = [](const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
  };
  std::ofstream(folder / "notes.txt") << "mine\n";
  fs::create_directories(folder / "mine" / "deeper");
  std::ofstream(folder / "mine" / "deeper" / "data.txt") << "deep\n";
  fs::create_symlink("notes.txt", folder / "link.txt");
  const ino_t notes = inode(folder / "notes.txt"), data = inode(folder / "mine" / "deeper" / "data.txt"),
              b_diff = inode(folder / "b_diff.txt");
  run_unprivileged(root, [&] {
    const fs::perms writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    fs::permissions(folder / "mine", writable, fs::perm_options::remove);
    update_folder(folder.string(), new_set());
    EXPECT_EQ(read(folder / "a_diff.txt"), expected.at("a_diff.txt"));
    EXPECT_EQ(read(folder / "summary.txt"), expected.at("summary.txt"));
    EXPECT_EQ(read(folder / "b_diff.txt"), old_contents.at("b_diff.txt"));
    EXPECT_EQ(inode(folder / "b_diff.txt"), b_diff);
    EXPECT_EQ(inode(folder / "notes.txt"), notes);
    EXPECT_EQ(inode(folder / "mine" / "deeper" / "data.txt"), data);
    EXPECT_EQ(read(folder / "mine" / "deeper" / "data.txt"), "deep\n");
    EXPECT_EQ(fs::read_symlink(folder / "link.txt"), "notes.txt");
    EXPECT_EQ(fs::status(folder / "mine").permissions() & writable, fs::perms::none);
    EXPECT_EQ(beside(), std::vector<std::string>{"Differential"});
    fs::permissions(folder / "mine", fs::perms::owner_write, fs::perm_options::add);
  });

  fs::remove(folder / "summary.txt");
  fs::create_directory(folder / "summary.txt");
  const auto before = contents(folder);
  try {
    update_folder(folder.string(), new_set());
    ADD_FAILURE() << "replaced a folder named like a new table";
  } catch (const DataError& e) {
    EXPECT_EQ(std::string(e.what()), folder.string() +
                                         " holds a folder, summary.txt: move it out of the way; the results were "
                                         "not replaced.");
  }
  EXPECT_EQ(contents(folder), before);
  EXPECT_EQ(beside(), std::vector<std::string>{"Differential"});
}

}  // namespace
}  // namespace kalvora::callbacks
