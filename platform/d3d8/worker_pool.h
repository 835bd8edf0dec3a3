#pragma once
// A small fork-join pool that spreads the rows of a large draw over the machine's cores. Each job
// touches its own rows only, so the result does not depend on how many workers run.

#include <sched.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::d3d8 {

class WorkerPool {
 public:
  static WorkerPool& Instance();
  /// Runs job(0) .. job(count - 1), the calling thread taking part; returns when all are done. learn:
  /// whether the run counts towards Width() (runs spread over Size() whatever Width() says should not).
  void Run(int count, const std::function<void(int)>& job, bool learn = true);
  int Size() const { return static_cast<int>(threads_.size()) + 1; }
  /// How many threads a draw is best spread over now: Size() while spreading pays, fewer while other
  /// programs hold the cores (a worker waiting for a core holds a whole draw up, so that the calling thread
  /// would have been quicker alone), found from the last draws and tried wider again now and then. 1: draw
  /// on one thread.
  int Width();
  ~WorkerPool();

 private:
  explicit WorkerPool(int threads);
  void Loop();
  int Work();  // the jobs this thread ran
  void KeepOffCallersCore();

  // The process's cores when the pool was made; the core the calling thread was on when the workers were
  // last kept off it (-1: not yet); whether the system lets the pool set its workers' cores. The last two
  // under runMutex_.
  cpu_set_t cores_{};
  int callerCore_ = -1;
  bool keepOff_ = true;

  std::mutex mutex_;     // job_, count_ and next_
  std::mutex runMutex_;  // one Run at a time
  std::vector<std::thread> threads_;
  const std::function<void(int)>* job_ = nullptr;
  int count_ = 0;
  int next_ = 0;
  // Threads wait on these atomics (futex waits), not on condition variables: the C library's condition
  // variable here can lose a wake-up under this pattern (a broadcast per draw, hundreds of draws a
  // second), which would leave the drawing thread waiting forever.
  std::atomic<int> finished_{0};
  std::atomic<unsigned> generation_{0};  // a new run (or the stop) for the workers to see
  std::atomic<bool> stop_{false};
  // Whether draws are coming back to back (this run began soon after the last one ended): only then does a
  // worker that ran out of work look for the next before it sleeps. A frame of one or two large draws
  // would otherwise keep every worker spinning after each of them, sixty times a second, for nothing.
  std::atomic<bool> burst_{false};
  int64_t lastEnd_ = 0;  // under runMutex_
  // The width, halved after a draw that one thread would have finished sooner, widened again after a run
  // of draws that gained; probes counts the draws kept on one thread since the last try at two.
  std::atomic<int> width_{1};
  int steady_ = 0;  // under runMutex_
  std::atomic<int> probes_{0};
  void Adapt(int64_t working, int64_t waiting, int ownJobs, int jobs);
};

}  // namespace platform::d3d8
