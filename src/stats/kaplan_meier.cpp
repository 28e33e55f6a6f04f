/*
 * Builds the Kaplan-Meier curve from event counts. A leading row has survival 1, then each
 * distinct time gets a row with the product-limit estimate, the subjects at risk just before that
 * time, and its deaths and censorings. Exponential Greenwood bounds are added row by row on
 * request.
 */
#include "stats/kaplan_meier.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <boost/math/distributions/normal.hpp>

#include "stats/boost_policy.h"

namespace kalvora::stats {

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Exponential Greenwood bounds: the interval is symmetric on the log(-log S) scale, with the
// Greenwood variance of log S divided by (log S)^2 as its variance there.
void add_band(KaplanMeier& km, double alpha) {
  const boost::math::normal_distribution<double, DoublePolicy> normal;
  // This is the upper alpha/2 quantile of the standard normal; alpha = 0.05 gives about 1.96.
  const double z = boost::math::quantile(boost::math::complement(normal, alpha / 2));
  double greenwood = 0;
  km.lower.reserve(km.time.size());
  km.upper.reserve(km.time.size());
  for (std::size_t row = 0; row < km.time.size(); ++row) {
    const double n = static_cast<double>(km.at_risk[row]);
    const double d = static_cast<double>(km.events[row]);
    // The Greenwood sum accumulates d / (n (n - d)) across rows, and becomes infinite once every
    // subject at risk dies.
    if (d > 0) greenwood += n > d ? d / (n * (n - d)) : std::numeric_limits<double>::infinity();
    const double s = km.survival[row];
    // log(-log S) is undefined at S = 1 and S = 0, so survival 1 gets bounds of 1 and survival 0
    // gets NaN.
    if (s == 1 || s == 0) {
      km.lower.push_back(s == 1 ? 1.0 : nan);
      km.upper.push_back(s == 1 ? 1.0 : nan);
      continue;
    }
    const double log_s = std::log(s);
    const double shift = z * std::sqrt(greenwood) / log_s;  // negative: log S < 0
    // Because shift is negative, subtracting it raises -log S and lowers the bound, which keeps
    // lower below upper.
    km.lower.push_back(std::exp(-std::exp(std::log(-log_s) - shift)));
    km.upper.push_back(std::exp(-std::exp(std::log(-log_s) + shift)));
  }
}

}  // namespace

KaplanMeier kaplan_meier(std::span<const double> durations, std::span<const char> observed,
                         bool with_band, double alpha) {
  return kaplan_meier(event_counts(durations, observed), with_band, alpha);
}

KaplanMeier kaplan_meier(const EventCounts& counts, bool with_band, double alpha) {
  KaplanMeier km;
  const std::size_t rows = counts.time.size() + 1;
  km.time.reserve(rows);
  km.survival.reserve(rows);
  km.at_risk.reserve(rows);
  km.events.reserve(rows);
  km.censored.reserve(rows);

  // The curve starts at time 0, or earlier when a duration is negative.
  km.time.push_back(counts.time.empty() ? 0.0 : std::min(0.0, counts.time.front()));
  km.survival.push_back(1.0);
  km.at_risk.push_back(counts.subjects);
  km.events.push_back(0);
  km.censored.push_back(0);

  std::size_t at_risk = counts.subjects;
  double survival = 1.0;
  for (std::size_t i = 0; i < counts.time.size(); ++i) {
    const std::size_t died = counts.events[i];
    if (died > 0) {
      // died > 0 and died <= at_risk, so the divisor is never zero here.
      survival *= static_cast<double>(at_risk - died) / static_cast<double>(at_risk);
    }
    km.time.push_back(counts.time[i]);
    km.survival.push_back(survival);
    km.at_risk.push_back(at_risk);
    km.events.push_back(died);
    km.censored.push_back(counts.censored[i]);
    // Subjects leave the risk set only after their row is written, so at_risk counts those alive
    // just before each time; for example, 10 at risk with 2 deaths gives a factor of 0.8 and 8 at
    // risk next.
    at_risk -= died + counts.censored[i];
  }
  if (with_band) add_band(km, alpha);
  return km;
}

}  // namespace kalvora::stats
