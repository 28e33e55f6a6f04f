#pragma once
// The ROC curve of scores against true classes and the area under it, as scikit-learn 1.2
// computes them (roc_curve with its defaults, roc_auc_score).

#include <span>
#include <vector>

namespace kalvora::stats {

struct RocCurve {
  std::vector<double> fpr;         // false-positive rates, from 0 up
  std::vector<double> tpr;         // true-positive rates of the same points
  std::vector<double> thresholds;  // the score each point takes as its cut, from high to low
};

// One point per distinct score, from the highest down (a sample counts as positive at the
// scores it reaches), with collinear intermediate points dropped and the point (0, 0) put first
// under the threshold highest score + 1. A rate whose class is absent is NaN throughout.
// `positive` and `scores` pair position by position (equal lengths, at least one value, scores
// not NaN: the caller checks).
RocCurve roc_curve(std::span<const char> positive, std::span<const double> scores);

// The trapezoidal area under the curve's points (the AUC when both classes are present).
double area_under_curve(const RocCurve& curve);

}  // namespace kalvora::stats
