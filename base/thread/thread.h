#pragma once
// The engine's threads. While its body runs, a thread is registered with the process-wide thread manager,
// which is how the program stops every thread at shutdown. Bodies loop while IsRunning and sleep through
// WaitStop, so Stop ends them promptly.

#include <atomic>

#include "base/template/function_callback_obj.h"
#include "base/thread/critical_section.h"
#include "base/thread/event.h"
#include "base/thread/event_manual.h"
#include "platform/win_thread.h"

namespace VuskGameSDK4th::Base::Thread {

class IThread {
 public:
  virtual void ThreadProc() = 0;
  virtual bool Start(int priority) = 0;
  virtual void Join() = 0;
  virtual void Stop() = 0;
  virtual DWORD Suspend() = 0;
  virtual DWORD Resume() = 0;
  virtual bool IsRunning() = 0;
  virtual int GetPriority() = 0;
  virtual bool SetPriority(int priority) = 0;
  virtual DWORD GetThreadId() = 0;
  virtual DWORD WaitStop(DWORD ms) = 0;
  virtual ~IThread() = default;
  virtual void OnStop() = 0;
  virtual bool StartCallback(Template::function_callback* callable, int priority) = 0;
  virtual void SetCallback(Template::function_callback* callable) = 0;
};

class CThread : public IThread {
 public:
  /// The id of an object without a thread.
  static constexpr DWORD kNoThreadId = 0xFFFFFFFFu;
  /// Every engine thread gets a stack of 1 MiB.
  static constexpr unsigned kStackSize = 1048576;

  CThread();
  /// Joins a thread that still runs: its body uses this object until it ends. Thread classes stop and
  /// join in their own destructors, before their members go.
  ~CThread() override;
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  /// The body; empty here, overridden by the thread classes.
  void ThreadProc() override {}
  /// Ends a previous run, then starts a new thread (priority 0 keeps the default priority; any other
  /// value is applied before the body begins). Returns only after the new thread has registered with the
  /// thread manager; false when no thread could be made.
  bool Start(int priority) override;
  /// Stops the thread and, unless called from the thread itself, waits until it has ended.
  void Join() override;
  /// Asks the body to end: IsRunning turns false, the stop event is set, then OnStop runs.
  void Stop() override;
  /// The previous suspend count; 0 without a thread.
  DWORD Suspend() override;
  DWORD Resume() override;
  bool IsRunning() override;
  /// The priority last set; 0 (or false) without a thread.
  int GetPriority() override;
  bool SetPriority(int priority) override;
  /// kNoThreadId before the first start and after Join, 0 after a failed start.
  DWORD GetThreadId() override;
  /// From the thread itself with a nonzero time: sleeps until the time is up or Stop is called and
  /// returns the wait code. From any other thread, or with 0: returns 0 at once.
  DWORD WaitStop(DWORD ms) override;
  /// For thread classes that wait on an event of their own: set it here.
  void OnStop() override {}
  /// Takes ownership of `callable`, runs it as the body instead of ThreadProc, then Start.
  bool StartCallback(Template::function_callback* callable, int priority) override;
  /// Takes ownership of `callable` for the next Start.
  void SetCallback(Template::function_callback* callable) override;

 private:
  static unsigned ThreadEntry(void* self);
  void RunBody();

  HANDLE m_Handle = nullptr;
  // Read without the lock by the thread manager while it holds its list lock (Start may hold this
  // object's lock while it waits for the new thread to register).
  std::atomic<DWORD> m_ThreadId{kNoThreadId};
  std::atomic<bool> m_Running{false};
  CEvent m_StartEvent;
  CEventManual m_StopEvent;
  Template::function_callback_obj<void> m_Callback;
  // What the run being started calls: taken by Start, so a later SetCallback never changes a run under way.
  Template::function_callback_obj<void> m_RunCallback;
  // Guards the handle, the id and the callback; never held while waiting for the thread to end.
  CCriticalSection m_Section;
};

}  // namespace VuskGameSDK4th::Base::Thread
