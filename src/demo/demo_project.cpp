/*
 * Builds the demo project and writes it to disk. make_demo_tables() draws each concern from its
 * own seeded stream. write_demo_project() resolves the folder, writes the three tables and the
 * glycosite workbook, then, when given a database folder, copies the gene-set library and the
 * other reference files. Files are written through a temporary and a rename, and a table whose
 * file already holds the same text is skipped. demo_paths_text() resolves the folder the same way,
 * so the paths it prints match the files written.
 */
#include "demo/demo_project.h"

#include <filesystem>
#include <fmt/format.h>
#include <stdexcept>

#include "demo/expression.h"
#include "demo/features.h"
#include "demo/file_in_place.h"
#include "demo/glycosite_workbook.h"
#include "demo/random.h"
#include "demo/samples.h"
#include "table/table_file.h"
#include "table/write_table.h"

namespace kalvora::demo {

namespace fs = std::filesystem;

namespace {

// The tables depend only on this seed and the order of draws within each stream; stream(1) seeds
// 20210811 + 7919 = 20218730.
constexpr std::uint64_t seed = 20210811;

// One stream per concern, so a change to one part of the model leaves the others' draws alone.
Random stream(std::uint64_t k) { return Random(seed + 7919 * k); }

fs::path project_root(const std::string& folder) {
  fs::path root = fs::absolute(fs::path(folder)).lexically_normal();
  // A folder given as "/tmp/demo/" normalises to a path with an empty file name; dropping it gives
  // "/tmp/demo". The file-system root "/" is kept as it is.
  if (!root.has_filename() && root.has_parent_path() && root != root.root_path()) root = root.parent_path();
  const std::string text = root.string();
  // Both write_demo_project() and demo_paths_text() call this first, so a folder the paths text
  // cannot carry throws before anything is written.
  if (text.find_first_of("\t\r\n=") != std::string::npos)
    throw std::invalid_argument(fmt::format(
        "demo folder '{}' holds a TAB, a line break or '=', which a project-paths text cannot carry",
        text));
  return root;
}

std::string joined(const fs::path& root, std::string_view name) { return (root / name).string(); }

// Copy beside the target, then rename, so no reader sees half a file.
void copy_whole(const fs::path& from, const fs::path& to) {
  // A missing source is reported with its path before any temporary file is made.
  if (!fs::is_regular_file(from))
    throw std::runtime_error(fmt::format("gene-set file '{}' not found", from.string()));
  // The temporary "<target>.tmp" sits in the target's folder; overwrite_existing replaces one left
  // behind by an interrupted run.
  const fs::path temporary = to.string() + ".tmp";
  fs::copy_file(from, temporary, fs::copy_options::overwrite_existing);
  put_in_place(temporary, to);
}

// Through the table writer (whole, by rename), unless the file holds that text already.
void write_demo_table(const Table& table, const std::string& path) {
  // The whole text the writer would produce is compared with the file, so an unchanged table's
  // file is not rewritten.
  if (!holds_text(path, table_text(table))) write_table(table, path);
}

// The reference files the server reads, but the glycosite workbook: the demo has its own.
void copy_reference_files(const fs::path& from, const fs::path& to) {
  // Not recursive: sub-folders are skipped. The workbook is excluded so the demo's own, written
  // earlier, is not replaced.
  for (const fs::directory_entry& entry : fs::directory_iterator(from))
    if (entry.is_regular_file() && entry.path().filename() != glycosite_workbook_file)
      copy_whole(entry.path(), to / entry.path().filename());
}

}  // namespace

DemoTables make_demo_tables() {
  // Streams 1 to 7 each feed one step, so adding draws to one step leaves the others' values
  // unchanged.
  Random cohort = stream(1), protein_names = stream(2), glycoform_names = stream(3),
         protein_model = stream(4), glycoform_model = stream(5), protein_noise = stream(6),
         glycoform_noise = stream(7);
  const std::vector<DemoSample> samples = demo_samples(cohort);
  const std::vector<std::string> proteins = protein_features(protein_names);
  const std::vector<Glycoform> glycoforms = glycoform_features(proteins, glycoform_names);
  std::vector<std::string> glycoform_labels;
  for (const Glycoform& g : glycoforms) glycoform_labels.push_back(g.name);

  const Signal protein = protein_signal(samples, proteins, protein_model);
  // The glycoform signal adds 0.8 of each protein's movement, so the protein signal must exist
  // first.
  const Signal glycoform = glycoform_signal(samples, glycoforms, protein, glycoform_model);
  return {sample_information(samples), measured_matrix(samples, proteins, protein, protein_noise),
          measured_matrix(samples, glycoform_labels, glycoform, glycoform_noise)};
}

void write_demo_project(const std::string& folder, const std::string& database_dir) {
  const fs::path root = project_root(folder);
  const fs::path output = root / output_folder;
  // create_directories also creates the demo folder itself.
  fs::create_directories(output);  // "already exists" is fine
  const DemoTables tables = make_demo_tables();
  write_demo_table(tables.sample_information, joined(root, sample_information_file));
  write_demo_table(tables.protein, joined(root, protein_file));
  write_demo_table(tables.glycoform, joined(root, glycoform_file));
  const fs::path database = root / database_folder;
  fs::create_directories(database);
  // Stream 8, apart from the table streams, so the workbook's draws do not shift the tables.
  Random glycosites = stream(8);
  write_glycosite_workbook(glycosite_rows(tables.glycoform.columns, glycosites),
                           (database / glycosite_workbook_file).string());
  // Without a database folder, the demo gets no gene-set library and no copied reference files.
  if (database_dir.empty()) return;
  const fs::path gene_sets = output / user_gene_set_folder;
  fs::create_directories(gene_sets);
  // The library is copied before the reference files, so a missing library throws before any of
  // them are copied.
  copy_whole(fs::path(database_dir) / gene_set_file, gene_sets / gene_set_file);
  copy_reference_files(database_dir, database);
}

std::string demo_paths_text(const std::string& folder) {
  const fs::path root = project_root(folder);
  // The entries are TAB-separated key=value pairs, which is why project_root() refuses a TAB, a
  // line break or '=' in the folder.
  return fmt::format("OutDir={}\tMeta={}\tProtein={}\tGlycoform={}", joined(root, output_folder),
                     joined(root, sample_information_file), joined(root, protein_file),
                     joined(root, glycoform_file));
}

}  // namespace kalvora::demo
