// Files that hold no text table are refused at once with an error naming them, by every
// reader: nothing may block on a FIFO or parse a binary file.
#include "table/table_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>

#include "table/read_csv.h"
#include "table/read_xlsx.h"
#include "table/table_cache.h"
#include "table_test_support.h"

namespace kalvora {
namespace {

using table_testing::TempFolderTest;
using table_testing::write_file;
namespace fs = std::filesystem;

class TableFileTest : public TempFolderTest {
 protected:
  // The message of the TableReadError that `read` throws. A reader still blocked after a few
  // seconds is released by opening the FIFO for writing, and the test fails.
  std::string refusal(const std::function<void()>& read, const std::string& fifo = "") {
    auto done = std::async(std::launch::async, [&]() -> std::string {
      try {
        read();
      } catch (const TableReadError& e) {
        return e.what();
      }
      return "(no error)";
    });
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
      if (!fifo.empty()) ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
      done.wait();
      return "(blocked)";
    }
    return done.get();
  }

  std::string make_socket(const std::string& name) {
    const std::string at = path(name);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    at.copy(address.sun_path, sizeof address.sun_path - 1);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << at;
    ::close(fd);
    return at;
  }
};

TEST_F(TableFileTest, RefusesWhatIsNotARegularFile) {
  const std::string fifo = path("fifo.txt"), folder = path("folder.txt"), link = path("link.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(folder);
  fs::create_symlink(fifo, link);
  const std::string socket = make_socket("socket.txt");
  struct Case {
    std::string path, kind;
  };
  const Case cases[] = {{fifo, "a FIFO"}, {link, "a FIFO"}, {folder, "a folder"},
                        {socket, "a socket"}, {"/dev/null", "a character device"}};
  TableCache cache;
  for (const Case& c : cases) {
    const std::string want = c.path + " is " + c.kind + ", not a regular file: not a table";
    EXPECT_EQ(refusal([&] { read_csv(c.path, {'\t', true}); }, fifo), want);
    EXPECT_EQ(refusal([&] { read_xlsx(c.path); }, fifo), want);
    EXPECT_EQ(refusal([&] { cache.csv(c.path, {'\t', true}); }, fifo), want);
  }
  EXPECT_EQ(cache.reads(), 0u);
}

TEST_F(TableFileTest, MissingFileNamesThePath) {
  const std::string missing = path("missing.txt");
  EXPECT_EQ(refusal([&] { read_csv(missing); }), "cannot open " + missing + ": No such file or directory");
}

TEST_F(TableFileTest, ReadsATableThroughASymbolicLink) {
  write_file(path("table.txt"), "id\tv\nx\t1.5\n");
  fs::create_symlink(path("table.txt"), path("link.txt"));
  EXPECT_EQ(read_csv(path("link.txt"), {'\t', true}).column("v").floats[0], 1.5);
}

TEST_F(TableFileTest, RefusesNulBytesNamingTheFile) {
  std::string table = "id\tv\n";
  std::size_t rows = 0;
  for (; table.size() < (std::size_t{3} << 20); ++rows) table += "sample\t1.25\n";
  write_file(path("clean.txt"), table);
  const std::string late_nul = table + std::string(1, '\0') + "x\t2\n";
  write_file(path("late.txt"), late_nul);
  write_file(path("early.txt"), std::string("id\tv\nx\t1\0\n", 10));
  // A gigabyte of NUL bytes, sparse on disk, must be refused from its first bytes.
  const std::string zeros = path("zeros.txt");
  ::close(::open(zeros.c_str(), O_WRONLY | O_CREAT, 0600));
  fs::resize_file(zeros, std::size_t{1} << 30);
  for (const std::string name : {"late.txt", "early.txt", "zeros.txt"})
    EXPECT_EQ(refusal([&] { read_csv(path(name), {'\t', true}); }), path(name) + " holds NUL bytes: not a text table");
  EXPECT_THROW(parse_csv(late_nul, {'\t', true}), TableReadError);
  // The same text without the NUL is a table.
  EXPECT_EQ(read_csv(path("clean.txt"), {'\t', true}).n_rows(), rows);
}

}  // namespace
}  // namespace kalvora

namespace kalvora {
namespace {

// A stamp written into a table comes back the same, and any other text is no stamp, so a
// damaged record counts as a changed input rather than as a match.
TEST(FileStampText, RoundTripsAndRefusesOtherTexts) {
  const FileStamp stamp{.device = 2049, .inode = 1234567, .size = 905123456, .mtime_ns = 1765775604123456789};
  EXPECT_EQ(stamp_text(stamp), "905123456:1765775604123456789:1234567:2049");
  EXPECT_EQ(stamp_from_text(stamp_text(stamp)), stamp);
  for (const char* text : {"", "1:2:3", "1:2:3:4:5", "1:2:3:x", "a:2:3:4", "1::3:4", "1:2:3:4 ", "-1:2:3:4"})
    EXPECT_FALSE(stamp_from_text(text)) << text;
}

}  // namespace
}  // namespace kalvora
