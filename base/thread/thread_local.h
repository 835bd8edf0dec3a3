#pragma once
// Values kept per thread, keyed by thread id, under a lock. Every ThreadLocal registers with the
// ThreadLocalManager while it lives; a detached one no longer touches the manager when it goes (the
// manager may have gone first at process exit).

#include <memory>
#include <utility>
#include <vector>

#include "base/thread/critical_section.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Thread {

class ThreadLocalBase {
 public:
  /// Deletes the calling thread's entry.
  virtual void ReleaseCurrent() = 0;
  /// Deletes every entry.
  virtual void ReleaseAll() = 0;
  virtual void SetDetached(bool detached) = 0;
  virtual ~ThreadLocalBase() = default;
};

template <class T>
class ThreadLocal;

template <>
class ThreadLocal<int> : public ThreadLocalBase {
 public:
  ThreadLocal();
  ~ThreadLocal() override;
  ThreadLocal(const ThreadLocal&) = delete;
  ThreadLocal& operator=(const ThreadLocal&) = delete;

  /// The calling thread's value, or null when it has none. The pointer stays valid until the entry is
  /// released.
  int* Get();
  /// Sets the calling thread's value, creating its entry.
  void Set(int value);
  void ReleaseCurrent() override;
  void ReleaseAll() override;
  void SetDetached(bool detached) override;

 private:
  std::vector<std::pair<DWORD, std::unique_ptr<int>>> m_Entries;
  bool m_Detached = false;
  CCriticalSection m_Section;
};

}  // namespace VuskGameSDK4th::Base::Thread
