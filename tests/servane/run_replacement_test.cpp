// Every section's run on the small project, with a fault (a refused write, a kill) at each step
// of the replacement of its folder, and asked for twice at once; a user's own files in each
// section's folder.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "callbacks/assoc/feature_set_collection.h"
#include "callbacks/prep/preprocess_run.h"
#include "callbacks/project/result_folder.h"
#include "callbacks/project/shared_run.h"
#include "dashboard_fixture.h"
#include "errors/errors.h"
#include "run_sections.h"
#include "support/as_request.h"
#include "support/child_process.h"
#include "support/ended_process.h"

namespace kalvora::servane::testing {
namespace {

namespace fs = std::filesystem;
using callbacks::Folder;
using callbacks::Project;

// Path inside the folder -> text; a sub-folder as its path and "/".
using Files = std::map<std::string, std::string>;

Files contents(const fs::path& folder) {
  Files files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::string name = it->path().lexically_relative(folder).string();
    if (it->is_directory()) {
      files[name + "/"] = "";
      continue;
    }
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    files[name] = text.str();
  }
  return files;
}

void restore(const fs::path& folder, const Files& files) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& [name, text] : files) {
    if (name.ends_with('/')) {
      fs::create_directories(folder / name);
      continue;
    }
    fs::create_directories((folder / name).parent_path());
    std::ofstream(folder / name, std::ios::binary) << text;
  }
}

Files merged(Files files, const Files& more) {
  files.insert(more.begin(), more.end());
  return files;
}

// The hidden folders a replacement left beside the section folders.
std::vector<std::string> hidden_beside(const fs::path& out) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out))
    if (entry.path().filename().string().front() == '.') names.push_back(entry.path().filename());
  return names;
}

// The Protein matrix of one version of the project: each version gives every table of every
// section other values.
std::string protein_matrix(int version) {
  std::string text = "SampleID";
  for (int f = 1; f <= 20; ++f) text += fmt::format("\tF{:02}", f);
  text += "\n";
  for (int s = 1; s <= 12; ++s) {
    text += fmt::format("S{:02}", s);
    for (int f = 1; f <= 20; ++f)
      text += fmt::format("\t{}", 100 + version * 3 * f + (s * (7 + version) + f * 5) % 11 + (s <= 6 && f <= 5 ? 60 : 0));
    text += "\n";
  }
  return text;
}

// The sample information of one version: the second adds a numerical phenotype.
std::string sample_information(const std::string& first, int version) {
  if (version == 1) return first;
  std::string text;
  int row = 0;
  for (std::size_t start = 0; start < first.size(); ++row) {
    const std::size_t end = first.find('\n', start);
    text += first.substr(start, end - start) + (row == 0 ? "\tWeight" : fmt::format("\t{}", 50 + row * 7 % 13)) + "\n";
    start = end + 1;
  }
  return text;
}

class RunReplacement : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(small.root / "info.txt", std::ios::binary);
    const std::string info{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    for (int version : {1, 2}) {
      std::ofstream(version_file("protein.txt", version), std::ios::binary) << protein_matrix(version);
      std::ofstream(version_file("info.txt", version), std::ios::binary) << sample_information(info, version);
    }
    use_version("protein.txt", 1);
    use_version("info.txt", 1);
    callbacks::update_assoc_collect_results(project(), {});  // feature sets the association run must keep
  }

  fs::path version_file(const std::string& input, int version) const {
    return small.root / fmt::format("{}_v{}.txt", fs::path(input).stem().string(), version);
  }
  Project project() const { return Project(small.paths); }

  // Puts a version of an input file in place. The two versions are two files linked in turn,
  // so a version's identity (and every record naming it) is the same each time it returns.
  void use_version(const std::string& input, int version) const {
    const fs::path next = small.root / (input + ".next");
    fs::remove(next);
    fs::create_hard_link(version_file(input, version), next);
    fs::rename(next, small.root / input);
  }
  void prepare(const Section& section, int version) const {
    use_version(section.input, version);
    if (section.reads_matrices) callbacks::init_preprocess_data(project());
  }
  fs::path folder(const Section& section) const { return small.out_dir / callbacks::folder_name(section.folder); }

  // The section's run in a process of its own, ended at `step`: how it ended ("exit 0" when the
  // step was reached). The bound is against hanging only: a run of the small project takes
  // moments.
  std::string killed_run(const Section& section, const std::string& step) const {
    kalvora::testing::ChildProcess run({KALVORA_KILLED_RUN, small.paths, section.name, step},
                                       kalvora::testing::environment_with({}));
    return run.ending(std::chrono::minutes(2));
  }

  // Runs the section on version 1 then version 2 and keeps what each left, and the steps of the
  // second replacement.
  void run_both(const Section& section) {
    prepare(section, 1);
    section.run(project());
    first = contents(folder(section));
    prepare(section, 2);
    steps.clear();
    {
      const callbacks::ScopedStepHook hook([&](std::string_view step) { steps.emplace_back(step); });
      section.run(project());
    }
    second = contents(folder(section));
  }

  SmallProject small{"runs"};
  Files first, second;
  std::vector<std::string> steps;
};

// Every file a run writes is written inside one replacement of its folder, whatever the section.
TEST_F(RunReplacement, EachRunWritesItsFolderInOneReplacement) {
  for (const Section& section : sections()) {
    SCOPED_TRACE(section.name);
    run_both(section);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), "check");
    EXPECT_EQ(steps.back(), "clean");
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "check"), 1);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "swap"), 1);
    EXPECT_NE(first, second);
    if (section.folder == Folder::FeatureAssociation) {
      EXPECT_EQ(first.count("feature_sets.txt"), 1u);
      EXPECT_EQ(second.at("feature_sets.txt"), first.at("feature_sets.txt"));
    }
  }
}

// A refused write (a full disk) or a kill at any step of any section's replacement leaves the
// last run's files or the new run's, each whole; the next run clears what was left, temporary
// files of interrupted writes included. A file the user put in the section's folder (and a
// sub-folder, where the run does not empty its folder) is in either set but where the run
// empties its folder: there it goes with the old set.
TEST_F(RunReplacement, AFaultAtAnyStepLeavesOneRunsFilesWhole) {
  for (const Section& section : sections()) {
    run_both(section);
    Files user{{"notes.txt", "mine\n"}};
    if (section.keeps_others) user.insert({{"mine/", ""}, {"mine/data.txt", "deep\n"}});
    const Files old_set = merged(first, user);
    const Files new_set = section.keeps_others ? merged(second, user) : second;
    for (const std::string& step : steps) {
      for (const bool kill : {false, true}) {
        SCOPED_TRACE(std::string(section.name) + " at " + step + (kill ? ", killed" : ", refused"));
        restore(folder(section), old_set);
        prepare(section, 2);
        if (kill) {
          EXPECT_EQ(killed_run(section, step), "exit 0") << "the step was not reached";
        } else {
          const callbacks::ScopedStepHook hook([&](std::string_view at) {
            if (at != step) return;
            if (at.starts_with("write ")) throw std::system_error(ENOSPC, std::generic_category());
            throw DataError("refused at " + step);
          });
          try {
            section.run(project());
          } catch (const std::exception&) {
            // The preprocessing says it on the card instead; either way the files are checked.
          }
        }
        const Files now = contents(folder(section));
        EXPECT_TRUE(now == old_set || now == new_set);
        std::ofstream(folder(section) / (second.rbegin()->first + ".tmp.2147483647.0")) << "half";
        section.run(project());
        EXPECT_EQ(contents(folder(section)), new_set);
        EXPECT_EQ(hidden_beside(small.out_dir), std::vector<std::string>{});
      }
    }
  }
}

// Where a run keeps what it does not write, only its own leftovers go: a file named like a
// temporary file stays unless it is named after a table the run writes and its writer is gone.
TEST_F(RunReplacement, AUserFileNamedLikeALeftoverStays) {
  const std::string dead = std::to_string(callbacks::testing::ended_process());
  for (const Section& section : sections()) {
    if (!section.keeps_others) continue;
    SCOPED_TRACE(section.name);
    run_both(section);
    const Files user{{"my.tmp.1.2", "mine\n"}, {"notes.tmp." + dead + ".1", "notes\n"}};
    restore(folder(section), merged(second, user));
    std::ofstream(folder(section) / (second.rbegin()->first + ".tmp." + dead + ".0")) << "half";
    section.run(project());
    EXPECT_EQ(contents(folder(section)), merged(second, user));
  }
}

// A second request for a run that is going (a reload during a page-load run) waits for it and
// answers its result: one replacement, not two.
TEST_F(RunReplacement, ASecondRequestForARunThatIsGoingWaitsForIt) {
  for (const Section& section : sections()) {
    if (!section.shared) continue;
    SCOPED_TRACE(section.name);
    prepare(section, 1);
    section.run(project());
    prepare(section, 2);
    std::atomic<int> checks{0};
    const callbacks::ScopedStepHook hook([&](std::string_view step) {
      if (step != "check") return;
      ++checks;
      // Held until the second request waits; bounded, so a second run of its own fails the test.
      for (int i = 0; i < 5000 && callbacks::callers_waiting() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    std::thread first_request([&] { section.run(project()); });
    while (checks == 0) std::this_thread::yield();
    kalvora::testing::as_request([&] { section.run(project()); });
    first_request.join();
    EXPECT_EQ(checks, 1);
  }
}

}  // namespace
}  // namespace kalvora::servane::testing
