#include "graphics/graphics2d/direct_draw_surface_manager.h"

#include <algorithm>

#include "graphics/graphics2d/direct_draw_surface.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

CDirectDrawSurfaceManager& CDirectDrawSurfaceManager::GetInstance() {
  return Thread::GetLazySingleton<CDirectDrawSurfaceManager>();
}

void CDirectDrawSurfaceManager::Register(IDDrawSurface* surface, CDirectDraw* directDraw) {
  Thread::CCriticalLock lock(&m_Lock);
  if (m_Busy) {
    if (surface != m_pCurrent) m_Pending.push_back({surface, directDraw, true});
    return;
  }
  m_Entries.push_back({surface, directDraw, true});
}

void CDirectDrawSurfaceManager::Unregister(IDDrawSurface* surface) {
  Thread::CCriticalLock lock(&m_Lock);
  if (m_Busy) {
    for (Entry& e : m_Entries)
      if (e.surface == surface) e.alive = false;
    // A surface made and deleted inside the same pass never reaches the list.
    for (Entry& e : m_Pending)
      if (e.surface == surface) e.alive = false;
    return;
  }
  m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(), [surface](const Entry& e) { return e.surface == surface; }),
                  m_Entries.end());
}

void CDirectDrawSurfaceManager::ReleaseSurfacesOf(CDirectDraw* directDraw) {
  Thread::CCriticalLock lock(&m_Lock);
  m_Busy = true;
  for (size_t i = 0; i < m_Entries.size(); ++i) {
    if (m_Entries[i].directDraw != directDraw || !m_Entries[i].alive) continue;
    m_pCurrent = m_Entries[i].surface;
    m_pCurrent->Release();
    // The object is about to go: a later Create on this surface must not reach it.
    if (auto* surface = dynamic_cast<CDirectDrawSurface*>(m_pCurrent)) surface->DetachDirectDraw();
    m_Entries[i].alive = false;
    m_pCurrent = nullptr;
  }
  m_Busy = false;
  m_Entries.insert(m_Entries.end(), m_Pending.begin(), m_Pending.end());
  m_Pending.clear();
  m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(), [](const Entry& e) { return !e.alive; }),
                  m_Entries.end());
}

bool CDirectDrawSurfaceManager::Contains(const IDDrawSurface* surface) {
  Thread::CCriticalLock lock(&m_Lock);
  return std::any_of(m_Entries.begin(), m_Entries.end(),
                     [surface](const Entry& e) { return e.surface == surface && e.alive; });
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
