/*
 * Decides what a section's run handler answers and builds what a page shows of a section's kept
 * summary: its message line, its notices and its dropdown choices. run_or_keep sends a press
 * straight to answers.run; any other call first waits for the folder's runs going, then answers
 * the kept summary with section_line, or makes a first run once every choice is filled. Staleness
 * text starts in kept_change, goes through changed_line and reaches notice_of, run_line,
 * stale_lines and the add_matrix_notice callback, which rewrites shown lines with restaled.
 * kept_summary, kept_texts and offered feed forwarded, which selects a kept column's values among
 * upstream options.
 */
#include "servane/kept_results.h"

#include <algorithm>

#include <fmt/format.h>

#include "callbacks/prep/phenotype_profiling.h"
#include "callbacks/project/input_stamps.h"
#include "callbacks/project/option_list.h"
#include "callbacks/project/project_files.h"
#include "chartora/chartora.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "layout/page_style.h"
#include "servane/notice.h"

namespace kalvora::servane {

namespace {

// Shared by replaced_notice and replaced_placeholder, so the message line and a figure's
// placeholder say the same words.
constexpr const char* replaced_text = "These results were replaced by a later run: reload the page.";

// The message line holding the notice `line`; the empty text without one.
Json notice_of(std::optional<std::string> line) {
  // No notice gives the empty string, the same value message_of gives for no lines.
  if (!line) return "";
  // Tagged stale, so relined and restaled can find this line again by its class when the page
  // sends it back.
  return message_of({{LineKind::stale, std::move(*line)}});
}

// missing_info() of the `section` run.
std::optional<std::string> missing_run_info(const callbacks::Project& project, std::string_view section) {
  // For example, section "clustering" yields "The clustering run needs the sample-information
  // table (Meta), ...".
  return missing_info(project, fmt::format("The {} run", section));
}

// Why a section offers no source at a first load: the preprocessing could write no matrix (a full
// disk); the empty text when a source has one, or the project names none.
Json no_matrix_notice(const callbacks::Project& project) {
  const auto sources = project.sources();
  // The notice is given only when sources are named and none of them has a matrix; otherwise the
  // empty choice is only waiting for its list, so `loading` is answered.
  if (sources.empty() || std::any_of(sources.begin(), sources.end(), [&](const auto& s) { return project.has_matrix(s); }))
    return loading;
  return notices({fmt::format("No source is offered until its preprocessed matrix can be written: the line under {} says why.",
                              layout::quoted_label("preprocess-button"))});
}

}  // namespace

web::CallbackResult run_or_keep(const callbacks::Project& project, const PageValues& page, const RunSection& section,
                                const RunAnswers& answers) {
  // A press is checked first, so it never waits behind runs already going and never answers a kept
  // summary.
  if (page.pressed(section.button)) return answers.run();
  // The page drops the answer of a press still going when it calls the run again: this call then
  // answers what that press wrote, or, when it failed, why, beside the results it left as they were.
  const callbacks::Runs waited = project.after_runs(section.folder);
  // kept_summary is read only after after_runs returns, so it names what those waited runs wrote.
  if (const auto kept = project.kept_summary(section.folder)) {
    // Throws only when every waited run failed; a single success among several still answers the
    // kept result.
    callbacks::rethrow_if_all_failed(waited);
    return answers.kept(*kept, section_line(project, section, *kept));
  }
  // A first run of these choices that it waited for answers its result or its error here.
  try {
    // Only an empty first choice is explained by no_matrix_notice. With choices {source,
    // phenotype}, an empty source gets that notice, while a filled source and an empty phenotype
    // get `loading`.
    for (std::string_view id : section.choices)
      if (page.choices(id).empty()) return answers.none(id == section.choices.front() ? no_matrix_notice(project) : loading);
    return answers.run();
  } catch (const InputError&) {
    return answers.none(loading);
  }
}

void add_running_line(Wiring& w, const RunSection& section) {
  w.add_running(Output(std::string(section.line), "children"),
                {{layout::loading_of(section.line), "parent_className"}, layout::running_loading_class,
                 layout::line_loading_class});
}

Json waiting_class(const callbacks::Project& project, const std::vector<callbacks::Folder>& folders) {
  // One going folder among `folders` is enough for the running class.
  const bool going = std::any_of(folders.begin(), folders.end(), [&](callbacks::Folder f) { return project.run_going(f); });
  return going ? layout::running_loading_class : layout::line_loading_class;
}

void add_matrix_notice(Wiring& w, const RunSection& section, const std::vector<std::string>& lines) {
  std::vector<Output> outs;
  // matrix_line is input 0, so input i (i ≥ 1) is the shown content of lines[i-1], in the same
  // order as the outputs; this is why the loop below starts at 1.
  std::vector<Input> ins{web::Input(matrix_line, "children")};
  for (const std::string& line : lines) {
    // A duplicate output, because the section's run and its figures also write these children.
    outs.push_back(Output::duplicate(line, "children", "matrix"));
    ins.emplace_back(line, "children");
  }
  w.add(std::move(outs), std::move(ins), {State("Paths", "data")},
        [c = w.context(), section](const CallbackArgs& args) -> CallbackResult {
          // Without the output folder or the sample information the section shows no result, and says why.
          if (!c->out_dir_exists() || !c->has_info()) throw web::PreventUpdate();
          const auto kept = c->kept_summary(section.folder);
          // No kept summary, or inputs unchanged since it was computed, means there is nothing to
          // write.
          const auto change = kept ? kept_change(*c, *kept, section.button) : std::nullopt;
          if (!change) throw web::PreventUpdate();
          CallbackResult answer;
          for (std::size_t i = 1; i < args.inputs.size(); ++i) {
            // The section's own line says what its run found, as a reload says it of that result now.
            const bool own = i == 1 && section.found;
            // restaled gives nothing when the line already reads so, which becomes no_update for
            // that output.
            auto line = restaled(args.input(i), {*change}, own ? std::optional(section.found(*c, *kept)) : std::nullopt);
            answer.push_back(line ? web::OutputValue(std::move(*line)) : web::no_update);
          }
          // Lines that already say it are left as they are.
          if (std::none_of(answer.begin(), answer.end(), [](const auto& value) { return value.has_value(); }))
            throw web::PreventUpdate();
          return answer;
        },
        /*after_load=*/true);
}

std::optional<std::string> missing_info(const callbacks::Project& project, std::string_view what) {
  const auto meta = project.meta_file();
  // Three outcomes: no table named, a named file that cannot be read (with its problem), or
  // nothing.
  if (!meta) return fmt::format("{} needs the sample-information table (Meta), which this project does not name.", what);
  if (const auto problem = callbacks::unreadable(*meta))
    return fmt::format("{} needs the sample-information table (Meta): {} {}.", what, *meta, *problem);
  return std::nullopt;
}

void require_info(const callbacks::Project& project, std::string_view section) {
  // A press is refused with a DataError carrying the same text that info_notice shows at a page
  // load.
  if (auto why = missing_run_info(project, section)) throw DataError(std::move(*why));
}

Json info_notice(const callbacks::Project& project, std::string_view section) {
  const auto why = missing_run_info(project, section);
  if (!why) return "";
  return notices({*why});
}

Json kept_notice(const callbacks::Project& project, const std::string& summary_path, std::string_view button) {
  // The kept_change line as a single stale line, or the empty text.
  return notice_of(kept_change(project, summary_path, button));
}

Json run_line(const callbacks::Project& project, const std::string& summary_path, std::string_view button,
              const std::vector<std::string>& found) {
  std::vector<Line> lines;
  // Result lines come first and the stale line after, the order of LineKind that relined keeps.
  // For example, one found line plus a changed input gives two Divs: result, then stale.
  for (const std::string& text : found) lines.push_back({LineKind::result, text});
  if (auto change = kept_change(project, summary_path, button)) lines.push_back({LineKind::stale, std::move(*change)});
  return message_of(lines);
}

Json section_line(const callbacks::Project& project, const RunSection& section, const std::string& summary_path) {
  return run_line(project, summary_path, section.button,
                  section.found ? section.found(project, summary_path) : std::vector<std::string>{});
}

std::vector<std::string> stale_lines(const callbacks::Project& project, const RunSection& section) {
  std::vector<std::string> lines;
  if (const auto kept = project.kept_summary(section.folder))
    if (auto change = kept_change(project, *kept, section.button)) lines.push_back(std::move(*change));
  return lines;
}

std::optional<std::string> kept_change(const callbacks::Project& project, const std::string& summary_path,
                                       std::string_view button) {
  // Reads the summary at `summary_path` as a table and takes the project's changed-input phrases
  // for it.
  return changed_line(callbacks::changed_inputs(project, *project.result(summary_path)), button);
}

std::optional<std::string> changed_line(const std::vector<std::string>& changed, std::string_view button) {
  // No changed inputs means no notice, so callers treat the result as current.
  if (changed.empty()) return std::nullopt;
  return fmt::format("These results were computed before {} changed: press {} to compute them again.",
                     callbacks::changed_text(changed), layout::quoted_label(button));
}

Json changed_notice(const std::vector<std::string>& changed, std::string_view button) {
  return notice_of(changed_line(changed, button));
}

Json replaced_notice() { return notices({replaced_text}); }

Json replaced_placeholder(int height) { return chartora::build_default_fig(replaced_text, height); }

std::optional<std::size_t> row_reading(const Column& column, std::string_view text) {
  // Linear scan returning the first match; cells are compared by their text.
  for (std::size_t row = 0; row < column.size(); ++row)
    if (column.text(row) == text) return row;
  return std::nullopt;
}

std::optional<std::size_t> source_row(const Table& summary, std::string_view source) {
  const auto col = summary.find_column("Source");
  // A summary without a "Source" column gives nothing, the same as a source it does not list.
  return col ? row_reading(summary.data[*col], source) : std::nullopt;
}

std::shared_ptr<const Table> kept_summary(const callbacks::Project& project, callbacks::Folder folder) {
  // A going run's summary takes precedence over the kept one, so the choices shown match the
  // result the run will answer.
  if (auto going = project.going_summary(folder)) return going;
  const auto path = project.kept_summary(folder);
  if (!path) return nullptr;
  // Showing the kept choices again must not break the page-load chain of the dropdowns: a
  // summary that cannot be read offers none (its section's figures say what is wrong with it).
  try {
    return project.result(*path);
  } catch (const DataError&) {
    return nullptr;
  }
}

std::vector<std::string> kept_texts(const Table* summary, const char* column) {
  std::vector<std::string> texts;
  const auto col = summary ? summary->find_column(column) : std::nullopt;
  if (!col) return texts;
  for (std::size_t row = 0; row < summary->n_rows(); ++row) {
    // Missing cells are skipped and repeats keep their first place. For example, a column reading
    // a, b, a, (missing) yields {a, b}.
    if (summary->data[*col].missing(row)) continue;
    std::string text = summary->data[*col].text(row);
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
  }
  return texts;
}

Json kept_cell(const Table* summary, const char* column) {
  const auto col = summary ? summary->find_column(column) : std::nullopt;
  // Only row 0 is read; a missing column, no rows or a missing cell give a null Json.
  if (!col || summary->n_rows() == 0 || summary->data[*col].missing(0)) return Json();
  return callbacks::cell_json(summary->at(0, *col));
}

web::CallbackResult offered(const Json& options, const std::vector<std::string>& preferred, bool multi) {
  // Anything but a non-empty array offers an empty list and a null value.
  if (!options.is_array() || options.empty()) return web::outputs(Json::array(), Json());
  Json chosen = Json::array();
  // Preferred order is kept and each wanted value matches at most one option. Values are compared
  // through py_str_value, so options 1 and "b" with preferred {"b","1"} choose ["b", 1].
  for (const std::string& want : preferred)
    for (const Json& option : options)
      if (option.is_object() && option.contains("value") && callbacks::py_str_value(option["value"]) == want) {
        chosen.push_back(option["value"]);
        break;
      }
  // A single-choice dropdown takes the first preferred value that the options offer.
  if (!chosen.empty()) return web::outputs(options, multi ? std::move(chosen) : chosen.front());
  const Json& first = options.front();
  // Falls back to the first option's value, or null when that option has none.
  return web::outputs(options, first.is_object() && first.contains("value") ? first["value"] : Json());
}

web::CallbackResult forwarded(const callbacks::Project& project, const Json& upstream, callbacks::Folder folder,
                              const char* column, bool multi) {
  // The shared_ptr temporary lives until the end of the full expression, so the raw pointer stays
  // valid for all of kept_texts.
  return offered(upstream, kept_texts(kept_summary(project, folder).get(), column), multi);
}

std::optional<std::string> forwarded_phenotype(const callbacks::Project& project, callbacks::Folder folder,
                                               const char* column) {
  const Json phenotypes = callbacks::update_profile_phenotypes(project).options;
  // Index 1 is the dropdown value; multi is left false, so this is a single value.
  const Json chosen = forwarded(project, phenotypes, folder, column)[1].value();
  // A blank value, as when no phenotypes are offered, gives nothing.
  if (blank(chosen)) return std::nullopt;
  return callbacks::py_str_value(chosen);
}

}  // namespace kalvora::servane
