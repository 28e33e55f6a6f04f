// The process-wide table cache: hits while the file is unchanged, a new read whenever it
// changed, least recently used out under its budget, tables handed out outliving their entry,
// tables filled in by the writer, and one read for many concurrent requests.
#include "table/table_cache.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tbb/parallel_for.h>

#include <barrier>
#include <cmath>
#include <thread>

#include "support/change_time_tick.h"
#include "table/write_table.h"
#include "table_test_support.h"

namespace kalvora {
namespace {

using table_testing::read_file;
using table_testing::same_table;
using table_testing::write_file;

class TableCacheTest : public table_testing::TempFolderTest {
 protected:
  // A float matrix whose values depend on `seed`, written as a TAB file.
  std::string matrix_file(const std::string& name, int rows, int cols, double seed) {
    std::vector<std::string> index, columns;
    std::vector<double> values;
    for (int r = 0; r < rows; ++r) index.push_back("S" + std::to_string(r));
    for (int c = 0; c < cols; ++c) columns.push_back("F" + std::to_string(c));
    for (int k = 0; k < rows * cols; ++k) values.push_back(seed + k * 0.25);
    write_table(Table::from_matrix(index, columns, values, "Sample"), path(name));
    return path(name);
  }

  static void set_mtime(const std::string& file, std::int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }
};

TEST_F(TableCacheTest, HitsUntilTheFileChanges) {
  const std::string file = matrix_file("m.txt", 3, 4, 1.0);
  set_mtime(file, 1'000'000);
  TableCache cache;
  const auto first = cache.csv(file, {'\t', true});
  EXPECT_EQ(cache.csv(file, {'\t', true}), first);  // the very same table
  EXPECT_EQ(cache.reads(), 1u);

  // The value `from` rewritten in place as `to`, of the same size, the modification time set.
  std::string text = read_file(file);
  const auto rewritten = [&](const char* from, const char* to) {
    text.replace(text.find(from), 3, to);
    { std::ofstream(file, std::ios::binary | std::ios::in | std::ios::out) << text; }
    set_mtime(file, 2'000'000);
    return cache.csv(file, {'\t', true});
  };

  // Rewritten in place with the same size: only the modification time tells.
  const auto second = rewritten("1.0", "7.0");
  EXPECT_EQ(cache.reads(), 2u);
  EXPECT_EQ(second->data[0].floats[0], 7.0);

  // Rewritten in place again, its modification time put back: only the change time tells, once
  // the clock it is stamped from has moved on.
  testing::wait_for_next_change_time(dir_);
  EXPECT_EQ(rewritten("7.0", "8.0")->data[0].floats[0], 8.0);
  EXPECT_EQ(cache.reads(), 3u);

  // Replaced by rename with the same size and time: the inode tells.
  const std::string other = matrix_file("other.txt", 3, 4, 2.0);
  ASSERT_EQ(read_file(other).size(), text.size());
  set_mtime(other, 2'000'000);
  std::filesystem::rename(other, file);
  const auto third = cache.csv(file, {'\t', true});
  EXPECT_EQ(cache.reads(), 4u);
  EXPECT_EQ(third->data[0].floats[0], 2.0);
  EXPECT_EQ(cache.size(), 1u);

  // Other read options make another table of the same file.
  const auto unindexed = cache.csv(file, {'\t', false});
  EXPECT_EQ(unindexed->n_cols(), 5u);
  EXPECT_EQ(cache.reads(), 5u);
}

TEST_F(TableCacheTest, LeastRecentlyUsedLeaveFirstAndHandedOutTablesStayValid) {
  const std::string a = matrix_file("a.txt", 20, 50, 1.0), b = matrix_file("b.txt", 20, 50, 2.0),
                    c = matrix_file("c.txt", 20, 50, 3.0);
  const std::size_t one = table_bytes(read_csv(a, {'\t', true}));
  TableCache cache(2 * one + one / 2);  // room for two
  const auto table_a = cache.csv(a, {'\t', true});
  cache.csv(b, {'\t', true});
  cache.csv(a, {'\t', true});  // a is now more recent than b
  cache.csv(c, {'\t', true});  // b leaves
  EXPECT_EQ(cache.reads(), 3u);
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_LE(cache.bytes(), cache.budget());
  cache.csv(a, {'\t', true});
  EXPECT_EQ(cache.reads(), 3u);
  cache.csv(b, {'\t', true});  // read again; a leaves now
  EXPECT_EQ(cache.reads(), 4u);

  // a has left the cache, but the table handed out is whole.
  cache.set_budget(0);
  EXPECT_EQ(cache.size(), 0u);
  EXPECT_TRUE(same_table(*table_a, read_csv(a, {'\t', true})));

  // A table larger than the whole budget is read and handed out, not kept.
  cache.set_budget(one / 2);
  EXPECT_EQ(cache.csv(c, {'\t', true})->n_rows(), 20u);
  EXPECT_EQ(cache.size(), 0u);
}

TEST_F(TableCacheTest, WriterFillsItWithWhatReadingTheFileGives) {
  Table t = Table::from_matrix({"001", "a\tb", "s3"}, {"P1", "P2"}, {1.5, std::nan(""), -0.0, 1e-05, 1e16, 3.0},
                               "Sample");
  t.add_column("Count", Column::of_ints({1, -9007199254740993, 3}));
  TableCache cache;
  const auto written = std::make_shared<const Table>(std::move(t));
  write_table(written, path("m.txt"), cache);
  EXPECT_EQ(cache.csv(path("m.txt"), {'\t', true}), written);
  EXPECT_EQ(cache.reads(), 0u);
  EXPECT_TRUE(same_table(*written, read_csv(path("m.txt"), {'\t', true})));

  // A table that might read back otherwise is not kept: it is read from its file.
  struct Case {
    std::string name;
    std::function<void(Table&)> change;
    bool with_index = true;
  };
  const Case refused[] = {
      {"text column", [](Table& x) { x.add_column("T", Column::of_texts({"a", "b", "c"})); }},
      {"bool column", [](Table& x) { x.add_column("B", Column::of_bools({1, 0, 1})); }},
      {"repeated name", [](Table& x) { x.columns[1] = "P1"; }},
      {"name of the index", [](Table& x) { x.columns[0] = "Sample"; }},
      {"empty name", [](Table& x) { x.columns[0] = ""; }},
      {"empty index name", [](Table& x) { x.index_name = ""; }},
      {"index left out", [](Table&) {}, false},
  };
  for (const Case& c : refused) {
    Table changed = *written;
    c.change(changed);
    const std::string file = path(c.name + ".txt");
    const std::uint64_t reads = cache.reads();
    write_table(std::make_shared<const Table>(std::move(changed)), file, cache, c.with_index);
    const auto read = cache.csv(file, {'\t', c.with_index});
    EXPECT_EQ(cache.reads(), reads + 1) << c.name;  // parsed now, not kept when written
    EXPECT_TRUE(same_table(*read, read_csv(file, {'\t', c.with_index}))) << c.name;
  }
}

// Label columns shape the table read: a read that keeps them as text is kept apart from a typed
// read of the same file, and from the typed table its writer left in the cache.
TEST_F(TableCacheTest, LabelColumnsAreAReadOptionOfTheirOwn) {
  TableCache cache;
  write_file(path("samples.txt"), "Sample\tValue\n01005\t1.5\n00017\t2\n");
  const CsvOptions typed{'\t', false}, labelled{.sep = '\t', .index_col = false, .label_columns = {"Sample"}};
  EXPECT_EQ(cache.csv(path("samples.txt"), typed)->column("Sample").ints, (std::vector<std::int64_t>{1005, 17}));
  const auto labels = cache.csv(path("samples.txt"), labelled);
  EXPECT_EQ(labels->column("Sample").texts, (std::vector<std::optional<std::string>>{"01005", "00017"}));
  EXPECT_EQ(cache.csv(path("samples.txt"), labelled), labels);
  EXPECT_EQ(cache.reads(), 2u);

  Table t = Table::from_matrix({"a", "b"}, {"Value"}, {1.5, 2.0});
  t.add_column("Code", Column::of_ints({7, 8}));
  write_table(std::make_shared<const Table>(std::move(t)), path("codes.txt"), cache);
  const auto codes = cache.csv(path("codes.txt"), {.sep = '\t', .index_col = true, .label_columns = {"Code"}});
  EXPECT_EQ(codes->column("Code").texts, (std::vector<std::optional<std::string>>{"7", "8"}));
  EXPECT_EQ(cache.reads(), 3u);
}

TEST_F(TableCacheTest, ConcurrentRequestsReadTheFileOnce) {
  const std::string file = matrix_file("big.txt", 200, 2000, 0.5);
  TableCache cache;
  constexpr int kThreads = 8;
  std::barrier start(kThreads);
  std::vector<std::shared_ptr<const Table>> got(kThreads);
  std::vector<std::thread> threads;
  for (int k = 0; k < kThreads; ++k)
    threads.emplace_back([&, k] {
      start.arrive_and_wait();
      got[k] = cache.csv(file, {'\t', true});
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(cache.reads(), 1u);
  for (const auto& table : got) EXPECT_EQ(table, got[0]);

  // Requests from the tasks of a parallel loop read it once too.
  cache.clear();
  std::vector<std::shared_ptr<const Table>> from_tasks(4 * kThreads);
  tbb::parallel_for(std::size_t{0}, from_tasks.size(),
                    [&](std::size_t k) { from_tasks[k] = cache.csv(file, {'\t', true}); });
  EXPECT_EQ(cache.reads(), 2u);
  for (const auto& table : from_tasks) EXPECT_EQ(table, from_tasks[0]);

  // A failed read reaches every waiter, and nothing is kept.
  write_file(path("bad.txt"), "id\tv\nx\t1\ny\t2\t3\n");
  threads.clear();
  std::atomic<int> failures{0};
  for (int k = 0; k < kThreads; ++k)
    threads.emplace_back([&] {
      try {
        cache.csv(path("bad.txt"), {'\t', true});
      } catch (const TableReadError&) {
        ++failures;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), kThreads);
  EXPECT_EQ(cache.size(), 1u);
}

}  // namespace
}  // namespace kalvora
