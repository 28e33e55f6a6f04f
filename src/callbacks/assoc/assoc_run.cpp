/*
 * Runs the phenotype-feature association. run_inputs reads the source's matrix, the numeric
 * phenotype table and the sample information, picks the samples and features, and refuses
 * meaningless choices. run_and_write then computes the correlation and logistic tables, builds the
 * notices and a one-row summary, and replaces the FeatureAssociation folder's results in one call
 * under that folder's lock. check_phenotype_feature_association stops after the checks.
 * update_phenotype_feature_correlation_inter sends the run through Project::shared_run, keyed by
 * the JSON of every choice, so the same request made twice shares a single run.
 */
#include "callbacks/assoc/assoc_run.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <unordered_set>

#include <fmt/format.h>

#include "assoc/assoc.h"
#include "callbacks/assoc/feature_sets.h"
#include "callbacks/assoc/phenotype_classes.h"
#include "callbacks/project/input_stamps.h"
#include "callbacks/project/progress.h"
#include "callbacks/project/project_files.h"
#include "errors/errors.h"
#include "layout/control_labels.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

namespace {

// Both names are joined to the FeatureAssociation folder in run_and_write; the summary names a
// file's path only when its table kept a row.
constexpr const char* correlation_name = "correlation.txt";
constexpr const char* logistic_name = "logistic.txt";

// Cells are matched on their text, the text the group dropdown offers, so groups of numbers
// and the "nan" group of samples without a value are found as offered.
std::vector<std::string> chosen_samples(const Table& info, const AssocRunRequest& request, const Table& matrix) {
  std::vector<std::string> out;
  // No group gives no sample, which check_choice then refuses as "No sample of the matrix belongs
  // to the chosen groups".
  if (request.groups.empty()) return out;
  // Only the first group is compared with "All Samples"; when it matches, the sample phenotype is
  // never looked up, so it may be absent or unknown.
  const bool every_sample = request.groups.front() == all_samples;
  const Column* column = nullptr;
  if (!every_sample) {
    const auto col = request.sample_phenotype ? info.find_column(*request.sample_phenotype) : std::nullopt;
    // An absent sample phenotype is reported the same way as a name that is not a column of the
    // sample-information table.
    if (!col)
      throw InputError("The sample-information table has no phenotype " +
                       py_repr_text(request.sample_phenotype.value_or("")) + " (" +
                       layout::quoted_label("assoc-target-phenotype-dropdown") + ").");
    column = &info.data[*col];
  }
  const std::set<std::string> groups(request.groups.begin(), request.groups.end());
  // Keeps the sample-information table's row order and drops samples with no row in the matrix;
  // e.g. groups {"Tumor"} over rows S1 Tumor, S2 Normal, S3 Tumor, with S3 missing from the
  // matrix, gives {"S1"}.
  for (std::size_t row = 0; row < info.n_rows(); ++row)
    if ((every_sample || groups.count(column->text(row))) && matrix.find_row(info.index[row]))
      out.push_back(info.index[row]);
  return out;
}

std::vector<std::string> chosen_features(const Project& project, const AssocRunRequest& request, const Table& matrix,
                                         const std::optional<std::string>& feature_sets_path) {
  // No feature-set choice gives no feature, which check_choice refuses.
  if (!request.feature_set) return {};
  // "All Features" is every matrix column in matrix order, with no check against the feature sets
  // file.
  if (*request.feature_set == all_features) return matrix.columns;
  const auto sets = feature_sets_path ? project.result(*feature_sets_path) : nullptr;
  const std::string file = feature_sets_path.value_or("");
  const std::string& key = *request.feature_set;
  std::vector<std::string> features = get_features_from_sets(sets.get(), request.source, key, file);
  // The views point into matrix.columns, which outlives this set, so the membership test copies no
  // name.
  const std::unordered_set<std::string_view> columns(matrix.columns.begin(), matrix.columns.end());
  std::vector<std::string> absent;
  for (const std::string& f : features)
    if (!columns.count(f)) absent.push_back(py_repr_text(f));
  if (absent.empty()) return features;
  // Names only the first absent feature and counts the rest: with three absent features the
  // message shows the first one followed by " and 2 more".
  const std::string named = absent.front() + (absent.size() > 1 ? fmt::format(" and {} more", absent.size() - 1) : "");
  // A set found in a result computed before its inputs changed: the analysis that found it
  // computes it again.
  const auto row = feature_set_row(sets.get(), request.source, key, file);
  // The row of the result that found the set gives the inputs that changed since; with no such row
  // the list is empty and the error below is a DataError.
  const std::vector<std::string> changed = row ? changed_inputs(project, *sets, *row) : std::vector<std::string>{};
  // The module is the part of the key before its first '@'; a key with no '@' is taken whole,
  // because substr with npos runs to the end.
  const std::string_view button = module_run_button(key.substr(0, key.find('@')));
  // InputError only when a changed input and a run button are both known; otherwise the data
  // itself disagrees, hence DataError.
  if (!changed.empty() && !button.empty())
    throw InputError(fmt::format("The feature set {} of {} names features its preprocessed matrix no longer has ({}): "
                                 "it was found before {} changed; press {} to compute it again.",
                                 key, py_repr_text(request.source), named, changed_text(changed),
                                 layout::quoted_label(button)));
  throw DataError("The feature set " + key + " of " + request.source + " in " + file +
                  " names features the preprocessed matrix lacks (" + named + "): run the analysis that found it again.");
}

// What helps a phenotype that takes fewer than two values among the chosen samples: samples of more
// classes while one class is chosen (then the phenotype may follow it), else another phenotype.
std::string single_value_remedy(const AssocRunRequest& request) {
  const std::string samples = layout::quoted_label("assoc-target-groups-dropdown");
  const std::string phenotype = layout::quoted_label("assoc-phenotype-dropdown");
  // Counts as one class only for exactly one group that is not "All Samples", since only then can
  // more classes be added.
  const bool one_class = request.groups.size() == 1 && request.groups.front() != all_samples;
  if (!one_class) return fmt::format("choose in {} a phenotype that varies among them", phenotype);
  return fmt::format("choose samples of more than one class in {}, or in {} a phenotype that varies among them",
                     samples, phenotype);
}

// A run that could not mean anything is refused before anything is computed: no sample, no
// feature, or a phenotype with fewer than two values among the chosen samples.
void check_choice(const AssocRunRequest& request, const std::vector<std::string>& samples,
                  const std::vector<std::string>& features, const Table& numeric) {
  if (samples.empty())
    throw InputError("No sample of the matrix belongs to the chosen groups (" +
                     layout::quoted_label("assoc-target-groups-dropdown") + "): nothing to associate.");
  if (features.empty())
    throw InputError("The chosen feature set (" + layout::quoted_label("assoc-feature-set-dropdown") +
                     ") holds no feature: nothing to associate.");
  // The phenotype values of the chosen samples, compared as distinct doubles: values 1, 1, 1 leave
  // one distinct value and are refused; 0, 1 pass.
  const std::vector<double> present = chosen_phenotype_values(numeric, request.phenotype, samples);
  const std::set<double> values(present.begin(), present.end());
  if (values.size() < 2)
    throw InputError(fmt::format("The phenotype {} ({}) {} among the {} chosen samples: nothing to associate; {}.",
                                 py_repr_text(request.phenotype), layout::quoted_label("assoc-phenotype-dropdown"),
                                 values.empty() ? "has no value" : "takes a single value", samples.size(),
                                 single_value_remedy(request)));
}

// Why a table was not written, said on the section's card.
std::vector<std::string> notices_of(const std::vector<std::string>& samples, const Table& correlation,
                                    const Table& logistic, const std::string& phenotype, const Table& numeric,
                                    const Table& info) {
  std::vector<std::string> out;
  // An empty correlation table gives a notice instead of a file, so the card says why nothing was
  // written.
  if (correlation.n_rows() == 0)
    out.push_back(fmt::format("No feature has 5 of the {} chosen samples with both its value and a value of {}: "
                              "no correlation.", samples.size(), phenotype));
  // The logistic notice is only for phenotypes not tagged numerical, because numerical ones never
  // get a logistic table to miss.
  if (logistic.n_rows() == 0 && !assoc::is_numerical_phenotype(phenotype))
    out.push_back(no_roc_curve_notice(numeric, info, phenotype, samples));
  return out;
}

Table summary_table(const AssocRunRequest& request, const std::string& correlation_path,
                    const std::string& logistic_path, const std::string& matrix_stamp, const std::string& info_stamp) {
  const std::string groups = join_names(request.groups);
  // Empty text becomes a missing cell, so unjoined groups, unwritten paths and absent stamps are
  // stored as missing rather than as empty text.
  const auto cell = [](const std::string& text) { return text.empty() ? std::nullopt : std::optional(text); };
  const std::pair<const char*, std::optional<std::string>> cells[] = {
      {"Source", request.source},
      {"Phenotype", request.phenotype},
      {"SamplePhenotype", request.sample_phenotype},
      {"SampleGroups", cell(groups)},
      {"FeatureSet", request.feature_set},
      {"CorrelationPath", cell(correlation_path)},
      {"LogisticPath", cell(logistic_path)},
      {matrix_stamp_column, cell(matrix_stamp)},
      {info_stamp_column, cell(info_stamp)}};
  Table summary;
  // The summary is a single row indexed "0", one column per pair below, in the listed order.
  summary.index = {"0"};
  for (const auto& [name, value] : cells) summary.add_column(name, Column::of_texts({value}));
  return summary;
}

// An absent choice becomes JSON null, so in the choices key it stays distinct from any string a
// user could choose.
Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(); }

// What a run computes from: the tables, the chosen samples and features, and the stamps of the
// files, taken before they are read.
struct RunInputs {
  // Stamps are filled before the tables are read; numeric and info stay null until the matrix and
  // the sample information are known to exist.
  std::string matrix_stamp, info_stamp;
  std::shared_ptr<const Table> matrix, numeric, info;
  std::vector<std::string> samples, features;
};

// The run's inputs, checked; nothing when there is nothing to compute (see the header).
std::optional<RunInputs> run_inputs(const Project& project, const AssocRunRequest& request,
                                    const std::string& numeric_info_path,
                                    const std::optional<std::string>& feature_sets_path) {
  const Source source = project.source(request.source, layout::quoted_label("assoc-data-source-dropdown"));
  // A braced list is evaluated in order: the stamps are taken before the matrix is read.
  RunInputs in{matrix_stamp(project, source), info_stamp(project), project.matrix(source), nullptr, nullptr, {}, {}};
  // With no matrix or no sample-information file the run quietly yields nothing instead of
  // throwing.
  if (!in.matrix || !project.has_info()) return std::nullopt;
  in.numeric = project.table(numeric_info_path);
  // An unknown phenotype also yields nothing; this is the only quiet exit after a table has been
  // read.
  if (!in.numeric->find_column(request.phenotype)) return std::nullopt;
  in.info = project.info();
  in.samples = chosen_samples(*in.info, request, *in.matrix);
  in.features = chosen_features(project, request, *in.matrix, feature_sets_path);
  // Every chosen sample must be a row of the numeric table; otherwise the analyses could not read
  // its phenotype, so this is a DataError.
  for (const std::string& sample : in.samples)
    if (!in.numeric->find_row(sample))
      throw DataError("The numeric phenotype table " + numeric_info_path + " has no sample " + py_repr_text(sample) +
                      ": reload the page to derive it again from the sample-information table.");
  // The choice checks run last, after every read, so their messages describe the tables as read.
  check_choice(request, in.samples, in.features, *in.numeric);
  return in;
}

std::optional<AssocRunResult> run_and_write(const Project& project, const AssocRunRequest& request,
                                            const std::string& numeric_info_path,
                                            const std::optional<std::string>& feature_sets_path) {
  // A run with nothing to compute returns nothing and leaves the folder untouched.
  const auto in = run_inputs(project, request, numeric_info_path, feature_sets_path);
  if (!in) return std::nullopt;
  const Table& matrix = *in->matrix;
  const Table& numeric = *in->numeric;
  const std::vector<std::string>& samples = in->samples;
  const std::vector<std::string>& features = in->features;

  Table correlation, logistic;
  {
    ProgressBar progress("Association", 2);
    correlation = assoc::phenotype_feature_correlation(matrix, samples, features, numeric, request.phenotype);
    progress.step();
    logistic = assoc::phenotype_feature_logistic(matrix, samples, features, numeric, request.phenotype);
    progress.step();
  }
  const std::string correlation_path = project.file_path(Folder::FeatureAssociation, correlation_name);
  const std::string logistic_path = project.file_path(Folder::FeatureAssociation, logistic_name);
  // The notices are built here, before the tables are moved into files, because notices_of reads
  // both tables.
  AssocRunResult result{project.summary_path(Folder::FeatureAssociation),
                        notices_of(samples, correlation, logistic, request.phenotype, numeric, *in->info)};
  const bool has_correlation = correlation.n_rows() > 0;
  const bool has_logistic = logistic.n_rows() > 0;
  // The summary names a path only for a table with a row, matching the files pushed below.
  auto summary = std::make_shared<const Table>(summary_table(request, has_correlation ? correlation_path : "",
                                                             has_logistic ? logistic_path : "", in->matrix_stamp,
                                                             in->info_stamp));
  std::vector<ResultFile> files;
  if (has_correlation)
    files.push_back({correlation_name, std::make_shared<const Table>(std::move(correlation)), false});
  if (has_logistic) files.push_back({logistic_name, std::make_shared<const Table>(std::move(logistic)), false});
  // The summary is always written, even when both tables are empty.
  files.push_back({"summary.txt", std::move(summary), false});
  // One replacement: the tables and the summary naming them are always of one run. The feature
  // sets are the collection's, carried over with the rest of the folder.
  std::lock_guard hold(project.lock(Folder::FeatureAssociation));
  project.replace_results(Folder::FeatureAssociation, files);
  return result;
}

}  // namespace

void check_phenotype_feature_association(const Project& project, const AssocRunRequest& request,
                                         const std::string& numeric_info_path,
                                         const std::optional<std::string>& feature_sets_path) {
  // The inputs are discarded; only the exceptions thrown by the checks matter, and nothing is
  // computed or written.
  run_inputs(project, request, numeric_info_path, feature_sets_path);
}

std::optional<AssocRunResult> update_phenotype_feature_correlation_inter(
    const Project& project, const AssocRunRequest& request, const std::string& numeric_info_path,
    const std::optional<std::string>& feature_sets_path) {
  // The key holds every field of the request plus both paths, so two requests share a run only
  // when all of them match.
  const std::string choices = Json::array({request.source, request.phenotype, optional_json(request.sample_phenotype),
                                           request.groups, optional_json(request.feature_set), numeric_info_path,
                                           optional_json(feature_sets_path)})
                                  .dump();
  // What a run writes, as far as its choices go (no table of it is named yet).
  auto promised = std::make_shared<const Table>(summary_table(request, "", "", "", ""));
  // The promised summary carries the choices without table paths or stamps, since none are known
  // until the run ends.
  return project.shared_run<std::optional<AssocRunResult>>(
      Folder::FeatureAssociation, choices,
      [&] { return run_and_write(project, request, numeric_info_path, feature_sets_path); }, std::move(promised));
}

}  // namespace kalvora::callbacks
