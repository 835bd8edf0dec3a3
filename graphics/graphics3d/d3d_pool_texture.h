#pragma once
// The reusable texture the device's texture pool hands out: an ordinary texture that restores itself after
// a device reset (with no contents: what it held was drawn for one frame's effect). The pool keeps its
// reference count, byte size, shape and keep flag beside it.

#include "graphics/graphics3d/d3d_texture.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DPoolTexture : public CD3DTexture {
 public:
  CD3DPoolTexture() { SetAutoRestore(true); }

  using CD3DTexture::GetTextureSize;
  /// The allocated level's sides (powers of two), 0 while empty.
  void GetTextureSize(int& width, int& height) const {
    const SIZE size = GetTextureSize();
    width = size.cx;
    height = size.cy;
  }
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
