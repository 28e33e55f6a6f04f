// The dimensionality-reduction card: the run, the figure choices and the two figures drawn
// from the run's tables on disk.
#include <algorithm>

#include "callbacks/decomposition_figures.h"
#include "callbacks/decomposition_run.h"
#include "callbacks/project_files.h"
#include "chartora/chartora.h"
#include "defaults/defaults.h"
#include "servane/wiring.h"
#include "web/components.h"

namespace kalvora::servane {

namespace {

constexpr int figure_height = defaults::default_figure_height;
constexpr const char* run_button = "run-decomposition-button";
constexpr const char* store = "decomposition-inter";
constexpr const char* source_dropdown = "decomposition-data-source-dropdown";
constexpr const char* figure_source = "decomposition-figure-source-dropdown";
constexpr const char* figure_phenotype = "decomposition-figure-phenotype-dropdown";

CallbackResult no_choice() { return outputs(Json::array(), Json()); }

// The values offered, `preferred` selected when among them, else the first.
CallbackResult choices(const std::vector<std::string>& values, const std::string& preferred = {}) {
  if (values.empty()) return no_choice();
  const bool has_preferred = std::find(values.begin(), values.end(), preferred) != values.end();
  return outputs(web::options_of(values), Json(has_preferred ? preferred : values.front()));
}

// The summary the store names, when the output root still exists.
std::optional<std::string> stored_summary(const Project& project, const PageValues& page) {
  if (!project.out_dir_exists()) return std::nullopt;
  return project.stored_result(page.text(store));
}

std::vector<Input> figure_inputs() {
  return {Input(run_button, "n_clicks"), Input(store, "data"), Input(figure_source, "value"),
          Input(figure_phenotype, "value")};
}

}  // namespace

void add_update_decomposition_figure_source(Wiring& w) {
  w.add({Output(figure_source, "options"), Output(figure_source, "value")},
        {Input(run_button, "n_clicks"), Input("preprocess-source-dropdown", "options"), Input(store, "data")},
        {State("Paths", "data")}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const auto summary = stored_summary(*c, PageValues(args));
          if (!summary) return no_choice();
          return choices(callbacks::summary_sources(*c->result(*summary)));
        });
}

void add_update_decomposition_figure_phenotype(Wiring& w) {
  w.add({Output(figure_phenotype, "options"), Output(figure_phenotype, "value")},
        {Input(run_button, "n_clicks"), Input("preprocess-source-dropdown", "options")}, {},
        [c = w.context()](const CallbackArgs&) -> CallbackResult {
          if (!c->has_info() || !c->out_dir_exists()) return no_choice();
          return choices(callbacks::label_phenotypes(*c->info()), defaults::default_phenotype);
        });
}

void add_update_decomposition_inter(Wiring& w) {
  w.add_bare(Output(store, "data"),
             {Input(run_button, "n_clicks"), Input("preprocess-source-dropdown", "options"),
              Input(source_dropdown, "options")},
             {State(source_dropdown, "value"), State("decomposition-method-dropdown", "value"), State("Paths", "data")},
             [c = w.context()](const CallbackArgs& args) -> CallbackResult {
               const PageValues page(args);
               if (!c->has_info()) return outputs(Json());
               const callbacks::DecompositionRunRequest request{page.choices(source_dropdown),
                                                                page.choice("decomposition-method-dropdown").value_or("")};
               // Only the run button replaces the results. Otherwise (page load, a list filled
               // anew) the last run stands; the first run starts once every choice is made.
               if (!page.pressed(run_button)) {
                 if (!c->out_dir_exists() || request.sources.empty()) return outputs(Json());
                 const std::string existing = c->summary_path(Folder::Decomposition);
                 if (callbacks::is_file(existing)) return outputs(Json(existing));
                 if (request.method.empty()) return outputs(Json());
               }
               const auto summary = callbacks::update_decomposition_inter(*c, request);
               return outputs(summary ? Json(*summary) : Json());
             });
}

void add_update_decomposition_figure1(Wiring& w) {
  w.add({Output("decomposition-figure-1", "figure"), Output("loading-output-decomposition", "children")},
        figure_inputs(), {State("Paths", "data")}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const auto summary = stored_summary(*c, page);
          const auto source = page.choice(figure_source);
          if (!summary || !source) return outputs(chartora::build_default_fig(figure_height), loading);
          return outputs(callbacks::update_decomposition_figure1(*c, *source, page.choice(figure_phenotype), *summary,
                                                          figure_height),
                  loading);
        });
}

void add_update_decomposition_figure2(Wiring& w) {
  w.add_bare(Output("decomposition-figure-2", "figure"), figure_inputs(), {State("Paths", "data")},
             [c = w.context()](const CallbackArgs& args) -> CallbackResult {
               const PageValues page(args);
               const auto summary = stored_summary(*c, page);
               const auto source = page.choice(figure_source);
               if (!summary || !source) return outputs(chartora::build_default_fig(figure_height));
               return outputs(callbacks::update_decomposition_figure2(*c, *source, *summary, figure_height));
             });
}

}  // namespace kalvora::servane
