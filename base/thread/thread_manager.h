#pragma once
// The registry of running engine threads: shutdown stops them all and waits until all have ended.

#include <cstddef>
#include <vector>

#include "base/thread/critical_section.h"
#include "base/thread/event.h"
#include "base/thread/thread.h"

namespace VuskGameSDK4th::Base::Thread {

class IThreadManager {
 public:
  virtual bool StopAll() = 0;
  virtual void WaitAll() = 0;
  virtual void Register(IThread* thread) = 0;
  virtual void Unregister(IThread* thread) = 0;
  virtual ~IThreadManager() = default;
};

class CThreadManager : public IThreadManager {
 public:
  /// The process-wide registry every CThread registers with, built on first use.
  static CThreadManager* GetInstance();

  /// A registry of its own (the process uses GetInstance).
  CThreadManager();
  CThreadManager(const CThreadManager&) = delete;
  CThreadManager& operator=(const CThreadManager&) = delete;

  /// Only the first call does anything (later ones return false at once): stops every registered thread,
  /// again after each change of the registry, until none is left, or only the calling thread itself.
  bool StopAll() override;
  /// Returns once no thread is registered. Never holds the list lock while it waits.
  void WaitAll() override;
  void Register(IThread* thread) override;
  /// Removes the first entry of `thread`.
  void Unregister(IThread* thread) override;

  /// How many threads are registered now.
  size_t GetCount();

 private:
  std::vector<IThread*> m_Threads;  // in registration order
  // The id of the thread each entry registered on (its own body). A joined thread's object already
  // reports no id while its body still runs, so StopAll recognises its caller by this one too.
  std::vector<DWORD> m_RegisteredOn;
  CEvent m_StopAllChanged;
  CEvent m_WaitAllChanged;
  CCriticalSection m_ListSection;
  bool m_StoppedOnce = false;
  CCriticalSection m_StoppedSection;
};

}  // namespace VuskGameSDK4th::Base::Thread
