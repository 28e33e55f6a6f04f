#pragma once
// What both association analyses read: the chosen samples' phenotype values and, feature by
// feature, their complete pairs with it, taken from the tables in place.

#include <cstddef>
#include <string>
#include <vector>

#include "table/table.h"

namespace kalvora::assoc {

class ChosenValues {
 public:
  // Looks every label up once; throws std::out_of_range naming the first one absent.
  ChosenValues(const Table& data_df, const std::vector<std::string>& samples,
               const std::vector<std::string>& features, const Table& numeric_info_df,
               const std::string& phenotype);

  std::size_t n_features() const { return columns_.size(); }
  std::size_t n_phenotype_values() const { return rows_.size(); }
  // The phenotype's values at its present samples, in sample order.
  const std::vector<double>& present_phenotype() const { return present_phenotype_; }

  // The complete pairs of feature f, in sample order, into x (feature) and y (phenotype), both
  // cleared first; `kept`, when given, marks which entries of present_phenotype() paired.
  // Returns whether every sample with a phenotype value kept its pair (then y is
  // present_phenotype()).
  bool pairs(std::size_t f, std::vector<double>& x, std::vector<double>& y,
             std::vector<char>* kept = nullptr) const;

 private:
  std::vector<std::size_t> rows_;          // data_df rows of the samples with a phenotype value
  std::vector<const Column*> columns_;     // per feature
  std::vector<double> present_phenotype_;  // per entry of rows_
};

// An empty result table of n rows labelled "0", "1", ..., as a table read without row labels.
Table numbered_rows(std::size_t n);

}  // namespace kalvora::assoc
