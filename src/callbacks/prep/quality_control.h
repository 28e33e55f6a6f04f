#pragma once
// The quality-control section: sources with a preprocessed matrix, the samples of one source
// with up to three QC samples preselected, and the two QC figures over the selected samples.

#include <optional>
#include <string>
#include <vector>

#include "callbacks/project/option_list.h"
#include "callbacks/project/project.h"

namespace kalvora::callbacks {

// Sources (in project order) whose preprocessed matrix exists; the first one selected.
OptionList update_qc_data_source(const Project& project);

// Up to three samples to preselect from `samples` (sorted): the first three whose id contains
// "QC"; else "SPL 001", "SPL 003" and "SPL 006" when all three are there; else the first three.
std::vector<std::string> qc_preselection(const std::vector<std::string>& samples);

// Every sample of the source's preprocessed matrix, sorted, with the QC preselection as the
// value (a list). No matrix (or no source): no options and an empty list.
OptionList update_qc_samples(const Project& project, const std::optional<std::string>& source);

struct QcFigures {
  Json correlation;
  Json cv;
  std::vector<std::string> notices;  // what the section says beside them (why the CV histogram is empty)
};

// The correlation matrix and CV histogram of the selected samples of the source's preprocessed
// matrix. Selected samples the matrix lacks are dropped first, so a stale selection after a
// change of source draws what is left; when one sample is left, its histogram has no value and
// a notice says that a coefficient of variation needs two; with no sample chosen, a notice asks
// for samples. No source or no matrix: two placeholder figures.
QcFigures update_qc_figures(const Project& project, const std::optional<std::string>& source,
                            const std::vector<std::string>& samples);

}  // namespace kalvora::callbacks
