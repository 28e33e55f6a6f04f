// Preprocessing, phenotype profiling and quality control: each handler hands the page's values
// to the callbacks function of the same name and adds the empty loading texts.
#include "callbacks/phenotype_profiling.h"
#include "callbacks/preprocess_refresh.h"
#include "callbacks/preprocess_run.h"
#include "callbacks/preprocess_settings.h"
#include "callbacks/quality_control.h"
#include "chartora/chartora.h"
#include "defaults/defaults.h"
#include "servane/wiring.h"

namespace kalvora::servane {

namespace {

const Json loading = "";

CallbackResult pair_of(const callbacks::OptionList& list) { return {list.options, list.value}; }

std::vector<std::string> ids_of(const std::vector<web::Dependency>& deps) {
  std::vector<std::string> ids;
  for (const auto& d : deps) ids.push_back(d.id);
  return ids;
}

}  // namespace

void add_init_preprocess_data(Wiring& w) {
  w.add({Output("preprocess-source-dropdown", "options"), Output("preprocess-source-dropdown", "value"),
         Output("loading-output-preprocess-distribution", "children")},
        {Input("Paths", "data")}, {}, [c = w.context()](const CallbackArgs&) -> CallbackResult {
          const auto list = callbacks::init_preprocess_data(c->paths_text);
          return {list.options, list.value, loading};
        });
}

void add_update_preprocess_parameters(Wiring& w) {
  w.add({Output("preprocess-transform-dropdown", "value"), Output("preprocess-max-miss-ratio-input", "value"),
         Output("preprocess-normalization-dropdown", "value"), Output("preprocess-imputation-dropdown", "value")},
        {Input("preprocess-source-dropdown", "value")}, {State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          // Whatever goes wrong, the controls fall back to "no step" and the default filter.
          callbacks::PreprocessParameters p;
          try {
            p = callbacks::update_preprocess_parameters(args.input(0), c->paths_text);
          } catch (const std::exception&) {
            p = callbacks::PreprocessParameters{};
          }
          return {p.transformation, p.filter, p.normalization, p.imputation};
        });
}

void add_update_preprocess_figure(Wiring& w) {
  w.add({Output("preprocess-figure", "figure"), Output("loading-output-preprocess-figure", "children")},
        {Input("preprocess-button", "n_clicks"), Input("preprocess-source-dropdown", "value")},
        {State("Paths", "data"), State("preprocess-transform-dropdown", "value"),
         State("preprocess-max-miss-ratio-input", "value"), State("preprocess-normalization-dropdown", "value"),
         State("preprocess-imputation-dropdown", "value")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          // Only a press of the button applies and stores the controls; a change of source
          // draws the source with its stored settings.
          const bool pressed = args.triggered_by("preprocess-button.n_clicks");
          // No source yet (a project without a readable matrix): nothing to draw.
          if (blank(args.input(1))) return {chartora::build_default_fig(defaults::default_figure_height), loading};
          return {callbacks::update_preprocess_figure(c->paths_text, args.input(1), args.state(1), args.state(2),
                                                      args.state(3), args.state(4), pressed),
                  loading};
        });
}

void add_update_profile_phenotypes(Wiring& w) {
  w.add({Output("profile-phenotype-dropdown", "options"), Output("profile-phenotype-dropdown", "value")},
        {Input("Paths", "data")}, {}, [c = w.context()](const CallbackArgs&) {
          return pair_of(callbacks::update_profile_phenotypes(c->paths_text));
        });
}

void add_update_profile_distr(Wiring& w) {
  w.add({Output("profile-distr-fig", "figure"), Output("loading-output-phenotype-distribution", "children")},
        {Input("profile-phenotype-dropdown", "value")}, {State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          // The layout starts the dropdown with "" until the phenotype list is read.
          if (blank(args.input(0))) return {chartora::build_default_fig(defaults::default_figure_height), loading};
          return {callbacks::update_profile_distr(args.input(0), c->paths_text), loading};
        });
}

void add_update_numeric_phenotype_inter(Wiring& w) {
  w.add_bare(Output("numeric-info-inter", "data"), {Input("Paths", "data")}, {},
             [c = w.context()](const CallbackArgs&) -> CallbackResult {
               return {Json(callbacks::update_numeric_phenotype_inter(c->paths_text))};
             });
}

void add_update_phenotype_corr_inter(Wiring& w) {
  w.add_bare(Output("profile-corr-inter", "data"), {Input("Paths", "data")}, {},
             [c = w.context()](const CallbackArgs&) -> CallbackResult {
               return {Json(callbacks::update_phenotype_corr_inter(c->paths_text))};
             });
}

void add_update_phenotype_corr_fig(Wiring& w) {
  w.add_bare(Output("profile-corr-fig", "figure"), {Input("profile-corr-inter", "data")}, {},
             [](const CallbackArgs& args) -> CallbackResult {
               const Json& path = args.input(0);
               if (!path_exists(path)) return {chartora::build_default_fig(defaults::default_figure_height)};
               return {callbacks::update_phenotype_corr_fig(path.get<std::string>())};
             });
}

void add_update_qc_data_source(Wiring& w) {
  // The option list only says the preprocessed matrices were written anew; the sources are
  // read from disk.
  w.add({Output("qc-data-source-dropdown", "options"), Output("qc-data-source-dropdown", "value")},
        {Input("Paths", "data"), Input("preprocess-source-dropdown", "options")}, {},
        [c = w.context()](const CallbackArgs&) { return pair_of(callbacks::update_qc_data_source(c->paths_text)); });
}

void add_update_qc_samples(Wiring& w) {
  w.add({Output("qc-samples-dropdown", "options"), Output("qc-samples-dropdown", "value")},
        {Input("qc-data-source-dropdown", "value")}, {State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) {
          return pair_of(callbacks::update_qc_samples(args.input(0), c->paths_text));
        });
}

void add_update_qc_figures(Wiring& w) {
  w.add({Output("qc-corr-fig", "figure"), Output("qc-cv-fig", "figure"), Output("loading-output-qc", "children")},
        {Input("qc-data-source-dropdown", "value"), Input("qc-samples-dropdown", "value")},
        {State("Paths", "data")}, [](const CallbackArgs& args) -> CallbackResult {
          // The values are keyed by the ids of this very registration.
          auto [corr, cv] = callbacks::update_qc_figures(args.values, ids_of(args.inputs), ids_of(args.states));
          return {std::move(corr), std::move(cv), loading};
        });
}

}  // namespace kalvora::servane
