/*
 * Supplies the pieces every figure builder shares. It holds the parsed Plotly template in a
 * static, makes empty figures that carry it, and builds traces with sorted keys. It also converts
 * numbers, rounding them and turning non-finite values into null, escapes data text, and provides
 * table lookups, NaN-skipping extremes, a recursive layout merge and titles with wrapped notes. A
 * builder starts with new_figure, pushes make_trace results into "data", then calls update_layout.
 * Later calls override earlier keys, except where both sides are objects, which merge.
 */
#include "chartora/figure.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

#include "chartora/template_data.h"

namespace kalvora::chartora {

const Json& plotly_template() {
  // Parsed once on first use; C++ initialises a function-local static on one thread only, and the
  // const reference spares callers a copy of the large template.
  static const Json parsed = Json::parse(plotly_template_text());
  return parsed;
}

// at() throws if the template lacks layout.colorway.
const Json& colorway() { return plotly_template().at("layout").at("colorway"); }

Json new_figure() {
  Json figure;
  figure["data"] = Json::array();
  figure["layout"] = Json::object();
  // Assigning from the const reference copies the template, so each figure owns its own.
  figure["layout"]["template"] = plotly_template();
  return figure;
}

namespace {
// Rebuilds each object through a std::map so keys come out in byte order at every nesting level.
// Arrays and scalars are returned untouched, so objects inside arrays keep their order.
Json sorted_keys(Json value) {
  if (!value.is_object()) return value;
  std::map<std::string, Json> by_name;
  for (auto& [key, item] : value.items()) by_name.emplace(key, sorted_keys(std::move(item)));
  Json out = Json::object();
  for (auto& [key, item] : by_name) out[key] = std::move(item);
  return out;
}
}  // namespace

Json make_trace(const std::string& type, Json props) {
  Json trace = sorted_keys(std::move(props));
  // Set after sorting so "type" is the last key, since ordered_json keeps insertion order.
  trace["type"] = type;
  return trace;
}

Json number(double value) {
  // NaN, +infinity and -infinity all become JSON null; every other value passes unchanged.
  if (!std::isfinite(value)) return nullptr;
  return value;
}

Json numbers(const std::vector<double>& values) {
  Json out = Json::array();
  for (double value : values) out.push_back(number(value));
  return out;
}

Json numbers(const Matrix& rows) {
  Json out = Json::array();
  for (const auto& row : rows) out.push_back(numbers(row));
  return out;
}

namespace {
// Powers of ten a double holds exactly.
constexpr double exact_powers_of_ten[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                          1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                          1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int most_exact_power = 22;
}  // namespace

double significant(double value, int digits) {
  if (!std::isfinite(value) || value == 0) return value;
  // The exponent of the last kept digit. 1234.567 with 4 digits gives 3 - 3 = 0 and rounds to
  // 1235. 0.012345 with 3 digits gives -2 - 2 = -4, so the scale is 1e4 and the result 0.0123.
  const int exponent = static_cast<int>(std::floor(std::log10(std::abs(value)))) - (digits - 1);
  // A whole number divided or multiplied by an exact power of ten is rounded once: to the
  // double nearest the decimal.
  if (exponent < 0 && -exponent <= most_exact_power) {
    const double scale = exact_powers_of_ten[-exponent];
    return std::round(value * scale) / scale;
  }
  if (exponent >= 0 && exponent <= most_exact_power) {
    const double scale = exact_powers_of_ten[exponent];
    return std::round(value / scale) * scale;
  }
  return value;  // far beyond what a figure holds: kept whole
}

Json rounded_numbers(const std::vector<double>& values, int digits) {
  Json out = Json::array();
  for (double value : values) out.push_back(number(significant(value, digits)));
  return out;
}

Json rounded_numbers(const Matrix& rows, int digits) {
  Json out = Json::array();
  for (const auto& row : rows) out.push_back(rounded_numbers(row, digits));
  return out;
}

Json texts(const std::vector<std::string>& values) { return Json(values); }

// Only &, < and > are replaced, all in one pass, so an existing entity such as &lt; becomes
// &amp;lt; and shows literally.
std::string shown_as_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

std::vector<double> column_numbers(const Column& column, const std::vector<std::size_t>& rows) {
  std::vector<double> out;
  out.reserve(rows.size());
  for (std::size_t row : rows) out.push_back(column.number(row));
  return out;
}

std::vector<std::string> labels_at(const Table& table, const std::vector<std::size_t>& rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  // Each row must be a valid position in table.index.
  for (std::size_t row : rows) out.push_back(table.index[row]);
  return out;
}

std::vector<std::size_t> rows_with_text(const Column& column, const std::string& text) {
  std::vector<std::size_t> out;
  for (std::size_t row = 0; row < column.size(); ++row) {
    // A non-text column matches no row, and missing cells are skipped before their text is read.
    if (column.type == ColumnType::Text && !column.missing(row) && *column.texts[row] == text) {
      out.push_back(row);
    }
  }
  return out;
}

double nan_min(const std::vector<double>& values) {
  double best = std::numeric_limits<double>::quiet_NaN();
  for (double v : values) {
    // The first non-NaN value seeds best; infinities count as values, so nan_min of {NaN, -inf} is
    // -inf.
    if (!std::isnan(v) && (std::isnan(best) || v < best)) best = v;
  }
  return best;
}

double nan_max(const std::vector<double>& values) {
  double best = std::numeric_limits<double>::quiet_NaN();
  for (double v : values) {
    if (!std::isnan(v) && (std::isnan(best) || v > best)) best = v;
  }
  return best;
}

Json axis_template() { return Json{{"linecolor", "black"}, {"showline", true}}; }

namespace {
void merge_into(Json& target, const Json& values) {
  for (const auto& [key, value] : values.items()) {
    // Objects on both sides merge key by key; anything else, arrays included, replaces the target
    // whole. So a later margin {t: 50} keeps l, r and b from an earlier margin.
    if (value.is_object() && target.contains(key) && target[key].is_object()) {
      merge_into(target[key], value);
    } else {
      target[key] = value;
    }
  }
}
}  // namespace

// figure["layout"] creates the layout object when the figure has none.
void update_layout(Json& figure, const Json& values) { merge_into(figure["layout"], values); }

Json title_of(const std::string& text) { return Json{{"text", text}}; }

namespace {

// `text` broken between words into lines of at most `width` characters.
std::vector<std::string> wrapped(const std::string& text, std::size_t width) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t at = 0; at < text.size();) {
    // At the last word find returns npos, clamped to the text's end; consecutive spaces yield
    // empty words, which are still joined with a space.
    const std::size_t end = std::min(text.find(' ', at), text.size());
    const std::string word = text.substr(at, end - at);
    // A line is flushed only when it is not empty, so a word longer than width stands alone: "ab
    // cdef" at width 3 gives "ab" and "cdef".
    if (!line.empty() && line.size() + 1 + word.size() > width) lines.push_back(std::exchange(line, ""));
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

}  // namespace

// Returns the title JSON and the top margin it needs: 50 pixels plus 22 per line beyond the first.
// A title with three note lines counts four lines and gets 116; three notes with no title get 94.
NotedTitle title_with_notes(const std::string& title, const std::vector<std::string>& notes, std::size_t line_chars) {
  std::string text = title;
  int lines = title.empty() ? 0 : 1;
  for (const std::string& note : notes)
    for (const std::string& line : wrapped(note, line_chars)) {
      // Each wrapped line is escaped, set in 12px type and joined to what precedes it by <br>;
      // with an empty title the first note line opens the text without a break.
      text += (text.empty() ? "" : "<br>") + ("<span style=\"font-size:12px\">" + shown_as_text(line) + "</span>");
      ++lines;
    }
  Json noted = title_of(text);
  // Plotly places a title by its first line, the others running down from it: one centred in
  // the top margin would run into the plot, so a title with notes hangs from the figure's top.
  if (!notes.empty()) noted.update(Json{{"pad", {{"t", 28}}}, {"y", 1}, {"yanchor", "top"}, {"yref", "container"}});
  // Plotly spaces the lines of a title by 1.3 times its own type (17 pixels), whatever a line's size.
  return {std::move(noted), 50 + 22 * std::max(lines - 1, 0)};
}

}  // namespace kalvora::chartora
