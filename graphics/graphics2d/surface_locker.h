#pragma once
// The scoped lock every software surface operation holds on each surface while it touches pixel memory.

#include "graphics/graphics2d/surface.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class CSurfaceLocker {
 public:
  // A null surface counts as not locked.
  explicit CSurfaceLocker(ISurface* surface);
  CSurfaceLocker(const CSurfaceLocker&) = delete;
  CSurfaceLocker& operator=(const CSurfaceLocker&) = delete;
  // Unlocks exactly when the lock succeeded.
  virtual ~CSurfaceLocker();

  bool IsLocked() const { return m_Locked; }

 private:
  ISurface* m_Surface;
  bool m_Locked;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
