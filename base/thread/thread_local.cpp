#include "base/thread/thread_local.h"

#include <algorithm>

#include "base/thread/thread_local_manager.h"
#include "platform/win_thread.h"

namespace VuskGameSDK4th::Base::Thread {

ThreadLocal<int>::ThreadLocal() { ThreadLocalManager::GetInstance()->Add(this); }

ThreadLocal<int>::~ThreadLocal() {
  ReleaseAll();
  bool detached;
  {
    CCriticalLock lock(&m_Section);
    detached = m_Detached;
  }
  if (!detached) ThreadLocalManager::GetInstance()->Remove(this);
}

int* ThreadLocal<int>::Get() {
  const DWORD self = GetCurrentThreadId();
  CCriticalLock lock(&m_Section);
  for (auto& entry : m_Entries) {
    if (entry.first == self) return entry.second.get();
  }
  return nullptr;
}

void ThreadLocal<int>::Set(int value) {
  const DWORD self = GetCurrentThreadId();
  CCriticalLock lock(&m_Section);
  for (auto& entry : m_Entries) {
    if (entry.first == self) {
      *entry.second = value;
      return;
    }
  }
  m_Entries.emplace_back(self, std::make_unique<int>(value));
}

void ThreadLocal<int>::ReleaseCurrent() {
  const DWORD self = GetCurrentThreadId();
  CCriticalLock lock(&m_Section);
  std::erase_if(m_Entries, [self](const auto& entry) { return entry.first == self; });
}

void ThreadLocal<int>::ReleaseAll() {
  CCriticalLock lock(&m_Section);
  m_Entries.clear();
}

void ThreadLocal<int>::SetDetached(bool detached) {
  CCriticalLock lock(&m_Section);
  m_Detached = detached;
}

}  // namespace VuskGameSDK4th::Base::Thread
