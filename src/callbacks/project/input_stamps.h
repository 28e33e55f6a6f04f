#pragma once
// What a result was computed from. A run records in its summary the stamp (table/table_file.h:
// size, modification time, inode, device) of each preprocessed matrix and of the
// sample-information file it read, and the feature-sets table copies them onto each set; a
// kept result is current only while the project holds those very files.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "callbacks/project/project.h"
#include "table/table.h"

namespace kalvora::callbacks {

// Per row: the stamp of the preprocessed matrix of the row's "Source".
inline constexpr const char* matrix_stamp_column = "MatrixStamp";
// Per row: the stamp of the sample-information file.
inline constexpr const char* info_stamp_column = "InfoStamp";

// The stamp text of the source's preprocessed matrix, of the sample-information file; "" when
// there is no such file. A run takes it before reading the file: a file replaced while it is
// read then shows as changed rather than as current.
std::string matrix_stamp(const Project& project, const Source& source);
std::string info_stamp(const Project& project);

// What changed since row `row` of `table` was computed, as phrases for a message: "the
// preprocessed matrix of 'Protein'" when its "MatrixStamp" is not the stamp of the matrix of its
// "Source" now (a source the project no longer names included), "the sample-information file"
// when its "InfoStamp" is not. A missing column or an empty field (a table written before stamps
// were recorded) counts as current.
std::vector<std::string> changed_inputs(const Project& project, const Table& table, std::size_t row);
// The same over every row, each phrase once, in row order.
std::vector<std::string> changed_inputs(const Project& project, const Table& table);
// The preprocessed matrix that row `row` of a summary was computed from, when the project holds
// that very file now (its "MatrixStamp" recorded and equal to the stamp of its "Source"'s matrix);
// nullptr otherwise: no stamp recorded, a source the project no longer names, a matrix
// preprocessed again since.
std::shared_ptr<const Table> matrix_computed_from(const Project& project, const Table& summary, std::size_t row);
// The phrases as one: "the preprocessed matrix of 'Protein' and the sample-information file".
std::string changed_text(const std::vector<std::string>& changed);

}  // namespace kalvora::callbacks
