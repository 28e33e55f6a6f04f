/*
 * Builds and queries the typed column table. Cells come in as variants: of_cells picks the
 * narrowest storage for them, and push rebuilds a column through of_cells when a new cell no
 * longer fits its type. Values go back out three ways: number() as a double (NaN for missing or
 * text), cell() as a variant (monostate for missing), or text() through py_str. A Table keeps its
 * row labels, column names and columns in parallel vectors, and add_column holds the columns to
 * the length of the index. Selection, transposition and matrix conversion build new tables and
 * leave this one as it is.
 */
#include "table/table.h"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "table/pytext.h"

namespace kalvora {

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
}

// Only an empty cell or a NaN double counts as missing; ints, bools and text never do.
bool is_missing(const Cell& cell) {
  if (std::holds_alternative<std::monostate>(cell)) return true;
  if (const auto* v = std::get_if<double>(&cell)) return std::isnan(*v);
  return false;
}

Column Column::of_ints(std::vector<std::int64_t> values) {
  Column c;
  c.type = ColumnType::Int;
  c.ints = std::move(values);
  return c;
}

Column Column::of_floats(std::vector<double> values) {
  Column c;
  c.type = ColumnType::Float;
  c.floats = std::move(values);
  return c;
}

Column Column::of_bools(std::vector<char> values) {
  Column c;
  c.type = ColumnType::Bool;
  c.bools = std::move(values);
  return c;
}

Column Column::of_texts(std::vector<std::optional<std::string>> values) {
  Column c;
  c.type = ColumnType::Text;
  c.texts = std::move(values);
  return c;
}

// One pass sets three flags, then the first test that holds wins: all int64 gives Int, all bool
// gives Bool, all numbers or missing gives Float, and anything else gives Text. An empty vector
// leaves all_int true, so it becomes an empty Int column. Example: {1, 2.5, monostate} gives Float
// {1.0, 2.5, NaN}, while {1, true} gives Text.
Column Column::of_cells(const std::vector<Cell>& cells) {
  bool all_int = true, all_number = true, all_bool = true;
  for (const Cell& cell : cells) {
    const bool missing = is_missing(cell);
    const bool is_int = std::holds_alternative<std::int64_t>(cell);
    const bool is_float = std::holds_alternative<double>(cell);
    all_int = all_int && is_int;
    // A bool cell makes the column non-numeric, so bools mixed with numbers fall through to Text.
    all_number = all_number && (is_int || is_float || missing) && !std::holds_alternative<bool>(cell);
    all_bool = all_bool && std::holds_alternative<bool>(cell);
  }
  if (all_int) {
    std::vector<std::int64_t> v;
    v.reserve(cells.size());
    for (const Cell& cell : cells) v.push_back(std::get<std::int64_t>(cell));
    return of_ints(std::move(v));
  }
  if (all_bool && !cells.empty()) {
    std::vector<char> v;
    v.reserve(cells.size());
    for (const Cell& cell : cells) v.push_back(std::get<bool>(cell));
    return of_bools(std::move(v));
  }
  // Ints and missing cells both land here: ints are cast to double, and monostate or NaN become
  // NaN.
  if (all_number) {
    std::vector<double> v;
    v.reserve(cells.size());
    for (const Cell& cell : cells) {
      if (const auto* i = std::get_if<std::int64_t>(&cell)) v.push_back(static_cast<double>(*i));
      else if (const auto* d = std::get_if<double>(&cell)) v.push_back(*d);
      else v.push_back(kNaN);
    }
    return of_floats(std::move(v));
  }
  // Missing cells become nullopt; every other cell is stored as its py_str rendering, numbers and
  // bools included.
  std::vector<std::optional<std::string>> v;
  v.reserve(cells.size());
  for (const Cell& cell : cells) {
    if (is_missing(cell)) v.emplace_back(std::nullopt);
    else v.emplace_back(py_str(cell));
  }
  return of_texts(std::move(v));
}

// Reads whichever vector matches the type; the final return is reached only for a value outside
// the enum.
std::size_t Column::size() const {
  switch (type) {
    case ColumnType::Int: return ints.size();
    case ColumnType::Float: return floats.size();
    case ColumnType::Bool: return bools.size();
    case ColumnType::Text: return texts.size();
  }
  return 0;
}

// No bounds check, so row must be below size(). Int and Bool columns cannot hold a missing value,
// so they always answer false.
bool Column::missing(std::size_t row) const {
  switch (type) {
    case ColumnType::Float: return std::isnan(floats[row]);
    case ColumnType::Text: return !texts[row].has_value();
    default: return false;
  }
}

double Column::number(std::size_t row) const {
  switch (type) {
    case ColumnType::Int: return static_cast<double>(ints[row]);
    case ColumnType::Float: return floats[row];
    case ColumnType::Bool: return bools[row] ? 1.0 : 0.0;
    case ColumnType::Text: return kNaN;
  }
  return kNaN;
}

// A NaN float comes back as monostate, so feeding cells back to of_cells keeps it missing. Bools
// stored as char come back as bool.
Cell Column::cell(std::size_t row) const {
  switch (type) {
    case ColumnType::Int: return ints[row];
    case ColumnType::Float: return std::isnan(floats[row]) ? Cell{} : Cell{floats[row]};
    case ColumnType::Bool: return static_cast<bool>(bools[row]);
    case ColumnType::Text: return texts[row] ? Cell{*texts[row]} : Cell{};
  }
  return {};
}

std::string Column::text(std::size_t row) const { return py_str(cell(row)); }

// A Float column is returned as a copy of its storage; other types are converted row by row
// through number().
std::vector<double> Column::numbers() const {
  if (type == ColumnType::Float) return floats;
  std::vector<double> out(size());
  for (std::size_t r = 0; r < out.size(); ++r) out[r] = number(r);
  return out;
}

// Uses at(), so a row past the end throws std::out_of_range. Rows may repeat or come in any order,
// and the result follows that order.
Column Column::take(const std::vector<std::size_t>& rows) const {
  Column c;
  c.type = type;
  for (std::size_t r : rows) {
    switch (type) {
      case ColumnType::Int: c.ints.push_back(ints.at(r)); break;
      case ColumnType::Float: c.floats.push_back(floats.at(r)); break;
      case ColumnType::Bool: c.bools.push_back(bools.at(r)); break;
      case ColumnType::Text: c.texts.push_back(texts.at(r)); break;
    }
  }
  return c;
}

// A Float column also accepts ints (as doubles) and empty cells (as NaN), and a Text column
// accepts anything. A cell that fits none of these makes the whole column get copied out as cells,
// plus the new one, and rebuilt through of_cells. Example: Int {1, 2} pushed 2.5 becomes Float
// {1.0, 2.0, 2.5}, and Bool pushed an int becomes Text.
void Column::push(const Cell& cell) {
  const bool fits = (type == ColumnType::Int && std::holds_alternative<std::int64_t>(cell)) ||
                    (type == ColumnType::Float && (std::holds_alternative<double>(cell) ||
                                                   std::holds_alternative<std::int64_t>(cell) ||
                                                   std::holds_alternative<std::monostate>(cell))) ||
                    (type == ColumnType::Bool && std::holds_alternative<bool>(cell)) ||
                    type == ColumnType::Text;
  if (!fits) {
    std::vector<Cell> cells;
    cells.reserve(size() + 1);
    // this-> is needed because the parameter named cell hides the member function.
    for (std::size_t r = 0; r < size(); ++r) cells.push_back(this->cell(r));
    cells.push_back(cell);
    *this = of_cells(cells);
    return;
  }
  switch (type) {
    case ColumnType::Int: ints.push_back(std::get<std::int64_t>(cell)); break;
    case ColumnType::Float:
      if (const auto* i = std::get_if<std::int64_t>(&cell)) floats.push_back(static_cast<double>(*i));
      else if (const auto* d = std::get_if<double>(&cell)) floats.push_back(*d);
      else floats.push_back(kNaN);
      break;
    case ColumnType::Bool: bools.push_back(std::get<bool>(cell)); break;
    case ColumnType::Text:
      if (is_missing(cell)) texts.emplace_back(std::nullopt);
      else texts.emplace_back(py_str(cell));
      break;
  }
}

// Linear scan: with duplicate names, the first match wins.
std::optional<std::size_t> Table::find_column(std::string_view name) const {
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (columns[c] == name) return c;
  return std::nullopt;
}

std::optional<std::size_t> Table::find_row(std::string_view label) const {
  for (std::size_t r = 0; r < index.size(); ++r)
    if (index[r] == label) return r;
  return std::nullopt;
}

const Column& Table::column(std::string_view name) const {
  auto c = find_column(name);
  if (!c) throw std::out_of_range("no column '" + std::string(name) + "'");
  return data[*c];
}

Column& Table::column(std::string_view name) {
  auto c = find_column(name);
  if (!c) throw std::out_of_range("no column '" + std::string(name) + "'");
  return data[*c];
}

// The length must equal n_rows(), so a table with an empty index accepts only empty columns. The
// name is not checked against existing ones.
void Table::add_column(std::string name, Column column) {
  if (column.size() != n_rows())
    throw std::invalid_argument("column '" + name + "' has " + std::to_string(column.size()) +
                                " values for " + std::to_string(n_rows()) + " rows");
  columns.push_back(std::move(name));
  data.push_back(std::move(column));
}

// A name listed twice is added twice. An absent name throws from column() before anything is
// returned.
Table Table::select_columns(const std::vector<std::string>& names) const {
  Table out;
  out.index_name = index_name;
  out.index = index;
  for (const auto& name : names) out.add_column(name, column(name));
  return out;
}

Table Table::take_rows(const std::vector<std::size_t>& rows) const {
  Table out;
  out.index_name = index_name;
  out.columns = columns;
  // The index is copied first, so an out-of-range row throws here, before any column is taken.
  for (std::size_t r : rows) out.index.push_back(index.at(r));
  for (const auto& c : data) out.data.push_back(c.take(rows));
  return out;
}

// Each label resolves to its first matching row. Every label is resolved before any copying, so
// one absent label throws before work is done.
Table Table::select_rows(const std::vector<std::string>& labels) const {
  std::vector<std::size_t> rows;
  rows.reserve(labels.size());
  for (const auto& label : labels) {
    auto r = find_row(label);
    if (!r) throw std::out_of_range("no row '" + label + "'");
    rows.push_back(*r);
  }
  return take_rows(rows);
}

// The index name is not carried over. When every column is numeric, each source row becomes a
// Float column of number() values. Otherwise each row goes through of_cells, so one text value
// turns that whole new column into Text. Example: a:Int {1, 2} and b:Text {"x", "y"} give two Text
// columns, row 0 becoming py_str(1) and "x".
Table Table::transposed() const {
  Table out;
  out.index = columns;
  out.columns = index;
  bool numeric = true;
  for (const auto& c : data) numeric = numeric && c.numeric();
  if (numeric) {
    for (std::size_t r = 0; r < n_rows(); ++r) {
      std::vector<double> values(n_cols());
      for (std::size_t c = 0; c < n_cols(); ++c) values[c] = data[c].number(r);
      out.data.push_back(Column::of_floats(std::move(values)));
    }
    return out;
  }
  for (std::size_t r = 0; r < n_rows(); ++r) {
    std::vector<Cell> cells;
    cells.reserve(n_cols());
    for (std::size_t c = 0; c < n_cols(); ++c) cells.push_back(data[c].cell(r));
    out.data.push_back(Column::of_cells(cells));
  }
  return out;
}

// Value (r, c) sits at r * cols + c. Example: with 2 rows and 3 columns, row 1 column 2 is
// row_major[5].
Table Table::from_matrix(std::vector<std::string> index, std::vector<std::string> columns,
                         const std::vector<double>& row_major, std::optional<std::string> index_name) {
  const std::size_t rows = index.size(), cols = columns.size();
  if (row_major.size() != rows * cols) throw std::invalid_argument("matrix size does not match its labels");
  Table out;
  out.index_name = std::move(index_name);
  out.index = std::move(index);
  out.columns = std::move(columns);
  out.data.reserve(cols);
  for (std::size_t c = 0; c < cols; ++c) {
    std::vector<double> values(rows);
    for (std::size_t r = 0; r < rows; ++r) values[r] = row_major[r * cols + c];
    out.data.push_back(Column::of_floats(std::move(values)));
  }
  return out;
}

// Lays values out as from_matrix reads them: text becomes NaN, and bools become 0 or 1.
std::vector<double> Table::row_major() const {
  const std::size_t rows = n_rows(), cols = n_cols();
  std::vector<double> out(rows * cols);
  for (std::size_t c = 0; c < cols; ++c)
    for (std::size_t r = 0; r < rows; ++r) out[r * cols + c] = data[c].number(r);
  return out;
}

}  // namespace kalvora
