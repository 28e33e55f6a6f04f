#pragma once
// The served project: the one place that names its files and folders, confines every path that
// comes from the page or from a result table to the output root, reads and writes its tables
// and holds the folder locks. Handlers and analyses go through it; none of them builds a path
// or opens a file itself.
//
// Errors: what a user must fix in the project's files is a DataError naming the file; a path
// from the page that leaves the output root is an InputError (a page of another project or a
// forged request); a path read from a result table that leaves it is a DataError.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callbacks/project/my_path.h"
#include "callbacks/project/result_folder.h"
#include "callbacks/project/shared_run.h"
#include "enrich/gene_sets.h"
#include "table/keyed_rows.h"
#include "table/table.h"

namespace kalvora::callbacks {

// The folders of the output tree, one per section.
enum class Folder {
  Preprocess,
  Differential,
  PhenotypeProfiling,
  Decomposition,
  FeatureClustering,
  FeatureAssociation,
  PhenotypeEnrichment
};
std::string_view folder_name(Folder folder);

// An expression source of the project: its key and its file (a bare name placed in the
// sample folder).
struct Source {
  std::string name;
  std::string file;
  bool operator==(const Source&) const = default;
};

class Project {
 public:
  explicit Project(std::string paths_text);

  const std::string& paths_text() const { return paths_text_; }

  // Whether the project-paths text names an output root (it need not exist yet).
  bool has_out_dir() const;
  // The output root as written; DataError when the text names none.
  std::string out_dir() const;
  // Whether the output root exists as a folder.
  bool out_dir_exists() const;
  // The sample-information file, or nothing when the text names none.
  std::optional<std::string> meta_file() const;
  // Whether the sample-information file is named and is a file now.
  bool has_info() const;
  // Every source, sorted by name in byte order.
  std::vector<Source> sources() const;
  // The source called `name`; InputError naming `control` when the project has none.
  Source source(std::string_view name, std::string_view control) const;

  // The folder of a section ("<OutDir>/Preprocess", ...), made (one level) when missing; when it
  // cannot be made, the path all the same (a write in it is refused then, naming it).
  std::string folder(Folder folder) const;
  // `name` inside the folder of a section.
  std::string file_path(Folder folder, std::string_view name) const;
  std::string summary_path(Folder folder) const { return file_path(folder, "summary.txt"); }
  // The summary of a section's last run when there is one; nothing is made on the way.
  std::optional<std::string> kept_summary(Folder folder) const;
  // "preprocess_settings.txt" in the settings folder (ParamDir, else OutDir), made when missing.
  std::string settings_path() const;
  // "Preprocess/<base name of the source's file>_preprocess.txt".
  std::string preprocessed_path(const Source& source) const;
  // "PhenotypeProfiling/<base name of Meta>_<suffix>.txt".
  std::string phenotype_table_path(std::string_view suffix) const;

  // A result path the page holds in a store: nothing when the value is blank or names no file;
  // InputError when it lies outside the output root (symbolic links resolved). Checked before
  // anything is opened.
  std::optional<std::string> stored_result(const std::optional<std::string>& value) const;
  // A path read from the table at `listing` (a summary, a record), resolved the same way.
  // Summaries keep the paths their runs wrote, so a project copied or moved elsewhere lists the
  // old place: a path outside the output root is read as the file of its name in the folder of
  // `listing` (see listed_path in project_files.h). DataError when neither is a file inside the
  // output root, or when the file is missing.
  std::string listed_result(const std::string& path, const std::string& listing) const;
  // The same, but nothing when a path inside the output root names no file (a table the run may
  // not have written).
  std::optional<std::string> listed_result_if_present(const std::string& path, const std::string& listing) const;
  // A run's table `name` (its BaseName and a suffix) in the folder of the summary at
  // `summary_path`, resolved and checked as listed_result() does.
  std::string beside_summary(const std::string& summary_path, const std::string& name) const;

  // The user's own gene-set libraries: the names of the regular files ending in ".gmt" in the
  // folder "user/database/enrichment" of the output root, in name order, each lying inside the
  // output root once symbolic links are resolved (a link to a file elsewhere is not offered);
  // none when the folder (or the output root) is missing. The user's files are never written.
  std::vector<std::string> gene_set_files() const;
  // The path of the user gene-set file the page names, resolved: a name gene_set_files() lists
  // (so a plain name, inside the output root); nothing otherwise. Lists the folder once.
  std::optional<std::string> gene_set_file(std::string_view name) const;
  // Where a library of the enrichment service is kept once fetched, so that later runs need
  // no service: "<library>.gmt" (the name made a file name, see file_name_of) in the program's
  // own folder ".kalvora/Enrichr" of the output root. A library that earlier versions kept in
  // the folder "Enrichr" of the user gene-set folder, and not kept anew, is read from there.
  // DataError when the program's folder lies outside the output root (symbolic links resolved).
  std::string service_gene_set_file(std::string_view library) const;
  // The libraries kept so (in either place), by name, in name order, each once.
  std::vector<std::string> service_gene_sets() const;
  // Keeps `library`, fetched from the service, in the program's own folder (made when
  // missing), written whole; the user gene-set folder is never written.
  void keep_service_gene_sets(std::string_view library, const enrich::GeneSetLibrary& sets) const;
  // The result table of an enrichment run: "PhenotypeEnrichment/<name>.txt" for a user's file
  // (its name without ".gmt"), "PhenotypeEnrichment/Enrichr@<name>.txt" for a library of the
  // service, so neither overwrites the other; names made file names as above.
  std::string enrichment_result_path(std::string_view library, bool from_service) const;
  // "PhenotypeEnrichment/Chart@summary.txt", the record of the chart on display: a name no
  // result table can take.
  std::string enrichment_record_path() const;

  // A data table (first column as row labels), read through the process's table cache.
  // DataError naming the file when it is missing, not a table or of an unknown suffix.
  std::shared_ptr<const Table> table(const std::string& path) const;
  // A result table (no row labels written), likewise; its label columns (result_labels.h) are
  // read as the text written, "01005" staying "01005".
  std::shared_ptr<const Table> result(const std::string& path) const;
  // The first row of a result table whose first column, `key_column`, holds `key`, read without
  // parsing the rest of the table (see table/keyed_rows.h: Unsure when only a whole read can
  // tell). DataError naming the file when it is missing or cannot be read.
  KeyedRows::Lookup result_row(const std::string& path, std::string_view key_column, std::string_view key) const;
  // The sample-information table as written ("Pairs" included). DataError when the project
  // names no Meta or when a sample ID occurs twice.
  std::shared_ptr<const Table> info() const;
  // A source's own matrix (samples by features); DataError also when it has no rows.
  std::shared_ptr<const Table> source_matrix(const Source& source) const;
  // Whether the source has a preprocessed matrix: a regular file at preprocessed_path(), or a
  // symbolic link there to one inside the output root. A link leading out of it is no matrix of
  // the project: it is not read, and the next preprocessing neither keeps it nor carries it.
  bool has_matrix(const Source& source) const;
  // A source's preprocessed matrix, or nullptr when it has none (has_matrix()).
  std::shared_ptr<const Table> matrix(const Source& source) const;
  // The same for a run or figure that needs it: DataError saying to run the preprocessing.
  std::shared_ptr<const Table> required_matrix(const Source& source) const;

  // Replaces the results of a section's folder with `tables`, whole: see result_folder.h. Every
  // result table is written this way, so a section's folder always holds one run's set. The
  // tables are kept in the cache as written. The caller holds the folder's lock (lock()). What
  // else the folder holds is the section's to say: the runs of the Preprocess and Differential
  // folders empty them, so there only the files named in `kept` stay beside the new tables (and
  // a sub-folder stops the run); every other folder keeps all that the new tables do not
  // replace, the tables of earlier runs and whatever the user put there, files and sub-folders.
  void replace_results(Folder folder, const std::vector<ResultFile>& tables,
                       const std::vector<std::string>& kept = {}) const;

  // The result of `run`, computed once for every request of the same run (the section
  // `folder` and the run's `choices`, in a text that tells different choices apart) that comes
  // while it is going; see shared_run.h. `promised` is the summary the run is to write, as far as
  // its choices go (going_summary()).
  template <class Result>
  Result shared_run(Folder folder, const std::string& choices, const std::function<Result()>& run,
                    std::shared_ptr<const Table> promised = nullptr) const {
    return shared_result_of<Result>(run_key(folder, choices), run, std::move(promised));
  }
  // The key shared_run() gives a run.
  std::string run_key(Folder folder, const std::string& choices) const;
  // For a request that shows what the section `folder` holds: once no run of the section that was
  // going when the request came is going any more, whatever its choices, so that what is then on
  // disk is what they leave. A first call while runs are going throws RunsGoing (see
  // shared_run.h: the request is asked again once they have ended); the call asked again returns
  // the runs it waited for, whose outcome it may tell. None when nothing was going, or when the
  // request may not wait (it shows what is there now).
  Runs after_runs(Folder folder) const;

  // The summary that the run of the section `folder` started last among those going is to write,
  // as far as its choices go: what a page loaded while it computes shows as the section's
  // choices, so that they are those of the result drawn once it has ended. nullptr when no run of
  // the section is going, or it said nothing of its choices.
  std::shared_ptr<const Table> going_summary(Folder folder) const;
  // Whether a run of the section `folder` is going.
  bool run_going(Folder folder) const;

  // The lock of a section's folder: the runs that write it hold it while they write.
  std::mutex& lock(Folder folder) const;
  // What replacements cut short by a kill left beside the section folders, cleared under each
  // folder's lock (clear_interrupted_replacement, result_folder.h), no folder made on the way. A
  // folder whose lock a run holds is passed over, since a page load must not wait for an
  // analysis: that run's replacement, or the next load, clears them. What cannot be removed is
  // left for the next replacement to name. Nothing without an output root.
  void clear_interrupted_replacements() const;

  // For start-up: the output root is an existing folder, and Meta and every source are
  // readable regular files. DataError naming the first entry at fault.
  void check() const;

 private:
  // The path of a section's folder, made or not.
  std::string folder_path(Folder folder) const;

  std::string paths_text_;
  MyPath my_path_;
};

}  // namespace kalvora::callbacks
