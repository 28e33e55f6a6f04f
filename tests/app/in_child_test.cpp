// Part of a test run in a child process of its own (support/in_child.h): whatever that part does,
// the child ends with it, and the test it belongs to fails when it fails.
#include "support/in_child.h"

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <stdexcept>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace kalvora::testing {
namespace {

// Stands where an exception let out of the child would unwind to: there it says so on `fd` and
// ends the child, which would otherwise run the rest of the test program.
class EscapeWitness {
 public:
  explicit EscapeWitness(int fd) : fd_(fd) {}
  EscapeWitness(const EscapeWitness&) = delete;
  EscapeWitness& operator=(const EscapeWitness&) = delete;
  ~EscapeWitness() {
    if (::getpid() == test_process_) return;
    const char escaped = 'x';
    [[maybe_unused]] const ssize_t written = ::write(fd_, &escaped, 1);
    ::_exit(0);
  }

 private:
  int fd_;
  pid_t test_process_ = ::getpid();
};

TEST(InChild, APartThatThrowsFailsTheTestAndEndsWithTheChild) {
  int escaped[2];
  ASSERT_EQ(::pipe2(escaped, O_CLOEXEC), 0);
  const auto ready = [] { return true; };
  const struct {
    const char* what;
    std::function<bool()> prepare;
    std::function<void()> body;
  } cases[] = {
      {"the body throws an exception", ready, [] { throw std::runtime_error("thrown in the child"); }},
      {"the body throws something other than an exception", ready, [] { throw 7; }},
      {"the preparation throws", []() -> bool { throw std::runtime_error("thrown in the child"); }, [] {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const EscapeWitness witness(escaped[1]);
    EXPECT_NONFATAL_FAILURE(ran_in_child(c.prepare, c.body), "the part run in a child process failed");
  }
  ::close(escaped[1]);
  char got = 0;
  EXPECT_EQ(::read(escaped[0], &got, 1), 0) << "the rest of the test program ran in the child";
  ::close(escaped[0]);
}

}  // namespace
}  // namespace kalvora::testing
