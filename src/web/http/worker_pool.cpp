/*
 * Runs jobs on a fixed set of threads sharing one mutex: post hands a job straight to an idle
 * worker through that worker's own Idle slot and condition variable, or queues it when no worker
 * waits, and a worker drains the queue before it goes idle again.
 */
#include "web/http/worker_pool.h"

#include <algorithm>

namespace kalvora::web {

WorkerPool::WorkerPool(std::size_t threads) {
  // A count of 0 still starts one thread.
  threads_.reserve(std::max<std::size_t>(1, threads));
  for (std::size_t i = 0; i < std::max<std::size_t>(1, threads); ++i) threads_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
    for (Idle* idle : idle_) idle->wake.notify_one();
  }
  // A worker returns only once the queue is empty, so these joins wait for every queued job.
  for (auto& thread : threads_) thread.join();
}

void WorkerPool::post(Job job) {
  std::lock_guard lock(mutex_);
  if (idle_.empty()) {
    queued_.push_back(std::move(job));
    return;
  }
  // The back of idle_ is the worker that went idle most recently.
  Idle* last = idle_.back();
  idle_.pop_back();
  last->job = std::move(job);
  last->wake.notify_one();
}

void WorkerPool::work() {
  Idle self;
  std::unique_lock lock(mutex_);
  for (;;) {
    Job job;
    if (!queued_.empty()) {
      job = std::move(queued_.front());
      queued_.pop_front();
    } else if (ending_) {
      return;
    } else {
      idle_.push_back(&self);
      self.wake.wait(lock, [&] { return self.job || ending_; });
      if (!self.job) {  // ending: no longer idle, whatever remains queued is run below
        idle_.erase(std::find(idle_.begin(), idle_.end(), &self));
        continue;
      }
      job = std::move(self.job);
      self.job = nullptr;
    }
    lock.unlock();
    job();
    job = nullptr;  // what the job holds goes before the worker waits again
    lock.lock();
  }
}

}  // namespace kalvora::web
