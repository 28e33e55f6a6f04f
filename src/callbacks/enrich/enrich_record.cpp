/*
 * Reads and writes the one-row record of the enrichment on display. shown_enrichment parses the
 * record file into an EnrichRecord, and shown_enrichment_file builds the same row back as a table.
 * Both walk `columns` in one order, so the cell indices used here follow the record's fields.
 */
#include "callbacks/enrich/enrich_record.h"

#include <filesystem>
#include <memory>

#include "callbacks/project/project_files.h"
#include "errors/errors.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {

namespace {

// Cells 0 to 5 are the three choices, then result path, query and library stamp; a change of order
// must be made in both functions.
constexpr const char* columns[] = {"Source", "FeatureSet", "GeneSets", "ResultPath", "Query", "LibraryStamp"};

}  // namespace

std::optional<EnrichRecord> shown_enrichment(const Project& project) {
  if (!project.out_dir_exists()) return std::nullopt;
  const std::string path = project.enrichment_record_path();
  if (!is_file(path)) return std::nullopt;
  std::shared_ptr<const Table> table;
  try {
    table = project.result(path);
  } catch (const DataError&) {
    return std::nullopt;
  }
  // Only exactly one row counts; an empty or longer table is treated as no record.
  if (table->n_rows() != 1) return std::nullopt;
  std::string cells[std::size(columns)];
  for (std::size_t i = 0; i < std::size(columns); ++i) {
    const auto col = table->find_column(columns[i]);
    // One absent column or empty cell drops the whole record; no default is filled in.
    if (!col || table->data[*col].missing(0)) return std::nullopt;
    cells[i] = table->data[*col].text(0);
  }
  return EnrichRecord{{cells[0], cells[1], cells[2]}, cells[3], cells[4], cells[5]};
}

ResultFile shown_enrichment_file(const Project& project, const EnrichRecord& record) {
  const std::string cells[] = {record.choices.source, record.choices.feature_set, record.choices.gene_sets,
                               record.result_path,    record.query,               record.library_stamp};
  Table table;
  table.index.push_back("0");
  for (std::size_t i = 0; i < std::size(columns); ++i)
    table.add_column(columns[i], Column::of_texts({std::optional<std::string>(cells[i])}));
  return {fs::path(project.enrichment_record_path()).filename().string(), std::make_shared<const Table>(std::move(table)),
          false};
}

}  // namespace kalvora::callbacks
