#pragma once
// One computation per run that is going: a second request for the same run (same section, same
// choices) while the first computes (a reload during a page-load run, a double press) answers the
// first's result or its error, instead of computing it again beside it. Different requests of one
// section are kept apart by the folder's lock, not here.
//
// A request never waits for a run on its thread: a thread that waits is a worker no other request
// gets. Where it would wait, it is told so (RunsGoing, with the runs it would wait for); the web
// layer then holds its answer, on no thread, until those runs have ended (when_ended), and asks it
// again with the runs in hand (WaitedRuns), so that it answers their result or their error.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace kalvora::callbacks {

// A run going, as a request that waits for it holds it: once it has ended, `outcome` gives its
// result or throws its error.
struct GoingRun {
  std::string key;
  std::uint64_t id = 0;  // tells runs of one key apart, in the order they started
  std::shared_future<std::shared_ptr<const void>> outcome;
};
using Runs = std::vector<GoingRun>;

// Thrown where a request would otherwise wait for runs going: the runs it waits for.
struct RunsGoing : std::exception {
  explicit RunsGoing(Runs going) : runs(std::move(going)) {}
  const char* what() const noexcept override { return "a run the request waits for is going"; }
  Runs runs;
};

// While a request's handler runs on this thread: the runs it has waited for (none on its first
// call), and whether it may wait at all (the server holds only so many answers waiting; past
// that, a request answers with what is there now).
class WaitedRuns {
 public:
  WaitedRuns(Runs waited, bool may_wait);
  ~WaitedRuns();
  WaitedRuns(const WaitedRuns&) = delete;
  WaitedRuns& operator=(const WaitedRuns&) = delete;

  // Of the request on this thread; a request outside any scope has waited for nothing and may wait.
  static const Runs& waited();
  static bool may_wait();

 private:
  Runs waited_;
  bool may_wait_;
  const WaitedRuns* outer_;
};

// The result of `compute` for `key`, computed once for all the requests that ask for `key` while
// it is computed: a request that has waited for that run answers its result, or its error; one
// that finds it going throws RunsGoing (or, when it may not wait, an InputError saying the run is
// going). `promised`, if any, says what the run is to give while it computes (latest_promised()).
std::shared_ptr<const void> shared_result(const std::string& key,
                                          const std::function<std::shared_ptr<const void>()>& compute,
                                          std::shared_ptr<const void> promised = nullptr);

// The runs going now whose key begins with `prefix` (each run of a section, whatever its choices).
Runs runs_going(const std::string& prefix);
// What the run going whose key begins with `prefix` and that started last promised; nullptr when
// no such run is going, or it promised nothing.
std::shared_ptr<const void> latest_promised(const std::string& prefix);

// Calls `ended` once every run of `runs` has ended: from the thread that ends the last of them,
// or at once on this thread when none is going any more. Returns what drops the call while it has
// not been made (its request's client has gone); harmless after.
std::function<void()> when_ended(const Runs& runs, std::function<void()> ended);

// Requests whose answers wait for a run, whatever its key.
std::size_t callers_waiting();

// The error of the latest of `runs`, rethrown, when every one of them ended with an error;
// nothing when one gave a result, or there are none. Each must have ended.
void rethrow_if_all_failed(const Runs& runs);

template <class Result>
Result shared_result_of(const std::string& key, const std::function<Result()>& compute,
                        std::shared_ptr<const void> promised = nullptr) {
  const auto result = shared_result(
      key, [&]() -> std::shared_ptr<const void> { return std::make_shared<const Result>(compute()); },
      std::move(promised));
  return *std::static_pointer_cast<const Result>(result);
}

}  // namespace kalvora::callbacks
