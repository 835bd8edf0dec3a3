#pragma once
// Callbacks run on a thread of their own at the highest priority: each entry is called once after a first
// delay and then at an interval, a number of times or until killed. A callback runs without the timer's
// lock, so it may add, kill, pause and resume entries (its own too); only the timer thread changes the
// list it walks, other threads append to a pending list or flip flags.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/template/function_callback.h"
#include "base/template/function_callback_obj.h"
#include "base/thread/critical_section.h"
#include "base/thread/event.h"
#include "base/thread/thread.h"

namespace VuskGameSDK4th::Base::Timer {

class IIntervalTimer {
 public:
  virtual uint32_t Add(Template::function_callback* callable, uint32_t firstDelayMs, uint32_t intervalMs,
                       uint32_t repeatCount) = 0;
  virtual void Kill(uint32_t id) = 0;
  virtual void KillAll() = 0;
  virtual void Pause(uint32_t id) = 0;
  virtual void Resume(uint32_t id) = 0;
  virtual void WaitRemoved(uint32_t id) = 0;
  virtual ~IIntervalTimer() = default;
};

class CIntervalTimer : public IIntervalTimer, public Thread::CThread {
 public:
  /// Starts the timer thread at THREAD_PRIORITY_HIGHEST.
  CIntervalTimer();
  /// Kills every entry and joins the thread; the callables are deleted with their entries.
  ~CIntervalTimer() override;

  /// Takes ownership of `callable`; it is first called `firstDelayMs` after now, then every `intervalMs`
  /// measured from the previous call, `repeatCount` times in all (0: until killed). The id (never 0), or 0
  /// for a null callable.
  uint32_t Add(Template::function_callback* callable, uint32_t firstDelayMs, uint32_t intervalMs,
               uint32_t repeatCount) override;
  /// The entry is not called again; the timer thread frees it.
  void Kill(uint32_t id) override;
  void KillAll() override;
  /// Skipped until Resume, which keeps the time that was left to its next call.
  void Pause(uint32_t id) override;
  void Resume(uint32_t id) override;
  // The thread's own suspend count stays reachable beside the entry's Resume.
  using Thread::CThread::Resume;
  /// Returns once the entry is freed. With the timer thread stopped (and between passes) it frees the
  /// entry itself; called from a callback it returns at once, since the entry cannot be freed while the
  /// thread is inside that callback.
  void WaitRemoved(uint32_t id) override;

 protected:
  void ThreadProc() override;
  void OnStop() override;

 private:
  struct Entry {
    bool alive = true;
    uint32_t id = 0;
    Template::function_callback_obj<void> callback;
    uint32_t firstDelay = 0;
    uint32_t interval = 0;
    uint32_t repeatCount = 0;
    uint32_t stamp = 0;
    uint32_t calls = 0;
    bool paused = false;
    uint32_t pausedStamp = 0;
  };
  using EntryList = std::vector<std::unique_ptr<Entry>>;

  void _Merge();
  void _KillLocked(uint32_t id);
  static bool _Holds(const EntryList& list, uint32_t id);

  EntryList m_Active;   // walked and changed by the timer thread only
  EntryList m_Pending;  // added since the thread's last pass
  uint32_t m_NextId = 1;
  bool m_Walking = false;  // the thread is inside a pass (possibly in a callback, with the lock left)
  Thread::CEvent m_WakeEvent;
  Thread::CCriticalSection m_Lock;
};

}  // namespace VuskGameSDK4th::Base::Timer
