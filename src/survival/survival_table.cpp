/*
 * Builds the survival table from a clinical sample table. get_durations_and_events walks the rows
 * in order and matches each status against the living and deceased values with py_equal.
 * whole_days turns the chosen days cell into a day count, and the sample is filed under its group
 * in Groups, which keeps groups in order of first appearance. survival_table then writes one row
 * per group, joining months, events and identifiers with list2str so that str2arr can split them
 * again. Column lookups wait until a row needs them, so an empty table or one without statuses
 * raises no missing-column error.
 */
#include <charconv>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <variant>

#include "errors/errors.h"
#include "survival/survival.h"
#include "table/pytext.h"

namespace kalvora::survival {

namespace {

// Python's == between two cells: numbers (bools included) by value, texts by text, a number
// never equal to a text, missing never equal to anything.
bool py_equal(const Cell& a, const Cell& b) {
  // A text on either side decides at once: two texts compare by content, and a text never matches
  // a number or a missing cell.
  const auto* ta = std::get_if<std::string>(&a);
  const auto* tb = std::get_if<std::string>(&b);
  if (ta || tb) return ta && tb && *ta == *tb;
  if (is_missing(a) || is_missing(b)) return false;
  const auto number = [](const Cell& c) {
    if (const auto* i = std::get_if<std::int64_t>(&c)) return static_cast<double>(*i);
    if (const auto* b = std::get_if<bool>(&c)) return *b ? 1.0 : 0.0;
    return std::get<double>(c);
  };
  // Two integers compare exactly, because converting int64 values above 2^53 to double could make
  // distinct values equal.
  const auto* ia = std::get_if<std::int64_t>(&a);
  const auto* ib = std::get_if<std::int64_t>(&b);
  if (ia && ib) return *ia == *ib;
  return number(a) == number(b);
}

std::size_t column_named(const Table& data, const std::string& name, std::string_view argument) {
  if (const auto col = data.find_column(name)) return *col;
  throw InputError(std::string(argument) + ": the table has no column '" + name + "'");
}

// Python's int() of a text: optional whitespace and sign, then digits, single underscores
// allowed between them.
std::optional<double> whole_number_text(std::string_view text) {
  constexpr std::string_view space = " \t\n\v\f\r";
  const auto start = text.find_first_not_of(space);
  if (start == std::string_view::npos) return std::nullopt;
  text = text.substr(start, text.find_last_not_of(space) - start + 1);
  bool negative = false;
  // Only one sign is taken; a second sign fails in the digit loop below.
  if (text.front() == '+' || text.front() == '-') {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // An underscore counts only between two characters and never right after another underscore:
    // "1_000" gives 1000, while "_1", "1_" and "1__0" fail.
    const bool inner_underscore = c == '_' && i > 0 && i + 1 < text.size() && text[i - 1] != '_';
    if (c >= '0' && c <= '9') digits += c;
    else if (!inner_underscore) return std::nullopt;
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t value = 0;
  // A digit run too large for int64 fails here, so the text counts as no whole number and
  // whole_days throws.
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return static_cast<double>(negative ? -value : value);
}

// The whole-day count of a days cell, as Python's int() gives it (numbers truncated toward
// zero); nothing for a missing cell.
std::optional<double> whole_days(const Cell& cell, const Table& data, std::size_t row, const std::string& column) {
  if (is_missing(cell)) return std::nullopt;
  if (const auto* i = std::get_if<std::int64_t>(&cell)) return static_cast<double>(*i);
  if (const auto* b = std::get_if<bool>(&cell)) return *b ? 1.0 : 0.0;
  // A NaN or infinite double falls through to the error; 12.9 gives 12, and -0.5 gives -0, which
  // the caller's zero test drops.
  if (const auto* d = std::get_if<double>(&cell); d && std::isfinite(*d)) return std::trunc(*d);
  if (const auto* t = std::get_if<std::string>(&cell)) {
    if (auto days = whole_number_text(*t)) return days;
  }
  throw DataError("column '" + column + "', row '" + data.index[row] + "': '" + py_str(cell) +
                  "' is not a whole number of days");
}

struct GroupSamples {
  Cell group;
  std::vector<double> months;
  std::vector<bool> events;
  std::vector<std::string> ids;
};

// Groups in order of their first sample. Keys are the group's text form, which tells the
// values of one column apart; missing groups share one key of their own.
class Groups {
 public:
  GroupSamples& of(const Cell& group) {
    const bool missing = is_missing(group);
    // Every missing group maps to the key (true, ""), so all of them merge into one row; present
    // groups carry false and can never share that key.
    const auto [it, added] = position_.try_emplace({missing, missing ? std::string() : py_str(group)}, groups_.size());
    // The first cell seen for a key is the value stored as the group.
    if (added) groups_.push_back({group, {}, {}, {}});
    return groups_[it->second];
  }
  const std::vector<GroupSamples>& all() const { return groups_; }

 private:
  std::map<std::pair<bool, std::string>, std::size_t> position_;
  std::vector<GroupSamples> groups_;
};

// Rows are labelled "0", "1", … in group order; the group column keeps each group's own cell, and
// the others hold the joined text lists.
Table survival_table(const std::vector<GroupSamples>& groups) {
  Table table;
  std::vector<Cell> group_cells;
  std::vector<std::optional<std::string>> durations, events, samples;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    table.index.push_back(std::to_string(i));
    group_cells.push_back(groups[i].group);
    // Months use mode "num", so 45 days, or 1.5 months, are written as "1.5000".
    durations.emplace_back(list2str(groups[i].months, "num", ","));
    events.emplace_back(list2str(groups[i].events, "bool", ","));
    samples.emplace_back(list2str(groups[i].ids, "", ","));
  }
  table.add_column("group", Column::of_cells(group_cells));
  table.add_column("duration", Column::of_texts(std::move(durations)));
  table.add_column("event", Column::of_texts(std::move(events)));
  table.add_column("samples", Column::of_texts(std::move(samples)));
  return table;
}

}  // namespace

Table get_durations_and_events(const Table& data, const std::optional<std::string>& status_col,
                               const std::string& group_col, const std::string& id_col,
                               const std::string& d1_col, const std::string& d2_col, const Cell& status1,
                               const Cell& status2) {
  const std::string status_name = status_col.value_or(std::string(default_status_col));
  Groups groups;
  // With no rows even the status column is not required, and the result is an empty table that
  // still has all four columns.
  if (data.n_rows() == 0) return survival_table(groups.all());
  const Column& status = data.data[column_named(data, status_name, "status_col")];

  // The other columns are looked up at the first sample that has a status.
  struct Columns {
    const Column* d1;
    const Column* d2;
    const Column* id;  // null: the identifiers are the row labels
    const Column* group;
  };
  std::optional<Columns> columns;
  for (std::size_t row = 0; row < data.n_rows(); ++row) {
    if (status.missing(row)) continue;
    if (!columns) {
      // The row labels serve as identifiers only when no column has that name and the index
      // carries it; a column of the same name wins.
      const bool id_is_index = !data.find_column(id_col) && data.index_name == id_col;
      columns = Columns{&data.data[column_named(data, d1_col, "d1_col")],
                        &data.data[column_named(data, d2_col, "d2_col")],
                        id_is_index ? nullptr : &data.data[column_named(data, id_col, "id_col")],
                        &data.data[column_named(data, group_col, "group_col")]};
    }
    const Cell state = status.cell(row);
    const bool alive = py_equal(state, status1);
    // A status matching neither value skips the sample before its days are read, so a bad days
    // cell in such a row raises nothing.
    if (!alive && !py_equal(state, status2)) continue;
    const std::string& days_col = alive ? d1_col : d2_col;
    const auto days = whole_days((alive ? columns->d1 : columns->d2)->cell(row), data, row, days_col);
    // Missing days or a count of zero drop the sample, while negative counts are kept.
    if (!days || *days == 0) continue;

    // The group is looked up only after the sample qualifies, so a group without a qualifying
    // sample never gets a row.
    GroupSamples& group = groups.of(columns->group->cell(row));
    // A deceased sample is an observed event (true), and a living one is censored (false).
    group.events.push_back(!alive);
    // Example: 45 whole days give 45 / 30 = 1.5 months.
    group.months.push_back(*days / 30.0);
    group.ids.push_back(columns->id ? columns->id->text(row) : data.index[row]);
  }
  return survival_table(groups.all());
}

}  // namespace kalvora::survival
