#include "callbacks/clustering/clustering_figure.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <unordered_map>

#include <fmt/format.h>

#include "callbacks/clustering/clustering_run.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "stats/zscore.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

namespace {

using chartora::Matrix;
using chartora::TextMatrix;

// The first summary row of `source`: its base name, when its method is hierarchical clustering.
std::optional<std::string> clustered_base(const Table& summary, const std::string& source) {
  const auto src = summary.find_column("Source"), method = summary.find_column("Method"),
             base = summary.find_column("BaseName");
  if (!src || !method || !base) return std::nullopt;
  for (std::size_t row = 0; row < summary.n_rows(); ++row) {
    if (summary.data[*src].text(row) != source) continue;
    if (summary.data[*method].text(row) != clustering_method) return std::nullopt;
    return summary.data[*base].text(row);
  }
  return std::nullopt;
}

// Python's int() of a text: optional sign and digits, white space around.
std::optional<double> whole_number(const std::string& text) {
  static const std::regex whole(R"(\s*[+-]?[0-9]+\s*)");
  if (!std::regex_match(text, whole)) return std::nullopt;
  return std::stod(text);
}

std::vector<double> group_codes(const Column& group) {
  std::vector<double> codes;
  if (group.type != ColumnType::Text) {
    for (std::size_t r = 0; r < group.size(); ++r) codes.push_back(std::trunc(group.number(r)));
    return codes;
  }
  for (std::size_t r = 0; r < group.size(); ++r) {
    const auto code = whole_number(group.text(r));
    if (!code) break;
    codes.push_back(*code);
  }
  if (codes.size() == group.size()) return codes;
  std::map<std::string, double> place;
  for (std::size_t r = 0; r < group.size(); ++r) place.emplace(group.text(r), 0);
  double next = 1;
  for (auto& [label, code] : place) code = next++;
  codes.clear();
  for (std::size_t r = 0; r < group.size(); ++r) codes.push_back(place.at(group.text(r)));
  return codes;
}

std::vector<std::string> texts_of(const Column& column) {
  std::vector<std::string> out;
  for (std::size_t r = 0; r < column.size(); ++r) out.push_back(column.text(r));
  return out;
}

// Each feature's z-scores over the samples, features in the given order.
Matrix feature_scores(const Table& matrix, const std::vector<std::string>& samples,
                      const std::vector<std::string>& features, const std::string& matrix_path) {
  std::unordered_map<std::string, std::size_t> row_of, column_of;
  for (std::size_t r = 0; r < matrix.n_rows(); ++r) row_of.emplace(matrix.index[r], r);
  for (std::size_t c = 0; c < matrix.n_cols(); ++c) column_of.emplace(matrix.columns[c], c);
  auto missing = [&](const std::string& what, const std::string& name) {
    return DataError(fmt::format("{} no longer holds the clustered {} {}; run the clustering again.", matrix_path, what,
                                 py_repr_text(name)));
  };
  std::vector<std::size_t> rows;
  for (const std::string& s : samples) {
    const auto it = row_of.find(s);
    if (it == row_of.end()) throw missing("sample", s);
    rows.push_back(it->second);
  }
  Matrix scores;
  std::vector<double> values(rows.size());
  for (const std::string& f : features) {
    const auto it = column_of.find(f);
    if (it == column_of.end()) throw missing("feature", f);
    const Column& column = matrix.data[it->second];
    for (std::size_t s = 0; s < rows.size(); ++s) values[s] = column.number(rows[s]);
    scores.emplace_back(rows.size());
    stats::zscore_into(values, scores.back());
  }
  return scores;
}

// The heatmap's rows: one per feature, or, past the row limit, runs of neighbouring leaves of
// one cluster averaged into one row.
struct HeatmapRows {
  Matrix values;
  std::vector<std::string> names;
  Matrix clusters;
  TextMatrix hover;
};

HeatmapRows heatmap_rows(Matrix scores, const std::vector<std::string>& features, const std::vector<double>& clusters) {
  HeatmapRows out;
  const std::size_t n = features.size();
  const std::size_t limit = heatmap_row_limit(scores.empty() ? 0 : scores.front().size());
  if (n <= limit) {
    out.values = std::move(scores);
    out.names = features;
    for (std::size_t f = 0; f < n; ++f) {
      out.clusters.push_back({clusters[f]});
      out.hover.push_back({fmt::format("Cluster:{}<br />Feature:{}", py_int(static_cast<std::int64_t>(clusters[f])), features[f])});
    }
    return out;
  }
  const std::size_t per_row = (n + limit - 1) / limit;
  for (std::size_t start = 0; start < n;) {
    std::size_t end = start + 1;
    while (end < n && end - start < per_row && clusters[end] == clusters[start]) ++end;
    std::vector<double> mean(scores[start].size(), 0.0);
    for (std::size_t f = start; f < end; ++f)
      for (std::size_t s = 0; s < mean.size(); ++s) mean[s] += scores[f][s] / static_cast<double>(end - start);
    out.values.push_back(std::move(mean));
    const std::string span = end - start == 1 ? features[start]
                                              : fmt::format("{} .. {} ({} features)", features[start], features[end - 1],
                                                            end - start);
    out.names.push_back(span);
    out.clusters.push_back({clusters[start]});
    out.hover.push_back({fmt::format("Cluster:{}<br />Feature:{}", py_int(static_cast<std::int64_t>(clusters[start])), span)});
    start = end;
  }
  return out;
}

}  // namespace

std::size_t heatmap_row_limit(std::size_t samples) {
  return std::clamp<std::size_t>(max_heatmap_cells / std::max<std::size_t>(samples, 1), 100, max_heatmap_rows);
}

chartora::Json update_feature_clustering_figure_1(const Project& project, const std::string& summary_path,
                                                  const std::string& source) {
  const auto base = clustered_base(*project.result(summary_path), source);
  if (!base) return chartora::build_default_fig();
  const auto samples_table = project.result(project.beside_summary(summary_path, *base + "_sample_clustering.txt"));
  const auto features_table = project.table(project.beside_summary(summary_path, *base + "_feature_clustering.txt"));
  const Source chosen = project.source(source, layout::quoted_label("clustering-figure-source"));
  const auto matrix = project.required_matrix(chosen);
  const std::vector<std::string> samples = texts_of(samples_table->column("Sample"));
  const Column& groups = samples_table->column("Group");
  const std::vector<std::string>& features = features_table->index;
  std::vector<double> clusters;
  const Column& cluster_column = features_table->column("FeatureCluster");
  for (std::size_t r = 0; r < cluster_column.size(); ++r) clusters.push_back(std::trunc(cluster_column.number(r)));

  std::vector<std::string> sample_text;
  const std::vector<std::string> labels = texts_of(groups);
  for (std::size_t s = 0; s < samples.size(); ++s)
    sample_text.push_back(fmt::format("SampleType:{}<br />Sample:{}", labels[s], samples[s]));
  HeatmapRows rows = heatmap_rows(feature_scores(*matrix, samples, features, project.preprocessed_path(chosen)),
                                  features, clusters);
  // Averaged rows are said so: a row is then no longer one feature.
  const std::string title = rows.names.size() < features.size()
                                ? fmt::format("{} features in {} rows, neighbours within a cluster averaged",
                                              features.size(), rows.names.size())
                                : std::string();
  return chartora::heatmap_plot(rows.values, samples, rows.names, Matrix{group_codes(groups)}, rows.clusters,
                                TextMatrix{sample_text}, rows.hover, title);
}

}  // namespace kalvora::callbacks
