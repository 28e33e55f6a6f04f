/*
 * Pairs each duration with its event flag and sorts the pairs by duration. Equal durations are
 * then folded into one row of death and censoring counts.
 */
#include "stats/event_counts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace kalvora::stats {

EventCounts event_counts(std::span<const double> durations, std::span<const char> observed) {
  if (durations.size() != observed.size()) {
    throw std::invalid_argument("survival data: " + std::to_string(durations.size()) + " durations but " +
                                std::to_string(observed.size()) + " event flags");
  }
  std::vector<std::pair<double, bool>> subjects;
  subjects.reserve(durations.size());
  for (std::size_t i = 0; i < durations.size(); ++i) {
    if (!std::isfinite(durations[i])) {
      throw std::invalid_argument("survival data: duration " + std::to_string(i) + " is not finite");
    }
    subjects.emplace_back(durations[i], observed[i] != 0);
  }
  // Only durations are compared. Ties may end up in any order, which is harmless because tied
  // subjects are counted into the same row.
  std::sort(subjects.begin(), subjects.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });

  EventCounts counts;
  counts.subjects = subjects.size();
  for (const auto& [time, died] : subjects) {
    // Sorting puts equal times next to each other, so comparing with the last row suffices; for
    // example, durations 2, 2, 5 with flags 1, 0, 1 give times 2, 5, events 1, 1 and censored 1,
    // 0.
    if (counts.time.empty() || counts.time.back() != time) {
      counts.time.push_back(time);
      counts.events.push_back(0);
      counts.censored.push_back(0);
    }
    ++(died ? counts.events.back() : counts.censored.back());
  }
  return counts;
}

}  // namespace kalvora::stats
