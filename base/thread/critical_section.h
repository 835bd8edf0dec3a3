#pragma once
// The engine's counted critical section and its scoped lock. Misuse (a leave without an enter, destroying
// an entered section, a null section) is logged and ignored, never fatal.

#include <atomic>

#include "platform/win_types.h"
#include "platform/win_sync.h"

namespace VuskGameSDK4th::Base::Thread {

class ICriticalSection {
 public:
  virtual void Enter() = 0;
  virtual void Leave() = 0;
  virtual ~ICriticalSection() = default;
};

class CCriticalSection : public ICriticalSection {
 public:
  CCriticalSection();
  ~CCriticalSection() override;
  CCriticalSection(const CCriticalSection&) = delete;
  CCriticalSection& operator=(const CCriticalSection&) = delete;

  /// Recursive for the owning thread.
  void Enter() override;
  void Leave() override;
  /// Enter without waiting: false (and nothing held) when another thread holds the section.
  bool TryEnter();

 private:
  CRITICAL_SECTION m_Section;
  // Enter calls not yet matched by Leave, over all threads; changed only while the section is held.
  int m_EnterCount = 0;
  // The thread holding the section (0: none) and how many of the count are its own. A thread that finds
  // itself the holder enters again without going to the system's section: only the holder writes its own
  // id there, and it clears it before it lets the section go.
  std::atomic<DWORD> m_Owner{0};
  int m_OwnerDepth = 0;
};

/// Scoped lock; code that must wait leaves it, waits, and enters again.
class CCriticalLock {
 public:
  explicit CCriticalLock(ICriticalSection* section);
  virtual void Enter();
  virtual void Leave();
  virtual ~CCriticalLock();
  CCriticalLock(const CCriticalLock&) = delete;
  CCriticalLock& operator=(const CCriticalLock&) = delete;

 private:
  ICriticalSection* m_Section;
  int m_EnterCount = 0;
};

}  // namespace VuskGameSDK4th::Base::Thread
