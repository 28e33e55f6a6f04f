// Preprocessing, phenotype profiling and quality control: each handler reads the page's values,
// hands them typed to the callbacks function of the same name and adds the loading texts.
#include <fmt/format.h>

#include "callbacks/prep/phenotype_profiling.h"
#include "callbacks/prep/preprocess_refresh.h"
#include "callbacks/prep/preprocess_run.h"
#include "callbacks/prep/preprocess_settings.h"
#include "callbacks/prep/quality_control.h"
#include "chartora/chartora.h"
#include "defaults/defaults.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "servane/kept_results.h"
#include "servane/notice.h"
#include "servane/wiring.h"

namespace kalvora::servane {

namespace {

CallbackResult pair_of(callbacks::OptionList list) { return outputs(std::move(list.options), std::move(list.value)); }

Json placeholder() { return chartora::build_default_fig(defaults::default_figure_height); }

// A choice of the preprocess card as a setting: a step's name, or missing for none chosen.
Cell setting_of(const PageValues& page, const char* id) {
  auto chosen = page.choice(id);
  return chosen ? Cell(*chosen) : Cell();
}

// The settings on the preprocess card, checked: the missing-value filter is a percentage
// (blank or "NA": no filter).
preprocess::Settings chosen_settings(const PageValues& page) {
  const char* filter_id = "preprocess-max-miss-ratio-input";
  const Json& given = page.raw(filter_id);
  Cell filter = std::string("NA");
  if (!(given.is_string() && given.get_ref<const std::string&>() == "NA"))
    if (auto percent = page.number(filter_id, "the maximum missing-value ratio", Bounds{0, false, 100, false}))
      filter = percent->cell();
  return {.transformation = setting_of(page, "preprocess-transform-dropdown"),
          .normalization = setting_of(page, "preprocess-normalization-dropdown"),
          .imputation = setting_of(page, "preprocess-imputation-dropdown"),
          .filter = std::move(filter)};
}

// The line above the phenotype correlation: what kept the phenotype tables from being written.
constexpr const char* profile_tables_line = "loading-output-phenotype-correlation";

// The path `derive` gives of a phenotype table, the two tables written anew when they do not
// follow the sample-information table as it is; the empty text without that table, or when it
// cannot be read or parsed (the line under the phenotype choice says why). A refused write (a
// full disk) is a DataError saying what waits for the tables and what writes them again.
std::string phenotype_table(const Project& project, std::string (*derive)(const Project&)) {
  if (!project.meta_file()) return "";
  try {
    project.info();
  } catch (const DataError&) {
    return "";
  }
  try {
    return derive(project);
  } catch (const DataError& refused) {
    throw DataError(fmt::format("{} The correlation is drawn, and the association offers its phenotypes, once the "
                                "phenotype tables are written: a press of {} writes them again.",
                                refused.what(), layout::quoted_label("preprocess-button")));
  }
}

}  // namespace

void add_init_preprocess_data(Wiring& w) {
  w.add({Output("preprocess-source-dropdown", "options"), Output("preprocess-source-dropdown", "value"),
         Output("loading-output-preprocess-distribution", "children")},
        {Input("Paths", "data"), Input("preprocess-button", "n_clicks")},
        {State("preprocess-source-dropdown", "value")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          // A press is the figure's while the page offers a source. Without one (the load could
          // write no matrix), the press makes this run again, and what it says here replaces what
          // the load said: the line under the button tells what the press met, as the line above
          // the figure does (callbacks::press_without_source).
          const PageValues page(args);
          if (page.pressed("preprocess-button") && page.choice("preprocess-source-dropdown"))
            throw web::PreventUpdate();
          auto run = callbacks::init_preprocess_data(*c);
          // Sources that could not be read, and a refused write, are said under the button;
          // what a matrix lost is said above the figure whenever it is drawn.
          return outputs(std::move(run.sources.options), std::move(run.sources.value), notices(run.notices));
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
            p = callbacks::update_preprocess_parameters(*c, PageValues(args).choice("preprocess-source-dropdown"));
          } catch (const std::exception&) {
            p = callbacks::PreprocessParameters{};
          }
          return outputs(std::move(p.transformation), std::move(p.filter), std::move(p.normalization),
                  std::move(p.imputation));
        });
}

void add_update_preprocess_figure(Wiring& w) {
  w.add({Output("preprocess-figure", "figure"), Output("loading-output-preprocess-figure", "children")},
        {Input("preprocess-button", "n_clicks"), Input("preprocess-source-dropdown", "value")},
        {State("Paths", "data"), State("preprocess-transform-dropdown", "value"),
         State("preprocess-max-miss-ratio-input", "value"), State("preprocess-normalization-dropdown", "value"),
         State("preprocess-imputation-dropdown", "value")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          // No source offered (a project without a readable matrix, or whose matrices the disk
          // refused): nothing to draw, and a press says why.
          const auto name = page.choice("preprocess-source-dropdown");
          if (!name) {
            if (!page.pressed("preprocess-button")) return outputs(placeholder(), loading);
            // Sources offered now: the page load's handler, on the same press, fills the source
            // dropdown, and its first source is drawn with its own line.
            callbacks::press_without_source(*c);
            throw web::PreventUpdate();
          }
          // Only a press of the button applies and stores the controls; a change of source
          // draws the source with its stored settings. So does a call the two triggered at once:
          // the page holds this call back until the load's handler has answered the same press,
          // and a source it offers then (none was before) is drawn, not given the controls that
          // had no source.
          std::optional<preprocess::Settings> applied;
          if (page.triggered_only_by({"preprocess-button.n_clicks"})) applied = chosen_settings(page);
          auto drawn = callbacks::update_preprocess_figure(*c, c->source(*name, "preprocess-source-dropdown"), applied);
          // Above the figure: what the drawn matrix lost to its steps, and a source drawn from
          // its last matrix (its file gone).
          return outputs(std::move(drawn.figure), notices(drawn.notices));
        });
}

void add_update_profile_phenotypes(Wiring& w) {
  w.add({Output("profile-phenotype-dropdown", "options"), Output("profile-phenotype-dropdown", "value")},
        {Input("Paths", "data")}, {},
        [c = w.context()](const CallbackArgs&) { return pair_of(callbacks::update_profile_phenotypes(*c)); });
}

void add_update_profile_distr(Wiring& w) {
  w.add({Output("profile-distr-fig", "figure"), Output("loading-output-phenotype-distribution", "children")},
        {Input("profile-phenotype-dropdown", "value")}, {State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          // The card's one line speaks for both its charts, left empty without the table.
          if (auto why = missing_info(*c, "Phenotype profiling")) return outputs(placeholder(), notices({*why}));
          // The layout starts the dropdown with "" until the phenotype list is read.
          const auto phenotype = PageValues(args).choice("profile-phenotype-dropdown");
          if (!phenotype) return outputs(placeholder(), loading);
          return outputs(callbacks::update_profile_distr(*c, *phenotype), loading);
        });
}

void add_update_numeric_phenotype_inter(Wiring& w) {
  w.add_bare(Output("numeric-info-inter", "data"), {Input("Paths", "data")}, {},
             [c = w.context()](const CallbackArgs&) -> CallbackResult {
               // The store has no line of its own: the correlation's store meets the same failure,
               // the two tables being written together, and its line says it.
               try {
                 return outputs(Json(phenotype_table(*c, callbacks::update_numeric_phenotype_inter)));
               } catch (const DataError&) {
                 return outputs(Json(""));
               }
             });
}

void add_update_phenotype_corr_inter(Wiring& w) {
  w.add({Output("profile-corr-inter", "data"), Output(profile_tables_line, "children")}, {Input("Paths", "data")}, {},
        [c = w.context()](const CallbackArgs&) -> CallbackResult {
          return outputs(Json(phenotype_table(*c, callbacks::update_phenotype_corr_inter)), loading);
        });
}

void add_profile_tables_again(Wiring& w) {
  w.add({Output::duplicate("numeric-info-inter", "data", "again"),
         Output::duplicate("profile-corr-inter", "data", "again"),
         Output::duplicate(profile_tables_line, "children", "again")},
        {Input("preprocess-button", "n_clicks")},
        {State("numeric-info-inter", "data"), State("profile-corr-inter", "data"), State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const bool numeric = page.text("numeric-info-inter").has_value();
          const bool corr = page.text("profile-corr-inter").has_value();
          if (!page.pressed("preprocess-button") || (numeric && corr)) throw web::PreventUpdate();
          std::string numeric_path = phenotype_table(*c, callbacks::update_numeric_phenotype_inter);
          // No table to write: the line under the phenotype choice says why.
          if (numeric_path.empty()) throw web::PreventUpdate();
          std::string corr_path = phenotype_table(*c, callbacks::update_phenotype_corr_inter);
          // Only a store left unset is written: a path written again would call everything
          // following it (the association's phenotypes and its run) again.
          const auto unless = [](bool set, std::string path) {
            return set ? web::no_update : web::OutputValue(Json(std::move(path)));
          };
          return outputs(unless(numeric, std::move(numeric_path)), unless(corr, std::move(corr_path)), loading);
        },
        /*after_load=*/true);
}

void add_update_phenotype_corr_fig(Wiring& w) {
  w.add_bare(Output("profile-corr-fig", "figure"), {Input("profile-corr-inter", "data")}, {},
             [c = w.context()](const CallbackArgs& args) -> CallbackResult {
               const auto path = c->stored_result(PageValues(args).text("profile-corr-inter"));
               if (!path) return outputs(placeholder());
               return outputs(callbacks::update_phenotype_corr_fig(*c, *path));
             });
}

void add_update_qc_data_source(Wiring& w) {
  // The option list only says the preprocessed matrices were written anew; the sources are
  // read from disk.
  w.add({Output("qc-data-source-dropdown", "options"), Output("qc-data-source-dropdown", "value")},
        {Input("Paths", "data"), Input("preprocess-source-dropdown", "options")}, {},
        [c = w.context()](const CallbackArgs&) { return pair_of(callbacks::update_qc_data_source(*c)); });
}

void add_update_qc_samples(Wiring& w) {
  w.add({Output("qc-samples-dropdown", "options"), Output("qc-samples-dropdown", "value")},
        {Input("qc-data-source-dropdown", "value")}, {State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) {
          return pair_of(callbacks::update_qc_samples(*c, PageValues(args).choice("qc-data-source-dropdown")));
        });
}

void add_update_qc_figures(Wiring& w) {
  w.add({Output("qc-corr-fig", "figure"), Output("qc-cv-fig", "figure"), Output("loading-output-qc", "children")},
        {Input("qc-data-source-dropdown", "value"), Input("qc-samples-dropdown", "value")},
        {State("Paths", "data")}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          auto drawn = callbacks::update_qc_figures(*c, page.choice("qc-data-source-dropdown"),
                                                    page.choices("qc-samples-dropdown"));
          return outputs(std::move(drawn.correlation), std::move(drawn.cv), notices(drawn.notices));
        });
}

}  // namespace kalvora::servane
