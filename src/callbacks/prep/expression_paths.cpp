/*
 * Parses the expression-paths text into source/path pairs and serves it to the preprocessing page.
 * The text is first split into lines and "=" items. validate_expr_paths keeps the pairs whose file
 * exists, and get_preprocess_path turns one of those into an output path. The two update functions
 * answer a button press: one shows the parsed lines as a table, the other loads up to ten
 * matrices. Both return pandas-style "split" JSON text.
 */
#include "callbacks/prep/expression_paths.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <stdexcept>

#include "callbacks/project/my_path.h"
#include "callbacks/project/progress.h"
#include "table/read_csv.h"

namespace fs = std::filesystem;

namespace kalvora::callbacks {
namespace {

// Empty pieces are kept: "a==b" gives "a", "", "b", and an empty text gives one empty piece.
std::vector<std::string> split_at(const std::string& text, char sep) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (std::size_t cut; (cut = text.find(sep, start)) != std::string::npos; start = cut + 1)
    pieces.push_back(text.substr(start, cut - start));
  pieces.push_back(text.substr(start));
  return pieces;
}

// Python's `n_clicks > 0`: a number is compared, anything else cannot be.
bool clicked(const Json& n_clicks) {
  if (!n_clicks.is_number() && !n_clicks.is_boolean())
    throw std::invalid_argument("the click count is not a number: " + n_clicks.dump());
  return n_clicks.is_boolean() ? n_clicks.get<bool>() : n_clicks.get<double>() > 0;
}

Json json_text_of(const Json& value) { return value.dump(-1, ' ', /*ensure_ascii=*/true); }

// pandas' to_json(orient="split") of a table with its row labels.
std::string split_json(const Table& table) {
  Json out = Json::object();
  out["columns"] = table.columns;
  out["index"] = table.index;
  Json data = Json::array();
  for (std::size_t r = 0; r < table.n_rows(); ++r) {
    Json row = Json::array();
    for (const Column& column : table.data) {
      const Cell cell = column.cell(r);
      row.push_back(is_missing(cell) ? Json(nullptr) : cell_json(cell));
    }
    data.push_back(std::move(row));
  }
  out["data"] = std::move(data);
  return out.dump(-1, ' ', true);
}

}  // namespace

// "RNA=/x=y" yields three items, which later checks reject.
std::vector<std::vector<std::string>> split_expr_paths(const std::string& expr_paths) {
  std::vector<std::vector<std::string>> lines;
  for (const std::string& line : split_at(expr_paths, '\n')) lines.push_back(split_at(py_strip(line), '='));
  return lines;
}

std::vector<std::pair<std::string, std::string>> validate_expr_paths(const std::string& expr_paths) {
  std::vector<std::pair<std::string, std::string>> valid;
  for (const auto& items : split_expr_paths(expr_paths)) {
    if (items.size() != 2) continue;
    std::string path = fix_path(items[1]);
    if (fs::exists(path)) valid.emplace_back(items[0], std::move(path));
  }
  return valid;
}

std::optional<std::string> get_preprocess_dir(const std::string& out_dir) {
  if (out_dir.empty() || !fs::exists(out_dir)) return std::nullopt;
  const std::string dir = out_dir + "/preprocess";
  // The error code keeps a lost creation race from throwing; the second exists check is what
  // decides failure.
  std::error_code already_there;  // two calls may race to make it; either way it exists
  if (!fs::exists(dir)) fs::create_directory(dir, already_there);
  if (!fs::exists(dir)) throw fs::filesystem_error("cannot make the folder", dir, already_there);
  return dir;
}

// The source is checked before `out_dir`, so a null, NaN or "NA" source returns nothing even when
// the folder is missing. A non-string source never matches and throws std::out_of_range.
std::optional<std::string> get_preprocess_path(const std::string& expr_paths, const Json& source,
                                               const std::string& out_dir) {
  if (source.is_null() || (source.is_number_float() && std::isnan(source.get<double>())) ||
      source == "NA")
    return std::nullopt;
  const auto valid = validate_expr_paths(expr_paths);
  const auto entry = std::find_if(valid.begin(), valid.end(), [&](const auto& e) {
    return source.is_string() && e.first == source.get<std::string>();
  });
  if (entry == valid.end())
    throw std::out_of_range("no existing matrix file is named for source " + source.dump());
  const auto dir = get_preprocess_dir(out_dir);
  if (!dir) throw std::invalid_argument("the output folder '" + out_dir + "' does not exist");
  const PathParts parts = path_full_split(entry->second);
  return *dir + "/" + parts.base + parts.ext;
}

// Only lines with more than two items fail the width check. A one-item line, such as an empty last
// line, is listed with a null Path. The index counts lines from 0.
std::optional<std::string> update_data_source_inter(const Json& n_clicks, const std::string& expr_paths) {
  if (!clicked(n_clicks)) return std::nullopt;
  const auto lines = split_expr_paths(expr_paths);
  std::size_t widest = 0;
  for (const auto& items : lines) widest = std::max(widest, items.size());
  if (widest != 2)
    throw std::invalid_argument("2 columns passed, passed data had " + std::to_string(widest) + " columns");
  Json out = Json::object();
  out["columns"] = {"Source", "Path"};
  Json index = Json::array(), data = Json::array();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    index.push_back(i);
    data.push_back({lines[i][0], lines[i].size() > 1 ? Json(lines[i][1]) : Json(nullptr)});
  }
  out["index"] = std::move(index);
  out["data"] = std::move(data);
  return json_text_of(out);
}

// Lines past the tenth are ignored. A line with fewer than two items within the first ten throws,
// including the empty one after a trailing line feed.
std::array<std::optional<std::string>, 10> update_expr_inter(const Json& n_clicks,
                                                             const std::string& expr_paths) {
  std::array<std::optional<std::string>, 10> slots;
  if (!clicked(n_clicks)) return slots;
  const auto lines = split_expr_paths(expr_paths);
  ProgressBar progress("", slots.size());
  for (std::size_t i = 0; i < slots.size(); ++i) {
    Table matrix;
    if (i < lines.size()) {
      if (lines[i].size() < 2)
        throw std::out_of_range("line " + std::to_string(i + 1) + " of the expression paths names no file");
      matrix = read_csv(lines[i][1], {.sep = '\t', .index_col = true});
    }
    slots[i] = split_json(matrix);
    progress.step();
  }
  return slots;
}

}  // namespace kalvora::callbacks
