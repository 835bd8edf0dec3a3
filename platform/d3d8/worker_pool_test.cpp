// The drawing pool: every job runs once whatever the pool's size, and a worker never takes the core the
// calling thread is drawing on (where it would wait for the whole draw while other cores stand idle).

#include "platform/d3d8/worker_pool.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

using platform::d3d8::WorkerPool;

TEST(WorkerPool, RunsEveryJobOnceAndKeepsWorkersOffTheCallersCore) {
  WorkerPool& pool = WorkerPool::Instance();  // made first: the pool takes the process's cores as they are now
  cpu_set_t before;
  ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
  // The calling thread held on one of its cores, so that the core a worker must keep off stays the same.
  const int callerCore = sched_getcpu();
  const bool held = CPU_COUNT(&before) > 1 && callerCore >= 0 && [&] {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(callerCore, &one);
    return sched_setaffinity(0, sizeof(one), &one) == 0;
  }();
  const std::thread::id caller = std::this_thread::get_id();
  for (int round = 0; round < 50; ++round) {
    std::vector<int> runs(64, 0);
    std::mutex mutex;
    std::vector<int> workerCores;
    pool.Run(static_cast<int>(runs.size()), [&](int i) {
      // Long enough that the workers wake and take some of the jobs.
      volatile unsigned spin = 0;
      for (int k = 0; k < 20000; ++k) spin = spin + k;
      std::lock_guard<std::mutex> lock(mutex);
      ++runs[i];
      if (std::this_thread::get_id() != caller) workerCores.push_back(sched_getcpu());
    });
    for (int n : runs) ASSERT_EQ(n, 1) << "round " << round;
    if (!held) continue;
    for (int core : workerCores) EXPECT_NE(core, callerCore) << "round " << round;
  }
  sched_setaffinity(0, sizeof(before), &before);
}

}  // namespace
