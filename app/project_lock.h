#pragma once
// One server per project: `serve` and `demo` hold a lock on the project's output folder for as
// long as they run, since two servers replacing the same results would race each other (a
// run of one could swap its unfinished staging folder over the other's results).

#include <string>

namespace kalvora::app {

class ProjectLock {
 public:
  // Locks the existing folder `out_dir` through its file ".kalvora.lock" (made when missing),
  // which then holds this process's pid. Throws std::runtime_error "another kalvora process
  // serves this project: pid N" when another process holds it, naming the lock file when that
  // is not a regular file (a symbolic link is never followed), or naming the folder when it
  // cannot be locked.
  explicit ProjectLock(const std::string& out_dir);
  // The lock goes with the process too, however it ends.
  ~ProjectLock();
  ProjectLock(const ProjectLock&) = delete;
  ProjectLock& operator=(const ProjectLock&) = delete;

 private:
  int fd_;
};

}  // namespace kalvora::app
