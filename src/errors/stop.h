#pragma once
// The process's request to stop (SIGINT, SIGTERM). Long loops ask for it between steps of
// bounded length and give up with Stopped, so the process ends within seconds whatever it is
// computing; a run that gives up replaces nothing, as any failed run.

#include <atomic>
#include <stdexcept>

namespace kalvora {

struct Stopped : std::runtime_error {
  Stopped() : std::runtime_error("the server is stopping") {}
};

namespace detail {
inline std::atomic<bool> stop_flag{false};
}  // namespace detail

// Safe from a signal-waiting thread; never taken back.
inline void request_stop() { detail::stop_flag.store(true, std::memory_order_relaxed); }

inline bool stop_requested() { return detail::stop_flag.load(std::memory_order_relaxed); }

// Throws Stopped once a stop was requested.
inline void throw_if_stopped() {
  if (stop_requested()) throw Stopped();
}

}  // namespace kalvora
