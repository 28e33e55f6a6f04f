#pragma once
// How the application's callbacks are registered: the state every handler shares, and one
// registration step that puts the "Paths" check in front of every handler that carries it.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "callbacks/project/project.h"
#include "servane/page_values.h"
#include "web/dash/dash.h"

namespace kalvora::servane {

using web::CallbackArgs;
using web::CallbackResult;
using web::Input;
using web::Output;
using web::outputs;
using web::State;

using callbacks::Folder;
using callbacks::Project;

// What the handlers of one application share: the project it serves, read-only once built.
using Context = std::shared_ptr<const Project>;

// Throws InputError when the "Paths" value a request carries is not the project this server
// serves (a page left open while the server was restarted on another project).
void check_paths(const Json& paths_value, const Project& project);

// The empty text every "loading-output-" output receives when its callback's work is done.
inline const Json loading = "";

// Registers each callback once, with the "Paths" check in front of its handler when it carries
// the store, and its failures shown in its "loading-output-" Div (the section's message line)
// when it has one. A handler that would wait for a section's runs going (callbacks::RunsGoing)
// answers once they have ended, holding no server worker meanwhile.
class Wiring {
 public:
  Wiring(web::Application& app, Context context) : app_(app), context_(std::move(context)) {}
  const Context& context() const { return context_; }

  // A callback with a list of outputs (a one-value answer per output); `after_load` for one the
  // page does not call at its load (one that writes a duplicate output, Output::duplicate).
  void add(std::vector<Output> outputs, std::vector<Input> inputs, std::vector<State> states,
           web::Handler handler, bool after_load = false);
  // A callback with one bare output.
  void add_bare(Output output, std::vector<Input> inputs, std::vector<State> states,
                web::Handler handler);
  // What the page shows while a call of the callback that writes `output` computes.
  void add_running(const Output& output, web::Running running) { app_.add_running(output, std::move(running)); }

 private:
  web::Handler guarded(const std::vector<Input>& inputs, const std::vector<State>& states,
                       web::Handler handler) const;

  web::Application& app_;
  Context context_;
};

// The registrations, one function per callback, each adding exactly one callback.
void add_init_preprocess_data(Wiring& w);
void add_update_preprocess_parameters(Wiring& w);
void add_update_preprocess_figure(Wiring& w);
void add_update_profile_phenotypes(Wiring& w);
void add_update_profile_distr(Wiring& w);
void add_update_numeric_phenotype_inter(Wiring& w);
void add_update_phenotype_corr_inter(Wiring& w);
void add_update_phenotype_corr_fig(Wiring& w);
void add_update_qc_data_source(Wiring& w);
void add_update_qc_samples(Wiring& w);
void add_update_qc_figures(Wiring& w);

void add_update_annotation_control(Wiring& w);
void add_update_diff_data_source(Wiring& w);
void add_update_diff_phenotypes(Wiring& w);
void add_update_decomposition_data_source(Wiring& w);
void add_update_feature_clustering_source(Wiring& w);
void add_update_feature_clustering_phenotypes(Wiring& w);
void add_update_assoc_data_source(Wiring& w);
void add_update_assoc_target_phenotype(Wiring& w);
void add_update_enrich_data_source(Wiring& w);

void add_update_annotation_table(Wiring& w);

void add_update_target_groups(Wiring& w);
void add_update_diff_inter(Wiring& w);
void add_update_diff_figure_source(Wiring& w);
void add_update_diff_figure_feature(Wiring& w);
void add_update_diff_volcano(Wiring& w);
void add_update_diff_box(Wiring& w);

void add_update_enrich_feature_sets(Wiring& w);
void add_update_enrich_ora_fig(Wiring& w);
void add_update_enrich_gene_sets(Wiring& w);
void add_update_feature_clustering_inter(Wiring& w);
void add_update_feature_clustering_figure_1(Wiring& w);
void add_update_assoc_phenotype(Wiring& w);
void add_update_assoc_target_groups(Wiring& w);
void add_update_assoc_collect_results(Wiring& w);
void add_update_assoc_features(Wiring& w);
void add_update_phenotype_feature_correlation_inter(Wiring& w);
void add_update_association_figure_1(Wiring& w);
void add_update_assoc_roc(Wiring& w);
void add_update_decomposition_figure_source(Wiring& w);
void add_update_decomposition_figure_phenotype(Wiring& w);
void add_update_decomposition_inter(Wiring& w);
void add_update_decomposition_figure1(Wiring& w);
void add_update_decomposition_figure2(Wiring& w);

// Callbacks of their own beside the page's: each writes only a section's message line, and is
// not called at the page's load.
void add_diff_matrix_notice(Wiring& w);
void add_decomposition_matrix_notice(Wiring& w);
void add_clustering_matrix_notice(Wiring& w);
void add_assoc_choices_line(Wiring& w);
void add_enrich_matrix_notice(Wiring& w);
// A press of "Refresh Preprocess" writes again the phenotype tables whose stores the page load
// left unset (the disk refused them), fills those stores and says on the correlation's line
// what the write met; nothing while both stores hold their tables. Not called at the page's load.
void add_profile_tables_again(Wiring& w);

}  // namespace kalvora::servane
