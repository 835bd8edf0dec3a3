#pragma once
// The texture side the device needs: the Direct3D texture to bind, and its level-0 surface to render into.
// The texture classes implement the rest.

#include "graphics/graphics2d/surface.h"
#include "platform/d3d8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DSurface;

class ID3DTexture : public Graphics2D::ISurface {
 public:
  /// Not AddRef'd; null while the texture is not created.
  virtual IDirect3DTexture8* GetD3DTexture() = 0;
  /// Level 0 held in GetD3DSurface until UnlockSurface.
  virtual bool LockSurface() = 0;
  virtual void UnlockSurface() = 0;
  virtual CD3DSurface* GetD3DSurface() = 0;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
