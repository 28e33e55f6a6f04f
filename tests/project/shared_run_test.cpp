#include "callbacks/project/shared_run.h"

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>

#include "errors/errors.h"
#include "support/as_request.h"

namespace kalvora::callbacks {
namespace {

using kalvora::testing::as_request;

// A run of `key` held on a thread of its own until released; it answers `value`, or fails.
class HeldRun {
 public:
  HeldRun(std::string key, int value, bool fails = false) : key_(std::move(key)) {
    thread_ = std::thread([this, value, fails] {
      try {
        answer_ = shared_result_of<int>(key_, [&]() -> int {
          started_ = true;
          for (int i = 0; i < 10000 && !released_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          if (fails) throw std::runtime_error("refused " + key_);
          return value;
        });
      } catch (const std::runtime_error&) {
      }
    });
    while (!started_) std::this_thread::yield();
  }
  ~HeldRun() { release(); }
  void release() {
    released_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int answer() const { return answer_; }

 private:
  std::string key_;
  std::atomic<bool> started_{false}, released_{false};
  int answer_ = 0;
  std::thread thread_;
};

// A request that asks for a run going is told so at once, on its own thread, rather than held
// there; asked again once the run has ended, it answers the run's result or error, and nothing
// computes twice. A run asked for after that computes anew.
TEST(SharedRun, ARequestForARunGoingAnswersItsOutcomeWithoutHoldingItsThread) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "error" : "result");
    std::atomic<int> computed{0};
    const auto second = [&]() -> int {
      ++computed;
      return 8;
    };
    HeldRun first("section\nchoices", 7, fails);
    try {
      shared_result_of<int>("section\nchoices", second);
      ADD_FAILURE() << "the request computed, or waited, instead of being told the run is going";
    } catch (const RunsGoing& going) {
      ASSERT_EQ(going.runs.size(), 1u);
      EXPECT_EQ(going.runs.front().key, "section\nchoices");
    }
    auto asked = std::async(std::launch::async, [&] { return as_request([&] { return shared_result_of<int>("section\nchoices", second); }); });
    while (callers_waiting() == 0) std::this_thread::yield();
    first.release();
    if (fails) {
      EXPECT_THROW(
          {
            try {
              asked.get();
            } catch (const std::runtime_error& e) {
              EXPECT_STREQ(e.what(), "refused section\nchoices");
              throw;
            }
          },
          std::runtime_error);
    } else {
      EXPECT_EQ(asked.get(), 7);
      EXPECT_EQ(first.answer(), 7);
    }
    EXPECT_EQ(computed, 0);
    EXPECT_EQ(shared_result_of<int>("section\nchoices", second), 8);
    EXPECT_EQ(callers_waiting(), 0u);
  }
}

TEST(SharedRun, OtherChoicesComputeOnTheirOwn) {
  HeldRun a("section\nA", 1);
  EXPECT_EQ(shared_result_of<int>("section\nB", [] { return 2; }), 2);
}

// A request the server lets not wait is refused rather than held.
TEST(SharedRun, ARequestThatMayNotWaitIsRefused) {
  HeldRun first("section\nchoices", 7);
  const WaitedRuns scope({}, false);
  EXPECT_THROW(shared_result_of<int>("section\nchoices", [] { return 8; }), InputError);
}

// The call comes once the last of the runs has ended, at once when none is going; a dropped one
// never comes, and lets go of what it held.
TEST(SharedRun, WhenEndedCallsOnceTheLastRunHasEnded) {
  std::atomic<int> called{0};
  auto a = std::make_unique<HeldRun>("one\nA", 1);
  auto b = std::make_unique<HeldRun>("two\nB", 2);
  const Runs going = runs_going("");
  ASSERT_EQ(going.size(), 2u);
  EXPECT_EQ(runs_going("two\n").size(), 1u);
  when_ended(going, [&] { ++called; });
  auto kept = std::make_shared<int>(0);
  const auto drop = when_ended(going, [&, kept] { called += 100; });
  EXPECT_EQ(callers_waiting(), 2u);
  a.reset();
  EXPECT_EQ(called, 0);
  drop();
  EXPECT_EQ(callers_waiting(), 1u);
  EXPECT_EQ(kept.use_count(), 1) << "a dropped call still holds what it captured";
  b.reset();
  EXPECT_EQ(called, 1);
  EXPECT_EQ(callers_waiting(), 0u);
  when_ended(going, [&] { ++called; });
  EXPECT_EQ(called, 2);
  drop();
}

// A waiting call tells an error only when no run it waited for gave a result: then the latest's.
TEST(SharedRun, RethrowsTheLatestErrorWhenEveryRunFailed) {
  struct Case {
    const char* name;
    std::vector<bool> fails;  // in the order the runs started
    const char* error;        // nullptr: nothing thrown
  };
  for (const Case& c : {Case{"none", {}, nullptr}, Case{"a result", {false}, nullptr},
                        Case{"an error", {true}, "refused run0"}, Case{"an error and a result", {true, false}, nullptr},
                        Case{"two errors", {true, true}, "refused run1"}}) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<HeldRun>> held;
    for (std::size_t i = 0; i < c.fails.size(); ++i)
      held.push_back(std::make_unique<HeldRun>("run" + std::to_string(i), 1, c.fails[i]));
    const Runs runs = runs_going("run");
    held.clear();
    try {
      rethrow_if_all_failed(runs);
      EXPECT_EQ(c.error, nullptr);
    } catch (const std::runtime_error& e) {
      ASSERT_NE(c.error, nullptr) << e.what();
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

}  // namespace
}  // namespace kalvora::callbacks
