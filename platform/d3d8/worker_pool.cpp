#include "platform/d3d8/worker_pool.h"

#include <emmintrin.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>

namespace platform::d3d8 {
namespace {

// Draws come in bursts: a blur pass is dozens of draws of a few thousand pixels back to back, each
// worth less than waking a sleeping thread. So a thread that has run out of work keeps looking for the
// next for a short while before it sleeps, as long as draws keep coming in such a burst.
constexpr int64_t kLookNs = 50000;
// This many draws in a row that gained by spreading widen the spread by a thread.
constexpr int kSteadyDraws = 8;
// Waits shorter than this count as no loss (clock steps and wake-ups).
constexpr int64_t kSlackNs = 20000;
// Narrowed to one thread, every this many draws one tries two threads again.
constexpr int kProbeEvery = 64;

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

// The cores this process may run on (a narrower set than the machine's under taskset or a container);
// false where they cannot be read.
bool UsableCores(cpu_set_t& set) {
  CPU_ZERO(&set);
  return sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0;
}

int UsableCoreCount() {
  cpu_set_t set;
  if (UsableCores(set)) return CPU_COUNT(&set);
  return static_cast<int>(std::thread::hardware_concurrency());
}

}  // namespace

WorkerPool& WorkerPool::Instance() {
  static WorkerPool pool(std::clamp(UsableCoreCount(), 1, 8) - 1);
  return pool;
}

WorkerPool::WorkerPool(int threads) {
  keepOff_ = UsableCores(cores_);
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Loop(); });
  width_.store(threads + 1, std::memory_order_relaxed);
}

int WorkerPool::Width() {
  const int width = width_.load(std::memory_order_relaxed);
  if (width > 1 || threads_.empty()) return width;
  // Narrowed to one thread: every so often a draw goes over two again to see whether the cores are back.
  return probes_.fetch_add(1, std::memory_order_relaxed) % kProbeEvery == kProbeEvery - 1 ? 2 : 1;
}

void WorkerPool::Adapt(int64_t working, int64_t waiting, int ownJobs, int jobs) {
  // A calling thread that ran every job itself (the workers still waking) says nothing either way.
  if (ownJobs == jobs) return;
  const int width = width_.load(std::memory_order_relaxed);
  // The calling thread ran ownJobs of the jobs in `working`; alone it would have run them all in about
  // working * jobs / ownJobs. Waiting for the rest for longer than that lost time.
  if (ownJobs > 0 && waiting > kSlackNs && waiting * ownJobs > working * (jobs - ownJobs)) {
    width_.store(std::max(1, width / 2), std::memory_order_relaxed);
    steady_ = 0;
  } else if (width == 1 || ++steady_ >= kSteadyDraws) {
    // (At width 1 this was a trial at two, and it gained.)
    width_.store(std::min(Size(), width + 1), std::memory_order_relaxed);
    steady_ = 0;
  }
}

WorkerPool::~WorkerPool() {
  stop_.store(true);
  generation_.fetch_add(1);
  generation_.notify_all();
  for (auto& t : threads_) t.join();
}

int WorkerPool::Work() {
  int ran = 0;
  for (;;) {
    int index;
    const std::function<void(int)>* job;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (!job_ || next_ >= count_) return ran;
      index = next_++;
      job = job_;
    }
    (*job)(index);
    ++ran;
    // Run waits until every job it handed out has counted itself here, so no count from one run can land
    // in the next.
    finished_.fetch_add(1);
    finished_.notify_all();
  }
}

void WorkerPool::Loop() {
  unsigned seen = 0;
  for (;;) {
    if (burst_.load(std::memory_order_relaxed))
      LookAWhile([&] { return generation_.load(std::memory_order_acquire) != seen; });
    unsigned now;
    while ((now = generation_.load()) == seen) generation_.wait(seen);
    if (stop_.load()) return;
    seen = now;
    Work();
  }
}

// A worker woken by the drawing thread is queued by the kernel where the worker last ran when that core is
// idle, and otherwise often on the waking thread's own core: once a worker has run there (after the drawing
// thread slept at the end of a frame), it is woken behind the drawing thread draw after draw, and waits for
// the whole draw while other cores stand idle (seen on two cores with the other cores of the machine busy,
// where the kernel stops looking for an idle core). So the workers may run on any of the process's cores
// but the one the drawing thread is on; their cores are set again only when the drawing thread has moved.
void WorkerPool::KeepOffCallersCore() {
  if (!keepOff_) return;
  const int core = sched_getcpu();
  if (core < 0 || core == callerCore_) return;
  cpu_set_t allowed = cores_;
  if (CPU_ISSET(core, &allowed) && CPU_COUNT(&allowed) > 1) CPU_CLR(core, &allowed);
  for (auto& t : threads_) {
    if (pthread_setaffinity_np(t.native_handle(), sizeof(allowed), &allowed) != 0) {
      // Not allowed here (a sandbox, or the process's cores changed since): the workers run wherever the
      // kernel puts them.
      keepOff_ = false;
      return;
    }
  }
  callerCore_ = core;
}

void WorkerPool::Run(int count, const std::function<void(int)>& job, bool learn) {
  if (count <= 0) return;
  if (count == 1 || threads_.empty()) {
    for (int i = 0; i < count; ++i) job(i);
    return;
  }
  std::lock_guard<std::mutex> runLock(runMutex_);
  KeepOffCallersCore();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = &job;
    count_ = count;
    next_ = 0;
    finished_.store(0);
  }
  const int64_t start = NowNs();
  burst_.store(lastEnd_ != 0 && start - lastEnd_ < kLookNs, std::memory_order_relaxed);
  generation_.fetch_add(1);
  generation_.notify_all();
  const int ownJobs = Work();
  const int64_t own = NowNs();
  // The last jobs are usually moments from done: look before sleeping.
  LookAWhile([&] { return finished_.load(std::memory_order_acquire) == count; });
  for (int done; (done = finished_.load()) != count;) finished_.wait(done);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = nullptr;
  }
  const int64_t end = NowNs();
  if (learn) Adapt(own - start, end - own, ownJobs, count);
  lastEnd_ = end;
}

}  // namespace platform::d3d8
