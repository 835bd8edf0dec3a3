#pragma once
// The list of live ThreadLocal objects. Those built during static initialisation are detached once start-up
// runs (DetachAll), so that at process exit they go without touching a manager that may be gone already.

#include <vector>

#include "base/template/function_callback.h"
#include "base/thread/critical_section.h"
#include "base/thread/thread_local.h"

namespace VuskGameSDK4th::Base::Thread {

/// Where a new manager hands its start-up callback: the process's start-up list, which lives in a library
/// above this one and installs itself here. Callbacks handed over before that wait and go to it on install.
using StartupRegistrar = void (*)(Template::function_callback* callable);
void InstallStartupRegistrar(StartupRegistrar registrar);

class ThreadLocalManager {
 public:
  /// Built on first use.
  static ThreadLocalManager* GetInstance();

  /// Registers DetachAll as a start-up callback. A manager whose callback reached the start-up list must
  /// outlive the start-up run (the process's own does); one still waiting for the list withdraws it.
  ThreadLocalManager();
  virtual ~ThreadLocalManager();
  ThreadLocalManager(const ThreadLocalManager&) = delete;
  ThreadLocalManager& operator=(const ThreadLocalManager&) = delete;

  void Add(ThreadLocalBase* local);
  /// Removes every entry of `local`.
  void Remove(ThreadLocalBase* local);
  /// Marks every ThreadLocal registered now as detached; what start-up does with them.
  void DetachAll();

 private:
  std::vector<ThreadLocalBase*> m_Locals;
  Template::function_callback* m_StartupCallback = nullptr;
  CCriticalSection m_Section;
};

}  // namespace VuskGameSDK4th::Base::Thread
