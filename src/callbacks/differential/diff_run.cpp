/*
 * Runs the differential test for every chosen source of a project and writes the results as one
 * replacement of the "Differential" folder. update_diff_inter turns the request into a key for
 * Project::shared_run, so identical requests made while one runs share it. run_and_write checks
 * the whole request first, then computes each source in turn with compare_source under a progress
 * bar. It then builds the per-source tables and the summary and replaces the folder under the
 * folder's lock. promised_summary gives shared_run the summary's rows before any table exists,
 * with DiffPath and both stamps left empty.
 */
#include "callbacks/differential/diff_run.h"

#include <cmath>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "callbacks/differential/diff_groups.h"
#include "callbacks/project/input_stamps.h"
#include "callbacks/project/option_list.h"
#include "callbacks/project/progress.h"
#include "diff/diff.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

namespace {

// The control's label, so an unknown source is reported under the dropdown it came from.
std::string source_control() { return layout::quoted_label("diff-data-source-dropdown"); }

struct SourceResult {
  std::string source;
  std::string file_name;  // "<matrix base name>_diff.txt"
  // Null only in the rows promised_summary builds.
  std::shared_ptr<const Table> table;
  std::string matrix_stamp;  // of the matrix compared
};

// Every method needs two values per group (two pairs for a paired one) to test anything.
constexpr std::size_t least_per_group = 2;

// An empty group and a group of one give separate messages; with one sample, the message names
// that sample.
std::vector<std::string> chosen_group(const Table& info, const DiffRunRequest& request, const std::string& group,
                                      const char* role, const Table& matrix, const std::string& source) {
  std::vector<std::string> chosen = group_samples(info, request.phenotype, group, matrix.index);
  const std::string where = std::string("The ") + role + " group " + py_repr_text(group) + " of " +
                            py_repr_text(request.phenotype);
  if (chosen.empty()) throw InputError(where + " has no sample in the matrix of " + py_repr_text(source) + ".");
  if (chosen.size() < least_per_group)
    throw InputError(fmt::format("{} has only {} sample in the matrix of {} ({}); the test needs at least {} in each "
                                 "group.",
                                 where, chosen.size(), py_repr_text(source), py_repr_text(chosen.front()),
                                 least_per_group));
  return chosen;
}

SourceResult compare_source(const Project& project, const Source& source, const Table& info,
                            const DiffRunRequest& request) {
  // The stamp is taken before the matrix is read.
  std::string stamp = matrix_stamp(project, source);
  const auto matrix = project.required_matrix(source);
  std::vector<std::string> target = chosen_group(info, request, request.target_group, "target", *matrix, source.name);
  std::vector<std::string> reference =
      chosen_group(info, request, request.reference_group, "reference", *matrix, source.name);
  if (diff::is_paired_method(request.method)) {
    SamplePairs pairs = pair_samples(info, target, reference);
    if (pairs.target.empty())
      throw InputError("No pair of the \"Pairs\" column joins the target and the reference group in " +
                       py_repr_text(source.name) + ".");
    // For example, two pairs pass, while one pair is refused even if each group has several
    // samples.
    if (pairs.target.size() < least_per_group)
      throw InputError(fmt::format("Only {} pair of the \"Pairs\" column joins the target and the reference group in "
                                   "{}; a paired test needs at least {} pairs.",
                                   pairs.target.size(), py_repr_text(source.name), least_per_group));
    target = std::move(pairs.target);
    reference = std::move(pairs.reference);
  }
  // The file name comes from the preprocessed file's base name, and the folder is added only in
  // the summary.
  const std::string base = path_full_split(project.preprocessed_path(source)).base;
  return {source.name, base + "_diff.txt",
          std::make_shared<const Table>(diff::compare_sample_groups(*matrix, target, reference, request.method,
                                                                    request.fdr.value,
                                                                    std::log2(request.fold_change.value))),
          std::move(stamp)};
}

// Ten columns, the last two recording what each row was computed from. promised_summary passes an
// empty folder and info stamp.
Table summary_table(const std::vector<SourceResult>& results, const DiffRunRequest& request,
                    const std::string& folder, const std::string& info_stamp) {
  std::vector<std::vector<Cell>> columns(10);
  Table summary;
  for (std::size_t i = 0; i < results.size(); ++i) {
    summary.index.push_back(std::to_string(i));
    columns[0].push_back(results[i].source);
    columns[1].push_back(request.phenotype);
    columns[2].push_back(request.target_group);
    columns[3].push_back(request.reference_group);
    // The cut-off the test took, a fraction however it was typed (1 is written 1.0); the fold
    // change stays as typed (2 or 1.5), as the user reads it back.
    columns[4].push_back(request.fdr.value);
    columns[5].push_back(request.fold_change.cell());
    columns[6].push_back(request.method);
    // A source not compared yet names no table.
    columns[7].push_back(results[i].table ? Cell(folder + "/" + results[i].file_name) : Cell());
    columns[8].push_back(results[i].matrix_stamp);
    columns[9].push_back(info_stamp);
  }
  const char* names[] = {"Source",     "Phenotype", "TargetGroup",      "RefGroup",       "FDR",
                         "FoldChange", "Method",    "DiffPath",         matrix_stamp_column, info_stamp_column};
  for (std::size_t c = 0; c < columns.size(); ++c) summary.add_column(names[c], Column::of_cells(columns[c]));
  return summary;
}

// All checks here depend only on the request and the sample table, so they run before any matrix
// is read.
void check_request(const Project& project, const DiffRunRequest& request, const Table& info) {
  if (!diff::is_known_method(request.method))
    throw InputError("Unknown differential method " + py_repr_text(request.method) + ".");
  if (!info.find_column(request.phenotype))
    throw InputError("The phenotype " + py_repr_text(request.phenotype) +
                     " is not a column of the sample-information table.");
  // Groups are compared as text, so "1" and "1.0" count as different groups.
  if (request.target_group == request.reference_group)
    throw InputError(fmt::format("The target group ({}) and the reference group ({}) are both {}: choose two "
                                 "different groups.",
                                 layout::quoted_label("target-groups-dropdown"),
                                 layout::quoted_label("refer-groups-dropdown"), py_repr_text(request.target_group)));
  // The negated form also refuses NaN. For example, 0 fails, 0.05 passes, 1 passes and 1.5 fails.
  if (!(request.fdr.value > 0 && request.fdr.value <= 1))
    throw InputError("The FDR threshold must lie in (0, 1].");
  if (!(request.fold_change.value > 0) || std::isinf(request.fold_change.value))
    throw InputError("The fold change must be a positive number.");
  // Each source is looked up only so an unknown name fails before any source is computed.
  for (const std::string& name : request.sources) project.source(name, source_control());
}

// The summary a run writes, as far as its choices go (no table of it is named yet).
std::shared_ptr<const Table> promised_summary(const DiffRunRequest& request) {
  std::vector<SourceResult> sources;
  // Rows carry only the source name, so DiffPath and both stamps stay empty.
  for (const std::string& name : request.sources) sources.emplace_back().source = name;
  return std::make_shared<const Table>(summary_table(sources, request, "", ""));
}

std::string run_and_write(const Project& project, const DiffRunRequest& request) {
  // The sample table's stamp is taken before project.info() reads the table.
  const std::string info_at_start = info_stamp(project);
  const auto info = project.info();
  check_request(project, request, *info);
  std::vector<SourceResult> results;
  {
    ProgressBar progress("Differential", request.sources.size());
    for (const std::string& name : request.sources) {
      // The source is looked up again by name to get what compare_source reads.
      results.push_back(compare_source(project, project.source(name, source_control()), *info, request));
      progress.step();
    }
  }
  const std::string folder = project.folder(Folder::Differential);
  std::vector<ResultFile> files;
  for (const SourceResult& r : results) files.push_back({r.file_name, r.table, true});
  // The summary goes last in the file list, after every source's table.
  files.push_back({"summary.txt", std::make_shared<const Table>(summary_table(results, request, folder, info_at_start)), false});
  // The lock covers only the replacement, not the computation before it.
  std::lock_guard hold(project.lock(Folder::Differential));
  project.replace_results(Folder::Differential, files);
  return project.summary_path(Folder::Differential);
}

}  // namespace

std::string update_diff_inter(const Project& project, const DiffRunRequest& request) {
  // The key holds numeric values, so typing the fold change as 2 or 2.0 gives the same key,
  // although the summary's FoldChange cell keeps what was typed.
  const std::string choices = Json::array({request.sources, request.method, request.phenotype, request.target_group,
                                           request.reference_group, request.fdr.value, request.fold_change.value})
                                  .dump();
  return project.shared_run<std::string>(Folder::Differential, choices,
                                         [&] { return run_and_write(project, request); }, promised_summary(request));
}

}  // namespace kalvora::callbacks
