#pragma once
// A process id that no running process holds: the id of a child that has already ended, for
// files named after a writer that is gone.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace kalvora::callbacks::testing {

inline pid_t ended_process() {
  const pid_t child = ::fork();
  if (child < 0) throw std::system_error(errno, std::generic_category(), "cannot start a process");
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

}  // namespace kalvora::callbacks::testing
