#pragma once
// The list of live ThreadLocal objects. Those built during static initialisation are detached once start-up
// runs (DetachAll), so that at process exit they go without touching a manager that may be gone already.

#include <vector>

#include "base/thread/critical_section.h"
#include "base/thread/thread_local.h"

namespace VuskGameSDK4th::Base::Thread {

class ThreadLocalManager {
 public:
  /// Built on first use.
  static ThreadLocalManager* GetInstance();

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
  CCriticalSection m_Section;
};

}  // namespace VuskGameSDK4th::Base::Thread
