#include "graphics/graphics3d/restore3d_resource_manager.h"

#include <algorithm>

#include "graphics/graphics3d/app_window_link.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

IRestore3DResource::IRestore3DResource() { CRestore3DResourceManager::GetInstance(); }

void IRestore3DResource::Register() { CRestore3DResourceManager::GetInstance().Add(this, GetAppHWnd()); }

void IRestore3DResource::Unregister() { CRestore3DResourceManager::GetInstance().Remove(this); }

CRestore3DResourceManager& CRestore3DResourceManager::GetInstance() {
  // Built once under the singleton rule's locks; every texture operation asks for it, and once it stands
  // the answer cannot change, so later calls do not take those locks again.
  static CRestore3DResourceManager& instance = Thread::GetLazySingleton<CRestore3DResourceManager>();
  return instance;
}

bool CRestore3DResourceManager::_HasAlive(const std::vector<Entry>& list, IRestore3DResource* resource, HWND window) {
  return std::any_of(list.begin(), list.end(), [&](const Entry& e) {
    return e.alive && e.resource == resource && e.window == window;
  });
}

void CRestore3DResourceManager::Add(IRestore3DResource* resource, HWND window) {
  if (!resource) return;
  Thread::CCriticalLock lock(&m_Lock);
  if (!m_bInPass) {
    if (!_HasAlive(m_Entries, resource, window)) m_Entries.push_back({resource, window, true});
    return;
  }
  // The resource being processed re-registers itself when it rebuilds; its entry stays as it is.
  if (resource == m_pCurrent) return;
  if (_HasAlive(m_Entries, resource, window) || _HasAlive(m_Pending, resource, window)) return;
  m_Pending.push_back({resource, window, true});
}

void CRestore3DResourceManager::Remove(IRestore3DResource* resource) {
  Thread::CCriticalLock lock(&m_Lock);
  // A resource registered from two application windows has one entry for each; a destroyed resource must
  // leave none behind, or a later pass of the other window would call into freed memory.
  const auto matches = [&](const Entry& e) { return e.resource == resource; };
  if (!m_bInPass) {
    m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(), matches), m_Entries.end());
    return;
  }
  if (resource == m_pCurrent) return;
  for (Entry& e : m_Entries)
    if (matches(e)) e.alive = false;
  // A resource added and destroyed within one pass must not come back when the pending list is merged.
  m_Pending.erase(std::remove_if(m_Pending.begin(), m_Pending.end(), matches), m_Pending.end());
}

void CRestore3DResourceManager::_Pass(HWND window, void (IRestore3DResource::*operation)()) {
  Thread::CCriticalLock lock(&m_Lock);
  // A pass started from inside a pass (a resource finalising the device) runs over the same list safely:
  // the outer pass keeps its flag and does the merge.
  const bool outer = !m_bInPass;
  IRestore3DResource* const previous = m_pCurrent;
  m_bInPass = true;
  // By index: entries are only marked during a pass, never added to or erased from this list.
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    if (!m_Entries[i].alive || m_Entries[i].window != window) continue;
    m_pCurrent = m_Entries[i].resource;
    (m_pCurrent->*operation)();
    m_pCurrent = previous;
  }
  if (!outer) return;
  m_bInPass = false;
  m_Entries.insert(m_Entries.end(), m_Pending.begin(), m_Pending.end());
  m_Pending.clear();
  m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(), [](const Entry& e) { return !e.alive; }),
                  m_Entries.end());
}

void CRestore3DResourceManager::ReleaseAll(HWND window) { _Pass(window, &IRestore3DResource::ReleaseResource); }

void CRestore3DResourceManager::RestoreAll(HWND window) { _Pass(window, &IRestore3DResource::RestoreResource); }

void CRestore3DResourceManager::FinalizeAll(HWND window) { _Pass(window, &IRestore3DResource::FinalizeResource); }

int CRestore3DResourceManager::GetCount(HWND window) {
  Thread::CCriticalLock lock(&m_Lock);
  return static_cast<int>(std::count_if(m_Entries.begin(), m_Entries.end(),
                                        [&](const Entry& e) { return e.alive && e.window == window; }));
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
