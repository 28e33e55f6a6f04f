#pragma once
// Follow-up times condensed to the counts the survival estimators work on: per distinct time,
// how many deaths were observed and how many subjects were censored.

#include <cstddef>
#include <span>
#include <vector>

namespace kalvora::stats {

struct EventCounts {
  std::vector<double> time;  // distinct durations, ascending
  std::vector<std::size_t> events;
  std::vector<std::size_t> censored;
  std::size_t subjects = 0;
};

// `observed[i]` nonzero: subject i died at `durations[i]`; zero: censored then. Throws
// std::invalid_argument when the lengths differ or a duration is not finite.
EventCounts event_counts(std::span<const double> durations, std::span<const char> observed);

}  // namespace kalvora::stats
