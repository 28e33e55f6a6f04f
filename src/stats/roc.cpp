/*
 * Builds the ROC curve in three stages. counts_at_each_score sorts the samples by descending score
 * and records the cumulative true and false positives after the last sample of each run of equal
 * scores. without_collinear_points drops the points where neither count bends, and rates divides
 * each count by its final total. roc_curve puts the origin first before that division, and
 * area_under_curve integrates the resulting rates by the trapezoid rule.
 */
#include "stats/roc.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <numeric>

namespace kalvora::stats {

namespace {

// Cumulative counts at the last position of each run of equal scores, scores descending.
struct Counts {
  std::vector<double> fps, tps, thresholds;
};

Counts counts_at_each_score(std::span<const char> positive, std::span<const double> scores) {
  std::vector<std::size_t> order(scores.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The sort need not be stable: counts are recorded only after a run's last member, so the order
  // inside a run of equal scores cannot change any point.
  std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return scores[a] > scores[b]; });
  Counts out;
  double tps = 0.0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    tps += positive[order[i]] ? 1.0 : 0.0;
    // Scores 0.9, 0.9, 0.4 give points only after positions 1 and 2, so each distinct score yields
    // one point.
    if (i + 1 < order.size() && scores[order[i + 1]] == scores[order[i]]) continue;
    out.tps.push_back(tps);
    // Every sample seen so far counts as predicted positive, so the false positives are the i + 1
    // samples seen minus the true ones.
    out.fps.push_back(static_cast<double>(i + 1) - tps);
    out.thresholds.push_back(scores[order[i]]);
  }
  return out;
}

// A point is kept when the curve bends there: either count's second difference is non-zero.
// The first and the last point always stay.
Counts without_collinear_points(Counts counts) {
  const std::size_t n = counts.fps.size();
  // Two or fewer points have no interior point to test, and both end points are kept anyway.
  if (n <= 2) return counts;
  Counts kept;
  for (std::size_t i = 0; i < n; ++i) {
    // The counts are whole numbers, held exactly in doubles, so the exact comparison is sound. For
    // tps 1, 2, 3 with fps 0, 0, 0 both second differences are 0 and the middle point goes.
    const bool bends = i == 0 || i + 1 == n ||
                       counts.fps[i + 1] - 2 * counts.fps[i] + counts.fps[i - 1] != 0 ||
                       counts.tps[i + 1] - 2 * counts.tps[i] + counts.tps[i - 1] != 0;
    if (!bends) continue;
    kept.fps.push_back(counts.fps[i]);
    kept.tps.push_back(counts.tps[i]);
    kept.thresholds.push_back(counts.thresholds[i]);
  }
  return kept;
}

std::vector<double> rates(std::vector<double> counts) {
  // The last cumulative count is the class total. When it is 0 (the class is absent), every rate
  // becomes NaN, the origin's included.
  const double total = counts.back();
  for (double& c : counts) c = total > 0 ? c / total : std::numeric_limits<double>::quiet_NaN();
  return counts;
}

}  // namespace

RocCurve roc_curve(std::span<const char> positive, std::span<const double> scores) {
  Counts counts = without_collinear_points(counts_at_each_score(positive, scores));
  counts.fps.insert(counts.fps.begin(), 0.0);
  counts.tps.insert(counts.tps.begin(), 0.0);
  // The origin's threshold lies one above the highest score, which is the first point's threshold.
  counts.thresholds.insert(counts.thresholds.begin(), counts.thresholds.front() + 1);
  return {rates(std::move(counts.fps)), rates(std::move(counts.tps)), std::move(counts.thresholds)};
}

double area_under_curve(const RocCurve& curve) {
  double area = 0.0;
  // Each step adds width times mean height. A NaN rate makes the whole area NaN.
  for (std::size_t i = 1; i < curve.fpr.size(); ++i)
    area += (curve.fpr[i] - curve.fpr[i - 1]) * (curve.tpr[i] + curve.tpr[i - 1]) / 2.0;
  return area;
}

}  // namespace kalvora::stats
