#include "callbacks/preprocess_refresh.h"

#include <cmath>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include <tbb/parallel_for.h>

#include "callbacks/data_tables.h"
#include "callbacks/express_figure.h"
#include "callbacks/folder_lock.h"
#include "callbacks/my_path.h"
#include "callbacks/preprocess_run.h"
#include "callbacks/preprocess_settings.h"
#include "chartora/chartora.h"
#include "defaults/defaults.h"
#include "preprocess/preprocess.h"
#include "table/write_table.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {
namespace {

// The file of a source of the project paths; nothing else may be read.
std::string source_file(const MyPath& my_path, const std::string& source) {
  for (const auto& [name, file] : my_path.get_expression_files())
    if (name == source) return fix_path(file);
  throw std::invalid_argument("'" + source + "' is not a source of the project paths");
}

// Sets `value` in `column` at every row whose Source is `source`, adding the column if needed.
void set_in_source_rows(Table& settings, const std::string& column, const std::string& source,
                        const Cell& value) {
  const Column& sources = settings.column("Source");
  const auto existing = settings.find_column(column);
  std::vector<Cell> cells;
  cells.reserve(settings.n_rows());
  for (std::size_t r = 0; r < settings.n_rows(); ++r) {
    const bool match = !sources.missing(r) && sources.text(r) == source;
    cells.push_back(match ? value : existing ? settings.data[*existing].cell(r) : Cell{});
  }
  if (existing) settings.data[*existing] = settings_column(cells);
  else settings.add_column(column, settings_column(cells));
}

}  // namespace

Json sample_distribution_fig(const Table& matrix, const std::string& title) {
  // The long form of the matrix: feature by feature, every sample in row order. A matrix of
  // 200 samples by 20,000 features makes four million points, so the columns are filled in
  // parallel, each into its own slice of the two arrays.
  const std::size_t rows = matrix.n_rows();
  Json::array_t x(rows * matrix.n_cols()), y(rows * matrix.n_cols());
  tbb::parallel_for(std::size_t{0}, matrix.n_cols(), [&](std::size_t c) {
    const Column& column = matrix.data[c];
    for (std::size_t r = 0; r < rows; ++r) {
      x[c * rows + r] = matrix.index[r];
      const double v = column.number(r);
      if (std::isfinite(v)) y[c * rows + r] = v;
    }
  });
  Json trace = Json::object();
  trace["alignmentgroup"] = "True";
  trace["hovertemplate"] = "SampleID=%{x}<br>value=%{y}<extra></extra>";
  trace["legendgroup"] = "";
  trace["marker"] = {{"color", "#636efa"}};
  trace["name"] = "";
  trace["notched"] = false;
  trace["offsetgroup"] = "";
  trace["orientation"] = "v";
  trace["showlegend"] = false;
  trace["x"] = std::move(x);
  trace["x0"] = " ";
  trace["xaxis"] = "x";
  trace["y"] = std::move(y);
  trace["y0"] = " ";
  trace["yaxis"] = "y";
  trace["type"] = "box";

  Json figure = express_figure(std::move(trace), "SampleID", "value", "boxmode", "group");
  Json layout = Json::object();
  layout["margin"] = {{"l", 20}, {"r", 20}, {"t", 50}, {"b", 20}};
  layout["xaxis"] = {{"autorange", true}, {"showgrid", false},  {"zeroline", false},
                     {"linecolor", "black"}, {"showticklabels", false}, {"ticks", ""},
                     {"showline", true},  {"mirror", true}};
  layout["yaxis"] = {{"showline", true}, {"mirror", true}, {"linecolor", "black"}};
  layout["title"] = {{"text", title}};
  layout["paper_bgcolor"] = "White";
  layout["plot_bgcolor"] = "White";
  layout["height"] = defaults::default_figure_height;
  update_layout(figure, layout);
  return figure;
}

Json update_preprocess_figure(const std::string& paths, const Json& source, const Json& p_trans,
                              const Json& p_miss, const Json& p_norm, const Json& p_impute,
                              bool button_triggered) {
  MyPath my_path(paths);
  const std::string settings_path = my_path.get_preprocess_param_path();
  if (!fs::exists(settings_path)) return chartora::build_default_fig(defaults::default_figure_height);
  const std::string name = py_str_value(source);

  // Only a refresh that writes takes the folder's lock; a drawing one reads finished files.
  std::unique_lock<std::mutex> lock;
  if (button_triggered) lock = std::unique_lock(folder_lock(my_path.get_preprocess_dir()));

  Table settings = read_settings_table(settings_path);
  const auto row = first_settings_row(settings, name);
  if (!row) throw std::out_of_range("the preprocess settings table has no row for source '" + name + "'");

  const preprocess::Settings chosen =
      button_triggered ? preprocess::Settings{.transformation = json_cell(p_trans),
                                              .normalization = json_cell(p_norm),
                                              .imputation = json_cell(p_impute),
                                              .filter = json_cell(p_miss)}
                       : preprocess::Settings::from_row(settings, *row);
  const std::string file = source_file(my_path, name);
  const Table matrix = preprocess::preprocess(read_source_matrix(name, file), chosen);
  Json figure = sample_distribution_fig(matrix, name);
  if (!button_triggered) return figure;

  write_table(matrix, preprocessed_matrix_path(my_path.get_preprocess_dir(), file));
  set_in_source_rows(settings, "Transformation", name, chosen.transformation);
  set_in_source_rows(settings, "Filter", name, chosen.filter);
  set_in_source_rows(settings, "Normalization", name, chosen.normalization);
  set_in_source_rows(settings, "Imputation", name, chosen.imputation);
  write_settings_table(settings, settings_path);
  return figure;
}

}  // namespace kalvora::callbacks
