#include <unordered_map>

#include <fmt/format.h>

#include "stats/event_counts.h"
#include "stats/kaplan_meier.h"
#include "stats/log_rank.h"
#include "survival/survival.h"
#include "survival/survival_rows.h"

namespace kalvora::survival {

namespace {

// A group as the tests see it: its label and its subjects condensed.
struct Group {
  const std::string* label;
  const stats::EventCounts* counts;
};

KmfPvals pairwise_p_values(const std::vector<Group>& groups) {
  KmfPvals result;
  std::unordered_map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    for (std::size_t j = i + 1; j < groups.size(); ++j) {
      const double p = stats::log_rank_test(*groups[i].counts, *groups[j].counts).p_value;
      // Group texts holding a comma can give two pairs one key: the later pair's p-value wins.
      std::string key = *groups[i].label + "," + *groups[j].label;
      const auto [at, added] = position.try_emplace(key, result.p_values.size());
      if (added) result.p_values.emplace_back(std::move(key), p);
      else result.p_values[at->second].second = p;
    }
  }
  for (const auto& [key, p] : result.p_values) {
    if (!result.p_values_str.empty()) result.p_values_str += '\n';
    fmt::format_to(std::back_inserter(result.p_values_str), "{}:{:.2e}", key, p);
  }
  return result;
}

stats::EventCounts condensed(const SurvivalRow& row) { return stats::event_counts(row.durations, row.observed); }

}  // namespace

KmfPvals cal_kmf_pvals(const Table& data) {
  const std::vector<SurvivalRow> rows = survival_rows(data);
  const std::vector<std::size_t> latest = latest_per_group(rows);
  // Each group is condensed once, not once per pair it takes part in.
  std::vector<stats::EventCounts> counts;
  counts.reserve(latest.size());
  for (const std::size_t row : latest) counts.push_back(condensed(rows[row]));
  std::vector<Group> groups;
  for (std::size_t k = 0; k < latest.size(); ++k) groups.push_back({&rows[latest[k]].label, &counts[k]});
  return pairwise_p_values(groups);
}

KmfPlot kmf_plot(const Table& data, const KmfPlotOptions& options) {
  const std::vector<SurvivalRow> rows = survival_rows(data);
  // Every row is condensed once: its curve and, for the last row of its group, the log-rank
  // tests start from the same counts.
  std::vector<stats::EventCounts> counts;
  counts.reserve(rows.size());
  for (const SurvivalRow& row : rows) counts.push_back(condensed(row));
  std::vector<Group> groups;
  for (const std::size_t row : latest_per_group(rows)) groups.push_back({&rows[row].label, &counts[row]});
  KmfPvals p_values = pairwise_p_values(groups);

  auto fig = std::make_shared<Figure>();
  PlotArea& area = fig->area;
  for (std::size_t row = 0; row < rows.size(); ++row) {
    stats::KaplanMeier km = stats::kaplan_meier(counts[row], options.ci_show);
    area.curves.push_back({rows[row].label, std::move(km.time), std::move(km.survival), std::move(km.lower),
                           std::move(km.upper)});
  }
  area.corner_text = p_values.p_values_str;
  if (options.xlabel && !options.xlabel->empty()) area.xlabel = *options.xlabel;

  std::shared_ptr<PlotArea> ax(fig, &fig->area);
  return {std::move(fig), std::move(ax), std::move(p_values.p_values), std::move(p_values.p_values_str)};
}

}  // namespace kalvora::survival
