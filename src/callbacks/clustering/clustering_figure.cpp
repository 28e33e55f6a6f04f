#include "callbacks/clustering/clustering_figure.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <regex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "callbacks/clustering/clustering_run.h"
#include "callbacks/project/input_stamps.h"
#include "layout/control_labels.h"
#include "stats/zscore.h"
#include "table/field_value.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

namespace {

using chartora::Matrix;
using chartora::TextMatrix;

// What the first summary row of `source` says of its clustering.
struct ClusteredRow {
  std::string base;          // the tables' base name
  std::string matrix_stamp;  // of the matrix clustered; empty when the summary records none
};

// That row, when its method is hierarchical clustering.
std::optional<ClusteredRow> clustered_row(const Table& summary, const std::string& source) {
  const auto src = summary.find_column("Source"), method = summary.find_column("Method"),
             base = summary.find_column("BaseName"), stamp = summary.find_column(matrix_stamp_column);
  if (!src || !method || !base) return std::nullopt;
  for (std::size_t row = 0; row < summary.n_rows(); ++row) {
    if (summary.data[*src].text(row) != source) continue;
    if (summary.data[*method].text(row) != clustering_method) return std::nullopt;
    const bool stamped = stamp && !summary.data[*stamp].missing(row);
    return ClusteredRow{summary.data[*base].text(row), stamped ? summary.data[*stamp].text(row) : std::string()};
  }
  return std::nullopt;
}

// Python's int() of a text: optional sign and digits, white space around.
std::optional<double> whole_number(const std::string& text) {
  static const std::regex whole(R"(\s*[+-]?[0-9]+\s*)");
  if (!std::regex_match(text, whole)) return std::nullopt;
  return std::stod(text);
}

// The group labels as a table reader types them: numbers where every label is one, so the codes
// follow the numbers a phenotype's groups are (a label read as 2.5 is cut to 2).
Column typed_labels(const std::vector<std::string>& labels) {
  std::vector<Cell> cells;
  cells.reserve(labels.size());
  // A label spelled as a missing value ("nan", the samples without one) is a group all the same.
  for (const std::string& label : labels) {
    Cell cell = field_cell(label);
    cells.push_back(std::holds_alternative<std::monostate>(cell) ? Cell(label) : std::move(cell));
  }
  return Column::of_cells(cells);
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

// The clustered samples or features the preprocessed matrix still holds, in the clustering's
// order: their places among the clustered ones and in the matrix, and how many it no longer holds.
struct Held {
  std::vector<std::size_t> clustered;
  std::vector<std::size_t> in_matrix;
  std::size_t gone = 0;
};

Held held(const std::vector<std::string>& clustered, const std::vector<std::string>& names) {
  std::unordered_map<std::string_view, std::size_t> place;
  for (std::size_t i = 0; i < names.size(); ++i) place.emplace(names[i], i);
  Held out;
  for (std::size_t i = 0; i < clustered.size(); ++i) {
    const auto it = place.find(clustered[i]);
    if (it == place.end()) {
      ++out.gone;
      continue;
    }
    out.clustered.push_back(i);
    out.in_matrix.push_back(it->second);
  }
  return out;
}

template <typename T>
std::vector<T> picked(const std::vector<T>& all, const std::vector<std::size_t>& places) {
  std::vector<T> out;
  out.reserve(places.size());
  for (std::size_t i : places) out.push_back(all[i]);
  return out;
}

// Each feature's z-scores over the samples, features in the given order (matrix columns and
// rows), and the places of those whose scores are all finite. Only those are drawn: the run
// clustered no other, and a matrix preprocessed again since may give a clustered feature a
// missing value or equal values, whose row would be blank.
struct FeatureScores {
  Matrix scores;
  std::vector<std::size_t> drawn;
};

FeatureScores feature_scores(const Table& matrix, const std::vector<std::size_t>& rows,
                             const std::vector<std::size_t>& columns) {
  FeatureScores out;
  std::vector<double> values(rows.size()), scores(rows.size());
  for (std::size_t f = 0; f < columns.size(); ++f) {
    const Column& column = matrix.data[columns[f]];
    for (std::size_t s = 0; s < rows.size(); ++s) values[s] = column.number(rows[s]);
    if (!stats::zscore_into(values, scores)) continue;
    out.scores.push_back(scores);
    out.drawn.push_back(f);
  }
  return out;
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

// "552 of 1196 clustered features": `part` of `whole` `what`.
std::string part_of(std::size_t part, std::size_t whole, const char* what) {
  return fmt::format("{} of {} {}", part, whole, what);
}

// The lines under the heatmap's title that say what it does not show of the clustering: the
// features and samples the matrix no longer holds, the features left out.
std::vector<std::string> missing_lines(const Held& samples, std::size_t n_samples, const Held& features,
                                       std::size_t n_features, std::size_t left_out) {
  std::vector<std::string> lines, gone;
  if (features.gone > 0) gone.push_back(part_of(features.gone, n_features, "clustered features"));
  if (samples.gone > 0) gone.push_back(part_of(samples.gone, n_samples, "clustered samples"));
  if (!gone.empty()) lines.push_back("No longer in the matrix: " + fmt::format("{}", fmt::join(gone, ", ")) + ".");
  if (left_out > 0)
    lines.push_back(fmt::format("Left out for a missing value or the same value in every sample: {} feature{}.",
                                left_out, left_out == 1 ? "" : "s"));
  return lines;
}

// The heatmap's title and the lines under it.
struct HeadLines {
  std::string title;
  std::vector<std::string> notes;
};

// Averaged rows are said so: a row is then no longer one feature. The values of a matrix changed
// since the run (`changed_source`), which the run did not cluster, are said so first, with
// `missing`, what of the clustering the heatmap cannot show.
HeadLines head_lines(const std::optional<std::string>& changed_source, std::vector<std::string> missing,
                     std::size_t features, std::size_t rows) {
  HeadLines out;
  if (rows < features)
    out.title = fmt::format("{} features in {} rows, neighbours within a cluster averaged", features, rows);
  if (changed_source) {
    if (!out.title.empty()) missing.push_back(std::exchange(out.title, ""));
    out.title = "Values of the matrix as it is now, in the order of an earlier clustering";
    out.notes.push_back(
        fmt::format("The preprocessed matrix of {} changed since this clustering.", py_repr_text(*changed_source)));
  }
  for (std::string& line : missing) out.notes.push_back(std::move(line));
  return out;
}

}  // namespace

std::size_t heatmap_row_limit(std::size_t samples) {
  return std::clamp<std::size_t>(max_heatmap_cells / std::max<std::size_t>(samples, 1), 100, max_heatmap_rows);
}

ClusteringHeatmap update_feature_clustering_figure_1(const Project& project, const std::string& summary_path,
                                                     const std::string& source) {
  const auto clustered = clustered_row(*project.result(summary_path), source);
  if (!clustered) return {chartora::build_default_fig()};
  const std::string& base = clustered->base;
  const auto samples_table = project.result(project.beside_summary(summary_path, base + "_sample_clustering.txt"));
  const auto features_table = project.table(project.beside_summary(summary_path, base + "_feature_clustering.txt"));
  const Source chosen = project.source(source, layout::quoted_label("clustering-figure-source"));
  const auto matrix = project.required_matrix(chosen);
  // Stamped after the read: a matrix replaced meanwhile is said changed rather than drawn as current.
  const bool matrix_changed = !clustered->matrix_stamp.empty() && clustered->matrix_stamp != matrix_stamp(project, chosen);
  const std::vector<std::string> clustered_samples = texts_of(samples_table->column("Sample"));
  const std::vector<std::string> clustered_labels = texts_of(samples_table->column("Group"));
  // The codes are those of every clustered sample, so a group keeps its colour when others are gone.
  const std::vector<double> clustered_codes = group_codes(typed_labels(clustered_labels));
  const std::vector<std::string>& clustered_features = features_table->index;
  std::vector<double> clustered_clusters;
  const Column& cluster_column = features_table->column("FeatureCluster");
  for (std::size_t r = 0; r < cluster_column.size(); ++r)
    clustered_clusters.push_back(std::trunc(cluster_column.number(r)));

  // A matrix preprocessed again since the run keeps its clustering on show: what it still holds
  // is drawn in the run's order, and the figure and the caller say the result is out of date.
  const Held samples = held(clustered_samples, matrix->index);
  const Held features = held(clustered_features, matrix->columns);
  const bool out_of_date = matrix_changed || features.gone > 0 || samples.gone > 0;
  FeatureScores scores = feature_scores(*matrix, samples.in_matrix, features.in_matrix);
  ClusteringHeatmap out{chartora::build_default_fig(), features.gone, samples.gone, out_of_date};
  if (scores.drawn.empty()) {
    if (out_of_date)
      out.figure = chartora::build_default_fig(fmt::format(
          "The preprocessed matrix of {} changed since this clustering and holds no value of it left to draw.",
          py_repr_text(source)));
    return out;
  }

  const std::vector<std::size_t> drawn = picked(features.clustered, scores.drawn);
  const std::vector<std::string> sample_names = picked(clustered_samples, samples.clustered);
  const std::vector<std::string> labels = picked(clustered_labels, samples.clustered);
  const std::vector<std::string> feature_names = picked(clustered_features, drawn);
  std::vector<std::string> sample_text;
  for (std::size_t s = 0; s < sample_names.size(); ++s)
    sample_text.push_back(fmt::format("SampleType:{}<br />Sample:{}", labels[s], sample_names[s]));
  HeatmapRows rows = heatmap_rows(std::move(scores.scores), feature_names, picked(clustered_clusters, drawn));

  HeadLines head = head_lines(out_of_date ? std::optional(source) : std::nullopt,
                              missing_lines(samples, clustered_samples.size(), features, clustered_features.size(),
                                            features.clustered.size() - drawn.size()),
                              feature_names.size(), rows.names.size());
  out.figure = chartora::heatmap_plot(rows.values, sample_names, rows.names,
                                      Matrix{picked(clustered_codes, samples.clustered)}, rows.clusters,
                                      TextMatrix{sample_text}, rows.hover, head.title, head.notes);
  return out;
}

}  // namespace kalvora::callbacks
