/*
 * Implements the process-wide gene-set cache on top of StampedCache and bounds how many bytes of
 * .gmt text are parsed at once. library() stamps the file and bypasses the cache for files that
 * are missing or over the cap, so read_gmt reports the error. Otherwise it asks the cache, which
 * calls parse on a miss. parse waits on room_ until its file fits beside those already being
 * parsed, and a guard gives its share back on every exit.
 */
#include "enrich/gene_set_cache.h"

#include <optional>
#include <utility>

namespace kalvora::enrich {

namespace {

// A NUL separates name and path, so pairs such as ("ab","c") and ("a","bc") give different keys.
std::string key_of(const std::string& path, const std::string& name) {
  std::string key = name;
  key += '\0';
  return key += path;
}

}  // namespace

std::size_t library_bytes(const GeneSetLibrary& library) {
  // Capacities, not sizes, are counted, since reserved but unused slots take memory too.
  std::size_t n = sizeof(GeneSetLibrary) + string_heap_bytes(library.name) + library.sets.capacity() * sizeof(GeneSet);
  for (const GeneSet& set : library.sets) {
    n += string_heap_bytes(set.term) + set.genes.capacity() * sizeof(std::string);
    for (const std::string& gene : set.genes) n += string_heap_bytes(gene);
  }
  return n;
}

GeneSetCache& GeneSetCache::global() {
  // A function-local static is constructed once, thread-safely, on first use, with the default
  // budget.
  static GeneSetCache cache;
  return cache;
}

std::shared_ptr<const GeneSetLibrary> GeneSetCache::library(const std::string& path, const std::string& name,
                                                            std::size_t max_bytes, std::string_view setting) {
  const std::optional<FileVersion> version = version_if_file(path);
  // Missing, not a regular file, or over the cap: read_gmt says which, naming the file.
  if (!version || version->stamp.size > max_bytes)
    return std::make_shared<const GeneSetLibrary>(read_gmt(path, name, max_bytes, setting));
  const auto read = [&] { return parse(path, name, version->stamp.size, max_bytes, setting); };
  const auto bytes_of = [](const Shared& library) { return library_bytes(*library); };
  return cache_.get(key_of(path, name), path, *version, read, bytes_of);
}

GeneSetCache::Shared GeneSetCache::parse(const std::string& path, const std::string& name, std::size_t size,
                                         std::size_t max_bytes, std::string_view setting) {
  {
    std::unique_lock<std::mutex> lock(parsing_mutex_);
    // Admitted when nothing else is parsing, so a single file up to the cap always proceeds. With
    // a 100 MB cap and 70 MB being parsed, a 20 MB file starts and a 40 MB file waits.
    room_.wait(lock, [&] { return parsing_bytes_ == 0 || parsing_bytes_ + size <= max_bytes; });
    parsing_bytes_ += size;
  }
  // Given back however the parse ends.
  struct Room {
    GeneSetCache& cache;
    std::size_t size;
    ~Room() {
      {
        const std::lock_guard<std::mutex> lock(cache.parsing_mutex_);
        cache.parsing_bytes_ -= size;
      }
      cache.room_.notify_all();
    }
  };
  // Created after the reservation, so its destructor returns the bytes and wakes waiters even when
  // read_gmt throws.
  const Room room{*this, size};
  // read_gmt checks the size against the cap again, so a file that grew past it after stamping is
  // still refused.
  return std::make_shared<const GeneSetLibrary>(read_gmt(path, name, max_bytes, setting));
}

}  // namespace kalvora::enrich
