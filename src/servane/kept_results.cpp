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
#include "servane/notice.h"

namespace kalvora::servane {

namespace {

constexpr const char* replaced_text = "These results were replaced by a later run: reload the page.";

std::vector<std::string> column_texts(const Table* summary, const char* column, bool with_missing) {
  std::vector<std::string> texts;
  const auto col = summary ? summary->find_column(column) : std::nullopt;
  if (!col) return texts;
  for (std::size_t row = 0; row < summary->n_rows(); ++row) {
    if (!with_missing && summary->data[*col].missing(row)) continue;
    std::string text = summary->data[*col].text(row);
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(std::move(text));
  }
  return texts;
}

// What changed_notice() says, as one line; nothing when nothing changed.
std::optional<std::string> changed_line(const std::vector<std::string>& changed, std::string_view button) {
  if (changed.empty()) return std::nullopt;
  return fmt::format("These results were computed before {} changed: press {} to compute them again.",
                     callbacks::changed_text(changed), layout::quoted_label(button));
}

// The message line holding `line`; the empty text without one.
Json notice_of(std::optional<std::string> line) {
  if (!line) return "";
  return notices({std::move(*line)});
}

// Whether `line` is one of the texts of `component` (a message line as the page sends it back).
bool holds_text(const Json& component, std::string_view line) {
  if (component.is_string()) return component.get_ref<const std::string&>() == line;
  if (!component.is_structured()) return false;
  return std::any_of(component.begin(), component.end(), [&](const Json& part) { return holds_text(part, line); });
}

// missing_info() of the `section` run.
std::optional<std::string> missing_run_info(const callbacks::Project& project, std::string_view section) {
  return missing_info(project, fmt::format("The {} run", section));
}

}  // namespace

web::CallbackResult run_or_keep(const callbacks::Project& project, const PageValues& page, const RunSection& section,
                                const RunAnswers& answers) {
  if (page.pressed(section.button)) return answers.run();
  if (const auto kept = project.kept_summary(section.folder)) return answers.kept(*kept, kept_notice(project, *kept, section.button));
  try {
    for (std::string_view id : section.choices)
      if (page.choices(id).empty()) return answers.none();
    return answers.run();
  } catch (const InputError&) {
    return answers.none();
  }
}

web::Input matrix_line_input() { return web::Input(matrix_line, "children"); }

bool follows_matrix_line(const PageValues& page) { return page.triggered_only_by({matrix_line_input().id_prop()}); }

web::State shown_line(const RunSection& section) { return web::State(std::string(section.message), "children"); }

web::CallbackResult restated(const callbacks::Project& project, const PageValues& page, const RunSection& section,
                             const KeptAnswer& kept_answer) {
  // Without the output folder or the sample information the section shows no result, and says why.
  if (!project.out_dir_exists() || !project.has_info()) throw web::PreventUpdate();
  const auto kept = project.kept_summary(section.folder);
  if (!kept) throw web::PreventUpdate();
  auto change = kept_change(project, *kept, section.button);
  if (!change || holds_text(page.raw(section.message), *change)) throw web::PreventUpdate();
  return kept_answer(*kept, notices({std::move(*change)}));
}

std::optional<std::string> missing_info(const callbacks::Project& project, std::string_view what) {
  const auto meta = project.meta_file();
  if (!meta) return fmt::format("{} needs the sample-information table (Meta), which this project does not name.", what);
  if (const auto problem = callbacks::unreadable(*meta))
    return fmt::format("{} needs the sample-information table (Meta): {} {}.", what, *meta, *problem);
  return std::nullopt;
}

void require_info(const callbacks::Project& project, std::string_view section) {
  if (auto why = missing_run_info(project, section)) throw DataError(std::move(*why));
}

Json info_notice(const callbacks::Project& project, std::string_view section) {
  const auto why = missing_run_info(project, section);
  if (!why) return "";
  return notices({*why});
}

Json kept_notice(const callbacks::Project& project, const std::string& summary_path, std::string_view button) {
  return notice_of(kept_change(project, summary_path, button));
}

std::optional<std::string> kept_change(const callbacks::Project& project, const std::string& summary_path,
                                       std::string_view button) {
  return changed_line(callbacks::changed_inputs(project, *project.result(summary_path)), button);
}

Json changed_notice(const std::vector<std::string>& changed, std::string_view button) {
  return notice_of(changed_line(changed, button));
}

Json replaced_notice() { return notices({replaced_text}); }

Json replaced_placeholder(int height) { return chartora::build_default_fig(replaced_text, height); }

std::optional<std::size_t> row_reading(const Column& column, std::string_view text) {
  for (std::size_t row = 0; row < column.size(); ++row)
    if (column.text(row) == text) return row;
  return std::nullopt;
}

std::optional<std::size_t> source_row(const Table& summary, std::string_view source) {
  const auto col = summary.find_column("Source");
  return col ? row_reading(summary.data[*col], source) : std::nullopt;
}

std::shared_ptr<const Table> kept_summary(const callbacks::Project& project, callbacks::Folder folder) {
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
  return column_texts(summary, column, false);
}

std::vector<std::string> kept_groups(const Table* summary, const char* column) {
  return column_texts(summary, column, true);
}

Json kept_cell(const Table* summary, const char* column) {
  const auto col = summary ? summary->find_column(column) : std::nullopt;
  if (!col || summary->n_rows() == 0 || summary->data[*col].missing(0)) return Json();
  return callbacks::cell_json(summary->at(0, *col));
}

web::CallbackResult offered(const Json& options, const std::vector<std::string>& preferred, bool multi) {
  if (!options.is_array() || options.empty()) return web::outputs(Json::array(), Json());
  Json chosen = Json::array();
  for (const std::string& want : preferred)
    for (const Json& option : options)
      if (option.is_object() && option.contains("value") && callbacks::py_str_value(option["value"]) == want) {
        chosen.push_back(option["value"]);
        break;
      }
  if (!chosen.empty()) return web::outputs(options, multi ? std::move(chosen) : chosen.front());
  const Json& first = options.front();
  return web::outputs(options, first.is_object() && first.contains("value") ? first["value"] : Json());
}

web::CallbackResult forwarded(const callbacks::Project& project, const Json& upstream, callbacks::Folder folder,
                              const char* column, bool multi) {
  return offered(upstream, kept_texts(kept_summary(project, folder).get(), column), multi);
}

std::optional<std::string> forwarded_phenotype(const callbacks::Project& project, callbacks::Folder folder,
                                               const char* column) {
  const Json phenotypes = callbacks::update_profile_phenotypes(project).options;
  const Json chosen = forwarded(project, phenotypes, folder, column)[1].value();
  if (blank(chosen)) return std::nullopt;
  return callbacks::py_str_value(chosen);
}

}  // namespace kalvora::servane
