// `kalvora demo DIR` where DIR cannot be made: a sentence naming the folder, not the file system
// library's words, and exit status 1 before anything is served.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "served_kalvora.h"
#include "support/in_child.h"
#include "support/own_mounts.h"
#include "support/unprivileged.h"

namespace kalvora::app {
namespace {

using namespace testing;

class DemoCommand : public callbacks::testing::TempFolderTest {
 protected:
  // Runs `kalvora demo folder` and expects it refused, naming `folder`, for `error`.
  void refused(const fs::path& folder, int error) const {
    const fs::path log = dir_ / "log.txt";
    {
      ChildProcess kalvora({KALVORA_EXE, "demo", folder.string(), "--port", "0"},
                           kalvora::testing::environment_with({}), output_to(log));
      EXPECT_EQ(kalvora.ending(patience), "exit 1");
    }
    EXPECT_EQ(callbacks::testing::read_file(log.string()),
              "kalvora: cannot write the demo project in " + folder.string() + ": " + std::strerror(error) + "\n");
  }
};

TEST_F(DemoCommand, AFolderThatCannotBeMadeIsNamedInASentence) {
  callbacks::testing::write_file(path("file"), "not a folder\n");
  const fs::path locked = dir_ / "locked", read_only = dir_ / "read only";
  fs::create_directory(locked);
  ::chmod(locked.c_str(), 0555);
  fs::create_directory(read_only);
  {
    SCOPED_TRACE("inside a file");
    refused(dir_ / "file" / "demo", ENOTDIR);
  }
  {
    SCOPED_TRACE("in a folder its user may not write");
    callbacks::testing::run_unprivileged(dir_, [&] { refused(locked / "demo", EACCES); });
  }
  SCOPED_TRACE("on a read-only file system");
  const auto mounted = [&] {
    return kalvora::testing::own_mount_namespace() &&
           ::mount("tmpfs", read_only.c_str(), "tmpfs", MS_RDONLY, "size=16k") == 0;
  };
  if (!kalvora::testing::ran_in_child(mounted, [&] { refused(read_only / "demo", EROFS); }))
    GTEST_SKIP() << "no read-only file system can be mounted here: neither a mount namespace nor a user namespace "
                    "can be made";
}

}  // namespace
}  // namespace kalvora::app
