/*
 * Draws text progress bars on stderr. progress_line builds one line from the step counts and the
 * elapsed seconds, with no state of its own. ProgressBar holds those counts and redraws its line
 * in place with a carriage return, at most every 100 ms, except that the step reaching the total
 * is always drawn and ends the line with a newline. The constructor draws at once and the
 * destructor finishes a bar left short, so each bar ends its line exactly once.
 */
#include "callbacks/project/progress.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <fmt/format.h>

namespace kalvora::callbacks {
namespace {

constexpr int kBarWidth = 10;
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

// The seconds are cut to whole seconds: 3725 gives 1:02:05 and 65 gives 01:05, while NaN, infinity
// and negative values give "?".
std::string clock_text(double seconds) {
  if (!std::isfinite(seconds) || seconds < 0) return "?";
  const auto whole = static_cast<long long>(seconds);
  if (whole >= 3600) return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
  return fmt::format("{:02}:{:02}", whole / 60, whole % 60);
}

std::string bar_cells(std::size_t done, std::size_t total) {
  // A zero total counts as complete. Otherwise the first floor(share × 10) cells are full: 3 of 7
  // is a share of 0.43, so 4 cells are full.
  const double share = total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total);
  const int full = static_cast<int>(std::floor(share * kBarWidth));
  std::string cells;
  for (int i = 0; i < kBarWidth; ++i) cells += i < full ? "\u2588" : " ";
  return cells;
}

}  // namespace

std::string progress_line(const std::string& label, std::size_t done, std::size_t total,
                          double elapsed) {
  const double percent = total == 0 ? 100.0 : 100.0 * static_cast<double>(done) / static_cast<double>(total);
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
  // The time left is (total − done) / rate, which never wraps because step() keeps done within
  // total. For 1 of 2 steps after 3 s, the rate is 0.33/s and 3 s remain; with no rate yet it is
  // NaN and shows "?".
  const double remaining = rate > 0 ? static_cast<double>(total - done) / rate : NAN;
  const std::string prefix = label.empty() ? "" : label + ": ";
  const std::string rate_text = rate > 0 ? fmt::format("{:5.2f}", rate) : "?";
  // The percent is floored, so 199 of 200 shows 99%; only a finished bar shows 100%.
  return fmt::format("{}{:3.0f}%|{}| {}/{} [{}<{}, {}it/s]", prefix, std::floor(percent),
                     bar_cells(done, total), done, total, clock_text(elapsed),
                     done == total ? "00:00" : clock_text(remaining), rate_text);
}

ProgressBar::ProgressBar(std::string label, std::size_t total)
    : label_(std::move(label)), total_(total), start_(std::chrono::steady_clock::now()),
      last_draw_(start_) {
  // A bar of zero steps is complete from the start, so its first line is also its last.
  draw(total_ == 0);
}

ProgressBar::~ProgressBar() {
  if (!finished_) draw(true);
}

void ProgressBar::step(std::size_t n) {
  // Clamped, so extra steps never carry done past the total.
  done_ = std::min(total_, done_ + n);
  const auto now = std::chrono::steady_clock::now();
  // The last step skips the 100 ms throttle, so the final count is always shown.
  if (done_ == total_) {
    draw(true);
  } else if (now - last_draw_ >= kRedrawEvery) {
    last_draw_ = now;
    draw(false);
  }
}

double ProgressBar::elapsed() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void ProgressBar::draw(bool final_line) {
  if (finished_) return;
  const std::string line = progress_line(label_, done_, total_, elapsed());
  // Flushed at once, as the line is drawn again in place until it ends.
  std::cerr << '\r' + line + (final_line ? "\n" : "") << std::flush;
  // Once the final line is out, later calls draw nothing, the destructor's included.
  finished_ = final_line;
}

}  // namespace kalvora::callbacks
