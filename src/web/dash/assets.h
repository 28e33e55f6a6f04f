#pragma once
// The front-end files under /_dash-component-suites/: Dash's cache-busting fingerprints, and a
// read-only store that answers from a folder laid out as web/fetch-assets.sh leaves it.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "web/http/http.h"

namespace kalvora::web {

struct AssetPath {
  std::string path;
  bool fingerprinted = false;
};
// "dash/deps/react@18.v4_5_0m17.3.1.min.js" -> "dash/deps/react@18.3.1.min.js", fingerprinted.
AssetPath strip_fingerprint(std::string_view path);
// Inserts "v<version>m<stamp>" after the first dot of the file name, as Dash does; the stamp is
// hexadecimal.
std::string add_fingerprint(std::string_view path, std::string_view version, std::string_view stamp);

class AssetStore {
 public:
  // `root` holds the "dash" and "plotly" folders.
  explicit AssetStore(std::filesystem::path root);
  const std::filesystem::path& root() const { return root_; }
  // Whether the files the index page loads are there.
  bool complete() const;
  // The fingerprint's stamp: a hash of the file's content in hexadecimal, "0" when it cannot be
  // read. Not its date: every build copies the files again, and a browser would fetch them all
  // anew after any rebuild; by content, an address changes exactly when its file does.
  std::string stamp(const std::string& path) const;
  // The answer for "<namespace>/<path>" below /_dash-component-suites/: gzip-compressed when
  // the request accepts it and the file is worth it, 304 when If-None-Match names its ETag.
  Response serve(std::string_view suite_path, const Request& request) const;

 private:
  struct File {
    std::string content;
    std::string etag;
    std::string gzipped;  // empty when not worth compressing
    std::string gzip_etag;
  };
  std::shared_ptr<const File> load(const std::string& path) const;

  std::filesystem::path root_;
  mutable std::mutex mutex_;
  mutable std::map<std::string, std::shared_ptr<const File>> cache_;
};

}  // namespace kalvora::web
