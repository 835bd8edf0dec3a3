#include "platform/d3d8/worker_pool.h"

#include <emmintrin.h>
#include <sched.h>
#include <time.h>

#include <algorithm>

namespace platform::d3d8 {
namespace {

// Draws come in bursts: a blur pass is dozens of draws of a few thousand pixels back to back, each
// worth less than waking a sleeping thread. So a thread that has run out of work keeps looking for the
// next for a short while before it sleeps.
constexpr int64_t kLookNs = 50000;

int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

template <typename Ready>
bool LookAWhile(Ready ready) {
  const int64_t until = NowNs() + kLookNs;
  for (;;) {
    for (int i = 0; i < 16; ++i) {
      if (ready()) return true;
      _mm_pause();
    }
    if (NowNs() >= until) return ready();
  }
}

// The cores this process may run on (a narrower set than the machine's under taskset or a container).
int UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

WorkerPool& WorkerPool::Instance() {
  static WorkerPool pool(std::clamp(UsableCores(), 1, 8) - 1);
  return pool;
}

WorkerPool::WorkerPool(int threads) {
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    generation_.fetch_add(1, std::memory_order_release);
  }
  wake_.notify_all();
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
    bool last;
    bool wake;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      last = ++finished_ == count_;
      wake = last && waiting_;
      if (last) unfinished_.store(0, std::memory_order_release);
    }
    if (wake) done_.notify_all();
  }
}

void WorkerPool::Loop() {
  unsigned seen = 0;
  for (;;) {
    LookAWhile([&] { return generation_.load(std::memory_order_acquire) != seen; });
    {
      std::unique_lock<std::mutex> lock(mutex_);
      ++sleeping_;
      wake_.wait(lock, [&] { return stop_ || generation_.load(std::memory_order_relaxed) != seen; });
      --sleeping_;
      if (stop_) return;
      seen = generation_.load(std::memory_order_relaxed);
    }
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
  bool wake;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    count_ = count;
    next_ = 0;
    finished_ = 0;
    unfinished_.store(count, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_release);
    wake = sleeping_ > 0;
  }
  if (wake) wake_.notify_all();
  Work();
  // The last jobs are usually moments from done: look before sleeping.
  LookAWhile([&] { return unfinished_.load(std::memory_order_acquire) == 0; });
  std::unique_lock<std::mutex> lock(mutex_);
  waiting_ = true;
  done_.wait(lock, [&] { return finished_ == count_; });
  waiting_ = false;
  job_ = nullptr;
}

}  // namespace platform::d3d8
