/*
 * Validates the page's choices for a differential run, computes every chosen source, and only then
 * replaces the "Differential" folder's output. read_request turns the raw component values into a
 * DiffRequest, checking each value in turn: sources against the project's expression files, then
 * the method, the phenotype, both groups, the FDR and the fold change. update_diff_inter reads the
 * sample-information table once and hands it with the request to compare_source for each source.
 * compare_source reads that source's preprocessed matrix, picks the two sample groups (paired when
 * the method needs it) and runs the test. Any failure up to this point throws before the folder is
 * touched. After that, under the folder's mutex, the folder is emptied and the tables and the
 * summary are written.
 */
#include "callbacks/diff_run.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "callbacks/data_tables.h"
#include "callbacks/diff_groups.h"
#include "callbacks/folder_lock.h"
#include "callbacks/my_path.h"
#include "callbacks/option_list.h"
#include "callbacks/result_tables.h"
#include "diff/diff.h"

namespace kalvora::callbacks {

namespace {

// What the page asked for, checked before anything is read or written.
struct DiffRequest {
  // Names as the page sent them, each one found among the project's expression files; a repeated
  // name stays repeated.
  std::vector<std::string> sources;
  std::string method;
  std::string phenotype;
  Json target_group;
  Json reference_group;
  double fdr = 0.0;
  Json fold_change;  // kept as received for the summary
  // The log2 of the typed fold change, which the test takes: 2 gives 1.0, 0.5 gives -1.0.
  double log2fc = 0.0;
};

// One computed source, held in memory until every source has succeeded.
struct SourceResult {
  std::string source;
  std::string diff_path;
  Table table;
};

// A value that is present but not a string, such as null, is reported as nothing chosen.
std::string text_value(const ComponentValues& values, const char* key, const char* what) {
  const Json& value = required_value(values, key);
  if (!value.is_string()) throw std::invalid_argument(std::string("no ") + what + " chosen");
  return value.get<std::string>();
}

// A JSON number, or text that reads fully as one (Python's float() of the page's value).
double number_value(const Json& value, const char* what) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) {
    const std::string text = value.get<std::string>();
    double number = 0.0;
    // from_chars must consume the whole text. "0.05" gives 0.05, but "0.05x", " 0.05" and "+1"
    // fail because it skips no spaces and takes no plus sign. It does accept "nan" and "inf",
    // which is why the callers test for those themselves.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size()) return number;
  }
  // A string is shown in quotes, and any other JSON value in its dumped form (null shows as null).
  throw std::invalid_argument(std::string("the ") + what + " must be a number, not " +
                              (value.is_string() ? "'" + value.get<std::string>() + "'"
                                                 : value.dump()));
}

std::vector<std::string> source_names(const Json& sources, const MyPath& my_path) {
  if (!sources.is_array()) throw std::invalid_argument("no data source chosen");
  std::vector<std::string> known;
  // Only the names of the expression files matter here; the files themselves are not opened.
  for (const auto& [name, file] : my_path.get_expression_files()) known.push_back(name);
  std::vector<std::string> names;
  for (const Json& source : sources) {
    // A non-string entry is dumped so the error message can still show it.
    const std::string name = source.is_string() ? source.get<std::string>() : source.dump();
    if (!source.is_string() || std::find(known.begin(), known.end(), name) == known.end())
      throw std::invalid_argument("unknown data source '" + name + "'");
    names.push_back(name);
  }
  return names;
}

// Checks run in the order the values are read, so the first bad value decides the message.
DiffRequest read_request(const ComponentValues& kwargs, const MyPath& my_path) {
  DiffRequest request;
  request.sources =
      source_names(fix_sources(required_value(kwargs, "diff-data-source-dropdown")), my_path);
  request.method = text_value(kwargs, "diff-exp-analysis-methods-dropdown", "method");
  if (!diff::is_known_method(request.method))
    throw std::invalid_argument("unknown differential method '" + request.method + "'");
  request.phenotype = text_value(kwargs, "phenotype-dropdown", "phenotype");
  request.target_group = required_value(kwargs, "target-groups-dropdown");
  request.reference_group = required_value(kwargs, "refer-groups-dropdown");
  // Both groups are read before either is checked, and only null is refused here; whether a group
  // has samples is checked per matrix later.
  if (request.target_group.is_null()) throw std::invalid_argument("no target group chosen");
  if (request.reference_group.is_null()) throw std::invalid_argument("no reference group chosen");
  request.fdr = number_value(required_value(kwargs, "diff-fdr-input"), "FDR cut-off");
  // NaN passes number_value, since "nan" parses, and is refused here.
  if (std::isnan(request.fdr)) throw std::invalid_argument("the FDR cut-off must be a number");
  request.fold_change = required_value(kwargs, "diff-log2fc-input");
  const double fold_change = number_value(request.fold_change, "fold change");
  // The negated comparison also refuses NaN, and isinf refuses "inf". For example, 0 and -1 fail,
  // while 1 passes with a log2 of 0.
  if (!(fold_change > 0.0) || std::isinf(fold_change))
    throw std::invalid_argument("the fold change must be a positive number, not " +
                                py_str_value(request.fold_change));
  request.log2fc = std::log2(fold_change);
  return request;
}

// The existence check comes first so a missing file gets its own message. A nullopt from the
// reader means the file is not one of the listed table formats.
Table read_table(const std::string& path, const std::string& what) {
  if (!std::filesystem::exists(path))
    throw std::runtime_error(what + " " + path + " does not exist");
  std::optional<Table> table = standard_read_expression_file(path);
  if (!table)
    throw std::runtime_error(what + " " + path + " is not a .xlsx, .txt, .tsv or .csv table");
  return std::move(*table);
}

std::vector<std::string> chosen_group(const Table& info, const DiffRequest& request,
                                      const Json& group, const char* role,
                                      const std::vector<std::string>& samples) {
  // The group is matched by its text form, so a numeric group value is compared as text.
  const std::string text = py_str_value(group);
  if (!info.find_column(request.phenotype))
    throw std::invalid_argument("phenotype '" + request.phenotype +
                                "' is not a column of the sample-information table");
  // Only samples that are row labels of this source's matrix count, so the same group can be empty
  // in one source and full in another.
  std::vector<std::string> chosen = group_samples(info, request.phenotype, text, samples);
  if (chosen.empty())
    throw std::invalid_argument(std::string("the ") + role + " group '" + text + "' of '" +
                                request.phenotype + "' has no sample in the matrix");
  return chosen;
}

SourceResult compare_source(const std::string& source, const Table& info,
                            const DiffRequest& request, const MyPath& my_path,
                            const std::string& diff_dir) {
  // Each source is read from its preprocessed file, not from its raw expression file.
  const std::string matrix_path = my_path.get_preprocess_path(std::optional<std::string>(source));
  const Table matrix = read_table(matrix_path, "the preprocessed matrix of '" + source + "',");
  std::vector<std::string> target =
      chosen_group(info, request, request.target_group, "target", matrix.index);
  std::vector<std::string> reference =
      chosen_group(info, request, request.reference_group, "reference", matrix.index);
  // For paired methods, the two lists are replaced by the pair lists, whose same positions hold
  // one pair. Samples without a partner in the other group drop out.
  if (diff::is_paired_method(request.method)) {
    SamplePairs pairs = pair_samples(info, target, reference);
    if (pairs.target.empty())
      throw std::invalid_argument("no pair of the \"Pairs\" column joins the target and the "
                                  "reference group in '" + source + "'");
    target = std::move(pairs.target);
    reference = std::move(pairs.reference);
  }
  SourceResult result;
  result.source = source;
  result.diff_path = diff_dir + "/" + path_full_split(matrix_path).base + "_diff.txt";
  // The matrix rows are samples, since the groups come from matrix.index, and it is transposed
  // before the test gets it.
  result.table = diff::compare_two_groups(matrix.transposed(), target, reference, request.method,
                                          request.fdr, request.log2fc);
  return result;
}

// One row per computed source, labelled "0", "1", and so on. The request's values are repeated on
// every row.
Table summary_table(const std::vector<SourceResult>& results, const DiffRequest& request) {
  // Column c here fills the column named names[c] below, so both orders must stay the same.
  std::vector<std::vector<Cell>> columns(8);
  Table summary;
  for (std::size_t i = 0; i < results.size(); ++i) {
    summary.index.push_back(std::to_string(i));
    columns[0].push_back(results[i].source);
    columns[1].push_back(request.phenotype);
    columns[2].push_back(json_cell(request.target_group));
    columns[3].push_back(json_cell(request.reference_group));
    columns[4].push_back(request.fdr);
    // The fold change is kept as the user typed it, not its log2.
    columns[5].push_back(json_cell(request.fold_change));
    columns[6].push_back(request.method);
    columns[7].push_back(results[i].diff_path);
  }
  const char* names[] = {"Source", "Phenotype", "TargetGroup", "RefGroup",
                         "FDR", "FoldChange", "Method", "DiffPath"};
  for (std::size_t c = 0; c < columns.size(); ++c)
    summary.add_column(names[c], Column::of_cells(columns[c]));
  return summary;
}

}  // namespace

// Everything up to the lock can throw and leaves the folder as it was.
std::string update_diff_inter(const ComponentValues& kwargs_dict) {
  const Json paths = value_or_null(kwargs_dict, "Paths");
  if (!paths.is_string()) throw std::invalid_argument("the project paths must be text");
  // Every path used below comes from this one "Paths" string.
  const MyPath my_path(paths.get<std::string>());
  const std::string meta_path = my_path.get_meta_path();
  const std::string diff_dir = my_path.get_diff_dir();
  const std::string summary_path = my_path.get_diff_summary_path();
  // The request is read after the paths, so a bad "Paths" value is reported before any page
  // choice.
  const DiffRequest request = read_request(kwargs_dict, my_path);

  std::vector<SourceResult> results;
  // With no sources, the sample table is never read, yet the folder is still emptied and an empty
  // summary is written.
  if (!request.sources.empty()) {
    const Table info = read_table(meta_path, "the sample-information file");
    for (const std::string& source : request.sources)
      results.push_back(compare_source(source, info, request, my_path, diff_dir));
  }

  // Only now is the last run's output replaced.
  const std::lock_guard<std::mutex> lock(folder_lock(diff_dir));
  // Every file in the folder goes, so tables of sources no longer chosen do not linger.
  delete_files_in_dir(diff_dir);
  for (const SourceResult& result : results) save_expr_path(result.diff_path, result.table);
  // The summary is written after every per-source table, and its path is what the page receives.
  save_result_path(summary_path, summary_table(results, request));
  return summary_path;
}

}  // namespace kalvora::callbacks
