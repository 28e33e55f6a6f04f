#include "callbacks/project/shared_run.h"

#include <exception>
#include <future>
#include <map>
#include <mutex>
#include <vector>

namespace kalvora::callbacks {

namespace {

struct Going {
  std::shared_future<std::shared_ptr<const void>> result;
  std::size_t waiting = 0;
};

std::mutex registry_mutex;
std::map<std::string, Going> going;

}  // namespace

std::shared_ptr<const void> shared_result(const std::string& key,
                                          const std::function<std::shared_ptr<const void>()>& compute) {
  std::promise<std::shared_ptr<const void>> promise;
  {
    std::unique_lock hold(registry_mutex);
    if (auto it = going.find(key); it != going.end()) {
      const auto result = it->second.result;
      ++it->second.waiting;
      hold.unlock();
      return result.get();
    }
    going.emplace(key, Going{promise.get_future().share()});
  }
  std::shared_ptr<const void> result;
  std::exception_ptr failure;
  try {
    result = compute();
  } catch (...) {
    failure = std::current_exception();
  }
  // Removed before the waiters are released: a request that comes after this run answered
  // starts a run of its own (the files may have changed since).
  {
    const std::lock_guard hold(registry_mutex);
    going.erase(key);
  }
  if (failure) {
    promise.set_exception(failure);
    std::rethrow_exception(failure);
  }
  promise.set_value(result);
  return result;
}

void wait_for_results(const std::string& prefix) {
  std::vector<std::shared_future<std::shared_ptr<const void>>> going_now;
  {
    const std::lock_guard hold(registry_mutex);
    for (auto it = going.lower_bound(prefix); it != going.end() && it->first.starts_with(prefix); ++it)
      going_now.push_back(it->second.result);
  }
  // A run that failed has ended too: its failure is its own callers' to tell.
  for (const auto& result : going_now) result.wait();
}

std::size_t callers_waiting() {
  const std::lock_guard hold(registry_mutex);
  std::size_t waiting = 0;
  for (const auto& [key, run] : going) waiting += run.waiting;
  return waiting;
}

}  // namespace kalvora::callbacks
