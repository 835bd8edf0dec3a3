#include "platform/close_signal.h"

#include <signal.h>

#include <atomic>

#include "platform/fork_child.h"

namespace {

// A lock-free atomic is safe to store to from a signal handler.
std::atomic<int> g_Pending{0};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kCount = sizeof(kCloseSignals) / sizeof(kCloseSignals[0]);
// What each signal did before it was caught, restored by the release. Written at the program's start before
// its other threads exist, and at its end by the thread that wrote the exit save.
struct sigaction g_Before[kCount];
bool g_Caught[kCount] = {};

// A box that waits for its answer would hold the request until someone answers: it goes (its answer is the
// one a closed box gives), and the thread that showed it takes the request as ever.
void OnCloseSignal(int signal) {
  g_Pending.store(signal, std::memory_order_relaxed);
  platform::EndChildrenForClose();
}

}  // namespace

namespace platform {

void CatchCloseSignals() {
  struct sigaction action {};
  action.sa_handler = OnCloseSignal;
  sigemptyset(&action.sa_mask);
  // The handler stays for every later signal (no SA_RESETHAND): a second one arriving before the first was
  // taken must not end the process with nothing saved. SA_RESTART: no call of another thread fails with
  // EINTR because of it.
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kCount; ++i) {
    if (g_Caught[i] || sigaction(kCloseSignals[i], nullptr, &g_Before[i]) != 0) continue;
    // A signal the program was started to ignore (SIGHUP under nohup, SIGINT for a job in the background of
    // a shell) stays ignored.
    if (g_Before[i].sa_handler == SIG_IGN) continue;
    g_Caught[i] = sigaction(kCloseSignals[i], &action, nullptr) == 0;
  }
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

void ReleaseCloseSignals() {
  // A box from here on (the failed exit save's) waits for its answer; the next signal ends the process.
  KeepChildrenAfterClose();
  for (int i = 0; i < kCount; ++i) {
    if (!g_Caught[i]) continue;
    sigaction(kCloseSignals[i], &g_Before[i], nullptr);
    g_Caught[i] = false;
  }
}

void RequestCloseForLostDisplay() { g_Pending.store(kDisplayLost, std::memory_order_relaxed); }

int TakeCloseSignal() { return g_Pending.exchange(0, std::memory_order_relaxed); }

}  // namespace platform
