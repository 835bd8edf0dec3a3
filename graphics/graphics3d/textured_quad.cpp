#include "graphics/graphics3d/textured_quad.h"

#include <algorithm>

#include "base/math/vector3.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {
namespace {

// A corner closer to the eye than this (in units of the viewing distance) is treated as behind it.
constexpr float kNearestAllowed = 1.0e-3f;

void SetTexCoords(const FRect& src, int32_t tw, int32_t th, TexturedVertex out[4]) {
  const float fw = static_cast<float>(tw);
  const float fh = static_cast<float>(th);
  const float uL = src.left / fw, vT = src.top / fh, uR = src.right / fw, vB = src.bottom / fh;
  out[0].u = uL;
  out[0].v = vT;
  out[1].u = uR;
  out[1].v = vT;
  out[2].u = uL;
  out[2].v = vB;
  out[3].u = uR;
  out[3].v = vB;
}

}  // namespace

void BuildRectQuad(const FRect& dst, const FRect& src, int32_t textureWidth, int32_t textureHeight, DWORD color,
                   TexturedVertex out[4]) {
  const float xs[4] = {dst.left, dst.right, dst.left, dst.right};
  const float ys[4] = {dst.top, dst.top, dst.bottom, dst.bottom};
  for (int i = 0; i < 4; ++i) out[i] = {xs[i] - 0.5f, ys[i] - 0.5f, 0.0f, 1.0f, color, 0.0f, 0.0f};
  SetTexCoords(src, textureWidth, textureHeight, out);
}

bool BuildTransformedQuad(const Math::CMatrix& matrix, const FRect& dst, const FRect& src, int32_t textureWidth,
                          int32_t textureHeight, DWORD color, float centerX, float centerY, TexturedVertex out[4]) {
  const float distance = 7.0f * std::max(centerX, centerY);
  if (!(distance > 0.0f)) return false;
  Math::CVector3 center(centerX, centerY, 0.0f);
  center.Transform(matrix);
  const float xs[4] = {dst.left, dst.right, dst.left, dst.right};
  const float ys[4] = {dst.top, dst.top, dst.bottom, dst.bottom};
  TexturedVertex built[4];
  for (int i = 0; i < 4; ++i) {
    Math::CVector3 p(xs[i], ys[i], 0.0f);
    p.Transform(matrix);
    const float depth = distance + p.z;
    if (!(depth > kNearestAllowed * distance)) return false;
    // A corner left in the screen's plane (most quads, thousands a frame in a storm) is seen as it is: both
    // divisions would give exactly 1.
    const bool flat = depth == distance;
    const float g = flat ? 1.0f : distance / depth;
    built[i] = {(p.x - center.x) * g + center.x - 0.5f, (p.y - center.y) * g + center.y - 0.5f, flat ? 1.0f : 1.0f / g,
                g, color, 0.0f, 0.0f};
  }
  SetTexCoords(src, textureWidth, textureHeight, built);
  std::copy(built, built + 4, out);
  return true;
}

bool ClipViewport(const RECT& clip, DWORD targetWidth, DWORD targetHeight, const D3DVIEWPORT8& old,
                  D3DVIEWPORT8* out) {
  const int64_t left = std::max<int64_t>(clip.left, 0);
  const int64_t top = std::max<int64_t>(clip.top, 0);
  const int64_t right = std::min<int64_t>(clip.right, targetWidth);
  const int64_t bottom = std::min<int64_t>(clip.bottom, targetHeight);
  if (right <= left || bottom <= top) return false;
  *out = {static_cast<DWORD>(left), static_cast<DWORD>(top), static_cast<DWORD>(right - left),
          static_cast<DWORD>(bottom - top), old.MinZ, old.MaxZ};
  return true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
