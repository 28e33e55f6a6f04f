// The differential-expression card: group choices, the run, and the figures drawn from the
// run's tables on disk.
#include <algorithm>
#include <cmath>

#include "callbacks/callback_helpers.h"
#include "callbacks/data_tables.h"
#include "callbacks/diff_groups.h"
#include "callbacks/diff_run.h"
#include "callbacks/result_tables.h"
#include "chartora/chartora.h"
#include "defaults/defaults.h"
#include "servane/group_choice.h"
#include "servane/wiring.h"
#include "table/pytext.h"
#include "web/components.h"

namespace kalvora::servane {

namespace {

const Json loading = "";
constexpr int figure_height = defaults::default_figure_height - 100;

Json placeholder() { return chartora::build_default_fig(figure_height); }

// The run's summary, when the output root and the summary both exist.
std::optional<Table> diff_summary(const AppContext& c, const Json& diff_result_path) {
  if (!path_exists(c.out_dir()) || !path_exists(diff_result_path)) return std::nullopt;
  return callbacks::read_result_path(diff_result_path.get<std::string>());
}

// The row of `source` in the summary, compared as text.
std::optional<std::size_t> summary_row(const Table& summary, const std::string& source) {
  const auto col = summary.find_column("Source");
  if (!col) return std::nullopt;
  for (std::size_t row = 0; row < summary.n_rows(); ++row)
    if (summary.data[*col].text(row) == source) return row;
  return std::nullopt;
}

// A cut-off of the run as the summary holds it; `fallback` when the column or number is absent.
chartora::PyNumber run_cutoff(const Table& summary, std::size_t row, const char* column, chartora::PyNumber fallback) {
  const auto col = summary.find_column(column);
  if (!col) return fallback;
  const Cell cell = summary.at(row, *col);
  if (const auto* i = std::get_if<std::int64_t>(&cell)) return chartora::PyNumber(*i);
  if (const auto* d = std::get_if<double>(&cell); d && !std::isnan(*d)) return chartora::PyNumber(*d);
  return fallback;
}

// The preprocessed matrix of `source` when it exists; sources must be keys of the project.
std::optional<Table> preprocessed_matrix(const AppContext& c, const std::string& source) {
  const std::string path = c.my_path.get_preprocess_path(std::optional<std::string>(source));
  if (!path_exists(std::optional<std::string>(path))) return std::nullopt;
  return callbacks::read_expr_path(path);
}

CallbackResult no_groups() { return {Json::array(), Json(), Json::array(), Json()}; }

}  // namespace

void add_update_target_groups(Wiring& w) {
  w.add({Output("target-groups-dropdown", "options"), Output("target-groups-dropdown", "value"),
         Output("refer-groups-dropdown", "options"), Output("refer-groups-dropdown", "value")},
        {Input("phenotype-dropdown", "value")}, {}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const auto meta = c->meta_path();
          if (!path_exists(meta)) return no_groups();
          const Table info = callbacks::read_info_file(*meta);
          const auto phenotype = text_value(args.input(0));
          if (!phenotype) return no_groups();
          const auto choice = choose_groups(info, *phenotype);
          if (!choice) return no_groups();
          const Json options = web::options_of(choice->groups);
          return {options, choice->target, options, choice->reference};
        });
}

void add_update_diff_inter(Wiring& w) {
  w.add({Output("diff-inter", "data"), Output("loading-output-diff-calculation", "children")},
        {Input("diff-data-source-dropdown", "value"), Input("preprocess-source-dropdown", "options"),
         Input("run-diff-button", "n_clicks")},
        {State("diff-exp-analysis-methods-dropdown", "value"), State("target-groups-dropdown", "value"),
         State("refer-groups-dropdown", "value"), State("phenotype-dropdown", "value"),
         State("diff-fdr-input", "value"), State("diff-log2fc-input", "value"), State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          auto kwargs = callbacks::build_default_kwargs(args.inputs, args.states, args.values);
          // At page load the groups are still being chosen: no run until every choice is made.
          const char* choices[] = {"diff-data-source-dropdown", "diff-exp-analysis-methods-dropdown",
                                   "phenotype-dropdown", "target-groups-dropdown", "refer-groups-dropdown"};
          if (std::any_of(std::begin(choices), std::end(choices), [&](const char* id) { return blank(kwargs[id]); }))
            return {Json(""), loading};
          kwargs["diff-data-source-dropdown"] = choice_list(kwargs["diff-data-source-dropdown"]);
          if (!path_exists(c->meta_path()) || !path_exists(c->out_dir())) return {Json(""), loading};
          return {Json(callbacks::update_diff_inter(kwargs)), loading};
        });
}

void add_update_diff_figure_source(Wiring& w) {
  w.add({Output("diff-fig-source-dropdown", "options"), Output("diff-fig-source-dropdown", "value")},
        {Input("run-diff-button", "n_clicks"), Input("preprocess-source-dropdown", "options"),
         Input("diff-inter", "data")},
        {State("Paths", "data")}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const auto summary = diff_summary(*c, args.input(2));
          Json sources = Json::array();
          if (summary && summary->find_column("Source")) {
            const Column& column = summary->column("Source");
            for (std::size_t row = 0; row < column.size(); ++row)
              sources.push_back(callbacks::cell_json(column.cell(row)));
          }
          const auto list = callbacks::build_default_dropdown_by_list(sources);
          return {list.options, list.value};
        });
}

void add_update_diff_figure_feature(Wiring& w) {
  w.add({Output("diff-gene-dropdown", "options"), Output("diff-gene-dropdown", "value")},
        {Input("run-diff-button", "n_clicks"), Input("diff-inter", "data"), Input("diff-fig-source-dropdown", "value")},
        {State("Paths", "data")}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const auto source = text_value(args.input(2));
          if (!source || !path_exists(c->out_dir()) || !path_exists(args.input(1))) return {Json::array(), Json()};
          const auto matrix = preprocessed_matrix(*c, *source);
          if (!matrix) return {Json::array(), Json()};
          std::vector<std::string> features = matrix->columns;
          std::sort(features.begin(), features.end());
          return {web::options_of(features), features.empty() ? Json() : Json(features.front())};
        });
}

void add_update_diff_volcano(Wiring& w) {
  w.add({Output("diff-volcano-fig", "figure"), Output("loading-output-diff-volcano", "children")},
        {Input("run-diff-button", "n_clicks"), Input("diff-inter", "data"), Input("diff-fig-source-dropdown", "value")},
        {State("Paths", "data")}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const auto summary = diff_summary(*c, args.input(1));
          const auto source = text_value(args.input(2));
          if (!summary || !source) return {placeholder(), loading};
          const auto row = summary_row(*summary, *source);
          if (!row) return {placeholder(), loading};
          const auto table = callbacks::read_expr_path(summary->column("DiffPath").text(*row));
          if (!table) return {placeholder(), loading};
          // Guides, legend and significance classes all follow the cut-offs of this run.
          return {chartora::volcano(*table, "Log2FC(median)", "-Log10(FDR)", figure_height, *source,
                                    run_cutoff(*summary, *row, "FDR", 0.01), run_cutoff(*summary, *row, "FoldChange", 2)),
                  loading};
        });
}

void add_update_diff_box(Wiring& w) {
  w.add({Output("diff-box-fig", "figure"), Output("loading-output-diff-box", "children")},
        {Input("run-diff-button", "n_clicks"), Input("diff-inter", "data"), Input("diff-fig-source-dropdown", "value"),
         Input("diff-gene-dropdown", "value")},
        {State("Paths", "data"), State("target-groups-dropdown", "value"), State("refer-groups-dropdown", "value"),
         State("phenotype-dropdown", "value"), State("path-check-result", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const auto kwargs = callbacks::build_default_kwargs(args.inputs, args.states, args.values);
          const auto source = text_value(kwargs["diff-fig-source-dropdown"]);
          const auto phenotype = text_value(kwargs["phenotype-dropdown"]);
          const auto meta = c->meta_path();
          if (!source || !phenotype || !path_exists(c->out_dir()) || !path_exists(kwargs["diff-inter"]) ||
              !path_exists(meta))
            return {placeholder(), loading};
          const auto matrix = preprocessed_matrix(*c, *source);
          if (!matrix) return {placeholder(), loading};
          const Table info = callbacks::read_info_file(*meta);
          // Groups are matched on the text of the cells, as the run matched them.
          auto samples_of = [&](const std::optional<std::string>& group) {
            return group ? callbacks::group_samples(info, *phenotype, *group, info.index) : std::vector<std::string>{};
          };
          const auto target = text_value(kwargs["target-groups-dropdown"]);
          const auto reference = text_value(kwargs["refer-groups-dropdown"]);
          const std::string feature = text_value(kwargs["diff-gene-dropdown"]).value_or("");
          return {chartora::boxplot(matrix->transposed(), feature, samples_of(target), samples_of(reference),
                                    target.value_or(""), reference.value_or(""), feature, figure_height),
                  loading};
        });
}

}  // namespace kalvora::servane
