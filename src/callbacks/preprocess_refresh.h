#pragma once
// The preprocess refresh: one source drawn as a box per sample, and, when the preprocess
// button asked for it, the page's settings applied and stored.

#include <string>

#include "callbacks/option_list.h"
#include "table/table.h"

namespace kalvora::callbacks {

// Always starts from the source file, so pressing the button twice gives the same matrix.
// When `button_triggered`, the page's settings are applied, the source's preprocessed matrix
// is rewritten and the settings are stored in every row of the source (under the Preprocess
// folder's lock); otherwise the stored settings are applied and nothing is written.
// Returns the sample-distribution figure, or the placeholder when the project has no settings
// table. Throws std::out_of_range when the table has no row for `source` (compared as text)
// and std::invalid_argument when `source` is not a source of the project paths.
Json update_preprocess_figure(const std::string& paths, const Json& source, const Json& p_trans,
                              const Json& p_miss, const Json& p_norm, const Json& p_impute,
                              bool button_triggered);

// One box per sample (rows of `matrix`, in order) over all of its feature values.
Json sample_distribution_fig(const Table& matrix, const std::string& title);

}  // namespace kalvora::callbacks
