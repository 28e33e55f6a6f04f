#pragma once
// Choosing the samples of the two groups of a differential run, and pairing them for the
// paired methods.

#include <string>
#include <vector>

#include "table/table.h"

namespace kalvora::callbacks {

// The sample IDs (row labels of `info`) whose `phenotype` cell has the text form `group`
// (Python's str() of the cell, the text the group dropdowns offer), kept only when
// `available` holds them, each once, in ascending byte order. Missing cells read "nan", as
// the dropdowns offer them, so the "nan" group is the samples without a value.
// Throws std::out_of_range naming the phenotype when it is not a column.
std::vector<std::string> group_samples(const Table& info, const std::string& phenotype,
                                       const std::string& group,
                                       const std::vector<std::string>& available);

struct SamplePairs {
  std::vector<std::string> target;
  std::vector<std::string> reference;
};

// Samples sharing a value of the "Pairs" column form a pair when exactly two rows of the whole
// table hold that value (rows with an empty cell pair with nothing). Pairs come in the order
// their values first occur; a pair is kept when one sample is in `target` and the other in
// `reference`, whichever stands first. Position i of both lists is one pair.
// Throws InputError when `info` has no "Pairs" column (a paired method was chosen without it).
SamplePairs pair_samples(const Table& info, const std::vector<std::string>& target,
                         const std::vector<std::string>& reference);

}  // namespace kalvora::callbacks
