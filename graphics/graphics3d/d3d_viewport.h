#pragma once
// A device viewport value: X, Y, Width, Height in pixels and the depth range.

#include "platform/d3d8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DViewport : public D3DVIEWPORT8 {
 public:
  CD3DViewport() : D3DVIEWPORT8{0, 0, 0, 0, 0.0f, 1.0f} {}
  CD3DViewport(const CD3DViewport& other) : D3DVIEWPORT8(other) {}
  CD3DViewport& operator=(const CD3DViewport& other) {
    D3DVIEWPORT8::operator=(other);
    return *this;
  }
  virtual ~CD3DViewport() = default;

  void SetPosition(DWORD x, DWORD y) {
    X = x;
    Y = y;
  }
  void SetZRange(float minZ, float maxZ) {
    MinZ = minZ;
    MaxZ = maxZ;
  }
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
