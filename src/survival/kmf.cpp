#include <algorithm>

#include <fmt/format.h>

#include "stats/kaplan_meier.h"
#include "stats/log_rank.h"
#include "survival/survival.h"
#include "survival/survival_rows.h"

namespace kalvora::survival {

namespace {

KmfPvals pairwise_p_values(const std::vector<SurvivalRow>& groups) {
  KmfPvals result;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    for (std::size_t j = i + 1; j < groups.size(); ++j) {
      const double p = stats::log_rank_test(groups[i].durations, groups[i].observed, groups[j].durations,
                                            groups[j].observed)
                           .p_value;
      // Group texts holding a comma can give two pairs one key: the later pair's p-value wins.
      std::string key = groups[i].label + "," + groups[j].label;
      const auto same = std::find_if(result.p_values.begin(), result.p_values.end(),
                                     [&](const auto& entry) { return entry.first == key; });
      if (same != result.p_values.end()) same->second = p;
      else result.p_values.emplace_back(std::move(key), p);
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
