/*
 * Gathers the feature sets found by the differential, decomposition and clustering analyses into
 * one list, and writes that list as the association folder's feature-sets table. For each analysis
 * whose summary is named, a helper reads the summary's rows and follows each row to the per-source
 * table it lists. It turns that table into FeatureSet records carrying the row's source and input
 * stamps. collect_feature_sets only reads; update_assoc_collect_results adds the write, comparing
 * and replacing under the folder's lock.
 */
#include "callbacks/assoc/feature_set_collection.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <numeric>

#include <fmt/format.h>

#include "callbacks/project/input_stamps.h"
#include "callbacks/project/project_files.h"
#include "errors/errors.h"
#include "table/write_table.h"

namespace kalvora::callbacks {

namespace {

// Looks up a required column by name; a missing one is a DataError naming `file`, so a malformed
// summary or result stops the collection instead of yielding empty sets.
const Column& column_of(const Table& table, const char* name, const std::string& file) {
  const auto col = table.find_column(name);
  if (!col) throw DataError(file + " has no column \"" + name + "\"");
  return table.data[*col];
}

// A summary's cell as text; "" for a missing one.
std::string text_at(const Column& column, std::size_t row) { return column.missing(row) ? "" : column.text(row); }

// The inputs a summary row records, for the sets found in its result; "" for none.
struct RowStamps {
  // Both empty when the summary has no stamp column or the row's cell is missing.
  std::string matrix, info;
};
// A summary without the stamp columns is accepted: the lambda gives "" for an absent column
// instead of throwing as column_of does.
RowStamps stamps_of(const Table& summary, std::size_t row) {
  const auto text = [&](const char* name) {
    const auto col = summary.find_column(name);
    return col ? text_at(summary.data[*col], row) : std::string();
  };
  return {text(matrix_stamp_column), text(info_stamp_column)};
}

// Features of the rows whose class is one of `classes`, class by class, each in table order.
std::vector<std::string> features_of(const Table& diff, const Column& significance,
                                     std::initializer_list<const char*> classes) {
  // The class loop is outer and the row loop inner, so a later class's features follow all of an
  // earlier class's. With "U" at row 5 and "S-U" at row 2, the set for {"U", "S-U"} is [row 5, row
  // 2].
  std::vector<std::string> out;
  for (const char* wanted : classes)
    for (std::size_t row = 0; row < diff.n_rows(); ++row)
      if (!significance.missing(row) && significance.text(row) == wanted) out.push_back(diff.index[row]);
  return out;
}

// Each summary row names one differential table through "DiffPath", resolved by listed_result
// against the summary. Its "Significance" column is read once per row to build four sets.
void add_differential_sets(const Project& project, const std::string& summary_path, std::vector<FeatureSet>& sets) {
  const auto summary = project.result(summary_path);
  const Column& sources = column_of(*summary, "Source", summary_path);
  const Column& paths = column_of(*summary, "DiffPath", summary_path);
  // Rows are visited in summary order, and the four pushes below keep that order per row, giving
  // S-U, U, S-D, D for the first source, then the same for the next.
  for (std::size_t row = 0; row < summary->n_rows(); ++row) {
    const std::string path = project.listed_result(text_at(paths, row), summary_path);
    const auto diff = project.table(path);
    const Column& significance = column_of(*diff, "Significance", path);
    const std::string source = text_at(sources, row);
    const RowStamps st = stamps_of(*summary, row);
    // Sets with no features are still pushed; the table writes them as an empty "Features" cell.
    sets.push_back({"Differential", source, "S-U", features_of(*diff, significance, {"S-U"}), st.matrix, st.info});
    sets.push_back({"Differential", source, "U", features_of(*diff, significance, {"U", "S-U"}), st.matrix, st.info});
    sets.push_back({"Differential", source, "S-D", features_of(*diff, significance, {"S-D"}), st.matrix, st.info});
    sets.push_back({"Differential", source, "D", features_of(*diff, significance, {"D", "S-D"}), st.matrix, st.info});
  }
}

// The per-source tables of a decomposition or clustering summary: (source, the table at
// "<summary folder>/<BaseName><suffix>", the row's inputs) for each row of `method`.
template <class Add>
void for_each_method_row(const Project& project, const std::string& summary_path, const char* method,
                         const char* suffix, Add add) {
  // Rows whose "Method" differs from `method` are skipped, so one summary can hold rows of several
  // methods.
  const auto summary = project.result(summary_path);
  const Column& sources = column_of(*summary, "Source", summary_path);
  const Column& methods = column_of(*summary, "Method", summary_path);
  const Column& bases = column_of(*summary, "BaseName", summary_path);
  // The per-source table lies in the summary's folder. For a summary in "out/Decomposition" with
  // BaseName "expr" and suffix "_PCA_contribution.txt", the path is
  // "out/Decomposition/expr_PCA_contribution.txt".
  const std::string folder = path_full_split(summary_path).folder;
  for (std::size_t row = 0; row < summary->n_rows(); ++row) {
    if (text_at(methods, row) != method) continue;
    const std::string path = project.listed_result(folder + "/" + text_at(bases, row) + suffix, summary_path);
    add(text_at(sources, row), path, *project.table(path), stamps_of(*summary, row));
  }
}

// Column positions by decreasing value, missing values last, ties in column order.
std::vector<std::string> largest_columns(const Table& table, std::size_t row, std::size_t limit) {
  // Sorts column positions 0..n-1 and maps the first `limit` to names. With values [3, NaN, 5, 3]
  // the order is 2, 0, 3, 1: stable_sort keeps 0 before 3 on the tie, and NaN goes last.
  std::vector<std::size_t> order(table.n_cols());
  std::iota(order.begin(), order.end(), std::size_t{0});
  const auto value = [&](std::size_t c) { return table.data[c].number(row); };
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    // A NaN `b` comes after any number `a`. Two NaNs compare as not-before in both directions, and
    // so do a NaN `a` against a number `b` (the `>` is false). This keeps the ordering strict and
    // weak, and keeps NaN columns in column order at the end.
    if (std::isnan(value(b))) return !std::isnan(value(a));
    return value(a) > value(b);
  });
  // Fewer than `limit` columns keeps them all rather than reading past the end.
  order.resize(std::min(limit, order.size()));
  std::vector<std::string> names;
  for (std::size_t c : order) names.push_back(table.columns[c]);
  return names;
}

void add_decomposition_sets(const Project& project, const std::string& summary_path, std::vector<FeatureSet>& sets) {
  for_each_method_row(project, summary_path, "PCA", "_PCA_contribution.txt",
                      [&](const std::string& source, const std::string&, const Table& contribution,
                          const RowStamps& st) {
                        // A contribution table without a "Scaled" row, or with no columns, adds no
                        // set for that source instead of an empty TOP100.
                        const auto scaled = contribution.find_row("Scaled");
                        if (!scaled || contribution.n_cols() == 0) return;
                        sets.push_back({"Decomposition", source, "TOP100", largest_columns(contribution, *scaled, 100),
                                        st.matrix, st.info});
                      });
}

void add_cluster_sets(const Project& project, const std::string& summary_path, std::vector<FeatureSet>& sets) {
  for_each_method_row(project, summary_path, "Hierarchical clustering", "_feature_clustering.txt",
                      [&](const std::string& source, const std::string& path, const Table& clusters,
                          const RowStamps& st) {
                        const Column& cluster = column_of(clusters, "FeatureCluster", path);
                        // A std::map keyed by the cluster number yields the clusters in increasing
                        // numeric order, whatever order the rows list them in.
                        std::map<double, std::vector<std::string>> members;  // ordered by number
                        for (std::size_t row = 0; row < clusters.n_rows(); ++row)
                          if (!std::isnan(cluster.number(row))) members[cluster.number(row)].push_back(clusters.index[row]);
                        // The label prints the number with no decimals, so cluster 3.0 becomes
                        // "Cluster:(3)". The features are moved out of the local map, which is not
                        // used afterwards.
                        for (auto& [number, features] : members)
                          sets.push_back({"FeatureClustering", source, fmt::format("Cluster:({:.0f})", number),
                                          std::move(features), st.matrix, st.info});
                      });
}

}  // namespace

// Modules are appended in a fixed order, each only when its summary is named. With no summaries at
// all the result is empty and the written table is header-only.
std::vector<FeatureSet> collect_feature_sets(const Project& project, const ResultSummaries& summaries) {
  std::vector<FeatureSet> sets;
  if (summaries.differential) add_differential_sets(project, *summaries.differential, sets);
  if (summaries.decomposition) add_decomposition_sets(project, *summaries.decomposition, sets);
  if (summaries.clustering) add_cluster_sets(project, *summaries.clustering, sets);
  return sets;
}

std::string update_assoc_collect_results(const Project& project, const ResultSummaries& summaries) {
  // The whole collection is built before the lock is taken, so reading the analyses' results does
  // not hold the association folder.
  auto table = std::make_shared<const Table>(feature_sets_table(collect_feature_sets(project, summaries)));
  const std::string path = project.file_path(Folder::FeatureAssociation, feature_sets_name);
  std::lock_guard hold(project.lock(Folder::FeatureAssociation));
  // Written only when its text changes: every store change of the page calls this, and a
  // rewrite would make its readers parse it again for nothing.
  if (holds_text(path, table_text(*table, false))) return path;
  // The `false` flag is passed through to replace_results as given.
  project.replace_results(Folder::FeatureAssociation, {{feature_sets_name, std::move(table), false}});
  return path;
}

}  // namespace kalvora::callbacks
