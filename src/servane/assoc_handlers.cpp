// The phenotype-feature association card: the feature sets gathered from the other analyses,
// the card's choices, the run, and the figures drawn from its tables on disk.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "assoc/assoc.h"
#include "callbacks/assoc/assoc_choices.h"
#include "callbacks/assoc/assoc_run.h"
#include "callbacks/assoc/feature_set_collection.h"
#include "callbacks/assoc/feature_sets.h"
#include "callbacks/project/project_files.h"
#include "chartora/chartora.h"
#include "chartora/distinct_points.h"
#include "defaults/defaults.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "servane/kept_results.h"
#include "servane/notice.h"
#include "servane/searched_options.h"
#include "servane/wiring.h"
#include "table/field_value.h"
#include "table/pytext.h"

namespace kalvora::servane {

namespace {

constexpr int roc_height = defaults::default_figure_height - 80;

CallbackResult pair_of(callbacks::OptionList list) { return outputs(std::move(list.options), std::move(list.value)); }

constexpr const char* run_button = "run-assoc-button";
constexpr const char* source_id = "assoc-data-source-dropdown";
constexpr const char* phenotype_id = "assoc-phenotype-dropdown";
constexpr const char* sample_phenotype_id = "assoc-target-phenotype-dropdown";
constexpr const char* groups_id = "assoc-target-groups-dropdown";
constexpr const char* feature_set_id = "assoc-feature-set-dropdown";
constexpr const char* run_name = "association";

// The other choices come from chosen_request(); a first run waits for the source.
const RunSection assoc_section{Folder::FeatureAssociation, run_button, {source_id}, "loading-output-phenotype-feature-1"};

// The association's kept result, for the card's choices after a reload.
std::shared_ptr<const Table> kept_association(const Project& project) {
  return kept_summary(project, Folder::FeatureAssociation);
}

// Whether `value` is what the kept result holds in `column` on every row.
bool kept_has(const Table* kept, const char* column, const std::string& value) {
  return kept_texts(kept, column) == std::vector<std::string>{value};
}

// The choices the card's dropdowns offer, each with the value it selects; their callbacks
// answer them, and a run called before those callbacks have answered takes the values.

// The phenotypes of the numeric phenotype table, the kept result's selected while offered.
CallbackResult offered_phenotypes(const Project& project, const Table& numeric_info) {
  const auto list = callbacks::assoc_phenotype_options(numeric_info);
  return offered(list.options, kept_texts(kept_association(project).get(), "Phenotype"), false);
}

// The groups of a sample phenotype; those of the kept result selected when it was computed for
// this sample phenotype and offers them.
CallbackResult offered_groups(const Project& project, const std::string& sample_phenotype) {
  if (!project.has_info()) return outputs(Json::array(), Json());
  callbacks::OptionList list = callbacks::assoc_group_options(*project.info(), sample_phenotype);
  const auto kept = kept_association(project);
  if (list.options.empty() || !kept_has(kept.get(), "SamplePhenotype", sample_phenotype)) return pair_of(std::move(list));
  std::vector<std::string> groups;
  for (const std::string& joined : kept_texts(kept.get(), "SampleGroups"))
    for (std::string& group : callbacks::split_names(joined)) groups.push_back(std::move(group));
  CallbackResult answer = offered(list.options, groups, true);
  return answer[1]->is_array() ? answer : pair_of(std::move(list));
}

// "All Features" and the feature sets of the source; for the source of the kept result, its
// feature set selected while offered, else "All Features".
CallbackResult offered_feature_sets(const Project& project, const std::optional<std::string>& source,
                                    const std::optional<std::string>& feature_sets_path) {
  const std::string everything(callbacks::all_features);
  Json options = Json::array({callbacks::option_of(everything)});
  if (source) {
    const auto sets = callbacks::stored_feature_sets(project, feature_sets_path);
    for (Json& option : callbacks::get_feature_sets(sets.get(), *source).options) options.push_back(std::move(option));
  }
  const auto kept = kept_association(project);
  const auto preferred = source && kept_has(kept.get(), "Source", *source) ? kept_texts(kept.get(), "FeatureSet")
                                                                           : std::vector<std::string>{};
  return offered(options, preferred, false);
}

// The texts a dropdown's value holds: one, a list of them, or none.
std::vector<std::string> texts_of(const web::OutputValue& value) {
  std::vector<std::string> out;
  if (!value || blank(*value)) return out;
  if (!value->is_array()) return {callbacks::py_str_value(*value)};
  for (const Json& item : *value) out.push_back(callbacks::py_str_value(item));
  return out;
}

std::optional<std::string> text_of(const web::OutputValue& value) {
  auto texts = texts_of(value);
  return texts.empty() ? std::nullopt : std::optional(std::move(texts.front()));
}

callbacks::AssocRunRequest assoc_request(const PageValues& page) {
  return {.source = page.choice(source_id).value_or(""),
          .phenotype = page.choice(phenotype_id).value_or(""),
          .sample_phenotype = page.choice(sample_phenotype_id),
          .groups = page.choices(groups_id),
          .feature_set = page.choice(feature_set_id)};
}

// The request of a run. A press takes the page's choices. Any other call takes, for those the
// page has not filled yet, what the card's own callbacks select (the page calls the run before
// them at a first load), so the run is the one the page then shows; the page's groups go with
// the page's sample phenotype only.
callbacks::AssocRunRequest chosen_request(const Project& project, const PageValues& page,
                                          const std::string& numeric_path,
                                          const std::optional<std::string>& feature_sets_path) {
  callbacks::AssocRunRequest request = assoc_request(page);
  if (page.pressed(run_button)) return request;
  if (page.unset(phenotype_id))
    request.phenotype = text_of(offered_phenotypes(project, *project.table(numeric_path))[1]).value_or("");
  if (page.unset(sample_phenotype_id)) {
    auto offered = forwarded_phenotype(project, Folder::FeatureAssociation, "SamplePhenotype");
    if (offered != request.sample_phenotype) request.groups.clear();
    request.sample_phenotype = std::move(offered);
  }
  if ((request.groups.empty() || page.unset(groups_id)) && request.sample_phenotype)
    request.groups = texts_of(offered_groups(project, *request.sample_phenotype)[1]);
  if (page.unset(feature_set_id))
    request.feature_set = text_of(offered_feature_sets(project, page.choice(source_id), feature_sets_path)[1]);
  return request;
}

// A request with no class of samples chosen. When the sample phenotype offers none, choosing
// one there is what helps: say which kind of phenotype offers classes.
[[noreturn]] void refuse_no_groups(const Project& project, const std::optional<std::string>& sample_phenotype) {
  const std::string groups = layout::quoted_label(groups_id);
  if (sample_phenotype && !offered_groups(project, *sample_phenotype)[0]->empty())
    throw InputError("Choose at least one class of samples (" + groups + ").");
  throw InputError(fmt::format(
      "{} offers no class of samples for {} in {}: choose there a phenotype read as categorical (its name tagged "
      "\"(Categorical)\").",
      groups, sample_phenotype ? "the phenotype " + py_repr_text(*sample_phenotype) : std::string("no phenotype"),
      layout::quoted_label(sample_phenotype_id)));
}

// The choices every run needs: InputError naming the first the request lacks.
void require_choices(const Project& project, const callbacks::AssocRunRequest& request) {
  const auto given = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional(text); };
  PageValues::required(given(request.source), source_id, "a data source");
  PageValues::required(given(request.phenotype), phenotype_id, "a phenotype");
  if (request.groups.empty()) refuse_no_groups(project, request.sample_phenotype);
}

// What a press with the card's present choices would be refused for, as the card's line says
// it; nothing when it would run. Nothing runs.
std::vector<std::string> refused_choices(const Project& project, const PageValues& page, const std::string& numeric_path,
                                         const std::optional<std::string>& feature_sets_path) {
  const callbacks::AssocRunRequest request = assoc_request(page);
  try {
    require_choices(project, request);
    callbacks::check_phenotype_feature_association(project, request, numeric_path, feature_sets_path);
  } catch (const InputError& refused) {
    return {refused.what()};
  }
  return {};
}

// The table a column of the association summary names: no path when the store names no
// summary or the field is empty (the analysis kept no row); `replaced` when its file is gone, a
// later run having replaced the results the summary was read for.
struct ListedTable {
  std::optional<std::string> path;
  bool replaced = false;
};

ListedTable summary_listed_path(const Project& project, const PageValues& page, const char* column) {
  const auto summary_path = project.stored_result(page.text("phenotype-feature-result-inter"));
  if (!summary_path) return {};
  const auto summary = project.result(*summary_path);
  const auto col = summary->find_column(column);
  if (!col || summary->n_rows() == 0 || summary->data[*col].missing(0)) return {};
  const std::string path = summary->data[*col].text(0);
  if (path.empty()) return {};
  auto present = project.listed_result_if_present(path, *summary_path);
  const bool gone = !present;
  return {std::move(present), gone};
}

// Why the run the store names drew no ROC curve at all, when its phenotype is numerical: only a
// phenotype of classes is fitted a logistic regression, which gives the curves. Nothing for
// another phenotype (the run's line says why none of its features gave a curve).
std::optional<std::string> numerical_no_curve(const Project& project, const PageValues& page) {
  const auto summary_path = project.stored_result(page.text("phenotype-feature-result-inter"));
  if (!summary_path) return std::nullopt;
  const auto summary = project.result(*summary_path);
  const auto col = summary->find_column("Phenotype");
  if (!col || summary->n_rows() == 0 || summary->data[*col].missing(0)) return std::nullopt;
  const std::string phenotype = summary->data[*col].text(0);
  if (!assoc::is_numerical_phenotype(phenotype)) return std::nullopt;
  return fmt::format("No ROC curve: {} is a numerical phenotype, and a ROC curve tells classes apart, so only its "
                     "correlation was computed. Choose a phenotype that is not numerical in {} for ROC curves.",
                     py_repr_text(phenotype), layout::quoted_label(phenotype_id));
}

// The table itself, when there is one to read.
std::shared_ptr<const Table> summary_table(const Project& project, const ListedTable& listed) {
  return listed.path ? project.result(*listed.path) : nullptr;
}

const Column& column_of(const Table& table, const char* name) {
  const auto col = table.find_column(name);
  if (!col) throw DataError(std::string("An association table has no column \"") + name + "\"");
  return table.data[*col];
}

// The numbers of an "FPR" or "TPR" cell.
std::vector<double> curve_values(const std::string& text) {
  std::vector<double> out;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find(',', start), text.size());
    try {
      out.push_back(std::stod(text.substr(start, end - start)));
    } catch (const std::logic_error&) {
      throw DataError("The logistic table holds a curve that is not a list of numbers: " + text);
    }
    start = end + 1;
  }
  return out;
}

// The ROC curve of one row of the logistic table, read alone: its fields as a text column of
// the table read whole would give them, AUC as the number a float column would hold.
Json roc_figure(const KeyedRow& row) {
  const auto field = [&](const char* name) -> const std::string& {
    const std::string* found = row.field(name);
    if (!found) throw DataError(std::string("An association table has no column \"") + name + "\"");
    return *found;
  };
  const FieldValue auc = classify_field(field("AUC"));
  const double area = auc.kind == FieldKind::Float ? auc.d
                      : auc.kind == FieldKind::Int ? static_cast<double>(auc.i)
                                                   : std::numeric_limits<double>::quiet_NaN();
  return chartora::roc_plot(curve_values(field("FPR")), curve_values(field("TPR")), area, roc_height);
}

// Correlation against -log10(p) of every tested feature; of points that would overlap, one.
Json correlation_figure(const Table& correlation) {
  const Column& features = column_of(correlation, "Feature");
  const std::vector<double> r = column_of(correlation, "Correlation").numbers();
  std::vector<double> y = column_of(correlation, "P-value").numbers();
  for (double& p : y) p = -std::log10(p);
  std::vector<double> kept_x, kept_y;
  std::vector<std::string> names;
  for (std::size_t i : chartora::distinct_points(r, y)) {
    kept_x.push_back(r[i]);
    kept_y.push_back(y[i]);
    names.push_back(features.text(i));
  }
  return chartora::scatter_plot(kept_x, kept_y, "Correlation", "-Log10(P-value)", names,
                                defaults::default_figure_height);
}

// Every tested feature once, in byte order: the ROC dropdown's choices.
std::vector<std::string> sorted_features(const Table& correlation) {
  const Column& features = column_of(correlation, "Feature");
  std::vector<std::string> names;
  for (std::size_t i = 0; i < features.size(); ++i) names.push_back(features.text(i));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

// The ROC figure of a feature the logistic table has no curve for: the placeholder, and for a
// feature the run did not test at all, the word that the page offered it from results a later run
// replaced.
CallbackResult no_curve(const Project& project, const PageValues& page, const std::string& feature) {
  const auto correlation = summary_table(project, summary_listed_path(project, page, "CorrelationPath"));
  const bool tested = correlation && row_reading(column_of(*correlation, "Feature"), feature);
  return outputs(chartora::build_default_fig(roc_height), tested ? loading : replaced_notice());
}

}  // namespace

void add_update_assoc_phenotype(Wiring& w) {
  w.add({Output("assoc-phenotype-dropdown", "options"), Output("assoc-phenotype-dropdown", "value")},
        {Input("numeric-info-inter", "data")}, {State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const auto path = c->stored_result(PageValues(args).text("numeric-info-inter"));
          if (!path) return outputs(Json::array(), Json());
          return offered_phenotypes(*c, *c->table(*path));
        });
}

void add_update_assoc_target_groups(Wiring& w) {
  w.add({Output("assoc-target-groups-dropdown", "options"), Output("assoc-target-groups-dropdown", "value")},
        {Input("assoc-target-phenotype-dropdown", "value")}, {State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const auto phenotype = PageValues(args).choice(sample_phenotype_id);
          if (!phenotype) return outputs(Json::array(), Json());
          return offered_groups(*c, *phenotype);
        });
}

void add_update_assoc_collect_results(Wiring& w) {
  w.add({Output("feature-sets-inter", "data"), Output("loading-output-phenotype-feature-2", "children")},
        {Input("diff-inter", "data"), Input("decomposition-inter", "data"), Input("feature-clustering-inter", "data")},
        {State("Paths", "data")}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          if (!c->out_dir_exists()) return outputs(Json(""), loading);
          const PageValues page(args);
          const callbacks::ResultSummaries summaries{c->stored_result(page.text("diff-inter")),
                                                     c->stored_result(page.text("decomposition-inter")),
                                                     c->stored_result(page.text("feature-clustering-inter"))};
          return outputs(Json(callbacks::update_assoc_collect_results(*c, summaries)), loading);
        });
}

void add_update_assoc_features(Wiring& w) {
  w.add({Output("assoc-feature-set-dropdown", "options"), Output("assoc-feature-set-dropdown", "value")},
        {Input("assoc-data-source-dropdown", "value"), Input("feature-sets-inter", "data")}, {State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          return offered_feature_sets(*c, page.choice(source_id), page.text("feature-sets-inter"));
        });
}

void add_update_phenotype_feature_correlation_inter(Wiring& w) {
  w.add({Output("phenotype-feature-result-inter", "data"), Output("loading-output-phenotype-feature-1", "children")},
        {Input("run-assoc-button", "n_clicks"), Input("feature-sets-inter", "data"), Input("numeric-info-inter", "data"),
         Input(feature_set_id, "options")},
        {State(source_id, "value"), State(phenotype_id, "value"), State(sample_phenotype_id, "value"),
         State(groups_id, "value"), State(feature_set_id, "value"), State("Paths", "data")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const auto kept = [](const std::string& summary, Json message) {
            return outputs(Json(summary), std::move(message));
          };
          const auto numeric = c->stored_result(page.text("numeric-info-inter"));
          const auto sets = c->stored_result(page.text("feature-sets-inter"));
          // Without these there is nothing to associate: the store stays empty, and without the
          // sample information the card says so from the first load, as a press would.
          if (!c->out_dir_exists()) return outputs(Json(""), loading);
          if (!c->has_info()) {
            if (page.pressed(run_button)) require_info(*c, run_name);
            return outputs(Json(""), info_notice(*c, run_name));
          }
          if (!numeric) return outputs(Json(""), loading);
          // A press with a choice cleared says which, and the last results stay shown.
          if (page.pressed(run_button)) require_choices(*c, assoc_request(page));
          return run_or_keep(*c, page, assoc_section,
                             {kept, [](Json message) { return outputs(Json(""), std::move(message)); },
                              [&]() -> CallbackResult {
                                const callbacks::AssocRunRequest request = chosen_request(*c, page, *numeric, sets);
                                // Without a press the request holds what the card's own callbacks
                                // choose, so a run it cannot start (a sample phenotype offering no
                                // class of samples, a single class among the samples) waits for the
                                // user's choice: the card says which from the first load, in the
                                // words a press is refused with.
                                try {
                                  require_choices(*c, request);
                                  const auto run =
                                      callbacks::update_phenotype_feature_correlation_inter(*c, request, *numeric, sets);
                                  if (!run) return outputs(Json(""), loading);
                                  Json line = run_line(*c, run->summary_path, run_button, run->notices);
                                  return outputs(Json(run->summary_path), std::move(line));
                                } catch (const InputError& refused) {
                                  if (page.pressed(run_button)) throw;
                                  return outputs(Json(""), message_of({{LineKind::choice, refused.what()}}));
                                }
                              }});
        });
  add_running_line(w, assoc_section);
}

// The card's line follows its choices and the matrices, before any press: a callback of its own,
// so that a choice made while a run computes never drops the run's answer. It rewrites only what
// a press would be refused for and the kept result's notice, and nothing when the line already
// says it. It follows the line itself too: the page holds it back while a run is pending and calls
// it again once the run's answer has written the line, so that the line says again what the
// choices made meanwhile would be refused for, and that an answer computed before a matrix changed
// never has the last word.
void add_assoc_choices_line(Wiring& w) {
  const std::string line = "loading-output-phenotype-feature-1";
  w.add({Output::duplicate(line, "children", "choices")},
        {Input(phenotype_id, "value"), Input(sample_phenotype_id, "value"), Input(groups_id, "value"),
         Input(feature_set_id, "value"), Input(matrix_line, "children"), Input(line, "children")},
        {State(source_id, "value"), State("numeric-info-inter", "data"), State("feature-sets-inter", "data"),
         State("Paths", "data")},
        [c = w.context(), line](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const auto numeric = c->stored_result(page.text("numeric-info-inter"));
          // Without what a run needs, the line already says why nothing runs.
          if (!c->out_dir_exists() || !c->has_info() || !numeric) throw web::PreventUpdate();
          const Json& shown = page.raw(line);
          std::optional<Json> written =
              relined(shown, LineKind::choice,
                      refused_choices(*c, page, *numeric, c->stored_result(page.text("feature-sets-inter"))));
          if (auto stale = relined(written ? *written : shown, LineKind::stale, stale_lines(*c, assoc_section)))
            written = std::move(stale);
          if (!written) throw web::PreventUpdate();
          return outputs(std::move(*written));
        },
        /*after_load=*/true);
}

void add_update_association_figure_1(Wiring& w) {
  w.add({Output("assoc-corr-fig", "figure"), Output("loading-output-phenotype-feature-corr", "children"),
         Output("assoc-roc-figure-feature-dropdown", "options"), Output("assoc-roc-figure-feature-dropdown", "value")},
        {Input("run-assoc-button", "n_clicks"), Input("phenotype-feature-result-inter", "data"),
         Input("assoc-roc-figure-feature-dropdown", "search_value")},
        {State("Paths", "data"), State("assoc-roc-figure-feature-dropdown", "value")},
        [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const ListedTable listed = summary_listed_path(*c, page, "CorrelationPath");
          const auto correlation = summary_table(*c, listed);
          if (!correlation)
            return outputs(chartora::build_default_fig(), listed.replaced ? replaced_notice() : loading, Json::array(),
                           Json(""));
          const std::vector<std::string> features = sorted_features(*correlation);
          // Every tested feature is offered through the search; typing leaves the figure be.
          if (args.triggered_by("assoc-roc-figure-feature-dropdown.search_value"))
            return outputs(web::no_update, web::no_update,
                           searched_options(features, page.typed("assoc-roc-figure-feature-dropdown"),
                                            page.choice("assoc-roc-figure-feature-dropdown")),
                           web::no_update);
          const auto first = features.empty() ? std::nullopt : std::optional<std::string>(features.front());
          return outputs(correlation_figure(*correlation), loading, searched_options(features, std::nullopt, first),
                         Json(first.value_or("")));
        });
}

void add_update_assoc_roc(Wiring& w) {
  w.add({Output("assoc-roc-fig", "figure"), Output("loading-output-phenotype-feature-roc", "children")},
        {Input("run-assoc-button", "n_clicks"), Input("phenotype-feature-result-inter", "data"),
         Input("assoc-roc-figure-feature-dropdown", "value")},
        {State("Paths", "data")}, [c = w.context()](const CallbackArgs& args) -> CallbackResult {
          const PageValues page(args);
          const auto feature = page.choice("assoc-roc-figure-feature-dropdown");
          const ListedTable listed = feature ? summary_listed_path(*c, page, "LogisticPath") : ListedTable{};
          if (!listed.path) {
            if (listed.replaced) return outputs(chartora::build_default_fig(roc_height), replaced_notice());
            const auto numerical = numerical_no_curve(*c, page);
            return outputs(chartora::build_default_fig(roc_height), numerical ? notices({*numerical}) : loading);
          }
          const std::string& path = *listed.path;
          // The table holds a long curve per feature: one row is read, unless only reading the
          // whole table can tell which row the page means.
          const KeyedRows::Lookup found = c->result_row(path, "Feature", *feature);
          if (found.outcome == KeyedRows::Outcome::Found) return outputs(roc_figure(found.row), loading);
          if (found.outcome == KeyedRows::Outcome::Absent) return no_curve(*c, page, *feature);
          const auto logistic = c->result(path);
          const Column& features = column_of(*logistic, "Feature");
          for (std::size_t row = 0; row < features.size(); ++row) {
            if (features.text(row) != *feature) continue;
            return outputs(chartora::roc_plot(curve_values(column_of(*logistic, "FPR").text(row)),
                                       curve_values(column_of(*logistic, "TPR").text(row)),
                                       column_of(*logistic, "AUC").number(row), roc_height),
                    loading);
          }
          return no_curve(*c, page, *feature);
        });
}

}  // namespace kalvora::servane
