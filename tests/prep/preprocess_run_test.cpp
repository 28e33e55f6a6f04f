#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "callbacks/project/data_tables.h"
#include "callbacks/prep/preprocess_refresh.h"
#include "callbacks/prep/preprocess_run.h"
#include "callbacks/prep/preprocess_settings.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "preprocess/preprocess.h"
#include "callbacks/project/result_folder.h"
#include "project_fixture.h"
#include "support/as_request.h"
#include "support/ended_process.h"
#include "support/in_child.h"
#include "support/own_mounts.h"
#include "support/unprivileged.h"
#include "table/table_file.h"

namespace kalvora::callbacks::testing {
namespace {


const std::string kHeader = "Source\tPath\tTransformation\tNormalization\tImputation\tFilter\n";

// The disk full when the replacement of the Preprocess folder comes to write `name`.
StepHook full_disk_hook(const std::string& name) {
  return [name](std::string_view step) {
    if (step == "write " + name) throw std::system_error(ENOSPC, std::generic_category());
  };
}
ScopedStepHook full_disk_at(const std::string& name) { return ScopedStepHook(full_disk_hook(name)); }

// Fills the file system `folder` lies on: every block, and with `inodes` every inode too, so
// that not even a folder can be made.
void fill_file_system(const fs::path& folder, bool inodes) {
  {
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  for (int i = 0; inodes; ++i) {
    const int fd = ::open((folder / ("inode" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) break;
    ::close(fd);
  }
}

// Runs `body` in a child process with a small file system mounted over `folder`, in mounts of
// its own (as root, or in a user namespace of its own for another user); the test fails when the
// body records a failure there, and is skipped where no file system can be mounted.
void on_small_file_system(const fs::path& folder, const std::function<void()>& body) {
  const auto small_disk = [&] {
    return kalvora::testing::own_mount_namespace() &&
           ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k,nr_inodes=64") == 0;
  };
  if (!kalvora::testing::ran_in_child(small_disk, body))
    GTEST_SKIP() << "no small file system can be mounted here: neither a mount namespace nor a user namespace can be made";
}

class PreprocessRunTest : public ProjectTest {
 protected:
  Table read_matrix(const std::string& path) const { return *standard_read_expression_file(path); }
  Table source(const std::string& file) const { return read_matrix((data / file).string()); }
  static fs::file_time_type written(const std::string& path) { return fs::last_write_time(path); }
  // Makes `path` look older than everything written since, so a later write is newer.
  static void age(const fs::path& path) { fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1)); }
  // Where the file of this name that a run writes lies: the settings table, or in Preprocess.
  std::string written_path(const std::string& name) const {
    return name == "preprocess_settings.txt" ? settings_path() : (out / "Preprocess" / name).string();
  }
};

TEST_F(PreprocessRunTest, FreshProjectWritesEveryMatrixAndTheDefaultSettings) {
  const callbacks::PreprocessRun run = init_preprocess_data(project());

  EXPECT_EQ(run.sources.options, Json::parse(R"([{"label": "Glycoform", "value": "Glycoform"},
                                                  {"label": "Protein", "value": "Protein"}])"));
  EXPECT_EQ(run.sources.value, "Glycoform");
  EXPECT_TRUE(run.notices.empty());
  EXPECT_EQ(read(settings_path()),
            kHeader + "Glycoform\t" + matrix_path("glycoform") + "\tNA\tNA\tNA\t50\n" +
                "Protein\t" + matrix_path("protein") + "\tNA\tNA\tNA\t50\n");
  expect_same_matrix(read_matrix(matrix_path("protein")), source("protein.tsv"));
  expect_same_matrix(read_matrix(matrix_path("glycoform")), source("glycoform.txt"));
}

TEST_F(PreprocessRunTest, AppliesTheFirstStoredRowAndReplacesTheFolder) {
  // Two rows for Protein (the first wins), a row for a source that is gone, none for Glycoform.
  write(settings_path(), kHeader + "Protein\tNA\tLog2\tNA\tNA\t50\n" +
                             "Gone\tNA\tNA\tNA\tNA\t50\n" +
                             "Protein\tNA\tNA\tMedianNorm\tNA\t50\n");
  fs::create_directories(out / "Preprocess");
  write(out / "Preprocess" / "stale_preprocess.txt", "x\n");

  init_preprocess_data(project());

  EXPECT_FALSE(fs::exists(out / "Preprocess" / "stale_preprocess.txt"));
  const preprocess::Settings log2{.transformation = std::string("Log2"), .filter = std::int64_t{50}};
  expect_same_matrix(read_matrix(matrix_path("protein")),
                     preprocess::preprocess(source("protein.tsv"), log2));
  EXPECT_EQ(read(settings_path()),
            kHeader + "Glycoform\t" + matrix_path("glycoform") + "\tNA\tNA\tNA\t50\n" +
                "Protein\t" + matrix_path("protein") + "\tLog2\tNA\tNA\t50\n");
}

TEST_F(PreprocessRunTest, RefusesTwoSourcesSharingABaseNameBeforeTouchingAnything) {
  fs::create_directories(data / "copy");
  fs::copy_file(data / "protein.tsv", data / "copy" / "protein.txt");
  const std::string settings = kHeader + "Protein\tNA\tLog2\tNA\tNA\t50\n";
  write(settings_path(), settings);
  fs::create_directories(out / "Preprocess");
  write(out / "Preprocess" / "protein_preprocess.txt", "previous\n");

  try {
    init_preprocess_data(project("Copy=" + (data / "copy" / "protein.txt").string()));
    FAIL() << "two sources named the same matrix";
  } catch (const InputError& e) {
    EXPECT_NE(std::string(e.what()).find("'Copy'"), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("'Protein'"), std::string::npos) << e.what();
  }
  EXPECT_EQ(read(out / "Preprocess" / "protein_preprocess.txt"), "previous\n");
  EXPECT_EQ(read(settings_path()), settings);
}

// A source that cannot be read (malformed, vanished, not a regular file) is reported on the
// card and keeps its matrix and its settings row, so nothing is lost when its file returns.
TEST_F(PreprocessRunTest, ASourceThatCannotBeReadKeepsItsResultsAndSettings) {
  write(settings_path(), kHeader + "Protein\tNA\tLog2\tNA\tNA\t50\n");
  init_preprocess_data(project());
  const std::string protein = read(matrix_path("protein"));
  const std::string settings = read(settings_path());
  const fs::path file = data / "protein.tsv";
  const std::string original = read(file);

  struct Case {
    const char* name;
    std::function<void()> spoil;
    const char* said;
  };
  const std::vector<Case> cases{
      {"malformed", [&] { write(file, "SampleID\tP1\nS1\t1.0\t2.0\t3.0\n"); }, "protein.tsv"},
      {"vanished", [&] { fs::remove(file); }, "does not exist"},
      {"fifo", [&] { fs::remove(file), ::mkfifo(file.c_str(), 0600); }, "is not a regular file"},
      {"duplicate sample", [&] { write(file, "SampleID\tP1\nS1\t1.0\nS1\t2.0\n"); }, "'S1' twice"},
      {"header only", [&] { write(file, "SampleID\tA2M\tP2\n"); }, "no rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.spoil();
    const callbacks::PreprocessRun run = init_preprocess_data(project());
    ASSERT_EQ(run.notices.size(), 1u);
    EXPECT_NE(run.notices[0].find("'Protein'"), std::string::npos) << run.notices[0];
    EXPECT_NE(run.notices[0].find(c.said), std::string::npos) << run.notices[0];
    EXPECT_NE(run.notices[0].find("kept"), std::string::npos) << run.notices[0];
    EXPECT_EQ(run.sources.options.size(), 2u);
    EXPECT_EQ(read(matrix_path("protein")), protein);
    EXPECT_NE(read(settings_path()).find("Protein\t" + matrix_path("protein") + "\tLog2\t"), std::string::npos);
    fs::remove(file);
    write(file, original);
  }
  // Back in place, the source is preprocessed with the settings it kept.
  age(matrix_path("protein"));
  EXPECT_TRUE(init_preprocess_data(project()).notices.empty());
  EXPECT_EQ(read(settings_path()), settings);
}

// A matrix is current only while its source file and its settings row are what its record
// says, older or newer: another file put in the source's place with an older date (a restore
// from backup, `cp -p`, `rsync -a`) or settings changed with an older date are preprocessed
// again; an untouched source is not, and nothing is written when nothing changed.
TEST_F(PreprocessRunTest, MatricesFollowTheirSourcesAndSettingsOlderOrNewer) {
  init_preprocess_data(project());
  const fs::path file = data / "glycoform.txt";
  const auto an_hour_before = [](const fs::path& path) {
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
  };
  const auto glycoform = [](double s1) {
    return "SampleID\tG1\tG2\nS2\t4.0\t1.0\nS1\t" + std::to_string(s1) + "\t\nQC1\t8.0\t2.0\nS3\t1.0\t0.5\n";
  };
  struct Case {
    const char* name;
    std::function<void()> change;  // none: nothing changes
    const char* transformation;    // the Glycoform row's setting afterwards
  };
  const std::vector<Case> cases{
      {"unchanged", {}, "NA"},
      {"cp -p of an older copy",
       [&] {
         write(file, glycoform(3.0));
         an_hour_before(file);
       },
       "NA"},
      {"rsync -a of an older copy",
       [&] {
         write(data / ".glycoform.txt.part", glycoform(5.0));
         an_hour_before(data / ".glycoform.txt.part");
         fs::rename(data / ".glycoform.txt.part", file);
       },
       "NA"},
      {"settings changed with an older date",
       [&] {
         write(settings_path(), kHeader + "Glycoform\tNA\tLog2\tNA\tNA\t50\n" + "Protein\t" + matrix_path("protein") +
                                    "\tNA\tNA\tNA\t50\n");
         an_hour_before(settings_path());
       },
       "Log2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto protein = stamp_if_file(matrix_path("protein"));
    const auto glycoform_matrix = stamp_if_file(matrix_path("glycoform"));
    const auto settings = stamp_if_file(settings_path());
    if (c.change) c.change();
    EXPECT_TRUE(init_preprocess_data(project()).notices.empty());
    EXPECT_EQ(stamp_if_file(matrix_path("protein")), protein);
    if (!c.change) {
      EXPECT_EQ(stamp_if_file(matrix_path("glycoform")), glycoform_matrix);
      EXPECT_EQ(stamp_if_file(settings_path()), settings);
      continue;
    }
    const preprocess::Settings stored{.transformation = std::string(c.transformation), .filter = std::int64_t{50}};
    expect_same_matrix(read_matrix(matrix_path("glycoform")), preprocess::preprocess(source("glycoform.txt"), stored));
    EXPECT_TRUE(recorded_matrix(project(), {"Glycoform", file.string()}).current);
  }
}

// Files of sources no longer in the project and temporary files of interrupted writes, beside
// the matrices or beside the settings table, are cleared by the next run even when every matrix
// is current; the current matrices are carried over as they are.
TEST_F(PreprocessRunTest, StrayFilesGoEvenWhenEveryMatrixIsCurrent) {
  init_preprocess_data(project());
  const auto protein = stamp_if_file(matrix_path("protein"));
  const std::string dead = std::to_string(ended_process());
  write(out / "Preprocess" / "gone_preprocess.txt", "SampleID\tA\nS1\t1\n");
  write(out / "Preprocess" / ("protein_preprocess.txt.tmp." + dead + ".0"), "half");
  write(settings_path() + ".tmp." + dead + ".4", "half");

  EXPECT_TRUE(init_preprocess_data(project()).notices.empty());

  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out / "Preprocess")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"derived_from.txt", "glycoform_preprocess.txt", "protein_preprocess.txt"}));
  EXPECT_EQ(stamp_if_file(matrix_path("protein")), protein);
  EXPECT_FALSE(fs::exists(settings_path() + ".tmp." + dead + ".4"));
}

// A source that gives no value at all would replace good results with empty ones downstream:
// it is refused, naming it, and keeps its last matrix, at page load and on the button alike.
TEST_F(PreprocessRunTest, ASourceWithoutAnyValueIsRefusedAndKeepsItsMatrix) {
  init_preprocess_data(project());
  const std::string protein = read(matrix_path("protein"));
  const fs::path file = data / "protein.tsv";
  const std::string original = read(file);
  struct Case {
    const char* name;
    const char* text;
  };
  for (const Case& c : {Case{"every cell missing", "SampleID\tP1\tP2\nS1\t\t\nS2\tNA\tNA\n"},
                        Case{"only the ID column", "SampleID\nS1\nS2\n"}}) {
    SCOPED_TRACE(c.name);
    write(file, c.text);
    const callbacks::PreprocessRun run = init_preprocess_data(project());
    ASSERT_EQ(run.notices.size(), 1u);
    EXPECT_NE(run.notices[0].find("Source 'Protein': no value is left after preprocessing " + file.string()),
              std::string::npos)
        << run.notices[0];
    EXPECT_NE(run.notices[0].find("kept"), std::string::npos) << run.notices[0];
    EXPECT_EQ(run.sources.options.size(), 2u);
    EXPECT_EQ(read(matrix_path("protein")), protein);
    const Project p = project();
    const preprocess::Settings none{.filter = std::string("NA")};
    EXPECT_THROW(update_preprocess_figure(p, p.source("Protein", "test"), none), DataError);
    EXPECT_EQ(read(matrix_path("protein")), protein);
  }
  write(file, original);
}

// A write the disk refuses at page load (a full disk) is said on the card, and the sources stay
// offered with their last matrices, whole; on the button it is a data error naming the file.
// Once there is room, the next load computes what changed.
TEST_F(PreprocessRunTest, AFullDiskIsSaidAndTheLastMatricesStayOffered) {
  init_preprocess_data(project());
  int added = 0;
  for (const std::string name : {"preprocess_settings.txt", "glycoform_preprocess.txt", "derived_from.txt"}) {
    SCOPED_TRACE(name);
    write(data / "glycoform.txt", read(data / "glycoform.txt") + "N" + std::to_string(++added) + "\t1.0\t2.0\n");
    // A row of a source gone from the project: the run rewrites the settings table too.
    write(settings_path(), read(settings_path()) + "Gone\tNA\tNA\tNA\tNA\t50\n");
    const std::string settings = read(settings_path());
    const std::string glycoform = read(matrix_path("glycoform"));
    const std::string record = read(out / "Preprocess" / "derived_from.txt");
    {
      const auto hook = full_disk_at(name);
      const callbacks::PreprocessRun run = init_preprocess_data(project());
      ASSERT_EQ(run.notices.size(), 1u);
      EXPECT_EQ(run.notices[0], "Cannot write " + written_path(name) + ": " + std::strerror(ENOSPC) +
                                    "; the results were not replaced. The sources are offered with their last "
                                    "preprocessed matrices.");
      EXPECT_EQ(run.sources.options.size(), 2u);
      EXPECT_EQ(run.sources.value, "Glycoform");
    }
    EXPECT_EQ(read(matrix_path("glycoform")), glycoform);
    EXPECT_EQ(read(out / "Preprocess" / "derived_from.txt"), record);
    if (name == "preprocess_settings.txt") {
      EXPECT_EQ(read(settings_path()), settings);
    }
    EXPECT_TRUE(init_preprocess_data(project()).notices.empty());
    EXPECT_NE(read(matrix_path("glycoform")), glycoform);
  }
  const preprocess::Settings log2{.transformation = std::string("Log2"), .filter = std::int64_t{50}};
  for (const std::string name : {"preprocess_settings.txt", "protein_preprocess.txt"}) {
    SCOPED_TRACE(name);
    const std::string protein = read(matrix_path("protein"));
    const auto hook = full_disk_at(name);
    const Project p = project();
    try {
      update_preprocess_figure(p, p.source("Protein", "test"), log2);
      ADD_FAILURE() << "the refused write went unsaid";
    } catch (const DataError& e) {
      EXPECT_EQ(std::string(e.what()),
                "Cannot write " + written_path(name) + ": " + std::strerror(ENOSPC) + "; the results were not replaced.");
    }
    EXPECT_EQ(read(matrix_path("protein")), protein);
  }
}

// A matrix the disk refused is not told: the run says the refusal alone, and the source drawn
// then is computed from its stored settings and told as drawn.
TEST_F(PreprocessRunTest, ARefusedWriteTellsNothingOfTheMatrixItDidNotKeep) {
  init_preprocess_data(project());
  // Settings that drop P2 and P3, a third missing each.
  write(settings_path(), kHeader + "Glycoform\tNA\tNA\tNA\tNA\t50\n" + "Protein\tNA\tNA\tNA\tNA\t20\n");
  const std::string protein = read(matrix_path("protein"));
  {
    const auto hook = full_disk_at("protein_preprocess.txt");
    const callbacks::PreprocessRun run = init_preprocess_data(project());
    ASSERT_EQ(run.notices.size(), 1u) << run.notices.back();
    EXPECT_NE(run.notices[0].find("protein_preprocess.txt: " + std::string(std::strerror(ENOSPC))), std::string::npos)
        << run.notices[0];
  }
  EXPECT_EQ(read(matrix_path("protein")), protein);
  const Project p = project();
  EXPECT_EQ(update_preprocess_figure(p, p.source("Protein", "test"), std::nullopt).notices,
            std::vector<std::string>{"Source 'Protein': the missing-value filter (" +
                                     layout::quoted_label("preprocess-max-miss-ratio-input") +
                                     ") removed 2 of its 3 features (1 kept)."});
}

// The same on a file system that is really full: a small one mounted over the output folder in
// a child process of its own, with mounts of its own (as root, or in a user namespace for
// another user; skipped where neither is allowed).
TEST_F(PreprocessRunTest, ARealFullDiskIsSaidAndTheLastMatricesStayOffered) {
  on_small_file_system(out, [&] {
    init_preprocess_data(project());
    const std::string glycoform = read(matrix_path("glycoform"));
    fill_file_system(out, false);
    write(data / "glycoform.txt", read(data / "glycoform.txt") + "N1\t1.0\t2.0\n");
    const callbacks::PreprocessRun run = init_preprocess_data(project());
    EXPECT_EQ(run.notices.size(), 1u);
    if (!run.notices.empty()) {
      EXPECT_NE(run.notices[0].find("glycoform_preprocess.txt: " + std::string(std::strerror(ENOSPC))),
                std::string::npos)
          << run.notices[0];
    }
    EXPECT_EQ(run.sources.options.size(), 2u);
    EXPECT_EQ(read(matrix_path("glycoform")), glycoform);
    EXPECT_FALSE(fs::exists(out / ".Preprocess.staging"));
    const Project p = project();
    const preprocess::Settings log2{.transformation = std::string("Log2"), .filter = std::int64_t{50}};
    const std::string settings = read(settings_path());
    try {
      update_preprocess_figure(p, p.source("Protein", "test"), log2);
      ADD_FAILURE() << "the full disk went unsaid";
    } catch (const DataError& e) {
      EXPECT_NE(std::string(e.what()).find(std::strerror(ENOSPC)), std::string::npos) << e.what();
    }
    EXPECT_EQ(read(settings_path()), settings);
    fs::remove(out / "filler");
    EXPECT_TRUE(init_preprocess_data(project()).notices.empty());
    EXPECT_NE(read(matrix_path("glycoform")), glycoform);
  });
}

// A page load whose settings table is refused at its last step, once its matrices are in place
// (the table's place taken by a folder, so the rename over it fails), says that they are, not
// that nothing was replaced; the next load writes the table.
TEST_F(PreprocessRunTest, ASettingsTableRefusedAfterTheMatricesSaysTheyAreInPlace) {
  init_preprocess_data(project());
  write(data / "glycoform.txt", read(data / "glycoform.txt") + "N1\t1.0\t2.0\n");
  // A row of a source gone from the project: the run rewrites the settings table too.
  write(settings_path(), read(settings_path()) + "Gone\tNA\tNA\tNA\tNA\t50\n");
  const std::string settings = read(settings_path());
  const std::string glycoform = read(matrix_path("glycoform"));
  {
    const ScopedStepHook in_the_way([&](std::string_view step) {
      if (step != "clean") return;
      fs::remove(settings_path());
      fs::create_directories(fs::path(settings_path()) / "mine");
    });
    const callbacks::PreprocessRun run = init_preprocess_data(project());
    EXPECT_EQ(run.notices, std::vector<std::string>{"Cannot write " + settings_path() + ": " + std::strerror(EISDIR) +
                                                    "; the preprocessed matrices are in place all the same, and the "
                                                    "next page load writes the table again."});
    EXPECT_EQ(run.sources.options.size(), 2u);
  }
  EXPECT_NE(read(matrix_path("glycoform")), glycoform);
  fs::remove_all(settings_path());
  write(settings_path(), settings);
  // The matrices were computed with the settings the table holds.
  EXPECT_TRUE(recorded_matrix(project(), project().source("Glycoform", "test")).current);
  EXPECT_TRUE(init_preprocess_data(project()).notices.empty());
  EXPECT_EQ(read(settings_path()).find("Gone"), std::string::npos);
}

// A page load that computes a matrix the file there already holds byte for byte keeps that file,
// its inode and date, which the results computed from it recorded: a source touched, a source
// copied back over itself, a record lost. The record then names the source as it is now.
TEST_F(PreprocessRunTest, APageLoadKeepsAMatrixFileThatHoldsWhatItComputes) {
  init_preprocess_data(project());
  const fs::path file = data / "glycoform.txt";
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Case> cases{
      {"source touched", [&] { fs::last_write_time(file, fs::last_write_time(file) + std::chrono::seconds(5)); }},
      {"source copied back over itself",
       [&] {
         fs::copy_file(file, data / "copy.txt");
         fs::rename(data / "copy.txt", file);
       }},
      {"record lost", [&] { fs::remove(out / "Preprocess" / "derived_from.txt"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto glycoform = stamp_if_file(matrix_path("glycoform"));
    const Source source = project().source("Glycoform", "test");
    c.change();
    EXPECT_FALSE(recorded_matrix(project(), source).current);
    EXPECT_TRUE(init_preprocess_data(project()).notices.empty());
    EXPECT_EQ(stamp_if_file(matrix_path("glycoform")), glycoform);
    EXPECT_TRUE(recorded_matrix(project(), source).current);
  }
}

// What replacements cut short by a kill left beside the section folders (a staging folder, an
// old set moved aside) goes at the page load, though nothing needs preprocessing, for every
// section: an old set whose folder is gone is put back. Only a folder or a link of exactly those
// names is ours (a link goes, not what it leads to); a file so named and names like them stay. A
// folder whose lock a run holds is passed over, without waiting for it, until the next load.
TEST_F(PreprocessRunTest, APageLoadClearsWhatKilledReplacementsLeftAndNothingElse) {
  init_preprocess_data(project());
  const auto left_set = [&](const fs::path& folder) {
    fs::create_directories(folder / "deeper");
    write(folder / "deeper" / "half_written.txt", "x\n");
  };
  const std::vector<std::string> ours{".Preprocess.staging",       ".Differential.staging",
                                      ".PhenotypeProfiling.old",   ".Decomposition.staging",
                                      ".FeatureClustering.staging", ".PhenotypeEnrichment.old"};
  for (const std::string& name : ours) left_set(out / name);
  fs::create_directories(out / "PhenotypeProfiling");  // beside it, the old set swapped out
  left_set(root / "elsewhere");
  fs::create_directory_symlink(root / "elsewhere", out / ".FeatureAssociation.staging");
  const std::vector<std::string> not_ours{".Preprocess.staging2", ".Other.staging", "Preprocess.staging",
                                          ".preprocess.staging"};
  for (const std::string& name : not_ours) left_set(out / name);
  write(out / ".Differential.old", "a file of the user's\n");

  const Project p = project();
  std::promise<void> held, release;
  std::thread run([&] {
    const std::lock_guard hold(p.lock(Folder::FeatureClustering));
    held.set_value();
    release.get_future().wait();
  });
  held.get_future().wait();
  const auto preprocess = stamp_if_file(matrix_path("protein"));
  EXPECT_TRUE(init_preprocess_data(p).notices.empty());
  release.set_value();
  run.join();

  EXPECT_EQ(stamp_if_file(matrix_path("protein")), preprocess);
  for (const std::string& name : ours) {
    SCOPED_TRACE(name);
    EXPECT_EQ(fs::exists(out / name), name == ".FeatureClustering.staging");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(out / ".FeatureAssociation.staging")));
  EXPECT_EQ(read(root / "elsewhere" / "deeper" / "half_written.txt"), "x\n");
  EXPECT_EQ(read(out / "PhenotypeEnrichment" / "deeper" / "half_written.txt"), "x\n");
  for (const std::string& name : not_ours) {
    SCOPED_TRACE(name);
    EXPECT_EQ(read(out / name / "deeper" / "half_written.txt"), "x\n");
  }
  EXPECT_EQ(read(out / ".Differential.old"), "a file of the user's\n");

  init_preprocess_data(p);
  EXPECT_FALSE(fs::exists(out / ".FeatureClustering.staging"));
}

// A Preprocess folder this process cannot write: the sources stay offered with their matrices,
// the card names the folder, and nothing is left beside it that a later run could not clear.
// Every run is in the child: a fork after this process ran its parallel loops would inherit the
// thread pool without its threads.
TEST_F(PreprocessRunTest, AFolderThatCannotBeWrittenIsNamedAndTheSourcesStayOffered) {
  const fs::path folder = out / "Preprocess";
  run_unprivileged(root, [&] {
    init_preprocess_data(project());
    write(data / "glycoform.txt", read(data / "glycoform.txt") + "S9\t1.0\t2.0\n");
    const std::string glycoform = read(matrix_path("glycoform"));
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove);
    for (int attempt = 1; attempt <= 2; ++attempt) {
      SCOPED_TRACE(attempt);
      const callbacks::PreprocessRun run = init_preprocess_data(project());
      ASSERT_EQ(run.notices.size(), 1u);
      EXPECT_EQ(run.notices[0], "Cannot write in the folder " + folder.string() + ": " + std::strerror(EACCES) +
                                    "; the results were not replaced. The sources are offered with their last "
                                    "preprocessed matrices.");
      EXPECT_EQ(run.sources.options.size(), 2u);
      EXPECT_EQ(read(matrix_path("glycoform")), glycoform);
      EXPECT_FALSE(fs::exists(out / ".Preprocess.staging"));
    }
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(init_preprocess_data(project()).notices.empty());
    EXPECT_NE(read(matrix_path("glycoform")), glycoform);
  });
}

// A first page load on a full disk, with no matrix kept yet: the card says the write was
// refused and that no source can be offered; a press (the page then offers no source) says the
// same, and once there is room it preprocesses the project, whose sources are then offered. Alike
// when the disk has no block left, and when it cannot even make the Preprocess folder.
TEST_F(PreprocessRunTest, AFirstLoadOnAFullDiskSaysSoAndSoDoesAPress) {
  for (const bool inodes : {false, true}) {
    SCOPED_TRACE(inodes ? "no block and no inode left" : "no block left");
    on_small_file_system(out, [&] {
      fill_file_system(out, inodes);
      const std::string refused = "Cannot write " + settings_path() + ": " + std::strerror(ENOSPC) +
                                  "; the results were not replaced. No source is offered until its preprocessed "
                                  "matrix can be written.";
      const callbacks::PreprocessRun run = init_preprocess_data(project());
      EXPECT_EQ(run.notices, std::vector<std::string>{refused});
      EXPECT_EQ(run.sources.options, Json::array());
      EXPECT_TRUE(run.sources.value.is_null());
      EXPECT_EQ(fs::exists(out / "Preprocess"), !inodes);
      try {
        press_without_source(project());
        ADD_FAILURE() << "the press went through on a full disk";
      } catch (const DataError& e) {
        EXPECT_EQ(std::string(e.what()), refused);
      }
      for (const auto& entry : fs::directory_iterator(out))
        if (entry.path().filename() != "Preprocess") fs::remove(entry.path());
      // The press makes the run again, which offers the sources now.
      EXPECT_NO_THROW(press_without_source(project()));
      const callbacks::PreprocessRun reloaded = init_preprocess_data(project());
      EXPECT_TRUE(reloaded.notices.empty());
      EXPECT_EQ(reloaded.sources.options.size(), 2u);
    });
  }
}

// A press whose results are refused (the Preprocess folder read-only, a full disk at any of its
// writes, a source that gives nothing) leaves the settings table as it was, like the matrices:
// the next page load neither applies the refused settings nor rewrites any matrix, and the
// controls show the stored settings. Every run is in the child (see above).
TEST_F(PreprocessRunTest, ARefusedPressLeavesTheSettingsAsTheyWere) {
  const fs::path folder = out / "Preprocess";
  const fs::path file = data / "protein.tsv";
  run_unprivileged(root, [&] {
    init_preprocess_data(project());
    const fs::path aside = data / "protein.aside";
    struct Case {
      const char* name;
      const char* full_at;  // the write the disk refuses, if any
      std::function<void()> fault, undo;
    };
    const std::vector<Case> cases{
        {"folder read-only", nullptr, [&] { fs::permissions(folder, fs::perms::owner_write, fs::perm_options::remove); },
         [&] { fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add); }},
        {"full disk at the matrix", "protein_preprocess.txt", {}, {}},
        {"full disk at the record", "derived_from.txt", {}, {}},
        {"full disk at the settings table", "preprocess_settings.txt", {}, {}},
        // The source moved aside and back keeps its identity: the next load has nothing to compute.
        {"source giving nothing", nullptr,
         [&] {
           fs::rename(file, aside);
           write(file, "SampleID\tP1\nS1\t\nS2\t\n");
         },
         [&] { fs::rename(aside, file); }},
    };
    const preprocess::Settings log2{.transformation = std::string("Log2"), .filter = std::int64_t{20}};
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const Project p = project();
      init_preprocess_data(p);
      const std::string settings = read(settings_path());
      const auto protein = stamp_if_file(matrix_path("protein"));
      {
        std::optional<ScopedStepHook> hook;
        if (c.full_at) hook.emplace(full_disk_hook(c.full_at));
        if (c.fault) c.fault();
        EXPECT_THROW(update_preprocess_figure(p, p.source("Protein", "test"), log2), DataError);
        EXPECT_EQ(read(settings_path()), settings);
        EXPECT_EQ(stamp_if_file(matrix_path("protein")), protein);
        if (c.undo) c.undo();
      }
      EXPECT_TRUE(init_preprocess_data(p).notices.empty());
      EXPECT_EQ(read(settings_path()), settings);
      EXPECT_EQ(stamp_if_file(matrix_path("protein")), protein);
      EXPECT_EQ(update_preprocess_parameters(p, "Protein").transformation, "NA");
    }
  });
}

// Runs and button refreshes on several threads: the Preprocess folder's lock keeps a run from
// sweeping away a refresh's half-written table, so every call succeeds and the files stay whole.
TEST_F(PreprocessRunTest, ConcurrentRunsAndRefreshesLeaveWholeTables) {
  init_preprocess_data(project());
  const preprocess::Settings median{.normalization = std::string("MedianNorm"), .filter = std::int64_t{50}};
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 5; ++i) {
        try {
          const Project p = project();
          // As requests: one that finds its run going waits for it.
          if ((t + i) % 2 == 0) {
            // A source file touched: the run computes its matrix again.
            fs::last_write_time(data / "protein.tsv", fs::file_time_type::clock::now());
            kalvora::testing::as_request([&] { return init_preprocess_data(p); });
          } else {
            kalvora::testing::as_request(
                [&] { return update_preprocess_figure(p, p.source(t % 2 ? "Protein" : "Glycoform", "test"), median); });
          }
        } catch (const std::exception& e) {
          ++failures;
          ADD_FAILURE() << e.what();
        }
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  const std::vector<std::string> left{"derived_from.txt", "glycoform_preprocess.txt", "protein_preprocess.txt"};
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out / "Preprocess")) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, left);
  EXPECT_EQ(read(settings_path()),
            kHeader + "Glycoform\t" + matrix_path("glycoform") + "\tNA\tMedianNorm\tNA\t50\n" +
                "Protein\t" + matrix_path("protein") + "\tNA\tMedianNorm\tNA\t50\n");
}

}  // namespace
}  // namespace kalvora::callbacks::testing
