/*
 * Serves files under the `dash/` and `plotly/` folders of `root_`, whose URLs may carry a version
 * fingerprint. strip_fingerprint maps a URL back to the file's path and safe_relative keeps that
 * path inside the folder. load reads each file once, gives it an ETag and, when worth it, a
 * gzipped form, and shares it from a cache under a mutex. serve picks the form and the caching
 * headers. add_fingerprint builds fingerprinted names, using stamp as the content hash.
 */
#include "web/dash/assets.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "web/dash/index_page.h"
#include "web/http/gzip.h"

namespace kalvora::web {

namespace {

std::vector<std::string> split(std::string_view text, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (true) {
    auto pos = text.find(sep, start);
    // Empty parts are kept: "a//b" gives "a", "", "b", which is how safe_relative sees an empty
    // segment.
    parts.emplace_back(text.substr(start, pos == std::string_view::npos ? std::string_view::npos : pos - start));
    if (pos == std::string_view::npos) return parts;
    start = pos + 1;
  }
}

std::string join(const std::vector<std::string>& parts, char sep, std::size_t from = 0) {
  std::string out;
  for (std::size_t i = from; i < parts.size(); ++i) {
    if (i > from) out += sep;
    out += parts[i];
  }
  return out;
}

// Relative paths of plain segments only: nothing may climb out of the asset folder. A control
// character (a decoded %00 above all) is refused too: the file system would cut the name short
// at a NUL and serve another file under this name's type.
bool safe_relative(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  if (std::any_of(path.begin(), path.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; })) return false;
  for (const auto& seg : split(path, '/'))
    if (seg.empty() || seg == "." || seg == ".." || seg.find('\\') != std::string::npos) return false;
  return true;
}

std::string content_type_of(const std::string& path) {
  auto ends = [&](std::string_view ext) { return path.ends_with(ext); };
  if (ends(".js")) return "application/javascript; charset=utf-8";
  if (ends(".map") || ends(".json")) return "application/json; charset=utf-8";
  if (ends(".css")) return "text/css";
  return "application/octet-stream";
}

// FNV-1a: cheap, and only has to tell versions of a file apart.
std::uint64_t content_hash(const std::string& content) {
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : content) h = (h ^ c) * 1099511628211ULL;
  return h;
}

std::string etag_of(const std::string& content) {
  // The tag is the hash as 16 hex digits, then the size in hex, in quotes; a 255-byte file ends in
  // "-ff".
  return fmt::format("\"{:016x}-{:x}\"", content_hash(content), content.size());
}

std::optional<std::string> read_whole(const std::filesystem::path& file) {
  if (!std::filesystem::is_regular_file(file)) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // A read that failed other than at end of file counts as no file.
  if (!in && !in.eof()) return std::nullopt;
  return std::move(text).str();
}

}  // namespace

AssetPath strip_fingerprint(std::string_view path) {
  static const std::regex stamp_re(R"(^v[\w-]+m[0-9a-fA-F]+$)");
  auto slash = path.rfind('/');
  std::string dir(slash == std::string_view::npos ? "" : path.substr(0, slash + 1));
  auto parts = split(path.substr(slash == std::string_view::npos ? 0 : slash + 1), '.');
  // The fingerprint must be the second dot part of a name with at least three:
  // "dash/app.v1_2m0abc.js" becomes "dash/app.js", but "app.js" is left as it is.
  if (parts.size() > 2 && std::regex_match(parts[1], stamp_re)) {
    parts.erase(parts.begin() + 1);
    return {dir + join(parts, '.'), true};
  }
  return {std::string(path), false};
}

std::string add_fingerprint(std::string_view path, std::string_view version, std::string_view stamp) {
  auto slash = path.rfind('/');
  std::size_t name_at = slash == std::string_view::npos ? 0 : slash + 1;
  auto dot = path.find('.', name_at);
  std::string v;
  // Characters other than letters, digits, '_' and '-' become '_', so "2.0" becomes "2_0" and
  // still matches the stripping pattern.
  for (char c : version) v += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') ? c : '_';
  if (dot == std::string_view::npos) return std::string(path);
  // Inserted before the first dot of the file name, never a folder's: "plotly/plotly.min.js" with
  // version "2.0" and stamp "ab" gives "plotly/plotly.v2_0mab.min.js". Stripping that name
  // restores the original.
  return fmt::format("{}.v{}m{}{}", path.substr(0, dot), v, stamp, path.substr(dot));
}

AssetStore::AssetStore(std::filesystem::path root) : root_(std::move(root)) {}

bool AssetStore::complete() const {
  for (const auto& script : index_scripts(false))
    if (!std::filesystem::is_regular_file(root_ / script.path)) return false;
  return std::filesystem::is_regular_file(root_ / plotly_path);
}

std::string AssetStore::stamp(const std::string& path) const {
  const auto content = read_whole(root_ / path);
  // "0" when the file cannot be read.
  return content ? fmt::format("{:016x}", content_hash(*content)) : "0";
}

std::shared_ptr<const AssetStore::File> AssetStore::load(const std::string& path) const {
  {
    // The lock is held only around the cache, so two threads may both read one file; emplace keeps
    // the entry stored first, and both return it.
    std::lock_guard lock(mutex_);
    if (auto it = cache_.find(path); it != cache_.end()) return it->second;
  }
  auto content = read_whole(root_ / path);
  if (!content) return nullptr;
  auto file = std::make_shared<File>();
  file->content = std::move(*content);
  file->etag = etag_of(file->content);
  // Compressed once, when first asked for: the files never change while serving.
  if (worth_gzip(content_type_of(path), file->content.size())) {
    file->gzipped = gzip(file->content);
    // The closing quote is replaced: "h-ff" becomes "h-ff-gzip".
    file->gzip_etag = file->etag.substr(0, file->etag.size() - 1) + "-gzip\"";
  }
  std::lock_guard lock(mutex_);
  return cache_.emplace(path, std::move(file)).first->second;
}

Response AssetStore::serve(std::string_view suite_path, const Request& request) const {
  const auto asset = strip_fingerprint(suite_path);
  // Paths outside the two folders get 404 before the file system is touched.
  const bool known_namespace = asset.path.starts_with("dash/") || asset.path.starts_with("plotly/");
  if (!known_namespace || !safe_relative(asset.path)) return text_response(404, "Not found");
  auto file = load(asset.path);
  if (!file) return text_response(404, "Not found");
  const bool zipped = !file->gzipped.empty() && accepts_gzip(request.header("accept-encoding"));
  // Each form has its own tag, so a cache never answers one for the other.
  const std::string& etag = zipped ? file->gzip_etag : file->etag;
  Response res{200, content_type_of(asset.path), {}, {}};
  // Vary is sent whenever a gzipped form exists, whichever form this answer carries.
  if (!file->gzipped.empty()) res.headers.emplace_back("Vary", "Accept-Encoding");
  if (asset.fingerprinted) {
    // A fingerprinted URL names one exact file, so the browser may keep it for a year.
    res.headers.emplace_back("Cache-Control", "public, max-age=31536000");
  } else {
    res.headers.emplace_back("ETag", etag);
    // Only an If-None-Match equal to this form's whole tag gives 304; anything else gets the full
    // body.
    if (request.header("if-none-match") == etag) {
      res.status = 304;
      return res;
    }
  }
  if (zipped) res.headers.emplace_back("Content-Encoding", "gzip");
  res.body = zipped ? file->gzipped : file->content;
  return res;
}

}  // namespace kalvora::web
