#pragma once
// Phenotype coding, phenotype correlation and coefficients of variation.

#include <string>
#include <vector>

#include "table/table.h"

namespace kalvora::toolkit {

// Same index and column names; a column whose present values are all numbers stays numeric
// (bools count as text); any other column is coded 0..k-1 over its distinct present values in
// sorted text order (int64 when nothing is missing, else float64 with missing kept missing).
Table build_numeric_info_df(const Table& info);

// Spearman correlation between the columns of build_numeric_info_df(info), pairwise complete;
// NaN where fewer than 3 complete pairs or a constant column. Square: index = columns = names.
Table calc_profile_corr(const Table& info);

// Per feature (column of `matrix`), over the rows labelled `columns`: the coefficient of
// variation in percent (sample standard deviation / mean * 100) of the linear values 2^x,
// skipping missing values; NaN where fewer than 2 values. Unknown row labels throw.
std::vector<double> calc_cv_values(const Table& matrix, const std::vector<std::string>& columns);

}  // namespace kalvora::toolkit
