#pragma once
// The lines a section's card shows when its analysis could not use every feature of a matrix: a
// press and a reload say the same.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callbacks/project/project.h"

namespace kalvora::callbacks {

// How many of a matrix's features an analysis used, and why it left out the others.
struct FeaturesUsed {
  std::size_t used = 0;
  std::size_t total = 0;
  std::size_t missing = 0;  // left out for a missing value in some sample
  std::size_t other = 0;    // left out for `other_reason`
};

// "Principal components of 'Glycoform': 1050 of the matrix's 1480 features used; left out: 430 for
// a missing value in some sample." for `analysis` ("Principal components") of `source`, with
// `other_reason` after "for" for the features left out otherwise, and, when some have a missing
// value, that an imputation of the preprocessing keeps them. Nothing when every feature was used.
std::optional<std::string> left_out_line(std::string_view analysis, std::string_view source, const FeaturesUsed& count,
                                         std::string_view other_reason);

// One left_out_line() per source of the summary at `summary_path` whose result left out features
// of its preprocessed matrix. The table beside the summary named by the row's "BaseName" and
// `table_suffix` holds one row per feature the analysis used; of the others, those with a value in
// every sample were left out for `other_reason`. None for a source whose matrix is no longer the
// one the result was computed from (the counts would be of another matrix), or whose table cannot
// be read (its figures say why). DataError when the summary cannot be read.
std::vector<std::string> left_out_lines(const Project& project, const std::string& summary_path,
                                        std::string_view table_suffix, std::string_view analysis,
                                        std::string_view other_reason);

}  // namespace kalvora::callbacks
