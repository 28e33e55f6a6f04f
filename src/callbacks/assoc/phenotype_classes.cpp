#include "callbacks/assoc/phenotype_classes.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "assoc/assoc.h"
#include "layout/control_labels.h"
#include "table/pytext.h"

namespace kalvora::callbacks {

namespace {

bool whole(double value) { return std::isfinite(value) && value == std::floor(value); }

// The class of `value` as the sample-information table writes it, the text "Type(s)" offers: the
// cell of the first sample that has that value. Nothing when `info` lacks the phenotype or every
// such sample (a numeric table derived from an earlier version of it).
std::optional<std::string> class_label(const Table& numeric, const Table& info, const std::string& phenotype,
                                       double value) {
  const auto info_column = info.find_column(phenotype);
  if (!info_column) return std::nullopt;
  const Column& values = numeric.column(phenotype);
  for (std::size_t row = 0; row < numeric.n_rows(); ++row) {
    if (values.number(row) != value) continue;
    if (const auto info_row = info.find_row(numeric.index[row])) return info.data[*info_column].text(*info_row);
  }
  return std::nullopt;
}

// The classes of the phenotype a ROC curve can tell apart, named, as the logistic analysis makes a
// curve only for a test part of exactly the values {0, 1} or {-1, 1} (see assoc/assoc.h). Nothing
// when a class cannot be named.
std::optional<std::vector<std::pair<std::string, std::string>>> curve_pairs(const Table& numeric, const Table& info,
                                                                             const std::string& phenotype) {
  std::set<double> classes;
  for (double value : numeric.column(phenotype).numbers())
    if (!std::isnan(value)) classes.insert(value);
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [negative, positive] : {std::pair{0.0, 1.0}, std::pair{-1.0, 1.0}}) {
    if (!classes.count(negative) || !classes.count(positive)) continue;
    const auto first = class_label(numeric, info, phenotype, negative);
    const auto second = class_label(numeric, info, phenotype, positive);
    if (!first || !second) return std::nullopt;
    out.emplace_back(*first, *second);
  }
  return out;
}

std::string pairs_text(const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  for (const auto& [first, second] : pairs)
    out += (out.empty() ? "" : ", or ") + py_repr_text(first) + " and " + py_repr_text(second);
  return out;
}

}  // namespace

std::vector<double> chosen_phenotype_values(const Table& numeric, const std::string& phenotype,
                                            const std::vector<std::string>& samples) {
  const Column& column = numeric.column(phenotype);
  std::vector<double> out;
  for (const std::string& sample : samples) {
    const double value = column.number(*numeric.find_row(sample));
    if (!std::isnan(value)) out.push_back(value);
  }
  return out;
}

std::string no_roc_curve_notice(const Table& numeric, const Table& info, const std::string& phenotype,
                                const std::vector<std::string>& samples) {
  const std::string needs = fmt::format(
      "No feature gave a ROC curve: a curve needs {} samples with both values, whole-number classes, and a test "
      "quarter holding exactly the classes 0 and 1 (or -1 and 1).",
      assoc::roc_min_pairs);
  const std::vector<double> values = chosen_phenotype_values(numeric, phenotype, samples);
  const std::set<double> classes(values.begin(), values.end());
  // Fewer values, or a class that is no whole number, fails every feature whatever the classes.
  if (classes.size() <= 2 || values.size() < assoc::roc_min_pairs || !std::all_of(classes.begin(), classes.end(), whole))
    return needs;
  const auto pairs = curve_pairs(numeric, info, phenotype);
  if (!pairs) return needs;
  const std::string has = fmt::format("No feature gave a ROC curve: the phenotype {} has {} classes among the {} "
                                      "chosen samples, and a ROC curve tells two apart",
                                      py_repr_text(phenotype), classes.size(), samples.size());
  const std::string other = "another phenotype in " + layout::quoted_label("assoc-phenotype-dropdown");
  if (pairs->empty())
    return fmt::format("{}, only the classes 0 and 1 (or -1 and 1), which this phenotype does not have; choose {}.", has,
                       other);
  return fmt::format("{}, for this phenotype only {}; choose samples of {} in {}, or {}.", has, pairs_text(*pairs),
                     pairs->size() == 1 ? "those two classes" : "one of those pairs",
                     layout::quoted_label("assoc-target-groups-dropdown"), other);
}

}  // namespace kalvora::callbacks
