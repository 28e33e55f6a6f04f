#pragma once
// Preprocessing of a samples-by-features matrix: transformation, missing-value filter,
// normalization, imputation, in that order.

#include <string>

#include "table/table.h"

namespace kalvora::preprocess {

// Each value may be text ("NA", "Log2", "50"), a number (50, 50.0) or missing. "NA" or a
// missing value skips the step.
struct Settings {
  Cell transformation = std::string("NA");  // "NA" | "Log2"
  Cell normalization = std::string("NA");   // "NA" | "MedianNorm"
  Cell imputation = std::string("NA");      // "NA" | "GlobalMin" | "SampleMin" | "FeatureMin"
  Cell filter = std::string("NA");          // max missing share in percent; number or numeric text

  // The four settings from the columns "Transformation", "Normalization", "Imputation" and
  // "Filter" of one row; throws std::out_of_range naming an absent column.
  static Settings from_row(const Table& table, std::size_t row);
};

// A new float table with the same index (and the features that pass the filter). Throws
// InputError naming the setting and the value for an unknown value, DataError naming the
// feature for a column of text.
Table preprocess(const Table& matrix, const Settings& settings);

// What the steps dropped, so that the user can be told.
struct Dropped {
  std::size_t no_logarithm = 0;  // present values that Log2 made missing (zero or negative)
  std::size_t filtered_out = 0;  // features the missing-value filter removed
  bool operator==(const Dropped&) const = default;
};

// The same table, with what the steps dropped.
struct Preprocessed {
  Table matrix;
  Dropped dropped;
};
Preprocessed preprocess_counted(const Table& matrix, const Settings& settings);

}  // namespace kalvora::preprocess
