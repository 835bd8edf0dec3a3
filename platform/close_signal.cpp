#include "platform/close_signal.h"

#include <signal.h>

#include <atomic>

namespace {

// A lock-free atomic is safe to store to from a signal handler.
std::atomic<int> g_Pending{0};
static_assert(std::atomic<int>::is_always_lock_free);

void OnCloseSignal(int signal) { g_Pending.store(signal, std::memory_order_relaxed); }

}  // namespace

namespace platform {

void CatchCloseSignals() {
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  // SA_RESETHAND: the second signal finds the default action again. SA_RESTART: no call of another thread
  // fails with EINTR because of it.
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
}

int TakeCloseSignal() { return g_Pending.exchange(0, std::memory_order_relaxed); }

}  // namespace platform
