#include "graphics/transition/trans3d_blind.h"

#include <algorithm>

#include "graphics/graphics3d/texture.h"
#include "graphics/transition/trans3d_common.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {
namespace {

constexpr int kTogetherBand = 32;

// The part [from, to) of the band axis, across the whole other axis, drawn where it lies in the scene.
void DrawBand(ITexture* scene, bool columns, int from, int to, int w, int h, DWORD color) {
  const float a = static_cast<float>(from), b = static_cast<float>(to);
  if (columns)
    scene->Draw(a, 0.0f, {a, 0.0f, b, static_cast<float>(h)}, color);
  else
    scene->Draw(0.0f, a, {0.0f, a, static_cast<float>(w), b}, color);
}

}  // namespace

bool DrawBlind(const BlindMember& m, CD3DDevice* device, ITexture* scene, int32_t p) {
  if (const auto edge = TransEdgeNew(device, scene, p)) return *edge;
  const SIZE size = scene->GetSize();
  const int w = size.cx, h = size.cy;
  const int extent = m.columns ? w : h;
  const DWORD color = m.fade ? TransFadeInColor(p) : kTransOpaque;

  if (m.order == BlindOrder::kTogether) {
    const int g = p * kTogetherBand / 1024;
    if (extent <= 0) return true;
    // g = 0 still makes the (empty) draws.
    for (int s = 0; s < extent; s += kTogetherBand) DrawBand(scene, m.columns, s, s + g, w, h, color);
    return true;
  }

  const int c = extent >> 4;
  if (c == 0) return false;
  // Each band starts opening four units after the one before and needs c units to open, so the last one
  // finishes as the progress reaches its end.
  const int budget = p * (c + 4 * extent / c) / 1024;
  for (int i = 0; i * c < extent; ++i) {
    const int left = budget - 4 * i;
    // This band and the ones after it are still closed. Such a frame is drawn in full, but is reported
    // as false, which the container does not act on.
    if (left <= 0) return false;
    const int k = std::min(c, left);
    if (m.order == BlindOrder::kFromStart) {
      DrawBand(scene, m.columns, i * c, i * c + k, w, h, color);
    } else {
      const int b = extent - i * c;
      DrawBand(scene, m.columns, b - k, b, w, h, color);
    }
  }
  return true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
