#pragma once
// The classes a phenotype takes among the association's chosen samples, read as its analyses
// read them (the values of the numeric phenotype table), and what they leave for a ROC curve.

#include <string>
#include <vector>

#include "table/table.h"

namespace kalvora::callbacks {

// The phenotype's values at the chosen samples, in their order, a sample without one skipped:
// each distinct value is a class. Every sample must be a row of `numeric`.
std::vector<double> chosen_phenotype_values(const Table& numeric, const std::string& phenotype,
                                            const std::vector<std::string>& samples);

// Why no feature gave a ROC curve, for a phenotype not numerical. When the chosen samples give
// the phenotype more than two classes, enough values for a curve and whole numbers only, the
// line says so with the classes a curve can tell apart, named as "Type(s)" offers them (the
// cells of `info` whose numeric values are 0 and 1, or -1 and 1); otherwise, or when `info`
// cannot name them, it says what a curve needs.
std::string no_roc_curve_notice(const Table& numeric, const Table& info, const std::string& phenotype,
                                const std::vector<std::string>& samples);

}  // namespace kalvora::callbacks
