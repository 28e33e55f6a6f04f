/*
 * Runs PCA on each chosen source's preprocessed matrix and writes five tables per source plus a
 * summary into the Decomposition folder. update_decomposition_inter resolves all sources and
 * computes every result into a map keyed by source name, then builds the summary. Under the
 * folder's lock it writes each source's tables with write_table, writes the summary last with
 * write_result, and returns the summary's path.
 */
#include "callbacks/decomposition_run.h"

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "errors/errors.h"
#include "table/pytext.h"
#include "veltrin/veltrin.h"

namespace kalvora::callbacks {

namespace {

constexpr const char* source_control = "decomposition-data-source-dropdown";
constexpr const char* pca_method = "PCA";

// One computed source; keying the results by name computes a source listed twice only once, while
// the summary lists it twice.
struct SourceResult {
  std::string base;  // BaseName
  std::shared_ptr<const veltrin::PcaTables> tables;
};

std::shared_ptr<const veltrin::PcaTables> source_tables(const Project& project, const Source& source,
                                                        const Table& matrix) {
  // The path is taken only to name the file if computing fails.
  const std::string path = project.preprocessed_path(source);
  try {
    auto tables = std::make_shared<const veltrin::PcaTables>(veltrin::pca_tables(matrix));
    // With 500 columns and 12 left out, the line reads "488 of 500 features used (12 left out
    // ...)".
    fmt::print(stderr, "Decomposition {}: {} samples, {} of {} features used ({} left out for a missing or non-finite "
               "value)\n",
               py_repr_text(source.name), matrix.n_rows(), matrix.n_cols() - tables->features_left_out, matrix.n_cols(),
               tables->features_left_out);
    return tables;
  } catch (const DataError& e) {
    throw DataError("The preprocessed matrix of " + py_repr_text(source.name) + " (" + path + "): " + e.what());
  }
}

Table summary_table(const std::vector<std::string>& sources, const std::string& method,
                    const std::map<std::string, SourceResult>& results) {
  std::vector<std::optional<std::string>> names, methods, bases;
  Table summary;
  // A method other than PCA adds no row, giving a header-only summary; for PCA, at() always finds
  // each chosen source in the results.
  if (method == pca_method)
    for (const std::string& source : sources) {
      // The index is the row's position as text ("0", "1", …); a source listed twice gets two rows
      // with the same BaseName.
      summary.index.push_back(std::to_string(summary.index.size()));
      names.push_back(source);
      methods.push_back(method);
      bases.push_back(results.at(source).base);
    }
  summary.add_column("Source", Column::of_texts(std::move(names)));
  summary.add_column("Method", Column::of_texts(std::move(methods)));
  summary.add_column("BaseName", Column::of_texts(std::move(bases)));
  return summary;
}

void write_tables(const Project& project, const SourceResult& result) {
  const veltrin::PcaTables& t = *result.tables;
  const std::pair<const Table*, const char*> files[] = {{&t.components, pca_components_suffix},
                                                        {&t.score, pca_score_suffix},
                                                        {&t.corr, pca_corr_suffix},
                                                        {&t.variance, pca_variance_suffix},
                                                        {&t.contribution, pca_contribution_suffix}};
  // Each table shares the ownership of the run's tables, so the cache keeps them uncopied.
  for (const auto& [table, suffix] : files)
    project.write_table(std::shared_ptr<const Table>(result.tables, table),
                        project.file_path(Folder::Decomposition, result.base + suffix));
}

}  // namespace

std::optional<std::string> update_decomposition_inter(const Project& project, const DecompositionRunRequest& request) {
  // With no source, nothing is read, locked or written.
  if (request.sources.empty()) return std::nullopt;
  std::vector<Source> sources;
  // All sources are resolved first, so an unknown one fails before any matrix is read.
  for (const std::string& name : request.sources) sources.push_back(project.source(name, source_control));

  // Everything is computed before anything is written: a failure leaves the last results.
  std::map<std::string, SourceResult> results;
  for (const Source& source : sources) {
    if (results.contains(source.name)) continue;
    const auto matrix = project.required_matrix(source);
    // The matrix is required before the method check, so a non-PCA method still fails on a missing
    // matrix but stores nothing.
    if (request.method != pca_method) continue;
    results[source.name] = {path_full_split(project.preprocessed_path(source)).base,
                            source_tables(project, source, *matrix)};
  }
  // The summary is built before the lock, so the lock is held only while writing.
  const Table summary = summary_table(request.sources, request.method, results);

  std::lock_guard hold(project.lock(Folder::Decomposition));
  for (const auto& [name, result] : results) write_tables(project, result);
  const std::string summary_path = project.summary_path(Folder::Decomposition);
  // The summary is written after the tables it names.
  project.write_result(summary, summary_path);
  return summary_path;
}

}  // namespace kalvora::callbacks
