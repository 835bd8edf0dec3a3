#include "graphics/graphics2d/surface_locker.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

CSurfaceLocker::CSurfaceLocker(ISurface* surface)
    : m_Surface(surface), m_Locked(surface != nullptr && surface->Lock()) {}

CSurfaceLocker::~CSurfaceLocker() {
  if (m_Locked) m_Surface->Unlock();
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
