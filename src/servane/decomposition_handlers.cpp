// The dimensionality-reduction card: the run, the figure choices and the two figures drawn
// from the run's tables on disk.
#include <algorithm>

#include "callbacks/decomposition/decomposition_figures.h"
#include "callbacks/decomposition/decomposition_run.h"
#include "callbacks/decomposition/features_used.h"
#include "callbacks/project/project_files.h"
#include "chartora/chartora.h"
#include "defaults/defaults.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "servane/kept_results.h"
#include "servane/wiring.h"
#include "web/dash/dash.h"

namespace kalvora::servane {

namespace {

// Both figures and all their placeholders use this one height, so a placeholder fills a figure's
// place at the same size.
constexpr int figure_height = defaults::default_figure_height;
constexpr const char* run_button = "run-decomposition-button";
constexpr const char* run_name = "principal-components";
constexpr const char* store = "decomposition-inter";
constexpr const char* source_dropdown = "decomposition-data-source-dropdown";
constexpr const char* figure_source = "decomposition-figure-source-dropdown";
constexpr const char* figure_phenotype = "decomposition-figure-phenotype-dropdown";
constexpr const char* method_dropdown = "decomposition-method-dropdown";

// The run's section is its folder, its button, the two dropdowns whose choices the run takes, the
// line that carries its messages, and the function reporting the features used. This one object
// feeds run_or_keep, section_line, add_running_line and add_matrix_notice below.
const RunSection decomposition_section{Folder::Decomposition, run_button, {source_dropdown, method_dropdown},
                                       "loading-output-decomposition", callbacks::decomposition_features_used};

// An empty options list with a null value clears a dropdown so that it selects nothing.
CallbackResult no_choice() { return outputs(Json::array(), Json()); }

// The values offered, `preferred` selected when among them, else the first.
CallbackResult choices(const std::vector<std::string>& values, const std::string& preferred = {}) {
  // With no values there is no front() to fall back on, so the dropdown is cleared instead.
  if (values.empty()) return no_choice();
  // For example, with values {"RNA", "Protein"}, a preferred "Protein" is selected, while a
  // preferred "Age" falls back to "RNA".
  const bool has_preferred = std::find(values.begin(), values.end(), preferred) != values.end();
  return outputs(web::options_of(values), Json(has_preferred ? preferred : values.front()));
}

// The summary the store names, when the output root still exists.
std::optional<std::string> stored_summary(const Project& project, const PageValues& page) {
  // If the output root is gone, a store that still names a summary yields nothing, so both figures
  // and the source choices drop to their empty states.
  if (!project.out_dir_exists()) return std::nullopt;
  return project.stored_result(page.text(store));
}

// Both figures share these inputs, so each redraws on a press, a new stored summary, a new source
// or a new phenotype. The second figure redraws on a phenotype change even though it does not take
// one.
std::vector<Input> figure_inputs() {
  return {Input(run_button, "n_clicks"), Input(store, "data"), Input(figure_source, "value"),
          Input(figure_phenotype, "value")};
}

}  // namespace

void add_update_decomposition_figure_source(Wiring& w) {
  w.add({Output(figure_source, "options"), Output(figure_source, "value")},
        {Input(run_button, "n_clicks"), Input("preprocess-source-dropdown", "options"), Input(store, "data")},
        {State("Paths", "data")}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          // No preferred source is passed, so the summary's first source is selected each time the
          // choices are rebuilt.
          const auto summary = stored_summary(*c, PageValues(args));
          if (!summary) return no_choice();
          return choices(callbacks::summary_sources(*c->result(*summary)));
        });
}

void add_update_decomposition_figure_phenotype(Wiring& w) {
  w.add({Output(figure_phenotype, "options"), Output(figure_phenotype, "value")},
        {Input(run_button, "n_clicks"), Input("preprocess-source-dropdown", "options")}, {},
        [c = w.context()](const CallbackArgs&) -> CallbackResult {
          // The phenotypes come from the sample-information table. Without that table, or without
          // the output root, the dropdown is cleared.
          if (!c->has_info() || !c->out_dir_exists()) return no_choice();
          // Not a choice of the run: every press and page load starts it again at the default.
          return choices(callbacks::label_phenotypes(*c->info()), std::string(defaults::default_phenotype));
        });
}

// The loading indicator turns while the principal components are computed, and its content is
// the section's message line: what a press is refused for (a page load says the same of a missing
// sample-information table), or that a kept result is out of date.
void add_update_decomposition_inter(Wiring& w) {
  w.add({Output(store, "data"), Output("loading-output-decomposition", "children")},
        {Input(run_button, "n_clicks"), Input("preprocess-source-dropdown", "options"), Input(source_dropdown, "options")},
        {State(source_dropdown, "value"), State(method_dropdown, "value"), State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          // These are the three answers run_or_keep picks from: a kept summary stored with its
          // message, nothing stored, or a fresh run.
          const RunAnswers answers{[](const std::string& summary, Json message) {
                                     return outputs(Json(summary), std::move(message));
                                   },
                                   [](Json message) { return outputs(Json(), std::move(message)); },
                                   [&] {
                                     const callbacks::DecompositionRunRequest request{
                                         page.choices(source_dropdown), page.choice(method_dropdown).value_or("")};
                                     if (request.sources.empty())
                                       throw InputError("Choose at least one data source (" +
                                                        layout::quoted_label(source_dropdown) + ").");
                                     // A run that yields no summary leaves the store null and the
                                     // line at loading, rather than naming a result.
                                     const auto summary = callbacks::update_decomposition_inter(*c, request);
                                     if (!summary) return outputs(Json(), loading);
                                     Json line = section_line(*c, decomposition_section, *summary);
                                     return outputs(Json(*summary), std::move(line));
                                   }};
          // The sample-information check comes before the output-root check. A press without the
          // table goes to require_info first, and otherwise only the notice is shown.
          if (!c->has_info()) {
            if (page.pressed(run_button)) require_info(*c, run_name);
            return outputs(Json(), info_notice(*c, run_name));
          }
          // Only a page load is stopped by a missing output root; a press still reaches
          // run_or_keep.
          if (!page.pressed(run_button) && !c->out_dir_exists()) return outputs(Json(), loading);
          return run_or_keep(*c, page, decomposition_section, answers);
        });
  // This registers the section's running line as a callback of its own, keyed on the same section
  // object.
  add_running_line(w, decomposition_section);
}

void add_decomposition_matrix_notice(Wiring& w) {
  // Here the notice goes only to the section's message line, since the figures have no loading
  // line.
  add_matrix_notice(w, decomposition_section, {std::string(decomposition_section.line)});
}

void add_update_decomposition_figure1(Wiring& w) {
  // add_bare registers a callback with the figure as its single output, so no message line is
  // written.
  w.add_bare(Output("decomposition-figure-1", "figure"), figure_inputs(), {State("Paths", "data")},
             [c = w.context()](const CallbackArgs& args) -> CallbackResult {
               const PageValues page(args);
               const auto summary = stored_summary(*c, page);
               const auto source = page.choice(figure_source);
               if (!summary || !source) return outputs(chartora::build_default_fig(figure_height));
               // If the chosen source is not among the summary's rows, the figure shows the
               // replaced placeholder rather than drawing stale data.
               if (!source_row(*c->result(*summary), *source)) return outputs(replaced_placeholder(figure_height));
               // The phenotype is passed on as an optional, so the first figure is still drawn
               // while the phenotype dropdown is empty.
               return outputs(callbacks::update_decomposition_figure1(*c, *source, page.choice(figure_phenotype),
                                                                      *summary, figure_height));
             });
}

void add_update_decomposition_figure2(Wiring& w) {
  w.add_bare(Output("decomposition-figure-2", "figure"), figure_inputs(), {State("Paths", "data")},
             [c = w.context()](const CallbackArgs& args) -> CallbackResult {
               const PageValues page(args);
               const auto summary = stored_summary(*c, page);
               const auto source = page.choice(figure_source);
               if (!summary || !source) return outputs(chartora::build_default_fig(figure_height));
               if (!source_row(*c->result(*summary), *source)) return outputs(replaced_placeholder(figure_height));
               // Unlike the first figure, this one is drawn from the source and summary alone,
               // with no phenotype.
               return outputs(callbacks::update_decomposition_figure2(*c, *source, *summary, figure_height));
             });
}

}  // namespace kalvora::servane
