/*
 * Runs hierarchical feature clustering of one or more preprocessed matrices over the samples of
 * one phenotype and writes its tables. run_and_write checks the choices and splits the
 * sample-information table into the phenotype's groups. cluster_source then orders each matrix's
 * samples group by group, z-scores the features over them, keeps the finite ones and builds a Ward
 * tree cut into the requested number of clusters. Every source is clustered before anything is
 * written; the feature and sample tables and a stamped summary then replace the folder's results
 * under its lock. update_feature_clustering_inter passes the run to shared_run with the choices as
 * JSON text and the summary it promises.
 */
#include "callbacks/clustering/clustering_run.h"

#include <iostream>
#include <memory>
#include <mutex>
#include <unordered_map>

#include <fmt/format.h>
#include <tbb/parallel_for.h>

#include "callbacks/clustering/complete_features.h"
#include "callbacks/clustering/sample_order.h"
#include "callbacks/project/input_stamps.h"
#include "callbacks/project/option_list.h"
#include "callbacks/project/progress.h"
#include "defaults/defaults.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "stats/linkage.h"
#include "stats/zscore.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

namespace {

// Quoted labels of the run's three controls, named in the error messages to point at the input
// concerned.
std::string source_control() { return layout::quoted_label("clustering-source-dropdown"); }
std::string phenotype_control() { return layout::quoted_label("clustering-phenotype-dropdown"); }
std::string number_control() { return layout::quoted_label("clustering-number-input"); }

// One source's result: the two tables written under its base name and the matrix stamp the summary
// records.
struct SourceResult {
  std::string source;
  std::string base;  // the preprocessed matrix's base name
  std::shared_ptr<const Table> features;
  std::shared_ptr<const Table> samples;
  std::string matrix_stamp;  // of the matrix clustered
};

// The group samples the matrix holds, group by group, each group ranked by sort_in_group.
struct OrderedSamples {
  std::vector<std::size_t> rows;  // matrix rows
  std::vector<std::string> ids;
  std::vector<std::string> groups;
};

// Matrix rows are found by sample name; a duplicated name keeps its first row, since emplace
// leaves an existing key in place. A group's samples missing from the matrix are dropped, so a
// group with none adds nothing.
OrderedSamples ordered_samples(const Table& matrix, const std::vector<PhenotypeGroup>& groups) {
  std::unordered_map<std::string, std::size_t> row_of;
  for (std::size_t r = 0; r < matrix.n_rows(); ++r) row_of.emplace(matrix.index[r], r);
  OrderedSamples out;
  for (const PhenotypeGroup& group : groups) {
    std::vector<std::string> kept;
    for (const std::string& s : group.samples)
      if (row_of.count(s)) kept.push_back(s);
    // Sorting by name first gives sort_in_group the same input however the group listed its
    // samples.
    std::sort(kept.begin(), kept.end());
    std::vector<std::vector<double>> values(kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const std::size_t r = row_of.at(kept[i]);
      values[i].reserve(matrix.n_cols());
      // Each sample's values over every matrix column, not only the features later clustered, go
      // to sort_in_group.
      for (const Column& column : matrix.data) values[i].push_back(column.number(r));
    }
    for (const RankedMember& m : sort_in_group(kept, values)) {
      out.rows.push_back(row_of.at(m.sample));
      out.ids.push_back(m.sample);
      out.groups.push_back(group.text);
    }
  }
  return out;
}

// The z-scores of the features over the ordered samples, row-major (features by samples),
// keeping only the features whose scores are all finite.
struct ScoredFeatures {
  std::vector<double> scores;
  std::vector<std::size_t> columns;
  std::size_t left_out = 0;
};

ScoredFeatures scored_features(const Table& matrix, const std::vector<std::size_t>& columns,
                               const std::vector<std::size_t>& rows) {
  const std::size_t m = rows.size();
  std::vector<double> all(columns.size() * m);
  // char rather than bool: std::vector<bool> packs flags into shared bits, so the parallel writes
  // below would race.
  std::vector<char> finite(columns.size());
  // Each task z-scores one feature into its own m-wide slice of `all`, so no two tasks write the
  // same element.
  tbb::parallel_for(std::size_t{0}, columns.size(), [&](std::size_t f) {
    std::vector<double> values(m);
    const Column& column = matrix.data[columns[f]];
    for (std::size_t s = 0; s < m; ++s) values[s] = column.number(rows[s]);
    finite[f] = stats::zscore_into(values, std::span<double>(all.data() + f * m, m));
  });
  // Compacting in one serial pass keeps the features in matrix order: with 3 features over 4
  // samples `all` holds 12 scores, feature 1 at [4,8); if it is not finite, scores holds features
  // 0 and 2 (8 values), columns {c0, c2}, left_out 1.
  ScoredFeatures out;
  for (std::size_t f = 0; f < columns.size(); ++f) {
    if (!finite[f]) {
      ++out.left_out;
      continue;
    }
    out.columns.push_back(columns[f]);
    out.scores.insert(out.scores.end(), all.begin() + f * m, all.begin() + (f + 1) * m);
  }
  return out;
}

// Rows follow the tree's leaf order; each leaf is a position among the scored features, kept as
// LeavesOriginIndex and mapped through scored.columns to the feature's name.
Table feature_table(const Table& matrix, const ScoredFeatures& scored, const std::vector<std::int64_t>& leaves,
                    const std::vector<std::int64_t>& labels) {
  Table table;
  std::vector<std::int64_t> origin, cluster;
  for (const std::int64_t leaf : leaves) {
    table.index.push_back(matrix.columns[scored.columns[leaf]]);
    origin.push_back(leaf);
    cluster.push_back(labels[leaf]);
  }
  table.add_column("LeavesOriginIndex", Column::of_ints(std::move(origin)));
  table.add_column("FeatureCluster", Column::of_ints(std::move(cluster)));
  return table;
}

Table sample_table(const OrderedSamples& order) {
  Table table;
  for (std::size_t i = 0; i < order.ids.size(); ++i) table.index.push_back(std::to_string(i));
  table.add_column("Sample", Column::of_texts({order.ids.begin(), order.ids.end()}));
  table.add_column("Group", Column::of_texts({order.groups.begin(), order.groups.end()}));
  return table;
}

SourceResult cluster_source(const Project& project, const Source& source, const std::vector<PhenotypeGroup>& groups,
                            const ClusteringRunRequest& request) {
  const std::string path = project.preprocessed_path(source);
  // Taken before the matrix is read, so a matrix replaced between the two is recorded under the
  // earlier stamp and later compares as changed rather than current.
  std::string stamp = matrix_stamp(project, source);
  const auto matrix = project.required_matrix(source);
  const OrderedSamples order = ordered_samples(*matrix, groups);
  if (order.ids.empty())
    throw InputError("No sample with a value of " + py_repr_text(request.phenotype) + " (" + phenotype_control() +
                     ") is in the matrix of " + py_repr_text(source.name) + ".");
  // Features not finite over the chosen samples are counted, reported on standard error and not
  // clustered; n counts what remains.
  const ScoredFeatures scored = scored_features(*matrix, complete_features(*matrix), order.rows);
  if (scored.left_out > 0)
    std::cerr << fmt::format("Feature clustering of {}: {} features left out (equal in all chosen samples, or holding a "
                             "value that is not a finite number)\n",
                             source.name, scored.left_out);
  const std::size_t n = scored.columns.size();
  if (n < 2)
    throw DataError(fmt::format("{}: {} feature(s) left to cluster over the {} chosen samples, at least 2 are needed "
                                "(features with a missing value, a value that is not a finite number or equal in "
                                "every chosen sample are left out).",
                                path, n, order.ids.size()));
  // Cutting the tree into more clusters than it has leaves means nothing.
  if (request.cluster_number > static_cast<std::int64_t>(n))
    throw InputError(fmt::format("The number of clusters ({}) is {}, more than the {} features left to cluster in {}: "
                                 "choose at most {}.",
                                 number_control(),
                                 request.cluster_number_typed.empty() ? std::to_string(request.cluster_number)
                                                                      : request.cluster_number_typed,
                                 n, py_repr_text(source.name), n));
  // Checked before ward_linkage so a run too large fails with the option's name before any linkage
  // work; the limit shows in MB, 536870912 bytes as 512.
  const std::size_t budget = defaults::clustering_memory_bytes();
  if (!stats::ward_fits(n, order.ids.size(), budget))
    throw DataError(fmt::format("{}: clustering {} features over {} samples does not fit in the memory limit of {} MB "
                                "({}).",
                                path, n, order.ids.size(), double(budget) / (1 << 20),
                                defaults::clustering_memory_option));
  const stats::Linkage z = stats::ward_linkage({scored.scores, n, order.ids.size()}, budget);
  const auto leaves = stats::leaves_list(z);
  // Labels are indexed by position in scored.columns, as leaves are, which feature_table relies
  // on.
  const auto labels = stats::fcluster_maxclust(z, request.cluster_number);
  return {source.name, path_full_split(path).base,
          std::make_shared<const Table>(feature_table(*matrix, scored, leaves, labels)),
          std::make_shared<const Table>(sample_table(order)), std::move(stamp)};
}

// One row per source, all sharing the request's phenotype and cluster number; the figure finds a
// source's row by Source and reads Method, BaseName and the matrix stamp from it.
Table summary_table(const std::vector<SourceResult>& results, const ClusteringRunRequest& request,
                    const std::string& info_stamp) {
  Table summary;
  std::vector<std::optional<std::string>> sources, methods, bases, phenotypes, matrix_stamps, info_stamps;
  const std::vector<std::int64_t> numbers(results.size(), request.cluster_number);
  for (std::size_t i = 0; i < results.size(); ++i) {
    summary.index.push_back(std::to_string(i));
    sources.push_back(results[i].source);
    methods.push_back(clustering_method);
    bases.push_back(results[i].base);
    phenotypes.push_back(request.phenotype);
    matrix_stamps.push_back(results[i].matrix_stamp);
    info_stamps.push_back(info_stamp);
  }
  summary.add_column("Source", Column::of_texts(std::move(sources)));
  summary.add_column("Method", Column::of_texts(std::move(methods)));
  summary.add_column("BaseName", Column::of_texts(std::move(bases)));
  summary.add_column("Phenotype", Column::of_texts(std::move(phenotypes)));
  summary.add_column("ClusterNumber", Column::of_ints(numbers));
  summary.add_column(matrix_stamp_column, Column::of_texts(std::move(matrix_stamps)));
  summary.add_column(info_stamp_column, Column::of_texts(std::move(info_stamps)));
  return summary;
}

// The summary a run writes, as far as its choices go (no table of it is named yet).
std::shared_ptr<const Table> promised_summary(const ClusteringRunRequest& request) {
  // Only the source of each row is filled; base name and both stamps are empty texts.
  std::vector<SourceResult> sources;
  for (const std::string& name : request.sources) sources.emplace_back().source = name;
  return std::make_shared<const Table>(summary_table(sources, request, ""));
}

std::string run_and_write(const Project& project, const ClusteringRunRequest& request) {
  // Checked before any table is read, so 0 or below fails at once.
  if (request.cluster_number < 1)
    throw InputError("The number of clusters (" + number_control() + ") must be a whole number of at least 1.");
  // Taken before the table is read, as with the matrix stamp, so a table replaced during the run
  // is not recorded as the one used.
  const std::string info_at_start = info_stamp(project);
  const auto info = project.info();
  if (!info->find_column(request.phenotype))
    throw InputError("The phenotype " + py_repr_text(request.phenotype) + " (" + phenotype_control() +
                     ") is not a column of the sample-information table.");
  const std::vector<PhenotypeGroup> groups = phenotype_groups(*info, request.phenotype);
  if (groups.empty())
    throw InputError("No sample has a value of the phenotype " + py_repr_text(request.phenotype) + " (" +
                     phenotype_control() + ").");
  std::vector<Source> sources;
  // Every source is resolved before any is clustered, so an unknown name fails before work begins.
  for (const std::string& name : request.sources) sources.push_back(project.source(name, source_control()));
  std::vector<SourceResult> results;
  {
    // Nothing is written until after this loop, so a throw from any source leaves the folder's
    // results as they were.
    ProgressBar progress("Feature clustering", sources.size());
    for (const Source& source : sources) {
      results.push_back(cluster_source(project, source, groups, request));
      progress.step();
    }
  }
  std::vector<ResultFile> files;
  for (const SourceResult& r : results) {
    files.push_back({r.base + "_feature_clustering.txt", r.features, true});
    files.push_back({r.base + "_sample_clustering.txt", r.samples, false});
  }
  files.push_back({"summary.txt", std::make_shared<const Table>(summary_table(results, request, info_at_start)), false});
  std::lock_guard hold(project.lock(Folder::FeatureClustering));
  project.replace_results(Folder::FeatureClustering, files);
  return project.summary_path(Folder::FeatureClustering);
}

}  // namespace

std::string update_feature_clustering_inter(const Project& project, const ClusteringRunRequest& request) {
  // The typed spelling of the cluster number is not among the choices, only its value.
  const std::string choices = Json::array({request.sources, request.phenotype, request.cluster_number}).dump();
  return project.shared_run<std::string>(Folder::FeatureClustering, choices,
                                         [&] { return run_and_write(project, request); }, promised_summary(request));
}

}  // namespace kalvora::callbacks
