/*
 * Reads one worksheet of an .xlsx package into a Table. read_rows walks the sheet XML with pugixml
 * and places each cell by its reference, or right after the previous cell when the reference is
 * absent or odd. read_cell types each cell and keeps both a pandas-style value and the text that a
 * text column would show. read_xlsx picks the sheet, takes the header row after the skipped rows
 * and drops blank data rows. It names the columns through column_names and builds each column with
 * column_of, using the first column as row labels when index_col is set.
 */
#include "table/read_xlsx.h"

#include <charconv>
#include <cmath>
#include <pugixml.hpp>

#include "table/column_names.h"
#include "table/field_value.h"
#include "table/pytext.h"
#include "table/read_csv.h"
#include "table/xlsx_parts.h"

namespace kalvora {

namespace {

// One cell as the reader sees it: `value` typed as pandas would infer it, `shown` the text
// that a text column keeps (a numeric-looking string keeps its spelling there).
struct SheetCell {
  Cell value;
  // shown is missing whenever value is missing; for numbers, booleans and dates it equals value.
  Cell shown;
};

using SheetRows = std::vector<std::vector<SheetCell>>;

// Any namespace prefix is ignored, so "x:row" matches "row".
bool local_is(const pugi::xml_node& node, std::string_view local) {
  std::string_view name = node.name();
  auto colon = name.find(':');
  if (colon != std::string_view::npos) name.remove_prefix(colon + 1);
  return name == local;
}

pugi::xml_node local_child(const pugi::xml_node& node, std::string_view local) {
  for (auto c : node.children())
    if (local_is(c, local)) return c;
  return {};
}

// "AB12" -> column 27 (0-based) and row 12; nothing when the reference is absent or odd.
bool parse_reference(std::string_view ref, std::size_t& col, std::size_t& row) {
  std::size_t i = 0, c = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z') c = c * 26 + static_cast<std::size_t>(ref[i++] - 'A' + 1);
  if (i == 0 || i == ref.size()) return false;
  auto [ptr, ec] = std::from_chars(ref.data() + i, ref.data() + ref.size(), row);
  if (ec != std::errc() || ptr != ref.data() + ref.size()) return false;
  col = c - 1;
  return true;
}

// The bound keeps the cast within int64: 3.0 becomes int 3, while 3.5, infinities and NaN stay
// doubles.
Cell number_cell(double v) {
  // Whole numbers come back as ints, as pandas' openpyxl reader gives them.
  if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.2e18) return static_cast<std::int64_t>(v);
  return v;
}

SheetCell text_cell(std::string text) {
  SheetCell out;
  // value is what field_cell infers from the text; shown keeps the text itself unless that value
  // is missing.
  out.value = field_cell(text);
  if (!std::holds_alternative<std::monostate>(out.value)) out.shown = std::move(text);
  return out;
}

SheetCell read_cell(const pugi::xml_node& c, const XlsxBook& book) {
  const std::string_view type = c.attribute("t").value();
  const auto v = local_child(c, "v");
  if (type == "inlineStr") {
    std::string text;
    auto is = local_child(c, "is");
    // An inline string joins its plain t parts and the t of each rich-text run, in document order.
    for (auto part : is.children()) {
      if (local_is(part, "t")) text += part.text().get();
      else if (local_is(part, "r")) text += local_child(part, "t").text().get();
    }
    return text_cell(xlsx_unescape(text));
  }
  if (!v) return {};
  const std::string raw = v.text().get();
  if (type == "s") {
    const auto k = static_cast<std::size_t>(v.text().as_ullong());
    if (k >= book.shared_strings.size()) return {};
    return text_cell(book.shared_strings[k]);
  }
  if (type == "str" || type == "d") return text_cell(xlsx_unescape(raw));
  if (type == "e") return {};  // #DIV/0!, #N/A, ...: missing
  if (type == "b") {
    const bool b = raw == "1" || raw == "true";
    return {b, b};
  }
  double number = 0;
  auto [ptr, ec] = std::from_chars(raw.data(), raw.data() + raw.size(), number);
  // A value that from_chars cannot read as a number is kept as text.
  if (ec != std::errc() || raw.empty()) return text_cell(raw);
  const auto style = static_cast<std::size_t>(c.attribute("s").as_ullong());
  // A number whose style index is flagged as a date becomes date text from excel_date_text, which
  // follows the workbook's 1904 flag.
  if (style < book.date_styles.size() && book.date_styles[style]) {
    std::string date = excel_date_text(number, book.date1904);
    return {date, date};
  }
  const Cell n = number_cell(number);
  return {n, n};
}

SheetRows read_rows(const std::string& xml, const XlsxBook& book) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
    throw TableReadError("broken worksheet");
  SheetRows rows;
  std::size_t next_row = 1;
  for (auto row : local_child(local_child(doc, "worksheet"), "sheetData").children()) {
    if (!local_is(row, "row")) continue;
    // A row without an r attribute follows the previous row, and row 0 is passed over. resize
    // fills skipped row numbers with empty rows, which are dropped later as blank.
    const std::size_t r = row.attribute("r") ? static_cast<std::size_t>(row.attribute("r").as_ullong()) : next_row;
    next_row = r + 1;
    if (r == 0) continue;
    if (rows.size() < r) rows.resize(r);
    auto& cells = rows[r - 1];
    std::size_t next_col = 0;
    for (auto c : row.children()) {
      if (!local_is(c, "c")) continue;
      // A cell without a usable reference takes the column after the previous cell, because
      // parse_reference leaves col unchanged when it fails.
      std::size_t col = next_col, ref_row = r;
      if (c.attribute("r")) parse_reference(c.attribute("r").value(), col, ref_row);
      next_col = col + 1;
      if (cells.size() <= col) cells.resize(col + 1);
      cells[col] = read_cell(c, book);
    }
  }
  // Styled but empty cells at a row's end are no data (pandas trims them too).
  for (auto& cells : rows)
    while (!cells.empty() && is_missing(cells.back().value) && is_missing(cells.back().shown)) cells.pop_back();
  return rows;
}

bool blank(const std::vector<SheetCell>& row) {
  for (const auto& c : row)
    if (!is_missing(c.value) || !is_missing(c.shown)) return false;
  return true;
}

Column column_of(const SheetRows& data, std::size_t col) {
  if (data.empty()) return Column::of_texts({});
  std::vector<Cell> values;
  values.reserve(data.size());
  for (const auto& row : data) values.push_back(col < row.size() ? row[col].value : Cell{});
  // pandas' Excel reader turns booleans with gaps into 1.0 / 0.0 / NaN.
  bool bools_with_gaps = false, only_bools = true;
  for (const Cell& v : values) {
    only_bools = only_bools && (std::holds_alternative<bool>(v) || is_missing(v));
    bools_with_gaps = bools_with_gaps || is_missing(v);
  }
  if (only_bools && bools_with_gaps) {
    std::vector<double> numbers;
    for (const Cell& v : values)
      numbers.push_back(is_missing(v) ? std::nan("") : (std::get<bool>(v) ? 1.0 : 0.0));
    return Column::of_floats(std::move(numbers));
  }
  // Only when of_cells yields text are the cells rebuilt from shown, so a text column keeps each
  // cell's spelling; missing values become nullopt.
  Column out = Column::of_cells(values);
  if (out.type != ColumnType::Text) return out;
  std::vector<std::optional<std::string>> texts;
  for (const auto& row : data) {
    if (col >= row.size() || is_missing(row[col].value)) texts.emplace_back(std::nullopt);
    else texts.emplace_back(py_str(row[col].shown));
  }
  return Column::of_texts(std::move(texts));
}

}  // namespace

std::vector<std::string> xlsx_sheet_names(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& sheet : XlsxPackage(path).book().sheets) names.push_back(sheet.name);
  return names;
}

Table read_xlsx(const std::string& path, const XlsxOptions& options) {
  XlsxPackage package(path);
  const XlsxBook book = package.book();
  if (book.sheets.empty()) throw TableReadError("no sheet in workbook " + path);
  const XlsxSheet* sheet = &book.sheets.front();
  if (options.sheet) {
    sheet = nullptr;
    for (const auto& s : book.sheets)
      if (s.name == *options.sheet) sheet = &s;
    if (!sheet) throw TableReadError("Worksheet named '" + *options.sheet + "' not found in " + path);
  }
  auto xml = package.part(sheet->part);
  if (!xml) throw TableReadError("missing worksheet " + sheet->part + " in " + path);
  SheetRows rows = read_rows(*xml, book);

  // A negative header_row counts as 0, and the sheet must hold the header row or reading fails.
  const auto skip = static_cast<std::size_t>(std::max(0, options.header_row));
  if (rows.size() <= skip) throw TableReadError("No columns to parse from sheet " + sheet->name);
  const std::vector<SheetCell> header_cells = rows[skip];
  SheetRows data;
  for (std::size_t r = skip + 1; r < rows.size(); ++r)
    if (!blank(rows[r])) data.push_back(std::move(rows[r]));

  // The width is the longest of the header and all data rows, so a data cell past the header gets
  // an empty header name.
  std::size_t width = header_cells.size();
  for (const auto& row : data) width = std::max(width, row.size());
  std::vector<std::string> header(width);
  for (std::size_t k = 0; k < header_cells.size(); ++k)
    if (!is_missing(header_cells[k].shown)) header[k] = py_str(header_cells[k].shown);
  ColumnNames names = column_names(header);

  Table table;
  std::size_t first = 0;
  // With no columns at all, rows fall back to position labels even when index_col is set; labels
  // take the first cell's shown text, and a missing one becomes an empty string.
  if (options.index_col && width > 0) {
    first = 1;
    if (!names.unnamed[0]) table.index_name = names.names[0];
    for (const auto& row : data)
      table.index.push_back(row.empty() || is_missing(row[0].shown) ? std::string() : py_str(row[0].shown));
  } else {
    for (std::size_t r = 0; r < data.size(); ++r) table.index.push_back(std::to_string(r));
  }
  for (std::size_t k = first; k < width; ++k) {
    table.columns.push_back(names.names[k]);
    table.data.push_back(column_of(data, k));
  }
  return table;
}

}  // namespace kalvora
