#pragma once
// One cache of parsed gene-set libraries per process. A parsed library takes several times the
// size of its .gmt file, and the enrichment card asks for the same library again and again
// (every chart, from every page open): each version of a file (its path and version: size,
// modification and change times in nanoseconds, inode, device) is parsed once and shared. Requests for a
// version being parsed wait for that parse rather than starting their own. Libraries are kept
// up to a budget of estimated memory, the least recently used going first, and handed out
// shared, so one in use stays valid after it leaves the cache. The files parsed at once take
// together at most the cap a request passes for one file (a file alone always goes), so that
// requests for several large libraries at once wait for each other instead of each holding
// its own parse. Thread-safe.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "enrich/gene_sets.h"
#include "table/stamped_cache.h"

namespace kalvora::enrich {

class GeneSetCache {
 public:
  // Holds one library of the largest file the default cap admits, or several usual ones (real
  // libraries take under 50 MB of text).
  static constexpr std::size_t kDefaultBudget = std::size_t{1} << 30;  // 1 GB

  static GeneSetCache& global();

  // An older version is dropped at once: nobody asks for it again, and a library can be large.
  explicit GeneSetCache(std::size_t budget_bytes = kDefaultBudget)
      : cache_(budget_bytes, OlderVersions::dropped_at_once) {}
  GeneSetCache(const GeneSetCache&) = delete;
  GeneSetCache& operator=(const GeneSetCache&) = delete;

  // read_gmt(path, name, max_bytes, setting) through the cache, with its errors. The cap is
  // checked on every request, so a kept library larger than `max_bytes` is refused as its file
  // would be. A library is kept only when its file did not change while it was read, and is
  // dropped as soon as a request finds its file changed.
  std::shared_ptr<const GeneSetLibrary> library(const std::string& path, const std::string& name,
                                                std::size_t max_bytes, std::string_view setting = "");

  // Evicts down to the new budget.
  void set_budget(std::size_t bytes) { cache_.set_budget(bytes); }
  std::size_t bytes() const { return cache_.bytes(); }    // estimated memory of the libraries kept
  std::size_t size() const { return cache_.size(); }      // libraries kept
  std::uint64_t reads() const { return cache_.reads(); }  // files parsed through the cache so far
  void clear() { cache_.clear(); }

 private:
  using Shared = std::shared_ptr<const GeneSetLibrary>;

  // Parses the file (of `size` bytes) within the room for parses at once.
  Shared parse(const std::string& path, const std::string& name, std::size_t size, std::size_t max_bytes,
               std::string_view setting);

  StampedCache<Shared> cache_;
  std::mutex parsing_mutex_;
  std::size_t parsing_bytes_ = 0;  // the sizes of the files being parsed
  std::condition_variable room_;   // signalled when a parse ends
};

// Estimated memory a library holds: its vectors and strings with their heap storage.
std::size_t library_bytes(const GeneSetLibrary& library);

}  // namespace kalvora::enrich
