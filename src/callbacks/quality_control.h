#pragma once
// The quality-control section: sources with a preprocessed matrix, the samples of one source
// with up to three QC samples preselected, and the two QC figures over the selected samples.

#include <string>
#include <utility>
#include <vector>

#include "callbacks/option_list.h"

namespace kalvora::callbacks {

// Sources (in project order) whose preprocessed matrix exists; the first one selected.
OptionList update_qc_data_source(const std::string& paths);

// Up to three samples to preselect from `samples` (sorted): the first three whose id contains
// "QC"; else "SPL 001", "SPL 003" and "SPL 006" when all three are there; else the first three.
std::vector<std::string> qc_preselection(const std::vector<std::string>& samples);

// Every sample of the source's preprocessed matrix, sorted, with the QC preselection as the
// value (a list). No matrix (or no source): no options and an empty list.
OptionList update_qc_samples(const Json& source, const std::string& paths);

// The correlation matrix and CV histogram of the selected samples. `args` holds the values of
// the callback's inputs then states, named by the component ids in `inputs` then `states`;
// "Paths", "qc-data-source-dropdown" and "qc-samples-dropdown" are read. Selected samples the
// chosen matrix lacks are dropped first, so a stale selection after a change of source draws
// what is left. No matrix: two placeholder figures.
std::pair<Json, Json> update_qc_figures(const std::vector<Json>& args,
                                        const std::vector<std::string>& inputs,
                                        const std::vector<std::string>& states);

}  // namespace kalvora::callbacks
