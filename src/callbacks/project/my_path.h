#pragma once
// The project-paths object: entries of the project-paths text ("OutDir", "ParamDir", "Meta" and
// one per expression source) and every folder and file of the output tree under OutDir.
// Folder getters make their folder (one level) on first use.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "table/table.h"

namespace kalvora::callbacks {

// The three parts of a path: folder, base name (last component without its extension) and
// extension (from the last dot, dot included; empty for "matrix" and ".hidden").
struct PathParts {
  std::string folder;
  std::string base;
  std::string ext;
  bool operator==(const PathParts&) const = default;
};

// Splits as Python's os.path.split + os.path.splitext on POSIX: plain text, never normalised.
PathParts path_full_split(std::string_view path);

// A bare file name is placed in `parent_dir`; a path with a folder part is returned unchanged.
std::string fix_path(std::string_view path, std::string_view parent_dir);
// Same, with the default sample folder (defaults::sample_dir()).
std::string fix_path(std::string_view path);

// Python's str.strip(): removes leading and trailing Unicode white space of UTF-8 text.
std::string py_strip(std::string_view text);

class MyPath {
 public:
  // Entries are TAB-separated "key=value" pieces; pieces that do not parse, or parse without
  // a key, are skipped; key and value are stripped; a later key replaces an earlier one.
  explicit MyPath(std::string_view paths);
  MyPath(const MyPath& other);
  MyPath& operator=(const MyPath& other);

  // The entry's value, or nullopt when there is no entry (or it holds none).
  std::optional<std::string> get(std::string_view key) const;
  std::optional<std::string> operator[](std::string_view key) const { return get(key); }
  void set(std::string key, std::optional<std::string> value);

  // One entry exactly as the pattern "^(.+)?=(.+)$" (Python re) matches it, not stripped:
  // {nullopt, value} when it matches without a key, {nullopt, nullopt} when it does not match.
  static std::pair<std::optional<std::string>, std::optional<std::string>> parse_path(std::string_view entry);

  std::optional<std::string> get_out_dir() const;
  // ParamDir, else OutDir; stores that fallback under ParamDir the first time.
  std::optional<std::string> get_param_dir();
  std::string get_preprocess_param_path();  // throws when ParamDir and OutDir are both missing

  // Folder getters: OutDir + "/" + name, made when missing. Throw std::runtime_error when
  // OutDir is missing and std::filesystem::filesystem_error when it cannot be made.
  std::string get_preprocess_dir() const;
  std::string get_diff_dir() const;
  std::string get_phenotype_dir() const;
  std::string get_decomposition_dir() const;
  std::string get_clustering_dir() const;
  std::string get_feature_association_dir() const;
  std::string get_enrichment_dir() const;

  std::string get_diff_summary_path() const;
  std::string get_decomposition_summary_path() const;
  std::string get_clustering_summary_path() const;
  std::string get_feature_sets_path() const;
  std::string get_feature_association_summary_path() const;
  std::string get_phenotype_feature_correlation_path() const;
  std::string get_phenotype_feature_logistic_path() const;

  // "NA" for a missing source (nullopt, a missing cell) or the text "NA"; otherwise the
  // Preprocess folder + base name of the source's file + "_preprocess.txt". Throws when the
  // source has no entry (after making the Preprocess folder).
  std::string get_preprocess_path(const std::optional<std::string>& source) const;
  std::string get_preprocess_path(const Cell& source) const;

  // fix_path of Meta; throws when Meta is missing.
  std::string get_meta_path() const;
  std::string get_numeric_phenotype_path() const;

  // (source name, file as written) for every key but OutDir, ParamDir and Meta, sorted by key
  // in byte order.
  std::vector<std::pair<std::string, std::string>> get_expression_files() const;

 private:
  std::string required(std::string_view key) const;
  std::string folder(std::string_view name) const;

  mutable std::mutex mutex_;  // the application's one MyPath is shared by handler threads
  std::map<std::string, std::optional<std::string>, std::less<>> entries_;
};

}  // namespace kalvora::callbacks
