#include <unordered_map>

#include <fmt/format.h>

#include "stats/event_counts.h"
#include "stats/kaplan_meier.h"
#include "stats/log_rank.h"
#include "survival/survival.h"
#include "survival/survival_rows.h"

namespace kalvora::survival {

namespace {

KmfPvals pairwise_p_values(const std::vector<SurvivalRow>& groups) {
  // Each group is condensed once, not once per pair it takes part in.
  std::vector<stats::EventCounts> counts;
  for (const SurvivalRow& group : groups) counts.push_back(stats::event_counts(group.durations, group.observed));

  KmfPvals result;
  std::unordered_map<std::string, std::size_t> position;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    for (std::size_t j = i + 1; j < groups.size(); ++j) {
      const double p = stats::log_rank_test(counts[i], counts[j]).p_value;
      // Group texts holding a comma can give two pairs one key: the later pair's p-value wins.
      std::string key = groups[i].label + "," + groups[j].label;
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

Curve curve_of(const SurvivalRow& row, bool with_band) {
  stats::KaplanMeier km = stats::kaplan_meier(row.durations, row.observed, with_band);
  return {row.label, std::move(km.time), std::move(km.survival), std::move(km.lower), std::move(km.upper)};
}

}  // namespace

KmfPvals cal_kmf_pvals(const Table& data) { return pairwise_p_values(latest_per_group(survival_rows(data))); }

KmfPlot kmf_plot(const Table& data, const KmfPlotOptions& options) {
  const std::vector<SurvivalRow> rows = survival_rows(data);
  KmfPvals p_values = pairwise_p_values(latest_per_group(rows));

  auto fig = std::make_shared<Figure>();
  PlotArea& area = fig->area;
  for (const SurvivalRow& row : rows) area.curves.push_back(curve_of(row, options.ci_show));
  area.corner_text = p_values.p_values_str;
  if (options.xlabel && !options.xlabel->empty()) area.xlabel = *options.xlabel;

  std::shared_ptr<PlotArea> ax(fig, &fig->area);
  return {std::move(fig), std::move(ax), std::move(p_values.p_values), std::move(p_values.p_values_str)};
}

}  // namespace kalvora::survival
