#pragma once
// Kaplan-Meier survival curves per group and pairwise log-rank p-values over a clinical sample
// table. A library on its own: nothing in the dashboard calls it.
//
// The survival table links the two halves: one row per group, columns "group" (the group value
// with the clinical table's own type), "duration" (follow-up months, "{:.4f}" each), "event"
// ("True" for an observed death, "False" for a censored subject) and "samples" (identifiers),
// each list joined by ",", the k-th entries of a row belonging to one sample.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "survival/figure.h"
#include "table/table.h"

namespace kalvora::survival {

// Prints the library's one-line description to standard output.
void info();

// The items joined by `sep`. Mode "num": each number as "{:.4f}" ("1.5000"; a text item is a
// std::invalid_argument). Mode "bool": "True" when the item is greater than 0, else "False" (a
// text item is a std::invalid_argument). Any other mode: each item's text form (Python's
// str(): texts as they are, 2.0 as "2.0", a missing value as "nan").
std::string list2str(std::span<const Cell> items, std::string_view mode = {}, std::string_view sep = ",");

template <typename T>
std::string list2str(const std::vector<T>& items, std::string_view mode = {}, std::string_view sep = ",") {
  const std::vector<Cell> cells(items.begin(), items.end());
  return list2str(std::span<const Cell>(cells), mode, sep);
}

// `text` split at every match of the regular expression `sep` (ECMAScript syntax; "[;,]" splits
// at both characters), pieces untrimmed, adjacent separators giving empty pieces, empty
// matches splitting the way Python's re.split does. Then, by T:
// - double: each piece read as Python's float() reads it ("1.5", " 2", "1e-3", "nan", "inf");
//   a piece that is no number (the empty piece included) is a DataError naming it;
// - bool: true exactly for the piece "True" (case and spaces count);
// - std::string: the pieces themselves.
// An invalid pattern is an InputError naming it.
template <typename T = double>
std::vector<T> str2arr(std::string_view text, std::string_view sep = ",");
template <>
std::vector<double> str2arr<double>(std::string_view text, std::string_view sep);
template <>
std::vector<bool> str2arr<bool>(std::string_view text, std::string_view sep);
template <>
std::vector<std::string> str2arr<std::string>(std::string_view text, std::string_view sep);

inline constexpr std::string_view default_status_col = "Vital Status (at time of last contact)";

// The survival table of a clinical sample table, one row per sample, read in table order:
// - a sample whose status is missing is left out;
// - status `status1` (alive at last contact): censored, with the days of `d1_col`;
//   status `status2` (died): an observed death, with the days of `d2_col`;
//   any other status (compared by value and type: the number 1 is not the text "1"): left out;
// - its days: missing, or a whole-day count of 0, leave the sample out; else its whole-day
//   count (numbers truncated toward zero, texts spelling a whole number, bools as 0/1) / 30 is
//   its duration in months, negative counts included;
// - its identifier: the `id_col` cell's text form, or the row label when `id_col` names the
//   table's index rather than a column.
// Rows of the result (labels "0", "1", …) follow the first qualifying sample of each group;
// all samples with a missing group form one row with a missing group. With `status_col`
// unset, the status is read from default_status_col.
// Throws InputError naming a column that the table lacks (the status column when the table
// has a row, the others when a row has a status) and DataError naming the cell when a days
// cell is no whole number.
Table get_durations_and_events(const Table& data, const std::optional<std::string>& status_col,
                               const std::string& group_col, const std::string& id_col = "Sample_ID",
                               const std::string& d1_col = "Days between date collection and last contact",
                               const std::string& d2_col = "Days between date collection and death",
                               const Cell& status1 = Cell(std::string("Living")),
                               const Cell& status2 = Cell(std::string("Deceased")));

// Log-rank p-values keyed "<first group>,<second group>" (text forms), in pair order.
using PValueMap = std::vector<std::pair<std::string, double>>;

struct KmfPvals {
  PValueMap p_values;
  std::string p_values_str;  // one "key:{:.2e}" line per entry, joined by "\n"
};

struct KmfPlot {
  std::shared_ptr<Figure> fig;
  std::shared_ptr<PlotArea> ax;  // the figure's one plot area, sharing its lifetime
  PValueMap p_values;
  std::string p_values_str;
};

struct KmfPlotOptions {
  bool ci_show = false;                // draw each curve's 95% confidence band
  std::optional<std::string> xlabel;   // unset or empty: the axis keeps "timeline"
};

// Pairwise log-rank p-values of the groups of a survival table (columns "group", "duration",
// "event"; others ignored). Rows whose group is missing are left out; a group given by
// several rows takes the last row's data and the first row's place. Pairs in order (g1,g2),
// (g1,g3), (g2,g3), …; a pair whose key text repeats an earlier one replaces its p-value and
// keeps its place. A pair with no comparable death has p 1.
// Throws DataError naming the table's missing column, or the group whose durations are not
// all finite numbers or whose duration and event lists differ in length.
KmfPvals cal_kmf_pvals(const Table& data);

// The same p-values, and a figure: one Kaplan-Meier step curve per row of the table (a group
// given by several rows is drawn for each), labelled with its group, with its band when
// `ci_show`; the p-value text in the plot area's lower-right corner; a legend. Nothing is
// drawn until the figure is saved. Throws as cal_kmf_pvals.
KmfPlot kmf_plot(const Table& data, const KmfPlotOptions& options = {});

}  // namespace kalvora::survival
