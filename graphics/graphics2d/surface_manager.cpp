#include "graphics/graphics2d/surface_manager.h"

#include <algorithm>

#include "base/thread/global_critical_section.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

CSurfaceManager& CSurfaceManager::GetInstance() { return Thread::GetLazySingleton<CSurfaceManager>(); }

void CSurfaceManager::Add(ISurface* surface, HWND window) {
  if (surface == nullptr) return;
  Thread::CCriticalLock lock(&m_Section);
  for (const Entry& e : m_Entries)
    if (e.surface == surface) return;
  m_Entries.push_back({surface, window, true});
}

void CSurfaceManager::Remove(ISurface* surface) {
  Thread::CCriticalLock lock(&m_Section);
  m_Entries.erase(std::remove_if(m_Entries.begin(), m_Entries.end(),
                                 [surface](const Entry& e) { return e.surface == surface; }),
                  m_Entries.end());
}

bool CSurfaceManager::Contains(const ISurface* surface) {
  Thread::CCriticalLock lock(&m_Section);
  return std::any_of(m_Entries.begin(), m_Entries.end(), [surface](const Entry& e) { return e.surface == surface; });
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
