#include "platform/fork_child.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>

namespace platform {
namespace {

// The marked descriptors, each stored as its number + 1 (0: a free place). Guarded by a spin lock that the
// fork's prepare handler takes too, so that no fork falls between a mark and its descriptor's close: a
// child never closes a number that has meanwhile been given to another file, nor keeps a marked one. A
// spin lock, not a mutex: the child releases it with an atomic store, which a child of a threaded process
// may do.
constexpr int kPlaces = 256;
std::atomic<int> g_marked[kPlaces];
std::atomic_flag g_guard = ATOMIC_FLAG_INIT;

void Lock() {
  while (g_guard.test_and_set(std::memory_order_acquire)) sched_yield();
}
void Unlock() { g_guard.clear(std::memory_order_release); }

// Plain values (no constructor or destructor of a thread's own), so reading them in the child takes no
// lock of the dynamic loader.
thread_local bool t_childrenEndWithThread = false;
thread_local pid_t t_process = 0;  // this process, as the thread that set the mark saw it

void BeforeFork() { Lock(); }
void AfterForkInParent() { Unlock(); }
void AfterForkInChild() {
  // The child's copies go; the descriptions, and their locks, stay with the parent.
  for (std::atomic<int>& place : g_marked) {
    const int stored = place.load(std::memory_order_relaxed);
    if (stored == 0) continue;
    close(stored - 1);
    place.store(0, std::memory_order_relaxed);
  }
  Unlock();
  if (!t_childrenEndWithThread) return;
  t_childrenEndWithThread = false;  // the child's own children are not bound to it
  // The signal comes when the thread that forked ends (with the process at the latest). A parent that died
  // before this line sends none: the child then has another parent already (the reaper that took it, never
  // a new process under the old number, which the reaper existed before).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != t_process) raise(SIGKILL);
}

bool RegisterHandlers() {
  static const bool registered = pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild) == 0;
  return registered;
}

}  // namespace

bool CloseInForkedChildren(int fd) {
  if (fd < 0 || !RegisterHandlers()) return false;
  Lock();
  bool placed = false;
  for (std::atomic<int>& place : g_marked) {
    if (place.load(std::memory_order_relaxed) != 0) continue;
    place.store(fd + 1, std::memory_order_relaxed);
    placed = true;
    break;
  }
  Unlock();
  return placed;
}

void CloseMarkedDescriptor(int fd) {
  if (fd < 0) return;
  Lock();
  for (std::atomic<int>& place : g_marked)
    if (place.load(std::memory_order_relaxed) == fd + 1) place.store(0, std::memory_order_relaxed);
  close(fd);
  Unlock();
}

ForkedChildrenEndWithThisThread::ForkedChildrenEndWithThisThread() : m_outer(t_childrenEndWithThread) {
  RegisterHandlers();
  t_process = getpid();
  t_childrenEndWithThread = true;
}

ForkedChildrenEndWithThisThread::~ForkedChildrenEndWithThisThread() { t_childrenEndWithThread = m_outer; }

}  // namespace platform
