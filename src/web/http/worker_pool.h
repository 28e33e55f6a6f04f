#pragma once
// The workers that compute answers. A new job goes to the worker that became idle last, so
// that at a given load the same few threads do the work and the others stay cold: the
// analyses keep per-thread buffers (a table reader's blocks of text, a parser's stage), and a
// pool handing jobs round its threads would grow them on every one of its workers.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kalvora::web {

class WorkerPool {
 public:
  using Job = std::function<void()>;
  // Starts `threads` workers (at least one); they inherit the caller's signal mask.
  explicit WorkerPool(std::size_t threads);
  // Runs the jobs still queued, then ends the workers.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // From any thread.
  void post(Job job);

 private:
  struct Idle {
    std::condition_variable wake;
    Job job;
  };
  void work();

  std::mutex mutex_;
  std::vector<Idle*> idle_;  // the last one became idle last
  std::deque<Job> queued_;   // while no worker is idle
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace kalvora::web
