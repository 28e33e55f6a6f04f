/*
 * Picks the sample IDs of a phenotype group, and matches target with reference samples through the
 * "Pairs" column. group_samples filters the sample table by one phenotype value and keeps only the
 * samples the matrix has. pair_samples first groups the rows by their "Pairs" text with
 * pairs_groups, then keeps only groups of exactly two whose members fall one in each chosen group.
 */
#include "callbacks/differential/diff_groups.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "errors/errors.h"

namespace kalvora::callbacks {

namespace {

bool holds(const std::vector<std::string>& samples, const std::string& sample) {
  return std::find(samples.begin(), samples.end(), sample) != samples.end();
}

// Row labels grouped by their "Pairs" text, groups in order of first appearance.
std::vector<std::vector<std::string>> pairs_groups(const Table& info) {
  // find_column gives nothing when there is no such column, and a paired method cannot run without
  // it.
  const auto column = info.find_column("Pairs");
  if (!column)
    throw InputError(
        "A paired method needs the column \"Pairs\" in the sample-information table; choose an unpaired method.");
  const Column& pairs = info.data[*column];
  std::vector<std::vector<std::string>> groups;
  std::map<std::string, std::size_t> group_of;
  for (std::size_t row = 0; row < info.n_rows(); ++row) {
    // Rows with an empty "Pairs" cell join no group.
    if (pairs.missing(row)) continue;
    // The first time a text appears, it gets the next group number and a new empty group; later
    // rows with that text reuse it. Texts P1, P2, P1 give groups [[row0, row2], [row1]].
    const auto [at, fresh] = group_of.emplace(pairs.text(row), groups.size());
    if (fresh) groups.emplace_back();
    groups[at->second].push_back(info.index[row]);
  }
  return groups;
}

}  // namespace

std::vector<std::string> group_samples(const Table& info, const std::string& phenotype,
                                       const std::string& group,
                                       const std::vector<std::string>& available) {
  const Column& values = info.column(phenotype);
  // A set makes each lookup of a sample in the matrix fast.
  const std::set<std::string> present(available.begin(), available.end());
  // A set removes repeated row labels and sorts the result.
  std::set<std::string> chosen;
  for (std::size_t row = 0; row < info.n_rows(); ++row)
    if (values.text(row) == group && present.count(info.index[row]))
      chosen.insert(info.index[row]);
  return {chosen.begin(), chosen.end()};
}

SamplePairs pair_samples(const Table& info, const std::vector<std::string>& target,
                         const std::vector<std::string>& reference) {
  SamplePairs pairs;
  for (const auto& group : pairs_groups(info)) {
    // A single row, or three or more rows sharing a value, pair nothing.
    if (group.size() != 2) continue;
    const std::string& first = group[0];
    const std::string& second = group[1];
    // The first row may belong to either group; the pair is stored target-first in both cases.
    if (holds(target, first) && holds(reference, second)) {
      pairs.target.push_back(first);
      pairs.reference.push_back(second);
    } else if (holds(reference, first) && holds(target, second)) {
      pairs.target.push_back(second);
      pairs.reference.push_back(first);
    }
  }
  return pairs;
}

}  // namespace kalvora::callbacks
