// The feature-clustering card: the run, which fills the figure-source dropdown, and the heatmap
// drawn from the run's tables on disk.
#include <cstdint>

#include "callbacks/clustering/clustered_features.h"
#include "callbacks/clustering/clustering_figure.h"
#include "callbacks/clustering/clustering_run.h"
#include "callbacks/project/callback_helpers.h"
#include "callbacks/project/project_files.h"
#include "chartora/chartora.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "servane/kept_results.h"
#include "servane/wiring.h"
#include "table/pytext.h"

namespace kalvora::servane {

namespace {

constexpr const char* run_button = "run-feature-clustering-button";
constexpr const char* run_name = "clustering";

// The phenotype comes from chosen_phenotype(); a first run waits for the other choices.
const RunSection clustering_section{Folder::FeatureClustering, run_button,
                                    {"clustering-source-dropdown", "clustering-number-input"},
                                    "loading-output-feature-clustering", callbacks::clustering_features_used};

// The states both callbacks carry.
std::vector<State> clustering_states() {
  return {State("clustering-number-input", "value"), State("clustering-source-dropdown", "value"),
          State("clustering-phenotype-dropdown", "value"), State("Paths", "data")};
}

constexpr const char* phenotype_id = "clustering-phenotype-dropdown";

// The phenotype a run takes: the page's on a press. Any other call takes, while the page has not
// filled the dropdown yet, the phenotype its own callback selects (the page calls the run before
// it at a first load, the phenotype being a state of the run), so the run is the one the page
// then shows.
std::optional<std::string> chosen_phenotype(const Project& project, const PageValues& page) {
  if (page.pressed(run_button) || !page.unset(phenotype_id)) return page.choice(phenotype_id);
  return forwarded_phenotype(project, Folder::FeatureClustering, "Phenotype");
}

callbacks::ClusteringRunRequest clustering_request(const Project& project, const PageValues& page) {
  callbacks::ClusteringRunRequest request;
  request.sources = page.choices("clustering-source-dropdown");
  if (request.sources.empty())
    throw InputError("Choose at least one data source (" + layout::quoted_label("clustering-source-dropdown") + ").");
  request.phenotype = PageValues::required(chosen_phenotype(project, page), phenotype_id, "a phenotype");
  // The number's bound is the features left to cluster, which only the run knows.
  auto [number, typed] = page.open_count("clustering-number-input", "the number of clusters", 1);
  request.cluster_number = number;
  request.cluster_number_typed = std::move(typed);
  return request;
}

// The run's answer: the summary's path and its sources offered for the figure, with `message`.
CallbackResult run_answer(const Project& project, const std::string& summary_path, Json message) {
  const auto summary = project.result(summary_path);
  Json sources = Json::array();
  if (summary->find_column("Source")) {
    const Column& column = summary->column("Source");
    for (std::size_t row = 0; row < column.size(); ++row) sources.push_back(callbacks::cell_json(column.cell(row)));
  }
  auto list = callbacks::build_default_dropdown_by_list(sources);
  return outputs(Json(summary_path), std::move(list.options), std::move(list.value), std::move(message));
}

CallbackResult no_run(Json message = loading) {
  return outputs(Json(""), Json::array(), Json(""), std::move(message));
}

}  // namespace

void add_update_feature_clustering_source(Wiring& w) {
  w.add({Output("clustering-source-dropdown", "options"), Output("clustering-source-dropdown", "value"),
         Output("clustering-number-input", "value")},
        {Input("preprocess-source-dropdown", "options")},
        {State("clustering-number-input", "value"), State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          // A reloaded page shows the sources and the cluster number of the kept result.
          const auto kept = kept_summary(*c, Folder::FeatureClustering);
          CallbackResult answer = offered(args.input(0), kept_texts(kept.get(), "Source"), true);
          Json number = kept_cell(kept.get(), "ClusterNumber");
          answer.emplace_back(number.is_null() ? args.state(0) : std::move(number));
          return answer;
        });
}

void add_update_feature_clustering_inter(Wiring& w) {
  w.add({Output("feature-clustering-inter", "data"), Output("clustering-figure-source", "options"),
         Output("clustering-figure-source", "value"), Output("loading-output-feature-clustering", "children")},
        {Input(run_button, "n_clicks"), Input("clustering-source-dropdown", "options")}, clustering_states(),
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const RunAnswers answers{[&](const std::string& summary, Json message) {
                                     return run_answer(*c, summary, std::move(message));
                                   },
                                   [](Json message) { return no_run(std::move(message)); },
                                   [&] {
                                     const std::string summary =
                                         callbacks::update_feature_clustering_inter(*c, clustering_request(*c, page));
                                     return run_answer(*c, summary, section_line(*c, clustering_section, summary));
                                   }};
          if (!c->out_dir_exists()) return no_run();
          // Without the sample information nothing runs: a press fails saying why, a page load says it.
          if (!c->has_info()) {
            if (page.pressed(run_button)) require_info(*c, run_name);
            return no_run(info_notice(*c, run_name));
          }
          return run_or_keep(*c, page, clustering_section, answers);
        });
  add_running_line(w, clustering_section);
}

// The notice stands under the button and above the heatmap.
void add_clustering_matrix_notice(Wiring& w) {
  add_matrix_notice(w, clustering_section, {std::string(clustering_section.line), "loading-output-clustering-figure-1"});
}

void add_update_feature_clustering_figure_1(Wiring& w) {
  w.add({Output("clustering-figure-1", "figure"), Output("loading-output-clustering-figure-1", "children")},
        {Input(run_button, "n_clicks"), Input("clustering-source-dropdown", "options"),
         Input("clustering-figure-source", "value"), Input("feature-clustering-inter", "data")},
        clustering_states(), [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          if (!c->out_dir_exists() || !c->has_info())
            return outputs(chartora::build_default_fig(), loading);
          const auto summary = c->stored_result(page.text("feature-clustering-inter"));
          const auto source = page.choice("clustering-figure-source");
          if (!summary || !source) return outputs(chartora::build_default_fig(), loading);
          if (!source_row(*c->result(*summary), *source))
            return outputs(chartora::build_default_fig(), replaced_notice());
          auto heatmap = callbacks::update_feature_clustering_figure_1(*c, *summary, *source);
          // The line above the heatmap says what the line under the run button says, whatever
          // the change: a matrix that lost nothing has new values all the same.
          Json notice = kept_notice(*c, *summary, run_button);
          // A matrix drawn that is not the one clustered makes the result out of date, whatever
          // its recorded inputs say (a summary written before they were recorded says nothing).
          if (notice == "" && heatmap.out_of_date)
            notice = changed_notice({"the preprocessed matrix of " + py_repr_text(*source)}, run_button);
          return outputs(std::move(heatmap.figure), std::move(notice));
        });
}

}  // namespace kalvora::servane
