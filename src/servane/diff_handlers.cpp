// The differential-expression card: group choices, the run, and the figures drawn from the
// run's tables on disk.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "callbacks/differential/diff_groups.h"
#include "callbacks/differential/diff_run.h"
#include "callbacks/project/callback_helpers.h"
#include "callbacks/project/input_stamps.h"
#include "callbacks/project/project_files.h"
#include "chartora/chartora.h"
#include "defaults/defaults.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "servane/group_choice.h"
#include "servane/kept_results.h"
#include "servane/searched_options.h"
#include "servane/wiring.h"
#include "table/pytext.h"
#include "web/dash/dash.h"

namespace kalvora::servane {

namespace {

constexpr int figure_height = defaults::default_figure_height - 100;

Json placeholder() { return chartora::build_default_fig(figure_height); }

// The summary of the run the "diff-inter" store names, or nothing when it names none.
std::shared_ptr<const Table> diff_summary(const Project& project, const PageValues& page) {
  const auto path = project.stored_result(page.text("diff-inter"));
  if (!path) return nullptr;
  return project.result(*path);
}

// A text the summary holds for the run, as the run wrote it (a group as the dropdowns offer it,
// "nan" for the samples without a value); nothing when absent.
std::optional<std::string> summary_text(const Table& summary, std::size_t row, const char* column) {
  const auto col = summary.find_column(column);
  if (!col || summary.data[*col].missing(row)) return std::nullopt;
  return summary.data[*col].text(row);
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

// The one feature's values as the box plot takes them: a row of samples.
Table feature_row(const Table& matrix, const std::string& feature) {
  Table row;
  const auto col = matrix.find_column(feature);
  if (!col) return row;
  row.index = {feature};
  const Column& values = matrix.data[*col];
  for (std::size_t r = 0; r < matrix.n_rows(); ++r)
    row.add_column(matrix.index[r], Column::of_floats({values.number(r)}));
  return row;
}

constexpr const char* run_button = "run-diff-button";
constexpr const char* run_name = "differential-expression";
constexpr const char* phenotype_id = "phenotype-dropdown";
constexpr const char* target_id = "target-groups-dropdown";
constexpr const char* reference_id = "refer-groups-dropdown";

// The phenotype and groups come from chosen_groups(); a first run waits for the other choices.
const RunSection diff_section{Folder::Differential, run_button,
                              {"diff-data-source-dropdown", "diff-exp-analysis-methods-dropdown"},
                              "loading-output-diff-calculation"};

// The run's settings that no other handler writes: a reloaded page takes them from the kept
// result, else keeps the page's own.
const char* const kept_settings[][2] = {{"diff-exp-analysis-methods-dropdown", "Method"},
                                        {"diff-fdr-input", "FDR"},
                                        {"diff-log2fc-input", "FoldChange"}};

// The groups the group dropdowns offer for `phenotype`, with the pair they select: the kept
// result's when it was computed for this phenotype and both are still offered, else
// choose_groups(). Nothing without a sample-information table or two groups.
std::optional<GroupChoice> offered_groups(const Project& project, const std::string& phenotype) {
  if (!project.has_info()) return std::nullopt;
  auto choice = choose_groups(*project.info(), phenotype);
  if (!choice) return std::nullopt;
  const auto kept = kept_summary(project, Folder::Differential);
  const auto offers = [&](const std::vector<std::string>& group) {
    return group.size() == 1 && std::find(choice->groups.begin(), choice->groups.end(), group[0]) != choice->groups.end();
  };
  const auto target = kept_texts(kept.get(), "TargetGroup");
  const auto reference = kept_texts(kept.get(), "RefGroup");
  if (kept_texts(kept.get(), "Phenotype") == std::vector<std::string>{phenotype} && offers(target) && offers(reference)) {
    choice->target = target[0];
    choice->reference = reference[0];
  }
  return choice;
}

struct PhenotypeGroups {
  std::optional<std::string> phenotype, target, reference;
};

// The phenotype and groups a run takes. A press takes the page's. Any other call takes, for
// those the page has not filled yet, what the phenotype and group dropdowns' own callbacks
// select (the page calls the run before them at a first load), so the run is the one the page
// then shows; the page's groups go with the page's phenotype only.
PhenotypeGroups chosen_groups(const Project& project, const PageValues& page) {
  PhenotypeGroups chosen{page.choice(phenotype_id), page.choice(target_id), page.choice(reference_id)};
  if (page.pressed(run_button)) return chosen;
  if (page.unset(phenotype_id)) {
    auto offered = forwarded_phenotype(project, Folder::Differential, "Phenotype");
    if (offered != chosen.phenotype) chosen.target = chosen.reference = std::nullopt;
    chosen.phenotype = std::move(offered);
  }
  const auto groups = chosen.phenotype ? offered_groups(project, *chosen.phenotype) : std::nullopt;
  if (!chosen.target || page.unset(target_id)) chosen.target = groups ? std::optional(groups->target) : std::nullopt;
  if (!chosen.reference || page.unset(reference_id))
    chosen.reference = groups ? std::optional(groups->reference) : std::nullopt;
  return chosen;
}

callbacks::DiffRunRequest diff_request(const PageValues& page, const PhenotypeGroups& groups) {
  callbacks::DiffRunRequest request;
  request.sources = page.choices("diff-data-source-dropdown");
  if (request.sources.empty())
    throw InputError("Choose at least one data source (" + layout::quoted_label("diff-data-source-dropdown") + ").");
  request.method = page.required_choice("diff-exp-analysis-methods-dropdown", "a method");
  request.phenotype = PageValues::required(groups.phenotype, phenotype_id, "a phenotype");
  request.target_group = PageValues::required(groups.target, target_id, "a target group");
  request.reference_group = PageValues::required(groups.reference, reference_id, "a reference group");
  request.fdr = page.required_number("diff-fdr-input", "the FDR threshold", Bounds{0, true, 1, false});
  request.fold_change = page.required_number("diff-log2fc-input", "the fold change",
                                             Bounds{0, true, std::numeric_limits<double>::infinity(), true});
  return request;
}

CallbackResult no_groups() { return outputs(Json::array(), Json(), Json::array(), Json()); }

}  // namespace

void add_update_diff_data_source(Wiring& w) {
  std::vector<Output> outs{Output("diff-data-source-dropdown", "options"), Output("diff-data-source-dropdown", "value")};
  std::vector<State> states;
  for (const auto& [id, column] : kept_settings) {
    outs.emplace_back(id, "value");
    states.emplace_back(id, "value");
  }
  states.emplace_back("Paths", "data");
  w.add(std::move(outs), {Input("preprocess-source-dropdown", "options")}, std::move(states),
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const auto kept = kept_summary(*c, Folder::Differential);
          CallbackResult answer = offered(args.input(0), kept_texts(kept.get(), "Source"), true);
          for (std::size_t i = 0; i < std::size(kept_settings); ++i) {
            Json value = kept_cell(kept.get(), kept_settings[i][1]);
            answer.emplace_back(value.is_null() ? args.state(i) : std::move(value));
          }
          return answer;
        });
}

void add_update_target_groups(Wiring& w) {
  w.add({Output(target_id, "options"), Output(target_id, "value"), Output(reference_id, "options"),
         Output(reference_id, "value")},
        {Input(phenotype_id, "value")}, {}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const auto phenotype = PageValues(args).choice(phenotype_id);
          const auto choice = phenotype ? offered_groups(*c, *phenotype) : std::nullopt;
          if (!choice) return no_groups();
          const Json options = web::options_of(choice->groups);
          return outputs(options, choice->target, options, choice->reference);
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
          const PageValues page(args);
          const RunAnswers answers{[](const std::string& summary, Json message) {
                                     return outputs(Json(summary), std::move(message));
                                   },
                                   [](Json message) { return outputs(Json(""), std::move(message)); },
                                   [&] {
                                     const auto request = diff_request(page, chosen_groups(*c, page));
                                     std::string summary = callbacks::update_diff_inter(*c, request);
                                     Json line = section_line(*c, diff_section, summary);
                                     return outputs(Json(std::move(summary)), std::move(line));
                                   }};
          if (page.pressed(run_button)) {
            // Without the sample information there are no groups to ask for: say what is missing.
            require_info(*c, run_name);
          } else if (!c->out_dir_exists()) {
            return outputs(Json(""), loading);
          } else if (!c->has_info()) {
            return outputs(Json(""), info_notice(*c, run_name));
          }
          return run_or_keep(*c, page, diff_section, answers);
        });
  add_running_line(w, diff_section);
}

void add_diff_matrix_notice(Wiring& w) { add_matrix_notice(w, diff_section, {std::string(diff_section.line)}); }

void add_update_diff_figure_source(Wiring& w) {
  w.add({Output("diff-fig-source-dropdown", "options"), Output("diff-fig-source-dropdown", "value")},
        {Input("run-diff-button", "n_clicks"), Input("preprocess-source-dropdown", "options"),
         Input("diff-inter", "data")},
        {State("Paths", "data")}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const auto summary = diff_summary(*c, PageValues(args));
          Json sources = Json::array();
          if (summary && summary->find_column("Source")) {
            const Column& column = summary->column("Source");
            for (std::size_t row = 0; row < column.size(); ++row)
              sources.push_back(callbacks::cell_json(column.cell(row)));
          }
          auto list = callbacks::build_default_dropdown_by_list(sources);
          return outputs(std::move(list.options), std::move(list.value));
        });
}

void add_update_diff_figure_feature(Wiring& w) {
  w.add({Output("diff-gene-dropdown", "options"), Output("diff-gene-dropdown", "value")},
        {Input("run-diff-button", "n_clicks"), Input("diff-inter", "data"), Input("diff-fig-source-dropdown", "value"),
         Input("diff-gene-dropdown", "search_value")},
        {State("Paths", "data"), State("diff-gene-dropdown", "value")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const auto source = page.choice("diff-fig-source-dropdown");
          if (!source || !c->stored_result(page.text("diff-inter"))) return outputs(Json::array(), Json());
          const auto matrix = c->matrix(c->source(*source, layout::quoted_label("diff-fig-source-dropdown")));
          if (!matrix) return outputs(Json::array(), Json());
          std::vector<std::string> features = matrix->columns;
          std::sort(features.begin(), features.end());
          // Every feature is offered through the search: what the user types picks the list.
          if (args.triggered_by("diff-gene-dropdown.search_value"))
            return outputs(searched_options(features, page.typed("diff-gene-dropdown"), page.choice("diff-gene-dropdown")),
                           web::no_update);
          const auto first = features.empty() ? std::nullopt : std::optional<std::string>(features.front());
          return outputs(searched_options(features, std::nullopt, first), first ? Json(*first) : Json());
        });
}

void add_update_diff_volcano(Wiring& w) {
  w.add({Output("diff-volcano-fig", "figure"), Output("loading-output-diff-volcano", "children")},
        {Input("run-diff-button", "n_clicks"), Input("diff-inter", "data"), Input("diff-fig-source-dropdown", "value")},
        {State("Paths", "data")}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const auto summary_path = c->stored_result(page.text("diff-inter"));
          const auto source = page.choice("diff-fig-source-dropdown");
          if (!summary_path || !source) return outputs(placeholder(), loading);
          const auto summary = c->result(*summary_path);
          const auto row = source_row(*summary, *source);
          if (!row) return outputs(placeholder(), replaced_notice());
          const auto diff_path = summary_text(*summary, *row, "DiffPath");
          if (!diff_path) return outputs(placeholder(), loading);
          const auto table = c->table(c->listed_result(*diff_path, *summary_path));
          // Guides, legend and significance classes all follow the cut-offs of this run.
          return outputs(chartora::volcano(*table, "Log2FC(median)", "-Log10(FDR)", figure_height, *source,
                                    run_cutoff(*summary, *row, "FDR", 0.01), run_cutoff(*summary, *row, "FoldChange", 2)),
                  loading);
        });
}

void add_update_diff_box(Wiring& w) {
  w.add({Output("diff-box-fig", "figure"), Output("loading-output-diff-box", "children")},
        {Input("run-diff-button", "n_clicks"), Input("diff-inter", "data"), Input("diff-fig-source-dropdown", "value"),
         Input("diff-gene-dropdown", "value")},
        {State("Paths", "data"), State("target-groups-dropdown", "value"), State("refer-groups-dropdown", "value"),
         State("phenotype-dropdown", "value"), State("path-check-result", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const auto summary = diff_summary(*c, page);
          const auto source = page.choice("diff-fig-source-dropdown");
          const auto feature = page.choice("diff-gene-dropdown");
          if (!summary || !source || !feature || !c->has_info()) return outputs(placeholder(), loading);
          // The groups of the run the volcano shows, not the dropdowns' current choice.
          const auto row = source_row(*summary, *source);
          if (!row) return outputs(placeholder(), replaced_notice());
          const auto phenotype = summary_text(*summary, *row, "Phenotype");
          const auto target = summary_text(*summary, *row, "TargetGroup");
          const auto reference = summary_text(*summary, *row, "RefGroup");
          const auto matrix = c->matrix(c->source(*source, layout::quoted_label("diff-fig-source-dropdown")));
          if (!matrix || !phenotype || !target || !reference) return outputs(placeholder(), loading);
          const auto info = c->info();
          if (!info->find_column(*phenotype)) return outputs(placeholder(), loading);
          // Groups are matched on the text of the cells, as the run matched them.
          const auto target_samples = callbacks::group_samples(*info, *phenotype, *target, info->index);
          const auto reference_samples = callbacks::group_samples(*info, *phenotype, *reference, info->index);
          // The boxes are drawn from the data as it is now, beside a volcano of the result as it
          // was computed: when that source's data changed since, the figure itself says so.
          std::vector<std::string> notes;
          if (const auto changed = callbacks::changed_inputs(*c, *summary, *row); !changed.empty())
            notes.push_back("Drawn from the data as it is now: the differential result was computed before " +
                            callbacks::changed_text(changed) + " changed.");
          return outputs(chartora::boxplot(feature_row(*matrix, *feature), *feature, target_samples, reference_samples,
                                    *target, *reference, *feature, figure_height, notes),
                  loading);
        });
}

}  // namespace kalvora::servane
