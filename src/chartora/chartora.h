#pragma once
// The dashboard's figures as Plotly JSON ({"data": [...], "layout": {...}}), each carrying
// Plotly's default "plotly" template, plus the one labelled volcano file drawn with PLplot.
// Every function is stateless and safe to call from several threads at once; missing
// numbers are NaN on the way in and null in the JSON.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "defaults/defaults.h"
#include "table/table.h"

namespace kalvora::chartora {

using Json = nlohmann::ordered_json;
using Matrix = std::vector<std::vector<double>>;
using TextMatrix = std::vector<std::vector<std::string>>;

// A number that also remembers how Python would print it: 2 prints "2", 2.0 prints "2.0".
// The volcano cut-offs appear in legend texts, so their spelling matters.
struct PyNumber {
  double value;
  std::string text;
  PyNumber(int v);
  PyNumber(std::int64_t v);
  PyNumber(double v);
};

// Plotly's default template, as plotly.py attaches it to every figure's layout.
const Json& plotly_template();
// Its trace colours, in order.
const Json& colorway();

// Features as rows, samples as columns; the strips are one row (samples) and one column
// (features) of group and cluster numbers with their hover texts. The values are sent to four
// significant digits, as many as their colours tell apart. A `title`, when given, stands above
// the plot, and `notes` under it, a line each, shown as written.
Json heatmap_plot(const Matrix& expr_data, const std::vector<std::string>& samples,
                  const std::vector<std::string>& features, const Matrix& sample_labels,
                  const Matrix& feature_labels, const TextMatrix& sample_text,
                  const TextMatrix& feature_text, const std::string& title = "",
                  const std::vector<std::string>& notes = {});

// The distribution of every sample's values (samples in rows, features in columns), one box
// per sample in row order, as Plotly Express would draw the long table of all values. The
// boxes are computed here as plotly.js computes them, and only their statistics and outliers
// are sent, so the figure stays small whatever the matrix: outliers less than a pixel from one
// already drawn are left out, and past 10,000 in all, each box keeps only its most extreme
// ones (both extremes always). Missing and infinite values are skipped.
Json sample_distribution(const Table& matrix, const std::string& title,
                         int height = defaults::default_figure_height);

// The placeholder shown wherever a figure's inputs are missing.
Json build_default_fig(int height = defaults::default_figure_height);
// The placeholder with `note` written across it: why a figure that has no message line of its
// own cannot be drawn.
Json build_default_fig(const std::string& note, int height = defaults::default_figure_height);

// n x n grid of the selected samples (rows of `data_df`): histograms on the diagonal,
// scatters with their Pearson correlation above it. Null when `samples` is empty; samples
// the matrix lacks are left out, and the placeholder comes back when none is left. At most the
// first 5 samples (in the order given) are drawn, so that the grid stays legible in its card and
// quick to draw whatever the selection; the title then says how many of how many. The axes lay
// out no margins of their own (the figure's margins hold the titles at its edges), each scatter
// keeps one point per pixel of its cell, and values go out to six significant digits (the
// correlations use every value as it is).
Json qc_corr_matrix_plot(const Table& data_df, const std::vector<std::string>& samples);

// Histogram of the coefficients of variation of the selected samples, or the placeholder
// when no sample (of those the matrix has) is selected.
Json qc_cv_hist_plot(const Table& data_df, const std::vector<std::string>& samples);

// Embeds the picture file as a PNG data URL; throws std::runtime_error when it can't be read.
Json show_image(const std::string& path, double img_width = 800, double img_height = 600,
                double scale_factor = 0.5);

Json roc_plot(const std::vector<double>& fpr, const std::vector<double>& tpr, double auc,
              int figure_height = 500);

// Complete pairs of x and y only; the placeholder when there is no complete pair.
Json corrplot(const std::vector<double>& x, const std::vector<double>& y,
              int figure_height = 500, const std::string& x_name = "X",
              const std::string& y_name = "Y");

// Red markers sized by their own y value, hover showing `hover_text` alone.
Json scatter_plot(const std::vector<double>& x, const std::vector<double>& y,
                  const std::string& x_name, const std::string& y_name,
                  const std::vector<std::string>& hover_text, int figure_height);

// 20-bin histogram of `values` with an optional marker at their median; the values go out to
// six significant digits, which keeps every one in its bin. When not one value is a finite
// number the bars go out without values, as plotly.js cannot bin such a trace.
Json histogram(const std::vector<double>& values, int figure_height = 500,
               bool show_median = true);

// One box per group of feature `gene` of `df` (features as rows, samples as columns); the
// placeholder when the feature is absent. Samples the table lacks are skipped. `notes` stand
// under the title, a line each, shown as written.
Json boxplot(const Table& df, const std::string& gene, const std::vector<std::string>& a,
             const std::vector<std::string>& b, const std::string& name_a,
             const std::string& name_b, const std::string& title = "",
             int figure_height = 500, const std::vector<std::string>& notes = {});

// Labelled glycosylation-enzyme volcano written to `out_path` as PDF, PNG or SVG by its suffix
// (any case), whole or not at all (see chartora/plplot_file.h). InputError for another suffix,
// std::runtime_error when the file cannot be written.
void genz_volcano_pdf(const Table& diff_enz_df, const std::string& out_path);

// Glycosylation-enzyme volcano coloured by "Stage"; the placeholder for an empty table.
Json genz_volcano(const Table& df, const std::string& x = "Log2FC(median)",
                  const std::string& y = "-Log10(FDR)", const std::string& title = "",
                  int figure_height = defaults::default_figure_height);

// The ten terms of an enrichment result with the smallest "Adjusted P-value" as horizontal
// bars of -log10 of it, the smallest on top (px.bar's figure of the columns "-Log10(Adj.P)"
// and "Term"); rows without a value come last. A result without rows gives the axes without
// bars. `title`, when given, is shown above the plot.
Json enrichment_bar(const Table& result, int figure_height = 500, const std::string& title = "");

// Differential volcano coloured by "Significance" with guides at the cut-offs. `width`, when
// given, fixes the figure width in pixels. Of points that would fall on one pixel only one is
// sent (the legend counts them all), at six significant digits.
Json volcano(const Table& df, const std::string& x = "Log2FC(median)",
             const std::string& y = "-Log10(FDR)", int figure_height = 500,
             const std::string& title = "", PyNumber fdr = 0.01, PyNumber fc = 2,
             std::optional<double> width = std::nullopt);

}  // namespace kalvora::chartora
