#pragma once
// Values read from files, kept per file version. Each value is kept under a key (the file's path
// with whatever else shapes what is read) together with the version it was read from (table_file.h
// FileVersion: the file's stamp and change time), so a request that stats the file finds out in
// one look whether the kept value still holds. The values kept are bounded by their estimated
// memory, the least recently used going first. Requests for a version already being read wait for
// that read rather than starting their own: a parse can take seconds and a page asks for the same
// file from several callbacks at once. Values are handed out by copy, so hold a shared pointer to
// anything large. Thread-safe.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <future>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>

#include "table/table_file.h"

namespace kalvora {

// Memory a string holds outside itself, for the estimates of what values take: libstdc++ keeps up
// to 15 characters inside the string.
inline std::size_t string_heap_bytes(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

// What becomes of the value of an older version once a request sees its file changed.
enum class OlderVersions {
  kept_until_replaced,  // it leaves when the new version is kept, or by the budget
  dropped_at_once,      // it is dropped before the new version is read
};

template <typename Value>
class StampedCache {
 public:
  explicit StampedCache(std::size_t budget_bytes, OlderVersions older = OlderVersions::kept_until_replaced)
      : budget_(budget_bytes), older_(older) {}
  StampedCache(const StampedCache&) = delete;
  StampedCache& operator=(const StampedCache&) = delete;

  // The value of the version `version` of the file at `path`: the one kept under `key`, else
  // the one a read in progress gives, else read() (counted in reads()). What read() throws
  // reaches every request waiting for it, and nothing is kept. The value read is kept, of
  // estimated memory bytes_of(value), only when the file is still that version after the read:
  // one changed meanwhile may have been read half old and half new.
  template <typename Read, typename BytesOf>
  Value get(const std::string& key, const std::string& path, const FileVersion& version, Read&& read,
            BytesOf&& bytes_of) {
    std::promise<Value> promise;
    std::uint64_t ticket = 0;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (auto it = entries_.find(key); it != entries_.end()) {
        if (it->second.version == version) {
          recent_.splice(recent_.begin(), recent_, it->second.recent);
          return it->second.value;
        }
        if (older_ == OlderVersions::dropped_at_once) erase(it);
      }
      if (auto it = pending_.find(key); it != pending_.end() && it->second.version == version) {
        std::shared_future<Value> result = it->second.result;
        lock.unlock();
        return result.get();
      }
      ticket = ++reads_;
      pending_[key] = Pending{version, ticket, promise.get_future().share()};
    }
    try {
      Value value = read();
      const std::size_t bytes = bytes_of(value);
      const bool unchanged = version_if_file(path) == version;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        done(key, ticket);
        if (unchanged) keep(key, version, value, bytes);
      }
      promise.set_value(value);
      return value;
    } catch (...) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        done(key, ticket);
      }
      promise.set_exception(std::current_exception());
      throw;
    }
  }

  // Keeps `value` (of estimated memory `bytes`) as what the version `version` gives under
  // `key`, unless it alone is over the budget; returns whether it was kept.
  bool put(const std::string& key, const FileVersion& version, Value value, std::size_t bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    return keep(key, version, std::move(value), bytes);
  }

  // Evicts down to the new budget.
  void set_budget(std::size_t bytes) {
    const std::lock_guard<std::mutex> lock(mutex_);
    budget_ = bytes;
    evict_to(budget_);
  }
  std::size_t budget() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return budget_;
  }
  // Estimated memory of the values kept.
  std::size_t bytes() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
  }
  // Values kept.
  std::size_t size() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
  }
  // Reads started through get() so far.
  std::uint64_t reads() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
  }
  // Forgets the values kept; reads in progress go on.
  void clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
    recent_.clear();
    bytes_ = 0;
  }

 private:
  struct Entry {
    FileVersion version;
    Value value;
    std::size_t bytes = 0;
    std::list<std::string>::iterator recent;
  };
  struct Pending {
    FileVersion version;
    std::uint64_t ticket = 0;  // which read this is
    std::shared_future<Value> result;
  };
  using Entries = std::unordered_map<std::string, Entry>;

  // With the mutex held.
  void erase(typename Entries::iterator it) {
    bytes_ -= it->second.bytes;
    recent_.erase(it->second.recent);
    entries_.erase(it);
  }

  // With the mutex held: the read numbered `ticket` ended. A later request for a newer version
  // of the file may have replaced it meanwhile, and that one goes on.
  void done(const std::string& key, std::uint64_t ticket) {
    if (auto it = pending_.find(key); it != pending_.end() && it->second.ticket == ticket) pending_.erase(it);
  }

  // With the mutex held.
  bool keep(const std::string& key, const FileVersion& version, Value value, std::size_t bytes) {
    if (auto it = entries_.find(key); it != entries_.end()) erase(it);
    if (bytes > budget_) return false;
    recent_.push_front(key);
    entries_[key] = Entry{version, std::move(value), bytes, recent_.begin()};
    bytes_ += bytes;
    evict_to(budget_);
    return true;
  }

  // With the mutex held.
  void evict_to(std::size_t budget) {
    while (bytes_ > budget && !recent_.empty()) erase(entries_.find(recent_.back()));
  }

  mutable std::mutex mutex_;
  std::size_t budget_;
  const OlderVersions older_;
  std::size_t bytes_ = 0;
  std::uint64_t reads_ = 0;
  Entries entries_;
  std::list<std::string> recent_;  // keys, most recently used first
  std::unordered_map<std::string, Pending> pending_;
};

}  // namespace kalvora
