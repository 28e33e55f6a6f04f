#include "web/process/stop_signals.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalvora::web {

namespace {

// The handler's note: an event counter, one of the few things a handler may safely write to.
int noted_fd = -1;

// A hangup ignored when the process started (nohup) stays ignored: the user asked for the
// server to outlive its terminal.
bool hangup_stops = true;

extern "C" void note_stop_signal(int) {
  const int saved = errno;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(noted_fd, &one, sizeof one);
  errno = saved;
}

std::vector<int> stop_signals() {
  std::vector<int> signals{SIGINT, SIGTERM};
  if (hangup_stops) signals.push_back(SIGHUP);
  return signals;
}

sigset_t stop_signal_set() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : stop_signals()) sigaddset(&signals, signal);
  return signals;
}

[[noreturn]] void refused(const char* what) {
  throw std::runtime_error(std::string("cannot catch the stop signals: ") + what + ": " + std::strerror(errno));
}

// Takes the note, if there is one: the counter reads as zero again afterwards.
bool take_note() {
  std::uint64_t count = 0;
  return ::read(noted_fd, &count, sizeof count) == static_cast<ssize_t>(sizeof count) && count > 0;
}

bool ignored(int signal) {
  struct sigaction now {};
  return ::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

}  // namespace

void catch_stop_signals() {
  if (noted_fd < 0) {
    hangup_stops = !ignored(SIGHUP);
    noted_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (noted_fd < 0) refused("eventfd");
    struct sigaction action {};
    action.sa_handler = note_stop_signal;
    action.sa_mask = stop_signal_set();
    action.sa_flags = SA_RESTART;
    for (const int signal : stop_signals())
      if (::sigaction(signal, &action, nullptr) != 0) refused("sigaction");
  }
  const sigset_t signals = stop_signal_set();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

bool stop_signal_within(std::chrono::milliseconds most) {
  if (take_note()) return true;
  sigset_t during;
  pthread_sigmask(SIG_SETMASK, nullptr, &during);
  for (const int signal : stop_signals()) sigdelset(&during, signal);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(most);
  const timespec wait{static_cast<time_t>(seconds.count()),
                      static_cast<long>(std::chrono::nanoseconds(most - seconds).count())};
  pollfd note{noted_fd, POLLIN, 0};
  // A signal delivered to this thread during the wait runs the handler and ends the wait early.
  ::ppoll(&note, 1, &wait, &during);
  return take_note();
}

}  // namespace kalvora::web
