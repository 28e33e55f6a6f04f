#pragma once
// The preprocess refresh: one source drawn as a box per sample, and, when the preprocess
// button asked for it, the page's settings applied and stored.

#include <optional>
#include <string>
#include <vector>

#include "callbacks/project/option_list.h"
#include "callbacks/project/project.h"
#include "preprocess/preprocess.h"
#include "table/table.h"

namespace kalvora::callbacks {

struct PreprocessFigure {
  Json figure;
  std::vector<std::string> notices;  // what the section says beside it (a source drawn from its last matrix,
                                     // the values and features the drawn matrix lost to its steps)
};

// The sample-distribution figure of `source`. With `applied` (the preprocess button was
// pressed) the page's settings are applied to the source file, always the file and never the
// preprocessed matrix, so pressing twice gives the same matrix; under the Preprocess folder's
// lock its matrix and the folder's record are replaced (Project::replace_results; the other
// sources' matrices carried over) with the settings table's rows of the source updated
// (store_settings_with): a press the disk refuses leaves both as they were. A matrix the file
// there already holds byte for byte keeps that file (MatrixSet), so a press that changes nothing
// writes nothing and the results computed from the matrix stay current. When only the settings
// table's last step is refused, the DataError says what became of the matrix (replaced, and
// computed again with the stored settings at the next page load; or kept, the same with both).
// The same press while it runs waits for it. Without, the source is drawn as its stored settings
// make it (its current preprocessed matrix when there is one) and nothing is written; a source
// whose file cannot be read is drawn from its last matrix, with a notice saying so. Whatever
// matrix is drawn, computed here or read from disk, comes with the line of what its steps
// dropped (the values Log2 found no logarithm for, the features the missing-value filter then
// removed; none when they dropped nothing), for one on disk as its record keeps it. The
// placeholder when the project has no settings table yet. DataError when the table has no row
// for the source, its file cannot be read (and, without the button, it has no matrix), the
// result would hold no value, or the disk refuses a write (naming the file); InputError for an
// unknown setting.
PreprocessFigure update_preprocess_figure(const Project& project, const Source& source,
                                          const std::optional<preprocess::Settings>& applied);

// A press of the preprocess button while the page offers no source (its page load preprocessed
// none, or the disk refused their writes). The page load's handler takes the same press and
// makes its run again, saying under the button what it offers now; this makes the same run
// (init_preprocess_data, shared while it goes, writing what it can) so that the line above the
// figure agrees with it. Returns when sources are offered now: the page's source dropdown fills,
// and its first source is drawn. Otherwise throws what that run met: DataError with its notices
// (a write the disk refused, sources that cannot be read), InputError saying the project has no
// data source.
void press_without_source(const Project& project);

}  // namespace kalvora::callbacks
