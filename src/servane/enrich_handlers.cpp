// The enrichment card: the feature sets of a source, the gene-set libraries, and the chart of
// the terms over-represented in one set. The card has no run button: each chart request tests
// anew and writes its own result table, replacing no other.
#include <mutex>

#include "callbacks/enrich_libraries.h"
#include "callbacks/enrich_run.h"
#include "callbacks/feature_sets.h"
#include "chartora/chartora.h"
#include "defaults/defaults.h"
#include "errors/errors.h"
#include "servane/servane.h"
#include "servane/wiring.h"

namespace kalvora::servane {

namespace {

constexpr int figure_height = defaults::default_figure_height;
constexpr const char* source_control = "enrich-data-source-dropdown";
constexpr const char* feature_set_control = "enrich-feature-set-dropdown";
constexpr const char* gene_sets_control = "enrich-gene-sets-dropdown";

Json placeholder() { return chartora::build_default_fig(figure_height); }

CallbackResult options_answer(callbacks::OptionList list) { return outputs(std::move(list.options), std::move(list.value)); }

// The chart of a run; a result without a term says so rather than showing empty axes alone.
Json chart_of(const callbacks::EnrichResult& result) {
  const bool none = result.table->n_rows() == 0;
  return chartora::enrichment_bar(*result.table, figure_height,
                                  none ? "No term of " + result.library + " overlaps the feature set" : "");
}

}  // namespace

void add_update_enrich_feature_sets(Wiring& w) {
  w.add({Output(feature_set_control, "options"), Output(feature_set_control, "value")},
        {Input("feature-sets-inter", "data"), Input(source_control, "options")},
        {State(source_control, "value"), State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const auto sets = callbacks::stored_feature_sets(*c, page.text("feature-sets-inter"));
          const auto source = page.choice(source_control);
          if (!source) return options_answer({});
          return options_answer(callbacks::get_feature_sets(sets.get(), *source));
        });
}

void add_update_enrich_ora_fig(Wiring& w) {
  w.add({Output("enrich-ora-fig", "figure"), Output("loading-output-phenotype-enrich-figure1", "children")},
        {Input("feature-sets-inter", "data"), Input(source_control, "value"), Input(feature_set_control, "value"),
         Input(gene_sets_control, "value")},
        {State("Paths", "data")}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const auto sets = callbacks::stored_feature_sets(*c, page.text("feature-sets-inter"));
          const auto source_name = page.choice(source_control);
          const auto gene_sets = page.choice(gene_sets_control);
          const auto key = page.choice(feature_set_control);
          if (!sets || !source_name || !gene_sets || !key) return outputs(placeholder(), loading);
          // Every name from the page is checked before a file is opened or a list is sent.
          const callbacks::Source source = c->source(*source_name, source_control);
          const callbacks::GeneSetChoice choice = callbacks::gene_set_choice(*c, *gene_sets, gene_sets_control);
          const auto features = callbacks::get_features_from_sets(sets.get(), source.name, *key);
          const auto matrix = c->matrix(source);
          if (!matrix) return outputs(placeholder(), loading);
          const callbacks::EnrichQuery query = callbacks::enrich_query(source.name, features, matrix->columns);
          if (query.genes.empty()) return outputs(placeholder(), loading);
          callbacks::EnrichResult result;
          {
            // One request at a time in the whole process; released however the request ends.
            std::lock_guard hold(tlock());
            result = callbacks::update_enrich_ora(*c, query, choice);
          }
          return outputs(chart_of(result), loading);
        });
}

void add_update_enrich_gene_sets(Wiring& w) {
  w.add({Output(gene_sets_control, "options"), Output(gene_sets_control, "value")}, {Input("Paths", "data")}, {},
        [c = w.context()](const CallbackArgs&) -> CallbackResult {
          std::vector<std::string> libraries;
          std::optional<std::string> unavailable;
          try {
            libraries = callbacks::get_enrich_libraries();
          } catch (const DataError& e) {
            // Offline the user's own libraries still work; the list says why they stand alone.
            unavailable = e.what();
          }
          return options_answer(callbacks::gene_set_options(libraries, c->gene_set_files(), unavailable));
        });
}

}  // namespace kalvora::servane
