/*
 * Holds the project's named paths as a map from key to optional text, parsed from tab-separated
 * "key=value" entries. From them it derives the output folders and file paths the callbacks use. A
 * mutex guards the map in every accessor, copy and assignment. Folder getters make their folder,
 * one level under OutDir, on any call that finds it missing, so paths built on them have an
 * existing parent or the call throws.
 */
#include "callbacks/project/my_path.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "defaults/defaults.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

namespace {

constexpr char kSep = '/';

std::vector<std::string_view> split_tabs(std::string_view text) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    // The end of the text also closes a piece, so "a\tb\t" gives "a", "b" and a final empty piece,
    // which parse_path rejects.
    if (i == text.size() || text[i] == '\t') {
      pieces.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return pieces;
}

// Makes one folder level; a folder that appeared since the caller looked counts as made.
void make_folder(const std::string& path) {
  std::error_code ec;
  // create_directory reports false without an error when a folder already stands there; any other
  // failure falls through to the check below.
  if (std::filesystem::create_directory(path, ec) || !ec) return;
  if (std::filesystem::is_directory(path)) return;
  throw std::filesystem::filesystem_error("cannot make folder", path, ec);
}

}  // namespace

MyPath::MyPath(std::string_view paths) {
  for (std::string_view piece : split_tabs(paths)) {
    auto [key, value] = parse_path(piece);
    // An entry with no key, such as "=x", or with no usable equals sign is dropped; a repeated key
    // keeps the last value.
    if (!key) continue;
    entries_[py_strip(*key)] = py_strip(*value);
  }
}

MyPath::MyPath(const MyPath& other) {
  // Only the source is locked, since the new object is not yet reachable from another thread.
  std::lock_guard lock(other.mutex_);
  entries_ = other.entries_;
}

MyPath& MyPath::operator=(const MyPath& other) {
  if (this == &other) return *this;
  // scoped_lock takes both mutexes without ordering deadlock; the self-check above keeps one mutex
  // from being locked twice.
  std::scoped_lock lock(mutex_, other.mutex_);
  entries_ = other.entries_;
  return *this;
}

std::optional<std::string> MyPath::get(std::string_view key) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(key);
  if (it == entries_.end()) return std::nullopt;
  return it->second;
}

void MyPath::set(std::string key, std::optional<std::string> value) {
  std::lock_guard lock(mutex_);
  entries_[std::move(key)] = std::move(value);
}

// Python's re "^(.+)?=(.+)$": a dot never crosses a line break and the end anchor also
// matches before one final line break, so only the text before the first line break counts,
// and only when that break (if any) ends the entry. The optional key is greedy: the last
// equals sign with at least one character after it splits key from value.
std::pair<std::optional<std::string>, std::optional<std::string>> MyPath::parse_path(std::string_view entry) {
  const auto newline = entry.find('\n');
  if (newline != std::string_view::npos && newline + 1 != entry.size()) return {};
  const std::string_view line = entry.substr(0, newline);
  if (line.size() < 2) return {};
  // Scanning from the second-to-last character down to index 1 keeps both key and value non-empty.
  // For example, "a=b=c" splits as "a=b" and "c", and "ab=" gives nothing.
  for (std::size_t k = line.size() - 2; k >= 1; --k) {
    if (line[k] == '=') return {std::string(line.substr(0, k)), std::string(line.substr(k + 1))};
  }
  // An equals sign only at index 0 gives a value with no key.
  if (line[0] == '=') return {std::nullopt, std::string(line.substr(1))};
  return {};
}

std::string MyPath::required(std::string_view key) const {
  auto value = get(key);
  if (!value) throw std::runtime_error("the project paths have no " + std::string(key) + " entry");
  return *value;
}

std::optional<std::string> MyPath::get_out_dir() const { return get("OutDir"); }

std::optional<std::string> MyPath::get_param_dir() {
  std::lock_guard lock(mutex_);
  // The first call fixes ParamDir to OutDir's value, null included; later changes to OutDir
  // through set do not reach it.
  if (!entries_.contains("ParamDir")) {
    auto out = entries_.find("OutDir");
    entries_["ParamDir"] = out == entries_.end() ? std::nullopt : out->second;
  }
  return entries_.find("ParamDir")->second;
}

std::string MyPath::get_preprocess_param_path() {
  auto dir = get_param_dir();
  if (!dir) throw std::runtime_error("the project paths have neither a ParamDir nor an OutDir entry");
  return *dir + kSep + "preprocess_settings.txt";
}

std::string MyPath::folder(std::string_view name) const {
  std::string path = required("OutDir") + kSep + std::string(name);
  std::error_code ec;
  // An error while checking counts as absent, so make_folder is tried and reports the real
  // failure.
  if (!std::filesystem::exists(path, ec)) make_folder(path);
  return path;
}

std::string MyPath::get_preprocess_dir() const { return folder("Preprocess"); }
std::string MyPath::get_diff_dir() const { return folder("Differential"); }
std::string MyPath::get_phenotype_dir() const { return folder("PhenotypeProfiling"); }
std::string MyPath::get_decomposition_dir() const { return folder("Decomposition"); }
std::string MyPath::get_clustering_dir() const { return folder("FeatureClustering"); }
std::string MyPath::get_feature_association_dir() const { return folder("FeatureAssociation"); }
std::string MyPath::get_enrichment_dir() const { return folder("PhenotypeEnrichment"); }

std::string MyPath::get_diff_summary_path() const { return get_diff_dir() + kSep + "summary.txt"; }
std::string MyPath::get_decomposition_summary_path() const {
  return get_decomposition_dir() + kSep + "summary.txt";
}
std::string MyPath::get_clustering_summary_path() const { return get_clustering_dir() + kSep + "summary.txt"; }
std::string MyPath::get_feature_sets_path() const {
  return get_feature_association_dir() + kSep + "feature_sets.txt";
}
std::string MyPath::get_feature_association_summary_path() const {
  return get_feature_association_dir() + kSep + "summary.txt";
}
std::string MyPath::get_phenotype_feature_correlation_path() const {
  return get_feature_association_dir() + kSep + "correlation.txt";
}
std::string MyPath::get_phenotype_feature_logistic_path() const {
  return get_feature_association_dir() + kSep + "logistic.txt";
}

std::string MyPath::get_preprocess_path(const std::optional<std::string>& source) const {
  // "NA" passes through unchanged and no folder is made.
  if (!source || *source == "NA") return "NA";
  // The Preprocess folder is made before the source is looked up, so it exists even when the
  // lookup throws.
  const std::string dir = get_preprocess_dir();
  auto file = get(*source);
  if (!file) throw std::runtime_error("the project paths have no source named " + py_repr_text(*source));
  return dir + kSep + path_full_split(*file).base + "_preprocess.txt";
}

std::string MyPath::get_preprocess_path(const Cell& source) const {
  // A missing cell takes the same "NA" path as an absent source; any other cell is turned into
  // text with py_str.
  if (is_missing(source)) return get_preprocess_path(std::optional<std::string>{});
  return get_preprocess_path(std::optional<std::string>{py_str(source)});
}

std::string MyPath::get_meta_path() const { return fix_path(required("Meta")); }

std::string MyPath::get_numeric_phenotype_path() const {
  const std::string meta = get_meta_path();
  // The numeric phenotype file is named after the base of the Meta file, inside the
  // PhenotypeProfiling folder.
  return get_phenotype_dir() + kSep + path_full_split(meta).base + "_numeric.txt";
}

std::vector<std::pair<std::string, std::string>> MyPath::get_expression_files() const {
  std::lock_guard lock(mutex_);
  std::vector<std::pair<std::string, std::string>> files;
  for (const auto& [key, value] : entries_) {  // std::map orders keys by byte, as Python sorts str
    if (key == "OutDir" || key == "ParamDir" || key == "Meta") continue;
    // Every other key is a source; one with no value is listed with an empty path.
    files.emplace_back(key, value.value_or(""));
  }
  return files;
}

}  // namespace kalvora::callbacks
