/*
 * Runs PCA on each chosen source's preprocessed matrix and replaces the Decomposition folder's
 * results with five tables per source plus a summary. update_decomposition_inter hands the work to
 * Project::shared_run, keyed by the JSON of the sources and method, and gives the summary the run
 * will produce in advance. run_and_write resolves every source and computes all results into a map
 * keyed by source name. It then collects the tables as ResultFiles and replaces the folder's
 * results under its lock. Each source's tables are shared from one PcaTables instead of being
 * copied.
 */
#include "callbacks/decomposition/decomposition_run.h"

#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "callbacks/project/input_stamps.h"
#include "callbacks/project/option_list.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "table/pytext.h"
#include "veltrin/veltrin.h"

namespace kalvora::callbacks {

namespace {

constexpr const char* pca_method = "PCA";

// One computed source; keying the results by source name means a source chosen twice is computed
// once and still listed twice in the summary.
struct SourceResult {
  std::string base;  // BaseName
  std::shared_ptr<const veltrin::PcaTables> tables;
  std::string matrix_stamp;  // of the matrix computed
};

std::shared_ptr<const veltrin::PcaTables> source_tables(const Project& project, const Source& source,
                                                        const Table& matrix) {
  // The path is taken only to name the file if computing fails.
  const std::string path = project.preprocessed_path(source);
  try {
    auto tables = std::make_shared<const veltrin::PcaTables>(veltrin::pca_tables(matrix));
    // With 500 columns and 12 left out, the line reads "488 of 500 features used (12 left out
    // ...)".
    std::cerr << fmt::format("Decomposition {}: {} samples, {} of {} features used ({} left out for a missing or "
                             "non-finite value)\n",
                             py_repr_text(source.name), matrix.n_rows(), matrix.n_cols() - tables->features_left_out,
                             matrix.n_cols(), tables->features_left_out);
    return tables;
  } catch (const DataError& e) {
    throw DataError("The preprocessed matrix of " + py_repr_text(source.name) + " (" + path + "): " + e.what());
  }
}

Table summary_table(const DecompositionRunRequest& request, const std::map<std::string, SourceResult>& results) {
  std::vector<std::optional<std::string>> names, methods, bases, stamps;
  Table summary;
  // An empty stamp becomes a missing cell, not empty text.
  const auto text = [](const std::string& t) { return t.empty() ? std::nullopt : std::optional(t); };
  // A method other than PCA adds no row, giving a header-only summary; for PCA, every chosen
  // source has an entry in the results, so at() finds it.
  if (request.method == pca_method)
    for (const std::string& source : request.sources) {
      // The index is the row's position as text ("0", "1", …); a source listed twice gets two rows
      // with the same BaseName.
      summary.index.push_back(std::to_string(summary.index.size()));
      names.push_back(source);
      methods.push_back(request.method);
      bases.push_back(results.at(source).base);
      stamps.push_back(text(results.at(source).matrix_stamp));
    }
  summary.add_column("Source", Column::of_texts(std::move(names)));
  summary.add_column("Method", Column::of_texts(std::move(methods)));
  summary.add_column("BaseName", Column::of_texts(std::move(bases)));
  summary.add_column(matrix_stamp_column, Column::of_texts(std::move(stamps)));
  return summary;
}

// The five tables of one source, sharing the run's tables rather than copying them.
void add_files(const SourceResult& result, std::vector<ResultFile>& files) {
  const std::shared_ptr<const veltrin::PcaTables>& t = result.tables;
  const std::pair<const Table*, const char*> tables[] = {{&t->components, pca_components_suffix},
                                                         {&t->score, pca_score_suffix},
                                                         {&t->corr, pca_corr_suffix},
                                                         {&t->variance, pca_variance_suffix},
                                                         {&t->contribution, pca_contribution_suffix}};
  for (const auto& [table, suffix] : tables)
    files.push_back({result.base + suffix, std::shared_ptr<const Table>(t, table), true});
}

// The summary a run writes, as far as its choices go (no table of it is named yet).
std::shared_ptr<const Table> promised_summary(const DecompositionRunRequest& request) {
  std::map<std::string, SourceResult> sources;
  // Default entries give an empty BaseName and stamp, so the promised summary holds the run's
  // sources and method, an empty BaseName and a missing MatrixStamp.
  for (const std::string& name : request.sources) sources[name];
  return std::make_shared<const Table>(summary_table(request, sources));
}

std::string run_and_write(const Project& project, const DecompositionRunRequest& request) {
  std::vector<Source> sources;
  for (const std::string& name : request.sources)
    sources.push_back(project.source(name, layout::quoted_label("decomposition-data-source-dropdown")));

  // Everything is computed before anything is written: a failure leaves the last results.
  std::map<std::string, SourceResult> results;
  for (const Source& source : sources) {
    if (results.contains(source.name)) continue;
    std::string stamp = matrix_stamp(project, source);
    const auto matrix = project.required_matrix(source);
    // The stamp and matrix are read before the method check, so for any method an unknown source
    // or missing matrix fails; only PCA stores a result.
    if (request.method != pca_method) continue;
    results[source.name] = {path_full_split(project.preprocessed_path(source)).base,
                            source_tables(project, source, *matrix), std::move(stamp)};
  }
  std::vector<ResultFile> files;
  for (const auto& [name, result] : results) add_files(result, files);
  // The summary comes after every source's tables in the list.
  files.push_back({"summary.txt", std::make_shared<const Table>(summary_table(request, results)), false});

  // The tables of sources left out of this run stay beside the new ones.
  std::lock_guard hold(project.lock(Folder::Decomposition));
  project.replace_results(Folder::Decomposition, files);
  return project.summary_path(Folder::Decomposition);
}

}  // namespace

std::optional<std::string> update_decomposition_inter(const Project& project, const DecompositionRunRequest& request) {
  // With no source, nothing is read, locked or written, and shared_run is not entered.
  if (request.sources.empty()) return std::nullopt;
  // Sources a and b with PCA give [["a","b"],"PCA"], the key under which an identical request
  // joins the running one.
  const std::string choices = Json::array({request.sources, request.method}).dump();
  return project.shared_run<std::string>(Folder::Decomposition, choices,
                                         [&] { return run_and_write(project, request); }, promised_summary(request));
}

}  // namespace kalvora::callbacks
