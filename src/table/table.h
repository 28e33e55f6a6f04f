#pragma once
// The in-memory table: a row index of text labels (with an optional index name), text column
// names and typed columns. Labels are kept exactly as written in the file they came from.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kalvora {

// One value of a table: missing, int64, float64, bool or text.
using Cell = std::variant<std::monostate, std::int64_t, double, bool, std::string>;

bool is_missing(const Cell& cell);

enum class ColumnType { Int, Float, Bool, Text };

// A typed column. Int and Bool columns have no missing values (as in pandas); a Float column
// marks missing values as NaN; a Text column holds std::nullopt for them.
struct Column {
  ColumnType type = ColumnType::Float;
  std::vector<std::int64_t> ints;
  std::vector<double> floats;
  std::vector<char> bools;
  std::vector<std::optional<std::string>> texts;

  static Column of_ints(std::vector<std::int64_t> values);
  static Column of_floats(std::vector<double> values);
  static Column of_bools(std::vector<char> values);
  static Column of_texts(std::vector<std::optional<std::string>> values);
  // The narrowest column pandas would hold these cells in (int64, float64, bool, else text).
  static Column of_cells(const std::vector<Cell>& cells);

  std::size_t size() const;
  bool missing(std::size_t row) const;
  bool numeric() const { return type == ColumnType::Int || type == ColumnType::Float; }
  // The value as a double: NaN when missing or text; bools as 0/1.
  double number(std::size_t row) const;
  Cell cell(std::size_t row) const;
  // Python's str() of the cell ("nan" for a missing value).
  std::string text(std::size_t row) const;
  // Every value as a double (see number()).
  std::vector<double> numbers() const;
  Column take(const std::vector<std::size_t>& rows) const;
  void push(const Cell& cell);  // widens the column when the cell does not fit its type
};

struct Table {
  std::optional<std::string> index_name;
  std::vector<std::string> index;
  std::vector<std::string> columns;
  std::vector<Column> data;

  std::size_t n_rows() const { return index.size(); }
  std::size_t n_cols() const { return columns.size(); }

  std::optional<std::size_t> find_column(std::string_view name) const;
  std::optional<std::size_t> find_row(std::string_view label) const;
  // Throws std::out_of_range naming the column when it is absent.
  const Column& column(std::string_view name) const;
  Column& column(std::string_view name);
  void add_column(std::string name, Column column);
  Cell at(std::size_t row, std::size_t col) const { return data[col].cell(row); }

  // New tables; labels that are absent throw std::out_of_range naming them.
  Table select_columns(const std::vector<std::string>& names) const;
  Table select_rows(const std::vector<std::string>& labels) const;
  Table take_rows(const std::vector<std::size_t>& rows) const;
  // Rows become columns. Numeric tables stay float64; anything else goes through cells.
  Table transposed() const;

  // A float table of the given shape, row-major values (NaN for missing).
  static Table from_matrix(std::vector<std::string> index, std::vector<std::string> columns,
                           const std::vector<double>& row_major,
                           std::optional<std::string> index_name = std::nullopt);
  // Row-major copy of every value as a double.
  std::vector<double> row_major() const;
};

}  // namespace kalvora
