#include "callbacks/project/shared_run.h"

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

namespace kalvora::callbacks {
namespace {

// Holds a computation until another caller waits for it (bounded, so a caller that computes
// instead of waiting fails the test rather than hanging it).
void until_someone_waits() {
  for (int i = 0; i < 5000 && callers_waiting() == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A caller that asks for a run that is going waits for it and answers its result or its error;
// a run of another key, or one asked for after the first answered, computes on its own.
TEST(SharedRun, ASecondCallerOfTheSameRunWaitsForItsResult) {
  struct Case {
    const char* name;
    bool fails;
  };
  for (const Case c : {Case{"result", false}, Case{"error", true}}) {
    SCOPED_TRACE(c.name);
    std::atomic<int> computed{0};
    const auto first = [&]() -> int {
      ++computed;
      until_someone_waits();
      if (c.fails) throw std::runtime_error("refused");
      return 7;
    };
    const auto second = [&]() -> int {
      ++computed;
      return 8;
    };
    int answers[2] = {0, 0};
    std::string errors[2];
    std::thread one([&] {
      try {
        answers[0] = shared_result_of<int>("section\nchoices", first);
      } catch (const std::runtime_error& e) {
        errors[0] = e.what();
      }
    });
    while (computed == 0) std::this_thread::yield();
    try {
      answers[1] = shared_result_of<int>("section\nchoices", second);
    } catch (const std::runtime_error& e) {
      errors[1] = e.what();
    }
    one.join();
    EXPECT_EQ(computed, 1);
    if (c.fails) {
      EXPECT_EQ(errors[0], "refused");
      EXPECT_EQ(errors[1], "refused");
    } else {
      EXPECT_EQ(answers[0], 7);
      EXPECT_EQ(answers[1], 7);
    }
    EXPECT_EQ(shared_result_of<int>("section\nchoices", second), 8);
    EXPECT_EQ(callers_waiting(), 0u);
  }
}

TEST(SharedRun, OtherChoicesComputeOnTheirOwn) {
  std::atomic<bool> started{false}, release{false};
  // A run of other choices that a wrongly shared key would make B wait for, and answer 1.
  std::thread one([&] {
    shared_result_of<int>("section\nA", [&] {
      started = true;
      for (int i = 0; i < 5000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      return 1;
    });
  });
  while (!started) std::this_thread::yield();
  EXPECT_EQ(shared_result_of<int>("section\nB", [] { return 2; }), 2);
  release = true;
  one.join();
}

}  // namespace
}  // namespace kalvora::callbacks
