#include "platform/d3d8/worker_pool.h"

#include <algorithm>

namespace platform::d3d8 {

WorkerPool& WorkerPool::Instance() {
  static WorkerPool pool(std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8) - 1);
  return pool;
}

WorkerPool::WorkerPool(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
}

WorkerPool::~WorkerPool() {
  stop_.store(true);
  generation_.fetch_add(1);
  generation_.notify_all();
  for (auto& t : threads_) t.join();
}

void WorkerPool::Work() {
  for (;;) {
    int index;
    const std::function<void(int)>* job;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!job_ || next_ >= count_) return;
      index = next_++;
      job = job_;
    }
    (*job)(index);
    // Run waits until every job it handed out has counted itself here, so no count from one run can land
    // in the next.
    finished_.fetch_add(1);
    finished_.notify_all();
  }
}

void WorkerPool::Loop() {
  unsigned seen = 0;
  for (;;) {
    unsigned now;
    while ((now = generation_.load()) == seen) generation_.wait(seen);
    if (stop_.load()) return;
    seen = now;
    Work();
  }
}

void WorkerPool::Run(int count, const std::function<void(int)>& job) {
  if (count <= 0) return;
  if (count == 1 || threads_.empty()) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  std::lock_guard<std::mutex> runLock(runMutex_);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    count_ = count;
    next_ = 0;
    finished_.store(0);
  }
  generation_.fetch_add(1);
  generation_.notify_all();
  Work();
  for (int done; (done = finished_.load()) != count;) finished_.wait(done);
  std::lock_guard<std::mutex> lock(mutex_);
  job_ = nullptr;
}

}  // namespace platform::d3d8
