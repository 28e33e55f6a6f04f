#include "callbacks/prep/phenotype_profiling.h"

#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include <filesystem>

#include "callbacks/prep/express_figure.h"
#include "callbacks/project/data_tables.h"
#include "callbacks/project/derived_record.h"
#include "callbacks/project/project_files.h"
#include "chartora/chartora.h"
#include "defaults/defaults.h"
#include "errors/errors.h"
#include "table/pytext.h"
#include "toolkit/toolkit.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {
namespace {

Json number_or_null(double v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// RdBu as plotly.py writes it out (plotly.js draws its own "RdBu" differently).
Json rdbu_colorscale() {
  static const char* const colours[] = {
      "rgb(103,0,31)",    "rgb(178,24,43)",   "rgb(214,96,77)",   "rgb(244,165,130)",
      "rgb(253,219,199)", "rgb(247,247,247)", "rgb(209,229,240)", "rgb(146,197,222)",
      "rgb(67,147,195)",  "rgb(33,102,172)",  "rgb(5,48,97)"};
  Json scale = Json::array();
  for (int i = 0; i <= 10; ++i) scale.push_back({i / 10.0, colours[i]});
  return scale;
}

// The two tables derived from the sample-information file are computed again together, and
// replace their namesakes with their record, unless the record says they were derived from the
// file as it is now (and no interrupted write left anything to clear). Both stores ask at page
// load: the second waits for the folder's lock and finds them current.
void derive_phenotype_tables(const Project& project) {
  const std::string numeric = fs::path(project.phenotype_table_path("numeric")).filename().string();
  const std::string corr = fs::path(project.phenotype_table_path("corr")).filename().string();
  const std::string folder = project.folder(Folder::PhenotypeProfiling);
  std::lock_guard hold(project.lock(Folder::PhenotypeProfiling));
  const Inputs now = inputs_now(*project.meta_file());
  const DerivedRecord record = read_record(project, Folder::PhenotypeProfiling);
  const auto current = [&](const std::string& name) {
    const auto it = record.find(name);
    return it != record.end() && it->second.inputs == now;
  };
  if (current(numeric) && current(corr) && !holds_leftovers(folder, {numeric, corr, derived_record_name}) &&
      is_file(folder + "/" + numeric) && is_file(folder + "/" + corr))
    return;
  const Table info = phenotype_columns(*project.info());
  project.replace_results(Folder::PhenotypeProfiling,
                          {{numeric, std::make_shared<const Table>(toolkit::build_numeric_info_df(info)), true},
                           {corr, std::make_shared<const Table>(toolkit::calc_profile_corr(info)), true},
                           record_file({{numeric, {now, std::nullopt}}, {corr, {now, std::nullopt}}})});
}

}  // namespace

OptionList update_profile_phenotypes(const Project& project) {
  OptionList result;
  if (!project.meta_file()) return result;
  const auto info = project.info();
  if (info->columns.empty()) return result;
  for (const std::string& name : info->columns) result.options.push_back(option_of(name));
  const bool has_default = info->find_column(defaults::default_phenotype).has_value();
  result.value = has_default ? defaults::default_phenotype : info->columns.front();
  return result;
}

std::vector<std::pair<Json, std::int64_t>> phenotype_value_counts(const Table& info,
                                                                  const std::string& phenotype) {
  const Column& column = info.column(phenotype);
  std::vector<std::pair<Json, std::int64_t>> counts;
  // Within one column equal values have equal text, and a missing cell's "NA" is the text
  // a present "NA" would have, as the two share one entry.
  std::map<std::string, std::size_t> position;
  for (std::size_t r = 0; r < column.size(); ++r) {
    const bool missing = column.missing(r);
    const std::string key = missing ? "NA" : column.text(r);
    auto [it, fresh] = position.emplace(key, counts.size());
    if (fresh) counts.emplace_back(missing ? Json("NA") : cell_json(column.cell(r)), 0);
    ++counts[it->second].second;
  }
  return counts;
}

Json value_counts_bar(const Table& info, const std::string& name, bool add_number) {
  Json x = Json::array(), y = Json::array(), text = Json::array();
  for (const auto& [value, count] : phenotype_value_counts(info, name)) {
    x.push_back(value);
    y.push_back(count);
    text.push_back(static_cast<double>(count));
  }
  Json trace = Json::object();
  trace["alignmentgroup"] = "True";
  trace["hovertemplate"] = name + "=%{x}<br>Count=%{" + (add_number ? "text" : "y") + "}<extra></extra>";
  trace["legendgroup"] = "";
  trace["marker"] = {{"color", "#636efa"}, {"pattern", {{"shape", ""}}}};
  trace["name"] = "";
  trace["offsetgroup"] = "";
  trace["orientation"] = "v";
  trace["showlegend"] = false;
  if (add_number) trace["text"] = std::move(text);
  trace["textposition"] = "auto";
  trace["x"] = std::move(x);
  trace["xaxis"] = "x";
  trace["y"] = std::move(y);
  trace["yaxis"] = "y";
  trace["type"] = "bar";

  Json figure = express_figure(std::move(trace), name, "Count", "barmode", "relative");
  const Json axis = {{"autorange", true}, {"linecolor", "black"}};
  Json layout = Json::object();
  layout["xaxis"] = axis;
  layout["yaxis"] = axis;
  layout["margin"] = {{"l", 20}, {"r", 20}, {"t", 20}, {"b", 20}};
  layout["paper_bgcolor"] = "White";
  layout["plot_bgcolor"] = "White";
  layout["height"] = defaults::default_figure_height;
  update_layout(figure, layout);
  return figure;
}

Json update_profile_distr(const Project& project, const std::string& phenotype, bool add_number) {
  const auto info = project.info();
  if (!info->find_column(phenotype))
    throw InputError("The sample-information table has no phenotype " + py_repr_text(phenotype) +
                     " (profile-phenotype-dropdown).");
  return value_counts_bar(*info, phenotype, add_number);
}

std::string update_numeric_phenotype_inter(const Project& project) {
  derive_phenotype_tables(project);
  return project.phenotype_table_path("numeric");
}

std::string update_phenotype_corr_inter(const Project& project) {
  derive_phenotype_tables(project);
  return project.phenotype_table_path("corr");
}

Json phenotype_corr_heatmap(const Table& df) {
  Json z = Json::array();
  for (std::size_t r = 0; r < df.n_rows(); ++r) {
    Json row = Json::array();
    for (const Column& column : df.data) row.push_back(number_or_null(column.number(r)));
    z.push_back(std::move(row));
  }
  Json heatmap = Json::object();
  heatmap["colorscale"] = rdbu_colorscale();
  heatmap["reversescale"] = true;
  heatmap["x"] = df.index;
  heatmap["y"] = df.index;
  heatmap["z"] = std::move(z);
  heatmap["zmax"] = 1;
  heatmap["zmin"] = -1;
  heatmap["type"] = "heatmap";

  const Json axis = {{"autorange", true}, {"showgrid", false}, {"zeroline", false},
                     {"showticklabels", false}, {"ticks", ""}};
  Json layout = Json::object();
  layout["template"] = chartora::plotly_template();
  layout["margin"] = {{"t", 20}, {"r", 20}, {"b", 20}, {"l", 20}};
  layout["xaxis"] = axis;
  layout["yaxis"] = axis;
  layout["showlegend"] = false;
  layout["height"] = defaults::default_figure_height;
  // No autosize: false, which would draw the heatmap at plotly.js's default 700 pixels, wider
  // than its card, and make the whole page scroll sideways. It takes its card's width.
  layout["plot_bgcolor"] = "White";
  layout["paper_bgcolor"] = "White";
  Json figure = Json::object();
  // Moved in, not listed: an initializer list would copy every point of the trace.
  figure["data"] = Json::array();
  figure["data"].push_back(std::move(heatmap));
  figure["layout"] = std::move(layout);
  return figure;
}

Json update_phenotype_corr_fig(const Project& project, const std::string& corr_phenotype_path) {
  return phenotype_corr_heatmap(*project.table(corr_phenotype_path));
}

}  // namespace kalvora::callbacks
