#include "servane/wiring.h"

#include <stdexcept>

#include "errors/errors.h"

#include "servane/servane.h"

namespace kalvora::servane {

void check_paths(const Json& paths_value, const Project& project) {
  if (paths_value.is_string() && paths_value.get_ref<const std::string&>() == project.paths_text()) return;
  throw InputError("This page belongs to another project than the one the server now serves: reload the page.");
}

namespace {

// The output whose Div shows the callback's failures: its loading indicator's content.
std::optional<Output> message_output(const std::vector<Output>& outputs) {
  for (const Output& output : outputs)
    if (output.id.starts_with("loading-output-")) return output;
  return std::nullopt;
}

// Position of the "Paths" store among the inputs then states, if the callback carries it.
std::optional<std::size_t> paths_position(const std::vector<Input>& inputs, const std::vector<State>& states) {
  for (std::size_t i = 0; i < inputs.size(); ++i)
    if (inputs[i].id == "Paths" && inputs[i].property == "data") return i;
  for (std::size_t i = 0; i < states.size(); ++i)
    if (states[i].id == "Paths" && states[i].property == "data") return inputs.size() + i;
  return std::nullopt;
}

}  // namespace

namespace {

// A handler that meets runs going where it would wait for them answers once they have ended,
// holding no worker meanwhile (web::AnswerLater), and is called again with those runs in hand.
web::Handler waiting_for_runs(web::Handler handler) {
  return [handler = std::move(handler)](const CallbackArgs& args) -> CallbackResult {
    // Called at once when the server would not let it wait, it has waited for nothing.
    const bool waited_for = args.resumed && args.resumed->waited;
    auto waited = waited_for ? std::static_pointer_cast<const callbacks::Runs>(args.resumed->token) : nullptr;
    const callbacks::WaitedRuns scope(waited ? *waited : callbacks::Runs{}, !args.resumed || waited_for);
    try {
      return handler(args);
    } catch (const callbacks::RunsGoing& going) {
      // What it waited for before stays in hand: their outcome is still the request's to tell.
      auto runs = std::make_shared<callbacks::Runs>(waited ? *waited : callbacks::Runs{});
      runs->insert(runs->end(), going.runs.begin(), going.runs.end());
      web::AnswerLater later;
      later.watch = [runs](std::function<void()> ready) { return callbacks::when_ended(*runs, std::move(ready)); };
      later.token = std::move(runs);
      throw later;
    }
  };
}

}  // namespace

web::Handler Wiring::guarded(const std::vector<Input>& inputs, const std::vector<State>& states,
                             web::Handler handler) const {
  const auto position = paths_position(inputs, states);
  if (!position) return waiting_for_runs(std::move(handler));
  return waiting_for_runs([position = *position, context = context_, handler = std::move(handler)](const CallbackArgs& args) {
    check_paths(args.values.at(position), *context);
    return handler(args);
  });
}

void Wiring::add(std::vector<Output> outputs, std::vector<Input> inputs, std::vector<State> states,
                 web::Handler handler, bool after_load) {
  auto h = guarded(inputs, states, std::move(handler));
  const auto message = message_output(outputs);
  app_.callback(std::move(outputs), std::move(inputs), std::move(states), std::move(h), after_load);
  if (message) app_.set_message_output(*message);
}

void Wiring::add_bare(Output output, std::vector<Input> inputs, std::vector<State> states, web::Handler handler) {
  auto h = guarded(inputs, states, std::move(handler));
  app_.callback(std::move(output), std::move(inputs), std::move(states), std::move(h));
}

std::mutex& tlock() {
  static std::mutex lock;
  return lock;
}

web::Application build_app(const std::string& my_paths) {
  web::Application app("Kalvora Dashboard");
  Wiring w(app, std::make_shared<const Project>(my_paths));
  // The page's order of registration; the numbers are the callbacks' places in it. The places
  // left out belong to sections still to be wired and are filled in where they stand.
  add_init_preprocess_data(w);               // 1
  add_update_preprocess_parameters(w);       // 2
  add_update_preprocess_figure(w);           // 3
  add_update_profile_phenotypes(w);          // 4
  add_update_profile_distr(w);               // 5
  add_update_numeric_phenotype_inter(w);     // 6
  add_update_phenotype_corr_inter(w);        // 7
  add_update_phenotype_corr_fig(w);          // 8
  add_update_qc_data_source(w);              // 9
  add_update_qc_samples(w);                  // 10
  add_update_qc_figures(w);                  // 11
  add_update_annotation_control(w);          // 12
  add_update_annotation_table(w);            // 13
  add_update_diff_data_source(w);            // 14
  add_update_diff_phenotypes(w);             // 15
  add_update_target_groups(w);               // 16
  add_update_diff_inter(w);                  // 17
  add_update_diff_figure_source(w);          // 18
  add_update_diff_figure_feature(w);         // 19
  add_update_diff_volcano(w);                // 20
  add_update_diff_box(w);                    // 21
  add_update_decomposition_data_source(w);   // 22
  add_update_decomposition_figure_source(w);  // 23
  add_update_decomposition_figure_phenotype(w);  // 24
  add_update_decomposition_inter(w);         // 25
  add_update_decomposition_figure1(w);       // 26
  add_update_decomposition_figure2(w);       // 27
  add_update_feature_clustering_source(w);   // 28
  add_update_feature_clustering_phenotypes(w);  // 29
  add_update_feature_clustering_inter(w);    // 30
  add_update_feature_clustering_figure_1(w);  // 31
  add_update_assoc_data_source(w);           // 32
  add_update_assoc_phenotype(w);             // 33
  add_update_assoc_target_phenotype(w);      // 34
  add_update_assoc_target_groups(w);         // 35
  add_update_assoc_collect_results(w);       // 36
  add_update_assoc_features(w);              // 37
  add_update_phenotype_feature_correlation_inter(w);  // 38
  add_update_association_figure_1(w);        // 39
  add_update_assoc_roc(w);                   // 40
  add_update_enrich_data_source(w);          // 41
  add_update_enrich_feature_sets(w);         // 42
  add_update_enrich_ora_fig(w);              // 43
  add_update_enrich_gene_sets(w);            // 44
  // The sections' message lines follow what changes while a run computes, each from a callback
  // of its own: a request of the run itself would drop the run's answer on the page.
  add_diff_matrix_notice(w);
  add_decomposition_matrix_notice(w);
  add_clustering_matrix_notice(w);
  add_assoc_choices_line(w);
  add_enrich_matrix_notice(w);
  add_profile_tables_again(w);
  return app;
}

}  // namespace kalvora::servane
