/*
 * Caches the service's library list per address for the whole process and fetches it on detached
 * threads. Each Entry records the last list, the last failure and whether a request is under way,
 * all guarded by one mutex. Callers wait on a condition variable that each answer signals.
 * enrich_libraries_within waits at most a given time and never throws. get_enrich_libraries waits
 * without limit and throws DataError. forget_enrich_libraries clears every entry and bumps a
 * generation counter, so answers still on their way are dropped.
 */
#include "callbacks/enrich/enrich_library_list.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "defaults/defaults.h"
#include "enrich/enrichr_client.h"
#include "errors/errors.h"

namespace kalvora::callbacks {

namespace {

using Clock = std::chrono::steady_clock;

// What is known of one address's list.
struct Entry {
  // The last list received, with fetched as its time.
  std::optional<std::vector<std::string>> names;
  Clock::time_point fetched;
  // The last failure message, with failed as its time; a later success clears it.
  std::optional<std::string> failure;
  Clock::time_point failed;
  // True while a thread is asking, which keeps callers from starting a second request.
  bool asking = false;
};

struct Lists {
  std::mutex mutex;
  std::condition_variable answered;
  std::map<std::string, Entry> entries;
  std::uint64_t generation = 0;  // forget_enrich_libraries() makes answers on their way stale
};

// Never destroyed: a request may still run on its own thread while the process ends.
Lists& lists() {
  static Lists* kept = new Lists;
  return *kept;
}

// A list counts as fresh while younger than library_list_lifetime. A failure blocks new requests
// while younger than library_list_retry.
bool fresh(const Entry& e, Clock::time_point now) { return e.names && now - e.fetched < library_list_lifetime; }
bool failed_lately(const Entry& e, Clock::time_point now) { return e.failure && now - e.failed < library_list_retry; }

// Asks the service on a thread of its own; the caller holds the mutex.
void start_request(Lists& all, const std::string& url, Entry& entry) {
  // asking is set under the caller's lock before the thread starts, so no other caller can start a
  // second request.
  entry.asking = true;
  const std::uint64_t generation = all.generation;
  // The address and generation are copied into the thread. all is taken by reference, which holds
  // because the Lists object is never destroyed.
  std::thread([&all, url, generation] {
    std::optional<std::vector<std::string>> names;
    std::string failure;
    try {
      // The network call runs without holding the mutex.
      names = enrich::EnrichrClient(url).libraries();
    } catch (const std::exception& e) {
      failure = e.what();
    }
    const std::lock_guard hold(all.mutex);
    // After forget_enrich_libraries the generation differs, so a stale answer is dropped and the
    // entry is not recreated.
    if (generation == all.generation) {
      Entry& e = all.entries[url];
      e.asking = false;
      if (names) {
        e.names = std::move(names);
        e.fetched = Clock::now();
        e.failure.reset();
      } else {
        e.failure = failure;
        e.failed = Clock::now();
      }
    }
    // Waiters are woken even for a dropped answer, so they re-check the map.
    all.answered.notify_all();
  }).detach();
}

}  // namespace

LibraryList enrich_libraries_within(std::chrono::milliseconds wait) {
  Lists& all = lists();
  const std::string url = defaults::enrichr_url();
  std::unique_lock hold(all.mutex);
  Entry& entry = all.entries[url];
  const auto now = Clock::now();
  // A request starts only when the list is not fresh, no request is under way and no failure is
  // recent.
  if (!fresh(entry, now) && !entry.asking && !failed_lately(entry, now)) start_request(all, url, entry);
  // The caller waits only when there is no list at all; an old list is returned at once while it
  // is refreshed.
  if (!entry.names && entry.asking)
    all.answered.wait_for(hold, wait, [&] { return !all.entries[url].asking; });
  Entry& known = all.entries[url];
  if (known.names) return {known.names, {}};
  // The wait timed out, or no request was started; the message says the list is not available yet.
  if (known.asking) return {std::nullopt, "not available yet: " + url + " has not answered"};
  return {std::nullopt, known.failure.value_or("no answer from " + url)};
}

std::vector<std::string> get_enrich_libraries() {
  Lists& all = lists();
  const std::string url = defaults::enrichr_url();
  std::unique_lock hold(all.mutex);
  Entry& entry = all.entries[url];
  const auto now = Clock::now();
  if (entry.names) {
    // An old list is returned at once while a refresh starts in the background.
    if (!fresh(entry, now) && !entry.asking) start_request(all, url, entry);
    return *entry.names;
  }
  // A recent failure is rethrown without asking the service again.
  if (failed_lately(entry, now) && !entry.asking) throw DataError(*entry.failure);
  if (!entry.asking) start_request(all, url, entry);
  // This wait has no time limit and returns only once the request answers or the map is cleared.
  all.answered.wait(hold, [&] { return !all.entries[url].asking; });
  const Entry& known = all.entries[url];
  if (known.names) return *known.names;
  throw DataError(known.failure.value_or("no answer from " + url));
}

void forget_enrich_libraries() {
  Lists& all = lists();
  const std::lock_guard hold(all.mutex);
  // Bumping the generation makes every running request's answer stale.
  ++all.generation;
  all.entries.clear();
  all.answered.notify_all();
}

}  // namespace kalvora::callbacks
