#pragma once
// Console progress bars for the long loops (over sources, over features), drawn on stderr in
// the style the dashboard's console has always shown:
//   Preprocess:  50%|█████     | 1/2 [00:03<00:03,  0.33it/s]

#include <chrono>
#include <cstddef>
#include <string>

namespace kalvora::callbacks {

// One line of the bar for `done` of `total` steps after `elapsed` seconds.
std::string progress_line(const std::string& label, std::size_t done, std::size_t total,
                          double elapsed);

class ProgressBar {
 public:
  ProgressBar(std::string label, std::size_t total);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void step(std::size_t n = 1);

 private:
  void draw(bool final_line);
  double elapsed() const;

  std::string label_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::chrono::steady_clock::time_point start_;
  std::chrono::steady_clock::time_point last_draw_;
  bool finished_ = false;
};

}  // namespace kalvora::callbacks
