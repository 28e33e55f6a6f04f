#pragma once
// What a process writes to a pipe or a terminal, read by the test as it comes.

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>

namespace kalvora::testing {

// Reads `fd` until `text` has come, the writer closed, or `patience` ran out; what came.
inline std::string read_until(int fd, const std::string& text, std::chrono::milliseconds patience) {
  std::string got;
  char chunk[65536];
  for (const auto until = std::chrono::steady_clock::now() + patience; got.find(text) == std::string::npos;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    pollfd readable{fd, POLLIN, 0};
    if (left.count() <= 0 || ::poll(&readable, 1, static_cast<int>(left.count())) <= 0) break;
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

}  // namespace kalvora::testing
