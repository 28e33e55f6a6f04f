// Parsed gene-set libraries shared per version of a file: requests at once parse a file once,
// a changed file is parsed again, and what is kept stays within the budget.
#include <chrono>
#include <filesystem>
#include <latch>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "enrich/gene_set_cache.h"
#include "errors/errors.h"
#include "support/temp_folder.h"

namespace kalvora::enrich {
namespace {

namespace fs = std::filesystem;
using callbacks::testing::TempFolderTest;
using callbacks::testing::write_file;

constexpr std::size_t cap = std::size_t{1} << 20;

// `terms` terms of `genes` genes each, the first term named `first`.
std::string gmt(const std::string& first, int terms, int genes) {
  std::string text;
  for (int t = 0; t < terms; ++t) {
    text += t == 0 ? first : fmt::format("T{:04}", t);
    text += "\t";
    for (int g = 0; g < genes; ++g) text += fmt::format("\tG{:05}", (t * 7 + g * 13) % 20000);
    text += "\n";
  }
  return text;
}

using Library = std::shared_ptr<const GeneSetLibrary>;

// `n` requests started together, each for the file `paths[i % paths.size()]`.
std::vector<Library> at_once(GeneSetCache& cache, const std::vector<std::string>& paths, int n,
                             std::size_t max_bytes) {
  std::vector<Library> got(n);
  std::latch start(n);
  std::vector<std::thread> requests;
  for (int i = 0; i < n; ++i)
    requests.emplace_back([&, i] {
      start.arrive_and_wait();
      got[i] = cache.library(paths[i % paths.size()], "lib", max_bytes);
    });
  for (std::thread& r : requests) r.join();
  return got;
}

using GeneSetCacheTest = TempFolderTest;

TEST_F(GeneSetCacheTest, RequestsAtOnceShareOneParsePerFile) {
  GeneSetCache cache;
  write_file(path("big.gmt"), gmt("BIG", 2000, 60));
  write_file(path("small.gmt"), gmt("SMALL", 20, 5));
  const auto got = at_once(cache, {path("big.gmt")}, 8, cap);
  EXPECT_EQ(cache.reads(), 1u);
  for (const Library& library : got) EXPECT_EQ(library, got.front());
  EXPECT_EQ(got.front()->sets.front().term, "BIG");
  EXPECT_EQ(got.front()->sets.size(), 2000u);

  // Two files whose sizes together pass the cap: one waits for the other, and both are had.
  cache.clear();
  const std::size_t larger = fs::file_size(path("big.gmt"));
  const auto both = at_once(cache, {path("big.gmt"), path("small.gmt")}, 6, larger);
  EXPECT_EQ(cache.reads(), 3u);
  for (std::size_t i = 0; i < both.size(); ++i) {
    EXPECT_EQ(both[i], both[i % 2]);
    EXPECT_EQ(both[i]->sets.front().term, i % 2 == 0 ? "BIG" : "SMALL");
  }
}

// Any change of the file's stamp (size, inode, modification time) is a new version, parsed
// again and kept in place of the old; an unchanged file is not read again.
TEST_F(GeneSetCacheTest, AChangedFileIsParsedAgain) {
  const std::string file = path("sets.gmt");
  const struct {
    const char* change;
    std::string first_term;
    void (*make)(const std::string& file, const std::string& scratch);
  } cases[] = {
      {"rewritten longer", "LONGER",
       [](const std::string& f, const std::string&) { write_file(f, gmt("LONGER", 4, 6)); }},
      {"replaced by a file of the same size", "OTHERS",
       [](const std::string& f, const std::string& scratch) {
         write_file(scratch, gmt("OTHERS", 3, 4));
         fs::rename(scratch, f);
       }},
      {"touched", "SAME00",
       [](const std::string& f, const std::string&) {
         fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(1));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    GeneSetCache cache;
    write_file(file, gmt("SAME00", 3, 4));
    const Library before = cache.library(file, "lib", cap);
    EXPECT_EQ(cache.library(file, "lib", cap), before);
    c.make(file, path("scratch.gmt"));
    const Library after = cache.library(file, "lib", cap);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->sets.front().term, c.first_term);
    EXPECT_EQ(before->sets.front().term, "SAME00");  // still whole for whoever holds it
    EXPECT_EQ(cache.library(file, "lib", cap), after);
    EXPECT_EQ(cache.reads(), 2u);
    EXPECT_EQ(cache.size(), 1u);
  }
}

TEST_F(GeneSetCacheTest, KeptWithinTheBudgetTheLeastRecentlyUsedGoingFirst) {
  for (const char* name : {"a.gmt", "b.gmt", "c.gmt"}) write_file(path(name), gmt(name, 50, 20));
  const std::size_t one = library_bytes(read_gmt(path("a.gmt"), "lib", cap));
  GeneSetCache cache(2 * one + one / 2);
  const Library a = cache.library(path("a.gmt"), "lib", cap);
  cache.library(path("b.gmt"), "lib", cap);
  cache.library(path("a.gmt"), "lib", cap);  // a used last now
  cache.library(path("c.gmt"), "lib", cap);  // b goes
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_LE(cache.bytes(), 2 * one + one / 2);
  EXPECT_EQ(cache.library(path("a.gmt"), "lib", cap), a);
  EXPECT_EQ(cache.reads(), 3u);
  cache.library(path("b.gmt"), "lib", cap);
  EXPECT_EQ(cache.reads(), 4u);

  // A library larger than the whole budget is had but not kept.
  cache.set_budget(one / 2);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.library(path("a.gmt"), "lib", cap)->sets.size(), 50u);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_EQ(cache.bytes(), 0u);
}

// The reader's refusals hold through the cache, and a refused file is not kept: the cap (for a
// kept library too), a missing file, a malformed one.
TEST_F(GeneSetCacheTest, TheReadersRefusalsHoldAndKeepNothing) {
  GeneSetCache cache;
  const std::string file = path("sets.gmt");
  write_file(file, gmt("FIRST", 3, 4));
  cache.library(file, "lib", cap);
  try {
    cache.library(file, "lib", 10, "--max-gene-set-mb");
    ADD_FAILURE() << "a kept library over the cap was served";
  } catch (const DataError& e) {
    EXPECT_NE(std::string(e.what()).find("a gene-set file may take (--max-gene-set-mb); it was not read."),
              std::string::npos)
        << e.what();
  }
  EXPECT_THROW(cache.library(path("missing.gmt"), "lib", cap), DataError);
  write_file(file, "\tno name\tG1\n");
  EXPECT_THROW(cache.library(file, "lib", cap), DataError);
  EXPECT_THROW(cache.library(file, "lib", cap), DataError);  // asked again, read again
  EXPECT_EQ(cache.reads(), 3u);
  EXPECT_EQ(cache.size(), 0u);
  write_file(file, gmt("MENDED", 3, 4));
  EXPECT_EQ(cache.library(file, "lib", cap)->sets.front().term, "MENDED");
}

}  // namespace
}  // namespace kalvora::enrich
