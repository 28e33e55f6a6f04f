#pragma once
// One box of a box plot, computed on the server the way plotly.js computes it from the values
// (quartile method "linear", whiskers at 1.5 IQR), so a figure can send five numbers and the
// points plotly.js would draw instead of every value.

#include <cstddef>
#include <vector>

namespace kalvora::chartora {

struct BoxStats {
  std::size_t count = 0;  // values the box was computed from (finite ones)
  double q1 = 0;
  double median = 0;
  double q3 = 0;
  double lowerfence = 0;  // end of the lower whisker
  double upperfence = 0;  // end of the upper whisker
  // How many values lie strictly below the lower fence and above the upper one: the outliers.
  std::size_t below = 0;
  std::size_t above = 0;
};

// Drops the values that are not finite (plotly.js skips missing and infinite values) and
// computes the box of the rest, which it reorders in place: the lower outliers first and the
// upper ones last, each part ascending (the values between in no particular order). A box of
// no value has count 0.
BoxStats box_of(std::vector<double>& values);

// The outliers of a box as plotly.js would draw them, most extreme first: the lowest and the
// highest, then further inward from both sides, the farther from its fence first. An outlier
// closer than `spacing` to one already kept on its side is left out, since the two markers
// would be drawn on top of each other. `values` is what box_of left in them.
std::vector<double> drawn_outliers(const std::vector<double>& values, const BoxStats& box,
                                   double spacing);

// The most outliers each box may keep so that all boxes together keep at most `budget`
// (boxes with fewer keep all of theirs), but never fewer than the two extremes, which set the
// axis range. `counts` are the boxes' outlier counts.
std::size_t outliers_per_box(std::vector<std::size_t> counts, std::size_t budget);

}  // namespace kalvora::chartora
