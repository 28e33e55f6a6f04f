#pragma once
// The next content of the Preprocess folder, as the page load's run and a press of the
// preprocess button build it: each source's matrix, written anew or kept as the very file there,
// and the record of what each was computed from (derived_record.h). A matrix computed again that
// the file there already holds byte for byte stays that file: its inode and modification time
// are those the results computed from it recorded (input_stamps.h), so they stay current.

#include <functional>
#include <string>
#include <vector>

#include "callbacks/project/derived_record.h"
#include "callbacks/project/project.h"
#include "callbacks/project/result_folder.h"
#include "table/table.h"

namespace kalvora::callbacks {

class MatrixSet {
 public:
  // Starts from the folder's record as it is now. The caller holds the Preprocess folder's lock
  // from here until the replacement has run.
  explicit MatrixSet(const Project& project);

  // The matrix of `source` computed now from what `derived` records: kept as the file there when
  // that holds exactly the text the matrix is written as, written otherwise. Returns whether it
  // is to be written.
  bool add(const Source& source, Table matrix, const Derived& derived);
  // The source's matrix there kept as it is, with its row of the record when it has one; nothing
  // when it has no matrix.
  void keep(const Source& source);

  // The folder's record row of the source's matrix as the set started from; nullptr when none.
  const Derived* recorded(const Source& source) const;

  // What puts this set in place (Project::replace_results, the record written beside the
  // matrices), for store_settings_with; empty when the folder already holds exactly this set and
  // nothing else, so that a run that changes nothing writes nothing.
  std::function<void()> replacement() const;

 private:
  std::string name_of(const Source& source) const;

  const Project& project_;
  DerivedRecord last_;  // the record the folder holds
  DerivedRecord next_;
  std::vector<ResultFile> written_;
  std::vector<std::string> kept_;
};

}  // namespace kalvora::callbacks
