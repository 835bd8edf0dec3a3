#include "base/appframe/app_manager.h"

#include <algorithm>

#include "base/thread/application_attacher.h"
#include "base/thread/global_critical_section.h"
#include "platform/win_thread.h"

namespace VuskGameSDK4th::Base::AppFrame {

CAppManager& CAppManager::GetInstance() { return Thread::GetLazySingleton<CAppManager>(); }

CAppManager::CAppManager() {
  Thread::SetApplicationAttacher([](DWORD ownerThreadId) { GetInstance().AttachThread(ownerThreadId); });
}

CAppManager::~CAppManager() { Thread::SetApplicationAttacher(nullptr); }

DWORD CAppManager::CallingThreadId() { return GetCurrentThreadId(); }

CAppManager::Entry* CAppManager::Find(HWND hwnd) {
  if (!hwnd) {
    const DWORD self = CallingThreadId();
    for (Entry& e : m_Entries)
      if (e.owner == self || std::find(e.attached.begin(), e.attached.end(), self) != e.attached.end()) return &e;
    return nullptr;
  }
  for (Entry& e : m_Entries)
    if (e.app && e.app->GetHWnd() == hwnd) return &e;
  return nullptr;
}

IWindow* CAppManager::WindowOf(HWND hwnd) {
  Entry* e = Find(hwnd);
  return e && e->app ? e->app->GetWindow() : nullptr;
}

void CAppManager::RegisterAppBase(IAppBase* app, HWND hwnd) {
  Thread::CCriticalLock lock(&m_Lock);
  if (Entry* e = Find(hwnd))
    e->app = app;
  else
    m_Entries.push_back(Entry{CallingThreadId(), app, nullptr, {}});
}

void CAppManager::RegisterAppFrame(IAppFrame* frame, HWND hwnd) {
  Thread::CCriticalLock lock(&m_Lock);
  if (Entry* e = Find(hwnd))
    e->frame = frame;
  else
    m_Entries.push_back(Entry{CallingThreadId(), nullptr, frame, {}});
}

void CAppManager::UnregisterAppBase(IAppBase* app) {
  Thread::CCriticalLock lock(&m_Lock);
  for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
    if (it->app != app) continue;
    it->app = nullptr;
    if (!it->frame) m_Entries.erase(it);
    return;
  }
}

void CAppManager::UnregisterAppFrame(IAppFrame* frame) {
  Thread::CCriticalLock lock(&m_Lock);
  for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
    if (it->frame != frame) continue;
    it->frame = nullptr;
    if (!it->app) m_Entries.erase(it);
    return;
  }
}

IAppBase* CAppManager::GetAppBase(HWND hwnd) {
  Thread::CCriticalLock lock(&m_Lock);
  Entry* e = Find(hwnd);
  return e ? e->app : nullptr;
}

IAppFrame* CAppManager::GetAppFrame(HWND hwnd) {
  Thread::CCriticalLock lock(&m_Lock);
  Entry* e = Find(hwnd);
  return e ? e->frame : nullptr;
}

HWND CAppManager::GetHWnd() {
  Thread::CCriticalLock lock(&m_Lock);
  Entry* e = Find(nullptr);
  return e && e->app ? e->app->GetHWnd() : nullptr;
}

void CAppManager::AttachThread(DWORD ownerThreadId) {
  Thread::CCriticalLock lock(&m_Lock);
  const DWORD self = CallingThreadId();
  for (Entry& e : m_Entries)
    if (e.owner == ownerThreadId) e.attached.push_back(self);
}

std::vector<DWORD> CAppManager::GetAttachedThreads(DWORD ownerThreadId) {
  Thread::CCriticalLock lock(&m_Lock);
  std::vector<DWORD> threads;
  for (const Entry& e : m_Entries)
    if (e.owner == ownerThreadId) threads.insert(threads.end(), e.attached.begin(), e.attached.end());
  return threads;
}

// The hook list's own lock is held while hooks run, and a hook may ask this manager for its window; so the
// manager's lock is left before the list is touched, and the two are never taken in the other order.
void CAppManager::AddWinMsgHook(IWinMsgHook* hook, HWND hwnd) {
  Thread::CCriticalLock lock(&m_Lock);
  IWindow* window = WindowOf(hwnd);
  lock.Leave();
  if (window) window->AddHook(hook);
}

void CAppManager::RemoveWinMsgHook(IWinMsgHook* hook, HWND hwnd) {
  Thread::CCriticalLock lock(&m_Lock);
  IWindow* window = WindowOf(hwnd);
  lock.Leave();
  if (window) window->RemoveHook(hook);
}

}  // namespace VuskGameSDK4th::Base::AppFrame
