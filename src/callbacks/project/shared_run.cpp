#include "callbacks/project/shared_run.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "errors/errors.h"

namespace kalvora::callbacks {

namespace {

// A request whose answer waits for runs: called once the last of them has ended.
struct Watcher {
  std::function<void()> ended;
  std::size_t left = 0;  // runs still going
  bool done = false;     // called, or dropped
};

struct Going {
  std::uint64_t id;
  std::shared_future<std::shared_ptr<const void>> result;
  std::vector<std::shared_ptr<Watcher>> watchers;
  std::shared_ptr<const void> promised;
};

std::mutex registry_mutex;
std::map<std::string, Going> going;
std::uint64_t next_id = 1;
std::size_t watchers_live = 0;

thread_local const WaitedRuns* innermost = nullptr;

const GoingRun* waited_run(const std::string& key) {
  for (const GoingRun& run : WaitedRuns::waited())
    if (run.key == key) return &run;
  return nullptr;
}

// Ends the run of `key`: no later request finds it going, and the requests waiting for it are
// called once its outcome is set (they read it).
std::vector<std::function<void()>> end_run(const std::string& key) {
  std::vector<std::function<void()>> ready;
  const std::lock_guard hold(registry_mutex);
  const auto it = going.find(key);
  for (const auto& watcher : it->second.watchers)
    if (!watcher->done && --watcher->left == 0) {
      watcher->done = true;
      --watchers_live;
      ready.push_back(std::move(watcher->ended));
    }
  going.erase(it);
  return ready;
}

}  // namespace

WaitedRuns::WaitedRuns(Runs waited, bool may_wait)
    : waited_(std::move(waited)), may_wait_(may_wait), outer_(innermost) {
  innermost = this;
}

WaitedRuns::~WaitedRuns() { innermost = outer_; }

const Runs& WaitedRuns::waited() {
  static const Runs none;
  return innermost ? innermost->waited_ : none;
}

bool WaitedRuns::may_wait() { return !innermost || innermost->may_wait_; }

std::shared_ptr<const void> shared_result(const std::string& key,
                                          const std::function<std::shared_ptr<const void>()>& compute,
                                          std::shared_ptr<const void> promised) {
  if (const GoingRun* waited = waited_run(key)) return waited->outcome.get();
  std::promise<std::shared_ptr<const void>> promise;
  {
    const std::lock_guard hold(registry_mutex);
    if (const auto it = going.find(key); it != going.end()) {
      if (!WaitedRuns::may_wait())
        throw InputError("The same run is going for another request, and the server holds as many answers waiting "
                         "as it may: press again once it has ended.");
      throw RunsGoing({{key, it->second.id, it->second.result}});
    }
    going.emplace(key, Going{next_id++, promise.get_future().share(), {}, std::move(promised)});
  }
  std::shared_ptr<const void> result;
  std::exception_ptr failure;
  try {
    result = compute();
  } catch (...) {
    failure = std::current_exception();
  }
  // A request that comes after this run ended starts a run of its own (the files may have changed
  // since); those that waited read the outcome, so it is set before they are called.
  const auto ready = end_run(key);
  if (failure) promise.set_exception(failure);
  else promise.set_value(result);
  for (const auto& call : ready) call();
  if (failure) std::rethrow_exception(failure);
  return result;
}

Runs runs_going(const std::string& prefix) {
  Runs runs;
  const std::lock_guard hold(registry_mutex);
  for (auto it = going.lower_bound(prefix); it != going.end() && it->first.starts_with(prefix); ++it)
    runs.push_back({it->first, it->second.id, it->second.result});
  return runs;
}

std::shared_ptr<const void> latest_promised(const std::string& prefix) {
  const std::lock_guard hold(registry_mutex);
  const Going* latest = nullptr;
  for (auto it = going.lower_bound(prefix); it != going.end() && it->first.starts_with(prefix); ++it)
    if (!latest || it->second.id > latest->id) latest = &it->second;
  return latest ? latest->promised : nullptr;
}

std::function<void()> when_ended(const Runs& runs, std::function<void()> ended) {
  auto watcher = std::make_shared<Watcher>();
  watcher->ended = std::move(ended);
  {
    const std::lock_guard hold(registry_mutex);
    for (const GoingRun& run : runs)
      if (const auto it = going.find(run.key); it != going.end() && it->second.id == run.id) {
        it->second.watchers.push_back(watcher);
        ++watcher->left;
      }
    if (watcher->left > 0) {
      ++watchers_live;
      return [gone = std::weak_ptr<Watcher>(watcher)] {
        const std::lock_guard hold(registry_mutex);
        const auto watcher = gone.lock();
        if (!watcher || watcher->done) return;
        watcher->done = true;
        --watchers_live;
        watcher->ended = nullptr;  // what the request held goes now, not when its runs end
        for (auto& [key, run] : going) std::erase(run.watchers, watcher);
      };
    }
  }
  watcher->ended();
  return [] {};
}

std::size_t callers_waiting() {
  const std::lock_guard hold(registry_mutex);
  return watchers_live;
}

void rethrow_if_all_failed(const Runs& runs) {
  const GoingRun* latest = nullptr;
  for (const GoingRun& run : runs) {
    try {
      run.outcome.get();
      return;
    } catch (...) {
      if (!latest || run.id > latest->id) latest = &run;
    }
  }
  if (latest) latest->outcome.get();
}

}  // namespace kalvora::callbacks
