#include "project_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace kalvora::app {

namespace {

// Beside the results, hidden; it stays when the server ends (removing it could let a second
// server lock a new file while a third still holds the old one).
constexpr const char* lock_file = ".kalvora.lock";

// The pid the holder wrote, waiting a moment for it: the holder writes it just after locking.
std::string holder_of(int fd) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n > 0 && text[n - 1] == '\n') return std::string(text, static_cast<std::size_t>(n - 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return "unknown";
}

// The lock file opened as itself: the pid is written into it, so a link put in its place (to a
// file of the user's, or of another user's when the server runs with more rights), symbolic or
// hard, must not take that write elsewhere, nor may a fifo or a device stand in for it.
int opened_lock_file(const std::string& out_dir, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0644);
  const int error = errno;
  const auto not_a_file = [&](const char* what) {
    return std::runtime_error("cannot lock the output folder " + out_dir + ": " + path + " is " + what +
                              ", not a regular file; remove it");
  };
  if (fd < 0 && error == ELOOP) throw not_a_file("a symbolic link");
  if (fd < 0 && error == EISDIR) throw not_a_file("a folder");
  if (fd < 0) throw std::runtime_error("cannot lock the output folder " + out_dir + ": " + std::strerror(error));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    throw not_a_file("a special file");
  }
  if (st.st_nlink > 1) {
    ::close(fd);
    throw std::runtime_error("cannot lock the output folder " + out_dir + ": " + path +
                             " is a hard link, a file with another name elsewhere; remove it");
  }
  return fd;
}

}  // namespace

ProjectLock::ProjectLock(const std::string& out_dir) {
  const std::string path = (std::filesystem::path(out_dir) / lock_file).string();
  fd_ = opened_lock_file(out_dir, path);
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    const std::string holder = error == EWOULDBLOCK ? holder_of(fd_) : std::string();
    ::close(fd_);
    if (error == EWOULDBLOCK) throw std::runtime_error("another kalvora process serves this project: pid " + holder);
    throw std::runtime_error("cannot lock the output folder " + out_dir + ": " + std::strerror(error));
  }
  // The lock holds even when this fails; only a second server's message would lack the pid.
  const std::string pid = std::to_string(::getpid()) + "\n";
  [[maybe_unused]] const bool written =
      ::ftruncate(fd_, 0) == 0 && ::pwrite(fd_, pid.data(), pid.size(), 0) == static_cast<ssize_t>(pid.size());
}

ProjectLock::~ProjectLock() { ::close(fd_); }

}  // namespace kalvora::app
