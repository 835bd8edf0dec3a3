#include "graphics/transition/trans3d_wave.h"

#include "base/math/sin_table.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/texture.h"
#include "graphics/transition/trans3d_common.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {
namespace {

constexpr int kStrip = 4;

void DrawStrip(ITexture* scene, bool columns, int k, int d, int w, int h, DWORD color) {
  const float a = static_cast<float>(kStrip * k), b = static_cast<float>(kStrip * k + kStrip);
  const float fd = static_cast<float>(d), fw = static_cast<float>(w), fh = static_cast<float>(h);
  if (columns)
    scene->DrawRect({a, fd, b, fh + fd}, {a, 0.0f, b, fh}, color);
  else
    scene->DrawRect({fd, a, fw + fd, b}, {0.0f, a, fw, b}, color);
}

}  // namespace

bool DrawWave(const WaveMember& m, CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t p) {
  std::optional<bool> edge;
  switch (m.motion) {
    case WaveMotion::kOut: edge = TransEdgeOld(device, oldScene, p); break;
    case WaveMotion::kIn: edge = TransEdgeNew(device, newScene, p); break;
    case WaveMotion::kBoth: edge = TransEdgeBoth(device, oldScene, newScene, p); break;
  }
  if (edge) return *edge;

  int32_t phase = 0, step = kStrip, amplitude = 0;
  switch (m.motion) {
    case WaveMotion::kOut:
      phase = p;
      amplitude = p >> 2;
      break;
    case WaveMotion::kIn:
      phase = 1024 - p;
      amplitude = (1024 - p) >> 2;
      break;
    case WaveMotion::kBoth:
      phase = p;
      step = 8;
      amplitude = p < 512 ? p >> 1 : (1024 - p) >> 1;
      // The edges that shifted strips uncover show black.
      device->ClearTarget(0xFF000000);
      break;
  }
  ITexture* sized = m.motion == WaveMotion::kOut ? oldScene : newScene;
  const SIZE size = sized->GetSize();
  const int w = size.cx, h = size.cy;
  const int extent = m.columns ? w : h;
  if (extent < kStrip) return true;
  // Only whole strips: the last extent mod 4 lines are left out.
  for (int k = 0; kStrip * k + kStrip <= extent; ++k) {
    // The product stays in 32 bits (|A| <= 256) and shifts arithmetically, so negative shifts round down.
    const int32_t d = (Math::GetSin(phase + step * k) * amplitude) >> 16;
    switch (m.motion) {
      case WaveMotion::kOut: DrawStrip(oldScene, m.columns, k, d, w, h, TransFadeOutColor(p)); break;
      case WaveMotion::kIn: DrawStrip(newScene, m.columns, k, d, w, h, TransFadeInColor(p)); break;
      case WaveMotion::kBoth:
        DrawStrip(oldScene, m.columns, k, d, w, h, kTransOpaque);
        DrawStrip(newScene, m.columns, k, d, w, h, TransFadeInColor(p));
        break;
    }
  }
  return true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
