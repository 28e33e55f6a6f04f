/*
 * Decodes a survival table into SurvivalRow values for the estimators. survival_rows reads each
 * row whose group is present, splits its duration and event lists with str2arr and checks them
 * before any estimator runs. latest_per_group then picks the one row whose data each group uses.
 */
#include "survival/survival_rows.h"

#include <cmath>
#include <unordered_map>

#include "errors/errors.h"
#include "survival/survival.h"
#include "table/pytext.h"

namespace kalvora::survival {

namespace {

const Column& column_named(const Table& data, const std::string& name) {
  if (const auto col = data.find_column(name)) return data.data[*col];
  throw DataError("survival table: no column '" + name + "'");
}

SurvivalRow decoded(const std::string& label, const std::string& durations, const std::string& events) {
  SurvivalRow row{label, {}, {}};
  try {
    row.durations = str2arr<double>(durations);
  } catch (const DataError& e) {
    throw DataError("survival table, group '" + label + "': duration " + e.what());
  }
  for (const double duration : row.durations) {
    if (!std::isfinite(duration)) {
      throw DataError("survival table, group '" + label + "': duration '" + py_float(duration) +
                      "' is not a finite number");
    }
  }
  // An event is true only for the exact piece "True"; any other piece counts as censored, never as
  // an error.
  for (const bool event : str2arr<bool>(events)) row.observed.push_back(event);
  if (row.observed.size() != row.durations.size()) {
    throw DataError("survival table, group '" + label + "': " + std::to_string(row.durations.size()) +
                    " durations but " + std::to_string(row.observed.size()) + " events");
  }
  return row;
}

}  // namespace

std::vector<SurvivalRow> survival_rows(const Table& data) {
  std::vector<SurvivalRow> rows;
  // An empty table needs no columns, so nothing is looked up and nothing is thrown.
  if (data.n_rows() == 0) return rows;
  const Column& group = column_named(data, "group");
  const Column* duration = nullptr;
  const Column* event = nullptr;
  for (std::size_t row = 0; row < data.n_rows(); ++row) {
    if (group.missing(row)) continue;
    // The duration and event columns are looked up only at the first row with a group, so a table
    // whose groups are all missing needs neither column.
    if (!duration) {
      duration = &column_named(data, "duration");
      event = &column_named(data, "event");
    }
    rows.push_back(decoded(group.text(row), duration->text(row), event->text(row)));
  }
  return rows;
}

std::vector<std::size_t> latest_per_group(const std::vector<SurvivalRow>& rows) {
  std::vector<std::size_t> groups;
  std::unordered_map<std::string, std::size_t> position;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    // Example: labels A, B, A give [2, 1], so A keeps its first place but takes row 2's data.
    const auto [it, added] = position.try_emplace(rows[row].label, groups.size());
    if (added) groups.push_back(row);
    else groups[it->second] = row;
  }
  return groups;
}

}  // namespace kalvora::survival
