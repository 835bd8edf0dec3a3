#include "base/thread/thread_manager.h"

#include <algorithm>

#include "base/thread/global_critical_section.h"

namespace VuskGameSDK4th::Base::Thread {

CThreadManager* CThreadManager::GetInstance() { return &Thread::GetLazySingleton<CThreadManager>(); }

CThreadManager::CThreadManager() = default;

bool CThreadManager::StopAll() {
  {
    CCriticalLock lock(&m_StoppedSection);
    if (m_StoppedOnce) return false;
    m_StoppedOnce = true;
  }
  const DWORD self = GetCurrentThreadId();
  CCriticalLock lock(&m_ListSection);
  for (;;) {
    if (m_Threads.empty() ||
        (m_Threads.size() == 1 && (m_Threads.front()->GetThreadId() == self || m_RegisteredOn.front() == self)))
      break;
    // A copy: a thread's OnStop may unregister something on this thread while the lock is held.
    const std::vector<IThread*> threads = m_Threads;
    for (IThread* thread : threads) thread->Stop();
    lock.Leave();
    m_StopAllChanged.Wait(INFINITE);
    lock.Enter();
  }
  return true;
}

void CThreadManager::WaitAll() {
  CCriticalLock lock(&m_ListSection);
  while (!m_Threads.empty()) {
    lock.Leave();
    m_WaitAllChanged.Wait(INFINITE);
    lock.Enter();
  }
  // The event lets one waiter through per change: pass the wake on, so that every other caller waiting
  // here sees the empty registry too instead of waiting for a change that will never come.
  m_WaitAllChanged.Set();
}

void CThreadManager::Register(IThread* thread) {
  CCriticalLock lock(&m_ListSection);
  m_Threads.push_back(thread);
  m_RegisteredOn.push_back(GetCurrentThreadId());
  m_StopAllChanged.Set();
  m_WaitAllChanged.Set();
}

void CThreadManager::Unregister(IThread* thread) {
  CCriticalLock lock(&m_ListSection);
  auto it = std::find(m_Threads.begin(), m_Threads.end(), thread);
  if (it != m_Threads.end()) {
    m_RegisteredOn.erase(m_RegisteredOn.begin() + (it - m_Threads.begin()));
    m_Threads.erase(it);
  }
  m_StopAllChanged.Set();
  m_WaitAllChanged.Set();
}

size_t CThreadManager::GetCount() {
  CCriticalLock lock(&m_ListSection);
  return m_Threads.size();
}

}  // namespace VuskGameSDK4th::Base::Thread
