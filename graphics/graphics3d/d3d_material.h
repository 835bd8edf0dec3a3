#pragma once
// A device material value (lighting is never on in the engine; the device keeps the current one).

#include "platform/d3d8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DMaterial : public D3DMATERIAL8 {
 public:
  CD3DMaterial() : D3DMATERIAL8{} {}
  CD3DMaterial(const CD3DMaterial& other) : D3DMATERIAL8(other) {}
  CD3DMaterial& operator=(const CD3DMaterial& other) {
    D3DMATERIAL8::operator=(other);
    return *this;
  }
  virtual ~CD3DMaterial() = default;

  void SetDiffuse(float r, float g, float b, float a) { Diffuse = {r, g, b, a}; }
  void SetAmbient(float r, float g, float b, float a) { Ambient = {r, g, b, a}; }
  void SetSpecular(float r, float g, float b, float a) { Specular = {r, g, b, a}; }
  void SetEmissive(float r, float g, float b, float a) { Emissive = {r, g, b, a}; }
  void SetPower(float power) { Power = power; }
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
