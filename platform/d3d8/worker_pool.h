#pragma once
// A small fork-join pool that spreads the rows of a large draw over the machine's cores. Each job
// touches its own rows only, so the result does not depend on how many workers run.
//
// Threads wait on atomics (futex waits) rather than condition variables: the C library's condition
// variable here can lose a wake-up under this pattern (one broadcast per draw, hundreds of draws a
// second), which left the drawing thread waiting forever after some thousands of draws.

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::d3d8 {

class WorkerPool {
 public:
  static WorkerPool& Instance();
  /// Runs job(0) .. job(count - 1), the calling thread taking part; returns when all are done.
  void Run(int count, const std::function<void(int)>& job);
  int Size() const { return static_cast<int>(threads_.size()) + 1; }
  ~WorkerPool();

 private:
  explicit WorkerPool(int threads);
  void Loop();
  void Work();

  std::mutex mutex_;     // job_, count_ and next_
  std::mutex runMutex_;  // one Run at a time
  std::vector<std::thread> threads_;
  const std::function<void(int)>* job_ = nullptr;
  int count_ = 0;
  int next_ = 0;
  std::atomic<int> finished_{0};
  std::atomic<unsigned> generation_{0};  // a new run (or the stop) for the workers to see
  std::atomic<bool> stop_{false};
};

}  // namespace platform::d3d8
