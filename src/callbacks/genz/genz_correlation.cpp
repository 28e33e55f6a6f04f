/*
 * Correlates each glycoform with each enzyme gene over chosen samples and draws the result as a
 * clustered heatmap. calc_corr_genz finds both preprocessed matrices through the expression paths.
 * genz_correlation then fills a glycoform-by-enzyme table of Spearman coefficients in parallel
 * blocks. genz_heatmap trims that table with clusterable to what correlation distance can handle
 * and orders both axes by linkage leaves, with glycan_flags marking the glycoform axis. The table
 * is written only once the heatmap exists.
 */
#include "callbacks/genz/genz_correlation.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <regex>
#include <set>
#include <unordered_map>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "callbacks/clustering/complete_features.h"
#include "callbacks/genz/genz_table.h"
#include "callbacks/prep/expression_paths.h"
#include "callbacks/project/my_path.h"
#include "callbacks/project/progress.h"
#include "callbacks/project/project_files.h"
#include "chartora/figure.h"
#include "errors/errors.h"
#include "errors/stop.h"
#include "stats/linkage.h"
#include "stats/spearman.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

namespace {

// Maps each sample, in the order given, to its row in `table`. Both matrices go through this with
// the same list, so position i of either result is the same sample. With a repeated row label,
// emplace keeps the first row.
std::vector<std::size_t> sample_rows(const Table& table, const std::vector<std::string>& samples, const char* what) {
  std::unordered_map<std::string, std::size_t> row_of;
  for (std::size_t r = 0; r < table.n_rows(); ++r) row_of.emplace(table.index[r], r);
  std::vector<std::size_t> rows;
  for (const std::string& s : samples) {
    const auto it = row_of.find(s);
    if (it == row_of.end()) throw InputError("The sample " + py_repr_text(s) + " is not a row of the " + what + " matrix.");
    rows.push_back(it->second);
  }
  return rows;
}

bool has_missing(const std::vector<double>& v) {
  for (double x : v)
    if (std::isnan(x)) return true;
  return false;
}

// Which rows (glycoforms) and columns (enzymes) of a correlation table can be clustered on
// correlation distance: none all missing, none with a missing value among the kept others,
// none without spread.
struct Kept {
  std::vector<std::size_t> rows, columns;
};

// False for an empty or one-element vector, as when a row has one kept column left. Callers test
// has_missing first, since a NaN compares unequal and would pass as spread.
bool spread(const std::vector<double>& values) {
  if (values.empty()) return false;
  for (double v : values)
    if (v != values.front()) return true;
  return false;
}

// Starts with every row kept and every column holding at least one number. It then alternates row
// and column passes until a pass drops nothing, and since the sets only shrink, the loop ends.
// Each pass reads only what the other left, so drops cascade. Example: rows (0.1, 0.5), (0.3,
// NaN), (0.2, 0.2). The second row drops for its NaN and the third for no spread. Each column then
// has one value and drops, and the next pass finds the first row empty, leaving nothing.
Kept clusterable(const Table& corr) {
  const std::size_t n_rows = corr.n_rows(), n_cols = corr.n_cols();
  auto at = [&](std::size_t r, std::size_t c) { return corr.data[c].number(r); };
  std::vector<char> row_kept(n_rows, 1), col_kept(n_cols, 0);
  for (std::size_t c = 0; c < n_cols; ++c)
    for (std::size_t r = 0; r < n_rows && !col_kept[c]; ++r) col_kept[c] = !std::isnan(at(r, c));
  for (bool changed = true; changed;) {
    changed = false;
    for (std::size_t r = 0; r < n_rows; ++r) {
      if (!row_kept[r]) continue;
      std::vector<double> v;
      for (std::size_t c = 0; c < n_cols; ++c)
        if (col_kept[c]) v.push_back(at(r, c));
      if (has_missing(v) || !spread(v)) row_kept[r] = 0, changed = true;
    }
    for (std::size_t c = 0; c < n_cols; ++c) {
      if (!col_kept[c]) continue;
      std::vector<double> v;
      for (std::size_t r = 0; r < n_rows; ++r)
        if (row_kept[r]) v.push_back(at(r, c));
      if (has_missing(v) || !spread(v)) col_kept[c] = 0, changed = true;
    }
  }
  Kept kept;
  for (std::size_t r = 0; r < n_rows; ++r)
    if (row_kept[r]) kept.rows.push_back(r);
  for (std::size_t c = 0; c < n_cols; ++c)
    if (col_kept[c]) kept.columns.push_back(c);
  return kept;
}

// The leaf order of the rows of a row-major matrix under average linkage on correlation distance.
std::vector<std::int64_t> correlation_leaves(const std::vector<double>& values, std::size_t rows, std::size_t cols) {
  return stats::leaves_list(stats::average_correlation_linkage({values, rows, cols}));
}

std::string preprocessed_matrix(const std::vector<std::pair<std::string, std::string>>& listed, const std::string& source,
                                const std::string& out_dir) {
  for (const auto& [name, file] : listed)
    if (name == source) return out_dir + "/Preprocess/" + path_full_split(file).base + "_preprocess.txt";
  throw InputError("The expression paths list no existing file for the source " + py_repr_text(source) + ".");
}

}  // namespace

// The code is searched for anywhere in the name, and the high-mannose test comes first and
// excludes the others. For example, N2H5F0S0G0 gives {1, 0, 0}. N2H5F1S0G0 fails that test on f =
// 1 but is complex, giving {0, 1, 0}. Any g above 0 gives {0, 0, 0}.
GlycanFlags glycan_flags(const std::string& glycoform) {
  static const std::regex code(R"(N(\d+)H(\d+)F(\d+)S(\d+)G(\d+))");
  std::smatch m;
  if (!std::regex_search(glycoform, m, code)) return {};
  auto count = [&](int i) { return std::stod(m[i].str()); };  // any length of digits
  const double n = count(1), h = count(2), f = count(3), s = count(4), g = count(5);
  if (n == 2 && h >= 5 && f == 0 && s == 0 && g == 0) return {1, 0, 0};
  const bool complex = n >= 2 && h >= 3 && g == 0;
  return {0, complex && f > 0, complex && s > 0};
}

// Enzyme columns are matched against a set, so a gene listed twice picks its column once, while a
// column name repeated in the matrix is picked each time. Glycoform columns have no missing value,
// so each is ranked once.
Table genz_correlation(const Table& glycoforms, const Table& genes_by_sample, const std::vector<std::string>& enzyme_genes,
                       const std::vector<std::string>& samples) {
  const std::vector<std::size_t> glyco_rows = sample_rows(glycoforms, samples, "glycoform");
  const std::vector<std::size_t> gene_rows = sample_rows(genes_by_sample, samples, "gene-level");
  const std::vector<std::size_t> kept_glycoforms = complete_features(glycoforms);
  const std::set<std::string> genes(enzyme_genes.begin(), enzyme_genes.end());
  std::vector<std::size_t> enzymes;
  for (std::size_t c = 0; c < genes_by_sample.n_cols(); ++c)
    if (genes.count(genes_by_sample.columns[c])) enzymes.push_back(c);

  // Enzymes without a missing value share one ranking per glycoform; the others rank each
  // pair's complete samples anew.
  std::vector<std::vector<double>> enzyme_values(enzymes.size()), enzyme_ranks(enzymes.size());
  std::vector<char> enzyme_complete(enzymes.size());
  // A complete enzyme is ranked once here, and each of its coefficients is then a correlation of
  // two ready rank vectors. The other enzymes go through spearman_omit for each glycoform.
  for (std::size_t e = 0; e < enzymes.size(); ++e) {
    enzyme_values[e] = chartora::column_numbers(genes_by_sample.data[enzymes[e]], gene_rows);
    enzyme_complete[e] = !has_missing(enzyme_values[e]);
    if (enzyme_complete[e]) enzyme_ranks[e] = stats::unit_ranks(enzyme_values[e]);
  }
  std::vector<std::vector<double>> coefficients(enzymes.size(), std::vector<double>(kept_glycoforms.size()));
  ProgressBar progress("Enzyme correlation", kept_glycoforms.size());
  std::mutex progress_lock;
  // Each block writes only its own g entries of every coefficient row, so the results need no
  // lock; only the shared progress bar is stepped under one. A stop request is checked once per
  // block.
  tbb::parallel_for(tbb::blocked_range<std::size_t>(0, kept_glycoforms.size(), 64),
                    [&](const tbb::blocked_range<std::size_t>& range) {
                      throw_if_stopped();
                      for (std::size_t g = range.begin(); g < range.end(); ++g) {
                        const std::vector<double> x =
                            chartora::column_numbers(glycoforms.data[kept_glycoforms[g]], glyco_rows);
                        const std::vector<double> ranks = stats::unit_ranks(x);
                        for (std::size_t e = 0; e < enzymes.size(); ++e)
                          coefficients[e][g] = enzyme_complete[e] ? stats::unit_ranks_correlation(ranks, enzyme_ranks[e])
                                                                  : stats::spearman_omit(x, enzyme_values[e]);
                      }
                      std::lock_guard hold(progress_lock);
                      progress.step(range.size());
                    });
  Table table;
  for (std::size_t c : kept_glycoforms) table.index.push_back(glycoforms.columns[c]);
  for (std::size_t e = 0; e < enzymes.size(); ++e)
    table.add_column(genes_by_sample.columns[enzymes[e]], Column::of_floats(std::move(coefficients[e])));
  return table;
}

chartora::Json genz_heatmap(const Table& correlations) {
  const Kept kept = clusterable(correlations);
  if (kept.rows.size() < 2 || kept.columns.size() < 2)
    throw InputError("The enzyme correlation needs at least 2 enzymes and 2 glycoforms with correlations that vary; " +
                     std::to_string(kept.columns.size()) + " enzyme(s) and " + std::to_string(kept.rows.size()) +
                     " glycoform(s) are left.");
  const std::size_t n_g = kept.rows.size(), n_e = kept.columns.size();
  // The kept cells are stored twice: by_glycoform has a row per glycoform, and by_enzyme is its
  // transpose for clustering enzymes. The indices g and e are positions within kept.rows and
  // kept.columns, as the leaves are.
  std::vector<double> by_glycoform(n_g * n_e), by_enzyme(n_e * n_g);
  for (std::size_t g = 0; g < n_g; ++g)
    for (std::size_t e = 0; e < n_e; ++e)
      by_glycoform[g * n_e + e] = by_enzyme[e * n_g + g] = correlations.data[kept.columns[e]].number(kept.rows[g]);
  const auto glycoform_leaves = correlation_leaves(by_glycoform, n_g, n_e);
  const auto enzyme_leaves = correlation_leaves(by_enzyme, n_e, n_g);

  std::vector<std::string> x, y;
  chartora::GlycanClasses classes;
  for (const std::int64_t g : glycoform_leaves) {
    x.push_back(correlations.index[kept.rows[g]]);
    const GlycanFlags flags = glycan_flags(x.back());
    classes.high_mannose.push_back(flags.high_mannose);
    classes.fucosylated.push_back(flags.fucosylated);
    classes.sialylated.push_back(flags.sialylated);
  }
  chartora::Matrix z;
  // z has a row per enzyme in enzyme leaf order, each with glycoforms in glycoform leaf order, so
  // z[0][1] pairs the first enzyme leaf with the second glycoform leaf.
  for (const std::int64_t e : enzyme_leaves) {
    y.push_back(correlations.columns[kept.columns[e]]);
    std::vector<double>& row = z.emplace_back();
    for (const std::int64_t g : glycoform_leaves) row.push_back(by_enzyme[e * n_g + g]);
  }
  return chartora::genz_corr_heatmap(z, x, y, classes);
}

chartora::Json calc_corr_genz(const std::string& expr_paths, const std::string& source,
                              const std::vector<std::string>& samples, const std::string& out_dir,
                              const std::string& module_dir) {
  const auto listed = validate_expr_paths(expr_paths);
  const auto genes = read_project_table(preprocessed_matrix(listed, source, out_dir), true);
  const auto glycoforms = read_project_table(preprocessed_matrix(listed, "Glycoform", out_dir), true);
  const Table correlations = genz_correlation(*glycoforms, *genes, enzyme_stages().genes, samples);
  // Drawing comes first, so an InputError for too few enzymes or glycoforms leaves any existing
  // corr_genz.txt unchanged.
  chartora::Json figure = genz_heatmap(correlations);
  write_project_table(correlations, module_dir + "/corr_genz.txt", true);
  return figure;
}

}  // namespace kalvora::callbacks
