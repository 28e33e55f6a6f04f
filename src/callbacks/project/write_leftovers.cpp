/*
 * Recognises and removes the temporary files that interrupted table writes leave beside their
 * targets. leftover_writer parses "<target>.tmp.<pid>.<n>" into the pid, and is_running probes
 * that process. stale_write only judges a name, while clear_write_leftovers deletes matches in the
 * target's directory.
 */
#include "callbacks/project/write_leftovers.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>

#include <signal.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace kalvora::callbacks {

namespace {

// A number that cannot be a process id is taken as a running writer: its file is left alone.
bool is_running(long pid) {
  // Zero, negative or out-of-range pids would have kill address a process group or wrap, so they
  // count as running and the file is kept.
  if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) return true;
  // Signal 0 only probes: success, or any error but ESRCH (EPERM for another user's process, say),
  // means the process exists.
  return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
}

// The writer's process id when `name` is the temporary file of a write of `target`.
std::optional<long> leftover_writer(std::string_view name, std::string_view target) {
  const std::size_t tmp = name.rfind(".tmp.");
  if (tmp == std::string_view::npos || tmp == 0) return std::nullopt;
  if (name.substr(0, tmp) != target) return std::nullopt;
  const std::string_view rest = name.substr(tmp + 5);
  const std::size_t dot = rest.find('.');
  // For "a.tsv" the name "a.tsv.tmp.123.4" gives rest "123.4" and dot 3, so pid 123 is parsed.
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) return std::nullopt;
  const auto digits = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  if (!digits(rest.substr(0, dot)) || !digits(rest.substr(dot + 1))) return std::nullopt;
  long pid = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + dot, pid);
  if (error != std::errc() || end != rest.data() + dot) return std::nullopt;
  return pid;
}

}  // namespace

bool stale_write(std::string_view name, const std::vector<std::string>& tables) {
  return std::any_of(tables.begin(), tables.end(), [&](const std::string& table) {
    const auto writer = leftover_writer(name, table);
    return writer && !is_running(*writer);
  });
}

void clear_write_leftovers(const std::string& target) {
  const fs::path path(target);
  const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string name = path.filename().string();
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    const auto writer = leftover_writer(it->path().filename().string(), name);
    // Files of this process are removed too, because the caller's lock means none of its own
    // writes of this target is under way.
    if (!writer || (*writer != ::getpid() && is_running(*writer))) continue;
    std::error_code ignored;
    fs::remove(it->path(), ignored);
  }
}

}  // namespace kalvora::callbacks
