#pragma once
// The preprocess settings table "preprocess_settings.txt" of the settings folder: one row per
// source with the columns Source, Path, Transformation, Normalization, Imputation, Filter.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "callbacks/project/option_list.h"
#include "callbacks/project/project.h"
#include "preprocess/preprocess.h"
#include "table/table.h"

namespace kalvora::callbacks {

// Column names in file order.
const std::vector<std::string>& preprocess_settings_columns();

// One row per source, in the order given: the source, "NA" for Path, Transformation,
// Normalization and Imputation, and the integer 50 for Filter. No source: the six columns only.
Table build_default_preprocess_settings(const std::vector<std::string>& sources);

// Source name to the position of its row; a later row of the same source replaces an earlier one.
std::map<std::string, std::size_t> read_preprocess_settings(const Table& df);

// The table as stored, missing cells kept missing; "Source" is always the text written in the
// file (a source called "NA" or "1" stays that text).
Table read_settings_table(const std::string& path);

// The first row whose Source is `source`.
std::optional<std::size_t> first_settings_row(const Table& settings, const std::string& source);

// A settings column from its cells, each value keeping the text it is written with: an
// integer next to a missing cell or a float stays "50" rather than widening to "50.0".
Column settings_column(const std::vector<Cell>& cells);

// The settings table of these rows (cells in `columns` order), rows numbered from "0".
Table settings_table_of_rows(const std::vector<std::string>& columns,
                             const std::vector<std::vector<Cell>>& rows);

// The table as it is written: every missing cell becomes the text "NA".
Table with_missing_as_na(const Table& table);

// The settings table could not be moved in once `replace` had put the matrices in place
// (store_settings_with): the Preprocess folder holds the new set, the table what it held before.
// what() is the refusal alone ("Cannot write <path>: <reason>"), for the caller to finish the
// sentence with what that means for the matrices it wrote.
struct SettingsNotStored : DataError {
  using DataError::DataError;
};

// Stores `settings` (at `path`) together with the matrices computed with them, under the
// Preprocess folder's lock the caller holds: the table is written beside its place, `replace`
// puts the folder's matrices and their record in place (Project::replace_results; nothing to do
// when it is empty), and the table is moved in last. A step the disk refuses before that, or a
// failure of `replace`, leaves the table and the folder as they were (DataError saying the
// results were not replaced); a refused last step, after `replace` did its work, is
// SettingsNotStored. A kill between the last two, or that refusal, leaves matrices whose record
// names settings the table does not hold, which the next page load computes again from the
// table's: the project keeps the last good set or the new one, and the record always names the
// settings its matrices were computed with. A file that already holds exactly that text is left
// as it is (its stamp kept). Temporary files that interrupted writes of the table left beside it
// are cleared.
void store_settings_with(const Table& settings, const std::string& path, const std::function<void()>& replace);

// The four controls of the preprocess card, in the page's order.
struct PreprocessParameters {
  Json transformation = "NA";
  Json filter = 50;
  Json normalization = "NA";
  Json imputation = "NA";
};

// The stored settings of `source` (compared as text), or the defaults ("NA", 50, "NA", "NA")
// when the project has no settings table or no row for the source. Reads only.
PreprocessParameters update_preprocess_parameters(const Project& project, const std::optional<std::string>& source);

}  // namespace kalvora::callbacks
