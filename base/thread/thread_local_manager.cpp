#include "base/thread/thread_local_manager.h"

#include <algorithm>

#include "base/thread/global_critical_section.h"

namespace VuskGameSDK4th::Base::Thread {

ThreadLocalManager* ThreadLocalManager::GetInstance() {
  return &Thread::GetLazySingleton<ThreadLocalManager>();
}

ThreadLocalManager::ThreadLocalManager() = default;

ThreadLocalManager::~ThreadLocalManager() = default;

void ThreadLocalManager::Add(ThreadLocalBase* local) {
  CCriticalLock lock(&m_Section);
  m_Locals.push_back(local);
}

void ThreadLocalManager::Remove(ThreadLocalBase* local) {
  CCriticalLock lock(&m_Section);
  std::erase(m_Locals, local);
}

void ThreadLocalManager::DetachAll() {
  CCriticalLock lock(&m_Section);
  for (ThreadLocalBase* local : m_Locals) local->SetDetached(true);
}

}  // namespace VuskGameSDK4th::Base::Thread
