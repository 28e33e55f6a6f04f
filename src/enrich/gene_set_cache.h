#pragma once
// One cache of parsed gene-set libraries per process. A parsed library takes several times the
// size of its .gmt file, and the enrichment card asks for the same library again and again
// (every chart, from every page open): each version of a file (its path and stamp: size,
// modification time in nanoseconds, inode, device) is parsed once and shared. Requests for a
// version being parsed wait for that parse rather than starting their own. Libraries are kept
// up to a budget of estimated memory, the least recently used going first, and handed out
// shared, so one in use stays valid after it leaves the cache. The files parsed at once take
// together at most the cap a request passes for one file (a file alone always goes), so that
// requests for several large libraries at once wait for each other instead of each holding
// its own parse. Thread-safe.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <future>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "enrich/gene_sets.h"
#include "table/table_file.h"

namespace kalvora::enrich {

class GeneSetCache {
 public:
  // Holds one library of the largest file the default cap admits, or several usual ones (real
  // libraries take under 50 MB of text).
  static constexpr std::size_t kDefaultBudget = std::size_t{1} << 30;  // 1 GB

  static GeneSetCache& global();

  explicit GeneSetCache(std::size_t budget_bytes = kDefaultBudget) : budget_(budget_bytes) {}
  GeneSetCache(const GeneSetCache&) = delete;
  GeneSetCache& operator=(const GeneSetCache&) = delete;

  // read_gmt(path, name, max_bytes, setting) through the cache, with its errors. The cap is
  // checked on every request, so a kept library larger than `max_bytes` is refused as its file
  // would be. A library is kept only when its file did not change while it was read, and is
  // dropped as soon as a request finds its file changed.
  std::shared_ptr<const GeneSetLibrary> library(const std::string& path, const std::string& name,
                                                std::size_t max_bytes, std::string_view setting = "");

  // Evicts down to the new budget.
  void set_budget(std::size_t bytes);
  std::size_t bytes() const;    // estimated memory of the libraries kept
  std::size_t size() const;     // libraries kept
  std::uint64_t reads() const;  // files parsed through the cache so far
  void clear();

 private:
  using Shared = std::shared_ptr<const GeneSetLibrary>;
  struct Entry {
    FileStamp stamp;
    Shared library;
    std::size_t bytes = 0;
    std::list<std::string>::iterator recent;
  };
  struct Pending {
    FileStamp stamp;
    std::uint64_t ticket = 0;  // which read this is
    std::shared_future<Shared> result;
  };

  // Parses the file as the read numbered `ticket`, within the room for parses at once.
  Shared parse(const std::string& key, std::uint64_t ticket, const FileStamp& stamp, const std::string& path,
               const std::string& name, std::size_t max_bytes, std::string_view setting);
  // With the mutex held: keeps the library (of estimated `bytes`) unless it alone is over the
  // budget.
  void keep(const std::string& key, const FileStamp& stamp, Shared library, std::size_t bytes);
  void evict_to(std::size_t budget);

  mutable std::mutex mutex_;
  std::size_t budget_;
  std::size_t bytes_ = 0;
  std::uint64_t reads_ = 0;
  std::unordered_map<std::string, Entry> entries_;
  std::list<std::string> recent_;  // keys, most recently used first
  std::unordered_map<std::string, Pending> pending_;
  std::size_t parsing_bytes_ = 0;  // the sizes of the files being parsed
  std::condition_variable room_;   // signalled when a parse ends
};

// Estimated memory a library holds: its vectors and strings with their heap storage.
std::size_t library_bytes(const GeneSetLibrary& library);

}  // namespace kalvora::enrich
