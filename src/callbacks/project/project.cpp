/*
 * Implements Project on top of MyPath and the project's file helpers. Entries come from the paths
 * text parsed once at construction. Each section folder is OutDir plus a fixed name, and table
 * reads, result writes, shared-run keys and folder locks all go through those folder paths. A path
 * taken from the page or from a result table is confined to the output root before its file is
 * tested or read. Faults the user must fix are thrown as DataError, and a source or path from the
 * page the project does not accept as InputError.
 */
#include "callbacks/project/project.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <regex>
#include <set>

#include <fmt/format.h>

#include "callbacks/project/data_tables.h"
#include "callbacks/project/folder_lock.h"
#include "callbacks/project/project_files.h"
#include "callbacks/project/result_labels.h"
#include "callbacks/project/result_tables.h"
#include "errors/errors.h"
#include "errors/excerpt.h"
#include "table/pytext.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {

namespace {

// Names a feature twice: the reader keeps both, the second as "A.1", and the log says so once
// per file for as long as the server runs.
void log_renamed_features(const std::string& file, const std::vector<RenamedColumn>& renamed) {
  // Both are static, so the record of logged files is shared by every thread and every Project for
  // as long as the process runs.
  static std::mutex mutex;
  static std::set<std::string> logged;
  const std::lock_guard hold(mutex);
  if (!logged.insert(file).second) return;
  std::string names;
  // At most 20 renamings are named: with 23, the line names 20 and ends "and 3 more".
  for (std::size_t i = 0; i < renamed.size() && i < 20; ++i)
    names += (i ? ", " : "") + py_repr_text(renamed[i].original) + " as " + py_repr_text(renamed[i].renamed);
  if (renamed.size() > 20) names += fmt::format(" and {} more", renamed.size() - 20);
  std::cerr << "kalvora: " << file << " names a feature more than once; read " << names << std::endl;
}

// The first entry of the text that holds another "KEY=" after white space: entries joined by
// spaces (or line breaks) rather than TABs, which the text reads as one entry of one key.
std::optional<std::string> joined_entry(std::string_view text) {
  // An '=' followed, within the same TAB piece, by white space and then a word ending in '='. In
  // "OutDir=/out Meta=m.txt" it matches "=/out Meta=".
  static const std::regex joined(R"(=[^\t]*\s[^\s=]+=)");
  std::size_t start = 0;
  // The text is cut at each TAB, and the last piece runs to the end of the text. The first piece
  // that matches is returned.
  for (std::size_t end = text.find('\t');; end = text.find('\t', start)) {
    const std::string entry(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (std::regex_search(entry, joined)) return entry;
    if (end == std::string_view::npos) return std::nullopt;
    start = end + 1;
  }
}

}  // namespace

std::string_view folder_name(Folder folder) {
  switch (folder) {
    case Folder::Preprocess: return "Preprocess";
    case Folder::Differential: return "Differential";
    case Folder::PhenotypeProfiling: return "PhenotypeProfiling";
    case Folder::Decomposition: return "Decomposition";
    case Folder::FeatureClustering: return "FeatureClustering";
    case Folder::FeatureAssociation: return "FeatureAssociation";
    case Folder::PhenotypeEnrichment: return "PhenotypeEnrichment";
  }
  // Reached only by a value outside the named enumerators.
  return "";
}

// paths_text_ is declared before my_path_, so it is already set when my_path_ parses it.
Project::Project(std::string paths_text) : paths_text_(std::move(paths_text)), my_path_(paths_text_) {}

bool Project::has_out_dir() const { return my_path_.get_out_dir().has_value(); }

std::string Project::out_dir() const {
  auto dir = my_path_.get_out_dir();
  if (!dir) {
    std::string message = "the project names no output folder (OutDir)";
    // The hint is added only when some entry looks like several entries joined by spaces.
    if (auto entry = joined_entry(paths_text_))
      message += ": entries are separated by TABs (or line breaks in a --paths-file), and " + py_repr_text(*entry) +
                 " reads as one entry";
    throw DataError(message);
  }
  return *dir;
}

bool Project::out_dir_exists() const {
  std::error_code error;
  // has_out_dir() is tested first, so out_dir() cannot throw here. The error_code overload turns a
  // failed check into false.
  return has_out_dir() && fs::is_directory(out_dir(), error);
}

std::optional<std::string> Project::meta_file() const {
  // Tested first because get_meta_path() throws when there is no Meta entry.
  if (!my_path_.get("Meta")) return std::nullopt;
  return my_path_.get_meta_path();
}

bool Project::has_info() const {
  const auto meta = meta_file();
  return meta && is_file(*meta);
}

std::vector<Source> Project::sources() const {
  std::vector<Source> out;
  // The entries arrive sorted by key. A bare file name is placed in the default sample folder.
  for (auto& [name, file] : my_path_.get_expression_files()) out.push_back({name, fix_path(file)});
  return out;
}

Source Project::source(std::string_view name, std::string_view control) const {
  // The list is rebuilt from the entries on each call, and the search is linear.
  for (Source& s : sources())
    if (s.name == name) return s;
  throw InputError("The project has no data source " + py_repr_text(name) + " (" + std::string(control) + ").");
}

std::string Project::folder_path(Folder f) const { return out_dir() + "/" + std::string(folder_name(f)); }

std::string Project::folder(Folder f) const {
  const std::string path = folder_path(f);
  // A folder the disk refuses to make (a full disk) is no fault of the program: the run that
  // writes in it is refused and says so like any refused write (result_folder.h), and a read
  // finds nothing in it meanwhile.
  std::error_code error;
  // One level only: a missing OutDir makes the creation fail, and that failure is ignored.
  if (!fs::exists(path, error)) fs::create_directory(path, error);
  return path;
}

std::string Project::file_path(Folder f, std::string_view name) const { return folder(f) + "/" + std::string(name); }

std::optional<std::string> Project::kept_summary(Folder f) const {
  if (!out_dir_exists()) return std::nullopt;
  // Built with folder_path() rather than folder(), so no folder is made.
  std::string path = folder_path(f) + "/summary.txt";
  if (!is_file(path)) return std::nullopt;
  return path;
}

std::string Project::settings_path() const {
  MyPath entries(my_path_);  // the getter records its fallback; the shared object stays as read
  const std::string path = entries.get_preprocess_param_path();
  std::error_code error;
  // The settings folder is made one level deep when missing, and a failure is ignored.
  fs::create_directory(fs::path(path).parent_path(), error);
  return path;
}

std::string Project::preprocessed_path(const Source& source) const {
  // The base drops only the last extension: "data/rna.counts.txt" gives
  // "Preprocess/rna.counts_preprocess.txt". Calling folder() makes the Preprocess folder.
  return folder(Folder::Preprocess) + "/" + path_full_split(source.file).base + "_preprocess.txt";
}

std::string Project::phenotype_table_path(std::string_view suffix) const {
  const auto meta = meta_file();
  if (!meta) throw DataError("the project names no sample-information file (Meta)");
  // A Meta of "info.tsv" with the suffix "numeric" gives "PhenotypeProfiling/info_numeric.txt".
  return folder(Folder::PhenotypeProfiling) + "/" + path_full_split(*meta).base + "_" + std::string(suffix) + ".txt";
}

std::optional<std::string> Project::stored_result(const std::optional<std::string>& value) const {
  // A blank value needs no OutDir, but any other value makes out_dir() throw a DataError when
  // there is none.
  if (!value || value->empty()) return std::nullopt;
  const auto path = confined_path(*value, out_dir());
  if (!path)
    throw InputError("Refused: " + text_excerpt(*value) + " lies outside the project's output folder " +
                     out_dir() + ".");
  if (!is_file(*path)) return std::nullopt;
  return path;
}

std::optional<std::string> Project::listed_result_if_present(const std::string& path,
                                                             const std::string& listing) const {
  // The folder of the listing is passed on, for a path outside the root to be looked up by its
  // name there.
  const auto listed = listed_path(path, path_full_split(listing).folder, out_dir());
  if (!listed)
    throw DataError("The summary " + listing + " names " + path + ", outside the project's output folder " + out_dir());
  if (!is_file(*listed)) return std::nullopt;
  return listed;
}

std::string Project::listed_result(const std::string& path, const std::string& listing) const {
  auto listed = listed_result_if_present(path, listing);
  if (!listed) throw DataError("The summary " + listing + " names " + path + ", which does not exist");
  return std::move(*listed);
}

std::string Project::beside_summary(const std::string& summary_path, const std::string& name) const {
  // The name is joined to the summary's own folder, and the summary serves as the listing that
  // names it.
  return listed_result(path_full_split(summary_path).folder + "/" + name, summary_path);
}

// The true flag reads the first column as row labels. result() passes false and names its label
// columns.
std::shared_ptr<const Table> Project::table(const std::string& path) const { return read_project_table(path, true); }

std::shared_ptr<const Table> Project::result(const std::string& path) const {
  return read_project_table(path, false, nullptr, result_label_columns());
}

KeyedRows::Lookup Project::result_row(const std::string& path, std::string_view key_column,
                                      std::string_view key) const {
  return find_result_row(path, key_column, key);
}

std::shared_ptr<const Table> Project::info() const {
  const auto meta = meta_file();
  if (!meta) throw DataError("the project names no sample-information file (Meta)");
  auto table = read_project_table(*meta, true);
  check_samples(*table, *meta, false);
  return table;
}

std::shared_ptr<const Table> Project::source_matrix(const Source& source) const {
  std::vector<RenamedColumn> renamed;
  auto table = read_project_table(source.file, true, &renamed);
  check_samples(*table, source.file, true);
  // The renamings are logged only after the sample check has passed.
  if (!renamed.empty()) log_renamed_features(source.file, renamed);
  return table;
}

bool Project::has_matrix(const Source& source) const {
  // Confined first, so a link leading out of the output root counts as no matrix.
  // preprocessed_path() makes the Preprocess folder as it goes.
  const auto inside = confined_path(preprocessed_path(source), out_dir());
  return inside && is_file(*inside);
}

std::shared_ptr<const Table> Project::matrix(const Source& source) const {
  if (!has_matrix(source)) return nullptr;
  return read_project_table(preprocessed_path(source), true);
}

std::shared_ptr<const Table> Project::required_matrix(const Source& source) const {
  auto found = matrix(source);
  if (!found)
    throw DataError("Source " + py_repr_text(source.name) + " has no preprocessed matrix (" + preprocessed_path(source) +
                    "); run the preprocessing first.");
  return found;
}

void Project::replace_results(Folder f, const std::vector<ResultFile>& tables,
                              const std::vector<std::string>& kept) const {
  const std::string dir = folder(f);
  // Only the preprocessing and the differential runs start from an empty folder; no other run
  // removes a file it does not write.
  if (f == Folder::Preprocess || f == Folder::Differential) replace_folder(dir, tables, kept);
  else update_folder(dir, tables);
  // Each written table enters the cache under its full path, so the next read needs no parse.
  for (const ResultFile& file : tables) remember_written(file.table, dir + "/" + file.name, file.with_index);
}

std::string Project::run_key(Folder f, const std::string& choices) const {
  // Runs of one section share the prefix of the folder path and a newline, so an empty choices
  // text gives the prefix of every run of that section.
  return folder_path(f) + "\n" + choices;
}

Runs Project::after_runs(Folder f) const {
  const std::string prefix = run_key(f, "");
  Runs waited;
  // Runs this request has already waited for are returned first, whatever else is going now.
  for (const GoingRun& run : WaitedRuns::waited())
    if (run.key.starts_with(prefix)) waited.push_back(run);
  // Runs that started while it waited are not waited for: a stream of presses must not hold it.
  if (!waited.empty() || !WaitedRuns::may_wait()) return waited;
  // RunsGoing carries the runs found, for the request to be asked again once they end.
  if (Runs going = runs_going(prefix); !going.empty()) throw RunsGoing(std::move(going));
  return {};
}

std::shared_ptr<const Table> Project::going_summary(Folder f) const {
  // Empty choices name the whole section, so the latest run of any choices counts.
  return std::static_pointer_cast<const Table>(latest_promised(run_key(f, "")));
}

bool Project::run_going(Folder f) const { return !runs_going(run_key(f, "")).empty(); }

// The lock belongs to the folder path, and folder() makes the folder first.
std::mutex& Project::lock(Folder f) const { return folder_lock(folder(f)); }

void Project::clear_interrupted_replacements() const {
  if (!out_dir_exists()) return;
  for (const Folder f : {Folder::Preprocess, Folder::Differential, Folder::PhenotypeProfiling, Folder::Decomposition,
                         Folder::FeatureClustering, Folder::FeatureAssociation, Folder::PhenotypeEnrichment}) {
    // The folder is not made on the way: one gone with its old set moved aside gets that set back.
    const std::string path = folder_path(f);
    // Only tried, never waited for: a folder whose lock a run holds is passed over.
    const std::unique_lock hold(folder_lock(path), std::try_to_lock);
    if (!hold) continue;
    try {
      // Only a DataError is swallowed; any other exception still leaves this call.
      clear_interrupted_replacement(path);
    } catch (const DataError&) {
      // Left for the folder's next replacement, which names it.
    }
  }
}

void Project::check() const {
  // A missing OutDir entry throws here, before the disk is looked at.
  const std::string dir = out_dir();
  std::error_code error;
  if (!fs::exists(dir, error)) throw DataError("the output folder (OutDir) " + dir + " does not exist");
  if (!fs::is_directory(dir, error)) throw DataError("the output folder (OutDir) " + dir + " is not a folder");
  if (auto meta = meta_file())
    if (auto problem = unreadable(*meta)) throw DataError("the sample-information file (Meta) " + *meta + " " + *problem);
  // Sources are checked in name order, and the first unreadable one stops the check.
  for (const Source& s : sources())
    if (auto problem = unreadable(s.file))
      throw DataError("the file of source " + py_repr_text(s.name) + ", " + s.file + ", " + *problem);
}

}  // namespace kalvora::callbacks
