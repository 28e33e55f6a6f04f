/*
 * Builds ChosenValues, which resolves each feature name to a column of the matrix and each sample
 * to its rows in both tables. It keeps only the samples whose phenotype value is present, together
 * with that value. pairs then walks those kept rows for one feature and drops its NaN values, so
 * each analysis gets complete pairs without copying either table. numbered_rows gives result
 * tables their positional row labels.
 */
#include "assoc/chosen_values.h"

#include <cmath>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

namespace kalvora::assoc {

namespace {

double value_at(const Column& column, std::size_t row) {
  // Float columns are read straight from their storage; any other column type goes through
  // number().
  return column.type == ColumnType::Float ? column.floats[row] : column.number(row);
}

std::size_t row_of(const Table& table, const std::string& label) {
  const auto row = table.find_row(label);
  if (!row) throw std::out_of_range("sample '" + label + "' is not a row of the table");
  return *row;
}

}  // namespace

ChosenValues::ChosenValues(const Table& data_df, const std::vector<std::string>& samples,
                           const std::vector<std::string>& features, const Table& numeric_info_df,
                           const std::string& phenotype) {
  const Column& phenotype_column = numeric_info_df.column(phenotype);
  // Matrices have tens of thousands of columns: each name is looked up in a hash, not a scan.
  std::unordered_map<std::string_view, std::size_t> column_of;
  // The loop runs from the last column down, so the lowest index of a repeated name is written
  // last: for columns a, b, a the map gives a → 0.
  for (std::size_t c = data_df.columns.size(); c-- > 0;) column_of[data_df.columns[c]] = c;  // first one wins
  for (const std::string& feature : features) {
    const auto found = column_of.find(feature);
    if (found == column_of.end()) throw std::out_of_range("column '" + feature + "' is not in the matrix");
    // Holds pointers into data_df, so the matrix must outlive this object.
    columns_.push_back(&data_df.data[found->second]);
  }
  for (const std::string& sample : samples) {
    // The data row is looked up before the phenotype is read, so a sample absent from the matrix
    // throws even when its phenotype value is missing.
    const std::size_t data_row = row_of(data_df, sample);
    // A sample without a phenotype value pairs with no feature.
    const double value = value_at(phenotype_column, row_of(numeric_info_df, sample));
    if (std::isnan(value)) continue;
    rows_.push_back(data_row);
    present_phenotype_.push_back(value);
  }
}

bool ChosenValues::pairs(std::size_t f, std::vector<double>& x, std::vector<double>& y,
                         std::vector<char>* kept) const {
  x.clear();
  y.clear();
  // Sized to the kept samples and zeroed, so a sample whose feature value is NaN stays marked 0.
  if (kept) kept->assign(rows_.size(), 0);
  const Column& column = *columns_[f];
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    const double value = value_at(column, rows_[i]);
    if (std::isnan(value)) continue;
    x.push_back(value);
    y.push_back(present_phenotype_[i]);
    if (kept) (*kept)[i] = 1;
  }
  // For example, 8 kept samples with one NaN feature value give 7 pairs and false.
  return x.size() == rows_.size();
}

Table numbered_rows(std::size_t n) {
  Table table;
  for (std::size_t i = 0; i < n; ++i) table.index.push_back(std::to_string(i));
  return table;
}

}  // namespace kalvora::assoc
