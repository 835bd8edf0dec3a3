#pragma once
// A separable Gaussian blur on the 3D device: each pass runs a four-tap pixel shader over a source texture
// into a render-target texture, adding group after group of taps until the whole kernel is covered, along
// one axis. The blur transitions (38 to 40) blur the old scene more and more and the new one less and less
// while the new one fades in; the adventure engine's picture layers blur their pictures with the passes.

#include <cstdint>
#include <vector>

#include "graphics/transition/trans3d_base.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DTexture;

/// The kernel of a sigma: weights 0..radius (radius = 3 sigma truncated) and their two-sided total. A
/// negative sigma is its absolute value; sigma 0 is a copy (weight 1, total 1).
struct GaussianKernel {
  int32_t radius = 0;
  std::vector<float> weights;
  float total = 1.0f;
};
GaussianKernel MakeGaussianKernel(double sigma);

/// The destination (a render-target texture) receives the source blurred along one axis; the source is
/// untouched. False, with nothing changed, for a null argument or a device without four texture stages
/// and pixel shader 1.0; false when the quad cannot be made. The device's render target, depth surface,
/// viewport, depth, lighting, alpha-blend and cull states are put back; the blend factors are left adding.
bool GaussianBlurPassH(CD3DDevice* device, CD3DTexture* dest, CD3DTexture* source, double sigma);
bool GaussianBlurPassV(CD3DDevice* device, CD3DTexture* dest, CD3DTexture* source, double sigma);
/// The source stretched to the destination's size and blurred horizontally into it.
bool GaussianBlurFromTexture(CD3DDevice* device, CD3DTexture* dest, ITexture* source, double sigma);

/// Horizontal, vertical and both-axes blur of both scenes.
class CTrans3DBlur1 : public ITrans3DBase {
 public:
  int32_t GetType() override { return kTrans3DTypeBoth; }
  bool DrawBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) override;
};
class CTrans3DBlur2 : public ITrans3DBase {
 public:
  int32_t GetType() override { return kTrans3DTypeBoth; }
  bool DrawBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) override;
};
class CTrans3DBlur3 : public ITrans3DBase {
 public:
  int32_t GetType() override { return kTrans3DTypeBoth; }
  bool DrawBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) override;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
