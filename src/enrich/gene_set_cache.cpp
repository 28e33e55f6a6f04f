#include "enrich/gene_set_cache.h"

#include <exception>
#include <optional>
#include <utility>

namespace kalvora::enrich {

namespace {

// libstdc++ keeps up to 15 characters inside the string itself.
std::size_t heap_of(const std::string& s) { return s.capacity() > 15 ? s.capacity() + 1 : 0; }

std::string key_of(const std::string& path, const std::string& name) {
  std::string key = name;
  key += '\0';
  return key += path;
}

}  // namespace

std::size_t library_bytes(const GeneSetLibrary& library) {
  std::size_t n = sizeof(GeneSetLibrary) + heap_of(library.name) + library.sets.capacity() * sizeof(GeneSet);
  for (const GeneSet& set : library.sets) {
    n += heap_of(set.term) + set.genes.capacity() * sizeof(std::string);
    for (const std::string& gene : set.genes) n += heap_of(gene);
  }
  return n;
}

GeneSetCache& GeneSetCache::global() {
  static GeneSetCache cache;
  return cache;
}

std::shared_ptr<const GeneSetLibrary> GeneSetCache::library(const std::string& path, const std::string& name,
                                                            std::size_t max_bytes, std::string_view setting) {
  const std::optional<FileStamp> stamp = stamp_if_file(path);
  // Missing, not a regular file, or over the cap: read_gmt says which, naming the file.
  if (!stamp || stamp->size > max_bytes)
    return std::make_shared<const GeneSetLibrary>(read_gmt(path, name, max_bytes, setting));
  const std::string key = key_of(path, name);
  std::promise<Shared> promise;
  std::uint64_t ticket = 0;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (auto it = entries_.find(key); it != entries_.end()) {
      if (it->second.stamp == *stamp) {
        recent_.splice(recent_.begin(), recent_, it->second.recent);
        return it->second.library;
      }
      // The file changed since: its older version is of no more use.
      bytes_ -= it->second.bytes;
      recent_.erase(it->second.recent);
      entries_.erase(it);
    }
    if (auto it = pending_.find(key); it != pending_.end() && it->second.stamp == *stamp) {
      std::shared_future<Shared> result = it->second.result;
      lock.unlock();
      return result.get();
    }
    ticket = ++reads_;
    pending_[key] = Pending{*stamp, ticket, promise.get_future().share()};
  }
  try {
    Shared parsed = parse(key, ticket, *stamp, path, name, max_bytes, setting);
    promise.set_value(parsed);
    return parsed;
  } catch (...) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (auto it = pending_.find(key); it != pending_.end() && it->second.ticket == ticket) pending_.erase(it);
    }
    promise.set_exception(std::current_exception());
    throw;
  }
}

GeneSetCache::Shared GeneSetCache::parse(const std::string& key, std::uint64_t ticket, const FileStamp& stamp,
                                         const std::string& path, const std::string& name, std::size_t max_bytes,
                                         std::string_view setting) {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [&] { return parsing_bytes_ == 0 || parsing_bytes_ + stamp.size <= max_bytes; });
    parsing_bytes_ += stamp.size;
  }
  // Given back however the parse ends.
  struct Room {
    GeneSetCache& cache;
    std::size_t size;
    ~Room() {
      {
        const std::lock_guard<std::mutex> lock(cache.mutex_);
        cache.parsing_bytes_ -= size;
      }
      cache.room_.notify_all();
    }
  };
  Shared parsed;
  {
    const Room room{*this, stamp.size};
    parsed = std::make_shared<const GeneSetLibrary>(read_gmt(path, name, max_bytes, setting));
  }
  const std::size_t bytes = library_bytes(*parsed);
  // Kept only when the file did not change while it was read.
  const bool unchanged = stamp_if_file(path) == stamp;
  const std::lock_guard<std::mutex> lock(mutex_);
  // A later request for a newer version of the file may have replaced this one meanwhile.
  if (auto it = pending_.find(key); it != pending_.end() && it->second.ticket == ticket) pending_.erase(it);
  if (unchanged) keep(key, stamp, parsed, bytes);
  return parsed;
}

void GeneSetCache::keep(const std::string& key, const FileStamp& stamp, Shared library, std::size_t bytes) {
  if (auto it = entries_.find(key); it != entries_.end()) {
    bytes_ -= it->second.bytes;
    recent_.erase(it->second.recent);
    entries_.erase(it);
  }
  if (bytes > budget_) return;
  recent_.push_front(key);
  entries_[key] = Entry{stamp, std::move(library), bytes, recent_.begin()};
  bytes_ += bytes;
  evict_to(budget_);
}

void GeneSetCache::evict_to(std::size_t budget) {
  while (bytes_ > budget && !recent_.empty()) {
    auto it = entries_.find(recent_.back());
    bytes_ -= it->second.bytes;
    entries_.erase(it);
    recent_.pop_back();
  }
}

void GeneSetCache::set_budget(std::size_t bytes) {
  const std::lock_guard<std::mutex> lock(mutex_);
  budget_ = bytes;
  evict_to(budget_);
}

std::size_t GeneSetCache::bytes() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return bytes_;
}

std::size_t GeneSetCache::size() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return entries_.size();
}

std::uint64_t GeneSetCache::reads() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return reads_;
}

void GeneSetCache::clear() {
  const std::lock_guard<std::mutex> lock(mutex_);
  entries_.clear();
  recent_.clear();
  bytes_ = 0;
}

}  // namespace kalvora::enrich
