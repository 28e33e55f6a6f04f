#pragma once
// One computation per run that is going: a second request for the same run (same section, same
// choices) while the first computes — a reload during a page-load run, a double press — waits
// for the first and answers its result or its error, instead of computing it again beside it.
// Different requests of one section are kept apart by the folder's lock, not here.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace kalvora::callbacks {

// The result of `compute` for `key`, computed once for all the callers that ask for `key`
// while it is computed. An exception of `compute` reaches each of them.
std::shared_ptr<const void> shared_result(const std::string& key,
                                          const std::function<std::shared_ptr<const void>()>& compute);

// Returns once every computation going now whose key begins with `prefix` has ended (each
// run of a section, whatever its choices); the computations that start meanwhile are not
// waited for.
void wait_for_results(const std::string& prefix);

// How many callers are waiting for a computation that is going, whatever its key.
std::size_t callers_waiting();

template <class Result>
Result shared_result_of(const std::string& key, const std::function<Result()>& compute) {
  const auto result = shared_result(key, [&]() -> std::shared_ptr<const void> {
    return std::make_shared<const Result>(compute());
  });
  return *std::static_pointer_cast<const Result>(result);
}

}  // namespace kalvora::callbacks
