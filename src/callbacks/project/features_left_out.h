#pragma once
// The lines a section's card shows when its analysis could not use every feature of a matrix: a
// press and a reload say the same.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callbacks/project/project.h"
#include "table/table.h"

namespace kalvora::callbacks {

// How many of a matrix's features an analysis used, and why it left out the others.
struct FeaturesUsed {
  std::size_t used = 0;
  std::size_t total = 0;
  std::size_t missing = 0;     // left out for a missing value in some sample
  std::size_t non_finite = 0;  // left out for a value that is not a finite number in a chosen sample
  std::size_t other = 0;       // left out for the analysis's own reason
};

// What an analysis says of the features it used, and where its tables say which it used.
struct FeatureUse {
  std::string_view analysis;         // "Principal components"
  std::string_view features_suffix;  // the table (after the run's BaseName) with a row per feature used
  // The table (after the BaseName) whose "Sample" column lists the samples chosen; empty when the
  // analysis took every sample of the matrix.
  std::string_view samples_suffix;
  // Why a feature with a finite value in every chosen sample can be left out, after "for"; empty
  // when none is.
  std::string_view other_reason;
};

// The count for a matrix, the features an analysis used (`used`) and the rows of the samples it
// chose: of the features not used, those with a missing value in some sample of the matrix, those
// without but with an infinite value in a chosen sample, and the rest.
FeaturesUsed features_used(const Table& matrix, const std::vector<std::string>& used,
                           const std::vector<std::size_t>& chosen_rows);

// "Principal components of 'Glycoform': 1050 of the matrix's 1480 features used; left out: 430 for
// a missing value in some sample." for `use.analysis` of `source`, each reason with its count, and,
// when some have a missing value, that an imputation of the preprocessing keeps them. Nothing
// when every feature was used.
std::optional<std::string> left_out_line(const FeatureUse& use, std::string_view source, const FeaturesUsed& count);

// One left_out_line() per source of the summary at `summary_path` whose result left out features
// of its preprocessed matrix, counted from the tables `use` names beside the summary. None for a
// source whose matrix is no longer the one the result was computed from (the counts would be of
// another matrix), or whose tables cannot be read (its figures say why). DataError when the
// summary cannot be read.
std::vector<std::string> left_out_lines(const Project& project, const std::string& summary_path, const FeatureUse& use);

}  // namespace kalvora::callbacks
