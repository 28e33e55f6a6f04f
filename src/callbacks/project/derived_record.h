#pragma once
// What derived tables were computed from. Beside the preprocessed matrices, and beside the
// phenotype tables, lies "derived_from.txt": one row per derived table (its file name as row
// label) with the path of its input file ("File"), that file's identity when it was read
// ("Stamp": size, modification time in ns, inode and device) and, for a matrix, the settings
// applied ("Settings"); for a matrix, also what its steps dropped ("NoLogarithm",
// "FilteredOut"), so that a matrix drawn from disk is told as one just computed. It is written in
// the same folder replacement as the tables, so the tables and their record are always whole
// together. A table is current only while its input is identical to what the record says: a file
// replaced by other content with an older date (a restore from backup, `cp -p`) is noticed as
// surely as an edit.

#include <map>
#include <optional>
#include <string>

#include "callbacks/project/project.h"
#include "callbacks/project/result_folder.h"
#include "preprocess/preprocess.h"

namespace kalvora::callbacks {

inline constexpr const char* derived_record_name = "derived_from.txt";

struct Inputs {
  std::string file;      // the input file as the project names it
  std::string stamp;     // its identity (table/table_file.h stamp_text); "" when it was no file
  std::string settings;  // the settings applied, as one text; "" for none
  bool operator==(const Inputs&) const = default;
};

// One table's row of the record.
struct Derived {
  Inputs inputs;
  // What the steps dropped, for a preprocessed matrix; nothing for other tables, and for a
  // matrix recorded before the record kept it.
  std::optional<preprocess::Dropped> dropped;
  bool operator==(const Derived&) const = default;
};

// Derived table file name -> its row.
using DerivedRecord = std::map<std::string, Derived>;

// The inputs `file` gives now. Taken before the file is read, so a change while it is read
// shows at the next look.
Inputs inputs_now(const std::string& file, std::string settings = {});

// The record of a section's folder; empty when it has none or it cannot be read (its tables are
// then computed again).
DerivedRecord read_record(const Project& project, Folder folder);

// The record as the file the folder's replacement writes beside the tables.
ResultFile record_file(const DerivedRecord& record);

}  // namespace kalvora::callbacks
