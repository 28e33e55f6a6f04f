#pragma once
// The Kaplan-Meier estimate of a survival function, with its exponential Greenwood (log-log)
// confidence band, as R's survival package computes them (survfit, conf.type = "log-log").

#include <cstddef>
#include <span>
#include <vector>

#include "stats/event_counts.h"

namespace kalvora::stats {

// One row per time. Row 0 is the start of follow-up, min(0, smallest duration), before
// anything happens: survival 1 and everyone at risk. Then one row per distinct duration in
// ascending order (a duration equal to the start gets a row of its own after it).
struct KaplanMeier {
  std::vector<double> time;
  std::vector<double> survival;      // the estimate from this time until the next
  std::vector<std::size_t> at_risk;  // subjects whose duration is at least this time
  std::vector<std::size_t> events;   // deaths observed at this time
  std::vector<std::size_t> censored; // subjects censored at this time
  // The confidence band, filled only when asked for. Where the survival is 1 both bounds are
  // 1; where it is 0 (R gives no bound there) both are NaN.
  std::vector<double> lower;
  std::vector<double> upper;
};

// `observed[i]` is nonzero when subject i's death was observed, zero when it was censored.
// At a tied time deaths count before censorings: a subject censored at t is still at risk at
// t. The band, when `with_band`, has level 1 - alpha. Throws std::invalid_argument when the
// lengths differ or a duration is not finite.
KaplanMeier kaplan_meier(std::span<const double> durations, std::span<const char> observed,
                         bool with_band = false, double alpha = 0.05);

// The same from the subjects already condensed (see event_counts), for callers that also test
// the group and so condense it once for both.
KaplanMeier kaplan_meier(const EventCounts& counts, bool with_band = false, double alpha = 0.05);

}  // namespace kalvora::stats
