/*
 * Runs the phenotype–feature association for one source and writes its results. The run chooses
 * the samples from the sample-information table's groups and the features from a stored feature
 * set or the whole matrix. It computes correlation and logistic tables and replaces the
 * association folder's results with those tables and a one-row summary. The entry point serializes
 * every input into a choices string and hands it to Project::shared_run with the folder;
 * run_and_write does the work.
 */
#include "callbacks/assoc_run.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "assoc/assoc.h"
#include "callbacks/feature_sets.h"
#include "callbacks/progress.h"
#include "callbacks/project_files.h"
#include "errors/errors.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

namespace {

constexpr const char* correlation_name = "correlation.txt";
constexpr const char* logistic_name = "logistic.txt";

// Cells are matched on their text, the text the group dropdown offers, so groups of numbers
// and the "nan" group of samples without a value are found as offered.
std::vector<std::string> chosen_samples(const Table& info, const AssocRunRequest& request, const Table& matrix) {
  // No chosen group means no sample; notices_of then reports that nothing can be associated.
  std::vector<std::string> out;
  if (request.groups.empty()) return out;
  // When the first group is all_samples, the phenotype column is never looked up, so a missing
  // `sample_phenotype` is not an error in that case.
  const bool every_sample = request.groups.front() == all_samples;
  const Column* column = nullptr;
  if (!every_sample) {
    const auto col = request.sample_phenotype ? info.find_column(*request.sample_phenotype) : std::nullopt;
    if (!col)
      throw InputError("The sample-information table has no phenotype " +
                       py_repr_text(request.sample_phenotype.value_or("")) + " (assoc-target-phenotype-dropdown).");
    column = &info.data[*col];
  }
  // Duplicate groups collapse in the set, and the output follows the information table's row
  // order, not the order the groups were chosen in.
  const std::set<std::string> groups(request.groups.begin(), request.groups.end());
  for (std::size_t row = 0; row < info.n_rows(); ++row)
    if ((every_sample || groups.count(column->text(row))) && matrix.find_row(info.index[row]))
      out.push_back(info.index[row]);
  return out;
}

std::vector<std::string> chosen_features(const Project& project, const AssocRunRequest& request, const Table& matrix,
                                         const std::optional<std::string>& feature_sets_path) {
  // With no feature set chosen the list is empty, which notices_of reports.
  if (!request.feature_set) return {};
  if (*request.feature_set == all_features) return matrix.columns;
  const auto sets = feature_sets_path ? project.result(*feature_sets_path) : nullptr;
  // "" stands for the path in messages when no feature-sets table is named; get_features_from_sets
  // then gets a null table and returns no features.
  const std::string file = feature_sets_path.value_or("");
  std::vector<std::string> features = get_features_from_sets(sets.get(), request.source, *request.feature_set, file);
  const std::unordered_set<std::string_view> columns(matrix.columns.begin(), matrix.columns.end());
  // Every named feature must be a matrix column. With three absent the message shows the first and
  // "and 2 more".
  std::vector<std::string> absent;
  for (const std::string& f : features)
    if (!columns.count(f)) absent.push_back(py_repr_text(f));
  if (!absent.empty())
    throw DataError("The feature set " + *request.feature_set + " of " + request.source + " in " + file +
                    " names features the preprocessed matrix lacks (" + absent.front() +
                    (absent.size() > 1 ? fmt::format(" and {} more", absent.size() - 1) : "") +
                    "): run the analysis that found it again.");
  return features;
}

// Why a table was not written, said on the section's card.
std::vector<std::string> notices_of(const std::vector<std::string>& samples, const std::vector<std::string>& features,
                                    const Table& correlation, const Table& logistic, const std::string& phenotype) {
  // These two cases return a single notice at once, since neither table can have rows then.
  if (samples.empty()) return {"No sample of the matrix belongs to the chosen groups: nothing to associate."};
  if (features.empty()) return {"The chosen feature set holds no feature: nothing to associate."};
  std::vector<std::string> out;
  if (correlation.n_rows() == 0)
    out.push_back(fmt::format("No feature has 5 of the {} chosen samples with both its value and a value of {}: "
                              "no correlation.", samples.size(), phenotype));
  // A numerical phenotype gets no ROC notice even when the logistic table is empty.
  if (logistic.n_rows() == 0 && !assoc::is_numerical_phenotype(phenotype))
    out.push_back("No feature gave a ROC curve: a curve needs 10 samples with both values, whole-number classes, "
                  "and a test quarter holding exactly the classes 0 and 1 (or -1 and 1).");
  return out;
}

Table summary_table(const AssocRunRequest& request, const std::string& correlation_path,
                    const std::string& logistic_path) {
  std::string groups;
  // Groups are joined with ";" like join_names, so the summary's "SampleGroups" splits back with
  // split_names.
  for (std::size_t i = 0; i < request.groups.size(); ++i) groups += (i ? ";" : "") + request.groups[i];
  // Empty text becomes a missing cell. With no groups, or a table not written, the summary leaves
  // that cell missing rather than "".
  const auto cell = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional(text); };
  const std::pair<const char*, std::optional<std::string>> cells[] = {
      {"Source", request.source},
      {"Phenotype", request.phenotype},
      {"SamplePhenotype", request.sample_phenotype},
      {"SampleGroups", cell(groups)},
      {"FeatureSet", request.feature_set},
      {"CorrelationPath", cell(correlation_path)},
      {"LogisticPath", cell(logistic_path)}};
  Table summary;
  // One row, labelled "0", holds the whole request and the paths of the tables written.
  summary.index = {"0"};
  for (const auto& [name, value] : cells) summary.add_column(name, Column::of_texts({value}));
  return summary;
}

// An absent value becomes JSON null, so the choices string tells "none" from an empty string.
Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(); }

std::optional<AssocRunResult> run_and_write(const Project& project, const AssocRunRequest& request,
                                            const std::string& numeric_info_path,
                                            const std::optional<std::string>& feature_sets_path) {
  // project.source receives the dropdown id along with the source name. The run gives nothing when
  // the source has no matrix, the project has no sample information, or the numeric table lacks
  // the phenotype.
  const auto matrix = project.matrix(project.source(request.source, "assoc-data-source-dropdown"));
  if (!matrix || !project.has_info()) return std::nullopt;
  const auto numeric = project.table(numeric_info_path);
  if (!numeric->find_column(request.phenotype)) return std::nullopt;
  const std::vector<std::string> samples = chosen_samples(*project.info(), request, *matrix);
  const std::vector<std::string> features = chosen_features(project, request, *matrix, feature_sets_path);
  // All samples are checked against the numeric table before any computation, so a numeric table
  // older than the information table fails before the association is computed.
  for (const std::string& sample : samples)
    if (!numeric->find_row(sample))
      throw DataError("The numeric phenotype table " + numeric_info_path + " has no sample " + py_repr_text(sample) +
                      ": reload the page to derive it again from the sample-information table.");

  Table correlation, logistic;
  {
    // The progress bar is scoped to the two computations, one step each, and ends before writing
    // begins.
    ProgressBar progress("Association", 2);
    correlation = assoc::phenotype_feature_correlation(*matrix, samples, features, *numeric, request.phenotype);
    progress.step();
    logistic = assoc::phenotype_feature_logistic(*matrix, samples, features, *numeric, request.phenotype);
    progress.step();
  }
  const std::string correlation_path = project.file_path(Folder::FeatureAssociation, correlation_name);
  const std::string logistic_path = project.file_path(Folder::FeatureAssociation, logistic_name);
  AssocRunResult result{project.summary_path(Folder::FeatureAssociation),
                        notices_of(samples, features, correlation, logistic, request.phenotype)};
  // A table with no rows is neither written nor named in the summary; its path cell stays missing.
  const bool has_correlation = correlation.n_rows() > 0;
  const bool has_logistic = logistic.n_rows() > 0;
  auto summary = std::make_shared<const Table>(
      summary_table(request, has_correlation ? correlation_path : "", has_logistic ? logistic_path : ""));
  std::vector<ResultFile> files;
  if (has_correlation)
    files.push_back({correlation_name, std::make_shared<const Table>(std::move(correlation)), false});
  if (has_logistic) files.push_back({logistic_name, std::make_shared<const Table>(std::move(logistic)), false});
  // The summary is appended last, after the tables it names.
  files.push_back({"summary.txt", std::move(summary), false});
  // One replacement: the tables and the summary naming them are always of one run. The feature
  // sets are the collection's, carried over.
  std::lock_guard hold(project.lock(Folder::FeatureAssociation));
  // Every result of the folder is replaced except feature_sets_name, which is kept because the
  // collection writes it and this run does not.
  project.replace_results(Folder::FeatureAssociation, files, {feature_sets_name});
  return result;
}

}  // namespace

std::optional<AssocRunResult> update_phenotype_feature_correlation_inter(
    const Project& project, const AssocRunRequest& request, const std::string& numeric_info_path,
    const std::optional<std::string>& feature_sets_path) {
  // Every input of run_and_write goes into the choices string: source, phenotype, sample
  // phenotype, groups, feature set, numeric table path and feature-sets path.
  const std::string choices = Json::array({request.source, request.phenotype, optional_json(request.sample_phenotype),
                                           request.groups, optional_json(request.feature_set), numeric_info_path,
                                           optional_json(feature_sets_path)})
                                  .dump();
  // run_and_write is the only work handed to shared_run, together with the folder and the choices
  // string.
  return project.shared_run<std::optional<AssocRunResult>>(Folder::FeatureAssociation, choices, [&] {
    return run_and_write(project, request, numeric_info_path, feature_sets_path);
  });
}

}  // namespace kalvora::callbacks
