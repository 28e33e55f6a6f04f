// The enrichment card: the sources, the feature sets of a source, the gene-set libraries, and
// the chart of the terms over-represented in one set. The card has no run button: a chart
// request for new choices tests anew and writes its own result table, replacing no other, and
// records it as the result on display; a page loaded again comes back with the choices of that
// result and draws its table while it is current. A set found in a result whose inputs changed
// since is tested as it stands, and the card says so, naming the button that finds it again.
#include <chrono>
#include <mutex>

#include <fmt/format.h>

#include "callbacks/assoc/feature_sets.h"
#include "callbacks/enrich/enrich_libraries.h"
#include "callbacks/enrich/enrich_record.h"
#include "callbacks/enrich/enrich_run.h"
#include "callbacks/project/input_stamps.h"
#include "callbacks/project/project_files.h"
#include "chartora/chartora.h"
#include "defaults/defaults.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "layout/page_style.h"
#include "servane/kept_results.h"
#include "servane/notice.h"
#include "servane/servane.h"
#include "servane/wiring.h"
#include "table/pytext.h"

namespace kalvora::servane {

namespace {

using namespace std::chrono_literals;

constexpr int figure_height = defaults::default_figure_height;
constexpr const char* source_control = "enrich-data-source-dropdown";
constexpr const char* feature_set_control = "enrich-feature-set-dropdown";
constexpr const char* gene_sets_control = "enrich-gene-sets-dropdown";
// How long the gene-set list waits for a service that has not answered yet before offering
// what the project holds: a healthy service answers well within it.
constexpr auto library_list_wait = 2s;

Json placeholder() { return chartora::build_default_fig(figure_height); }

CallbackResult options_answer(callbacks::OptionList list) { return outputs(std::move(list.options), std::move(list.value)); }

// The chart of a result; a result without a term says so rather than showing empty axes alone.
Json chart_of(const callbacks::EnrichResult& result) {
  const bool none = result.table->n_rows() == 0;
  return chartora::enrichment_bar(*result.table, figure_height,
                                  none ? "No term of " + result.library + " overlaps the feature set" : "");
}

bool offers(const Json& options, const std::string& value) {
  for (const Json& option : options)
    if (option.is_object() && option.contains("value") && option["value"] == value) return true;
  return false;
}

// What changed since the result the set `key` of `source` was found in was computed, and the
// button of the analysis that finds it again; nothing while the set is current.
std::optional<std::string> set_change(const callbacks::Project& project, const Table& sets, const std::string& source,
                                      const std::string& key) {
  const auto row = callbacks::feature_set_row(&sets, source, key);
  const std::string_view button = callbacks::module_run_button(std::string_view(key).substr(0, key.find('@')));
  if (!row || button.empty()) return std::nullopt;
  return changed_line(callbacks::changed_inputs(project, sets, *row), button);
}

// The message line of a chart of that set: set_change() as its notice; the empty text without.
Json set_notice(const callbacks::Project& project, const Table& sets, const std::string& source,
                const std::string& key) {
  auto change = set_change(project, sets, source, key);
  if (!change) return loading;
  return message_of({{LineKind::stale, std::move(*change)}});
}

constexpr const char* chart_line = "loading-output-phenotype-enrich-figure1";

// The chart's line when no library is chosen: to choose one while the gene-set list offers one
// (the project's own libraries, asking nothing of the service, else the service's); else why the
// service's are missing, waited for as the gene-set list waits (the page may ask for both at
// once), so that both say the same.
Json no_library_notice(const callbacks::Project& project) {
  const Json choose =
      notices({fmt::format("Choose a gene-set library ({}).", layout::quoted_label(gene_sets_control))});
  if (!project.service_gene_sets().empty() || !project.gene_set_files().empty()) return choose;
  const callbacks::LibraryList service = callbacks::enrich_libraries_within(library_list_wait);
  if (const auto why = callbacks::libraries_unavailable(service)) return notices({*why});
  return service.names->empty() ? loading : choose;
}

// The chart's line when `source` offers no set named `key` (or none at all, for no key), or the
// set it names holds no feature: an empty chart always says why it is empty.
Json no_set_notice(const Table& sets, const std::string& source, const std::optional<std::string>& key) {
  if (!key) {
    if (!callbacks::get_feature_sets(&sets, source).options.empty()) return loading;
    return notices({fmt::format("{} has no feature set yet: the differential, principal-components and clustering "
                                "runs find them.",
                                py_repr_text(source))});
  }
  if (!callbacks::feature_set_row(&sets, source, *key))
    return notices({fmt::format("{} has no feature set {}: choose one of its own ({}).", py_repr_text(source),
                                py_repr_text(*key), layout::quoted_label(feature_set_control))});
  return notices({fmt::format("The feature set {} of {} holds no feature.", py_repr_text(*key), py_repr_text(source))});
}

// `list` with `shown` selected when it offers it.
callbacks::OptionList selecting(callbacks::OptionList list, const std::optional<std::string>& shown) {
  if (shown && offers(list.options, *shown)) list.value = *shown;
  return list;
}

}  // namespace

// The chart follows the feature sets the runs of these sections find: at a page load while one is
// going, the chart's line says so from the card's first choice on, until the chart is asked for.
void add_update_enrich_data_source(Wiring& w) {
  w.add({Output(source_control, "options"), Output(source_control, "value"), Output(layout::loading_of(chart_line), "parent_className")},
        {Input("preprocess-source-dropdown", "options")}, {State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const Json& sources = args.input(0);
          CallbackResult answer = outputs(Json::array(), Json());
          if (sources.is_array() && !sources.empty()) {
            const Json& first = sources.front();
            callbacks::OptionList list{sources, first.is_object() ? first.value("value", Json()) : Json()};
            const auto shown = callbacks::shown_enrichment(*c);
            answer = options_answer(selecting(std::move(list), shown ? std::optional(shown->choices.source) : std::nullopt));
          }
          answer.push_back(waiting_class(*c, {Folder::Differential, Folder::Decomposition, Folder::FeatureClustering}));
          return answer;
        });
}

void add_update_enrich_feature_sets(Wiring& w) {
  w.add({Output(feature_set_control, "options"), Output(feature_set_control, "value")},
        // The list follows the source chosen by hand too, not only a new list of sources.
        {Input("feature-sets-inter", "data"), Input(source_control, "options"), Input(source_control, "value")},
        {State(source_control, "value"), State(feature_set_control, "value"), State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const auto sets = callbacks::stored_feature_sets(*c, page.text("feature-sets-inter"));
          const auto source = page.choice(source_control);
          if (!source) return options_answer({});
          // The set in use stays when the new source has one of that key (its own set of the
          // same analysis); else the set of the chart on display, when it is this source's.
          const auto shown = callbacks::shown_enrichment(*c);
          const bool same_source = shown && shown->choices.source == *source;
          callbacks::OptionList list = selecting(callbacks::get_feature_sets(sets.get(), *source),
                                                 same_source ? std::optional(shown->choices.feature_set) : std::nullopt);
          return options_answer(selecting(std::move(list), page.choice(feature_set_control)));
        });
}

void add_update_enrich_ora_fig(Wiring& w) {
  w.add({Output("enrich-ora-fig", "figure"), Output(chart_line, "children")},
        {Input("feature-sets-inter", "data"), Input(source_control, "value"), Input(feature_set_control, "value"),
         Input(gene_sets_control, "value")},
        {State("Paths", "data")}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const auto sets = callbacks::stored_feature_sets(*c, page.text("feature-sets-inter"));
          const auto source_name = page.choice(source_control);
          const auto gene_sets = page.choice(gene_sets_control);
          const auto key = page.choice(feature_set_control);
          if (!sets || !source_name) return outputs(placeholder(), loading);
          // Every name from the page is checked before a file is opened or the service asked.
          const callbacks::Source source = c->source(*source_name, layout::quoted_label(source_control));
          if (!key || !gene_sets) {
            // A source with no set yet says so before a library is chosen: no library would fill its chart.
            Json said = no_set_notice(*sets, source.name, std::nullopt);
            if (said == loading && !gene_sets) said = no_library_notice(*c);
            return outputs(placeholder(), std::move(said));
          }
          const callbacks::GeneSetChoice library =
              callbacks::gene_set_choice(*c, *gene_sets, layout::quoted_label(gene_sets_control));
          // The set list was filled from the table the store names: a set that no source has there
          // any more was offered from a table a later run rewrote since.
          if (!callbacks::names_feature_set(sets.get(), *key)) return outputs(placeholder(), replaced_notice());
          const auto features = callbacks::get_features_from_sets(sets.get(), source.name, *key);
          const auto matrix = c->matrix(source);
          if (!matrix) return outputs(placeholder(), loading);
          const callbacks::EnrichQuery query = callbacks::enrich_query(source.name, features, matrix->columns);
          Json said = set_notice(*c, *sets, source.name, *key);
          // A set whose inputs changed says so first: its button finds the set again.
          if (query.genes.empty())
            return outputs(placeholder(), said == loading ? no_set_notice(*sets, source.name, key) : std::move(said));
          const callbacks::EnrichChoices choices{source.name, *key, *gene_sets};
          if (auto shown = callbacks::current_enrichment(*c, choices, query, library))
            return outputs(chart_of(*shown), std::move(said));
          if (!library.user_file && !callbacks::is_file(library.path)) {
            // One service request at a time in the whole process, and only that under the lock:
            // the test itself runs on the kept file, as a user's file does.
            std::lock_guard hold(tlock());
            callbacks::keep_service_library(*c, library);
          }
          return outputs(chart_of(callbacks::update_enrich_ora(*c, query, library, choices)), std::move(said));
        });
  // Asked for, the chart no longer waits for the runs: its own loading indicator turns meanwhile.
  w.add_running(Output(chart_line, "children"),
                {{layout::loading_of(chart_line), "parent_className"}, layout::line_loading_class, layout::line_loading_class});
}

// The chart's line says at once, as the chart drawn again would, that the result its set was found
// in was computed before "Refresh Preprocess" replaced a matrix; only that notice is rewritten, and
// nothing while the set is current. A callback of its own, so that its requests never drop a
// chart's answer. It follows the chart's line too: the page holds it back while a chart is pending
// and calls it again once that chart has landed, so that no chart computed before the change has
// the last word.
void add_enrich_matrix_notice(Wiring& w) {
  w.add({Output::duplicate(chart_line, "children", "matrix")},
        {Input(matrix_line, "children"), Input(chart_line, "children")},
        {State("feature-sets-inter", "data"), State(source_control, "value"), State(feature_set_control, "value"),
         State(gene_sets_control, "value"), State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const auto sets = callbacks::stored_feature_sets(*c, page.text("feature-sets-inter"));
          const auto source = page.choice(source_control);
          const auto key = page.choice(feature_set_control);
          // No chart is drawn without a set and a library: nothing to say of it.
          if (!sets || !source || !key || !page.choice(gene_sets_control)) throw web::PreventUpdate();
          const auto change = set_change(*c, *sets, *source, *key);
          auto line = change ? restaled(page.raw(chart_line), {*change}) : std::nullopt;
          if (!line) throw web::PreventUpdate();
          return outputs(std::move(*line));
        },
        /*after_load=*/true);
}

void add_update_enrich_gene_sets(Wiring& w) {
  w.add({Output(gene_sets_control, "options"), Output(gene_sets_control, "value")}, {Input("Paths", "data")}, {},
        [c = w.context()](const CallbackArgs&) -> CallbackResult {
          // Offline, or while the service is silent, the project's own libraries still serve;
          // the list says why they stand alone.
          const callbacks::LibraryList service = callbacks::enrich_libraries_within(library_list_wait);
          const auto shown = callbacks::shown_enrichment(*c);
          return options_answer(callbacks::gene_set_options(service, c->service_gene_sets(), c->gene_set_files(),
                                                            shown ? std::optional(shown->choices.gene_sets)
                                                                  : std::nullopt));
        });
}

}  // namespace kalvora::servane
