/*
 * Keeps the placement as plain numbers and composes them into a matrix only when BuildTransform is
 * called, so the setters can run in any order and nothing cached can go stale. BuildTransform
 * reads neither the stored position nor the offset; its caller passes the final place in.
 */
#include "adventure/talk_cg_image_placed_base.h"

#include <algorithm>

#include "adventure/layer_matrix.h"

namespace VuskGameSDK4th::GameLibrary {

void CTalkCgImagePlacedBase::SetScale(float sx, float sy, int cx, int cy) {
  m_ScaleX = sx, m_ScaleY = sy;
  m_ScaleCenterX = cx, m_ScaleCenterY = cy;
}

void CTalkCgImagePlacedBase::SetRotate(int angle, int cx, int cy) {
  m_Angle = angle;
  m_RotateCenterX = cx, m_RotateCenterY = cy;
}

// Out-of-range values are pulled to the nearest end, so 300 is kept and read back as 255.
void CTalkCgImagePlacedBase::SetBright(int bright) { m_Bright = std::clamp(bright, 0, 255); }
void CTalkCgImagePlacedBase::SetBlur(int blur) { m_Blur = std::clamp(blur, 0, 255); }

// A null pointer skips that value, so callers can ask for just the parts they need.
void CTalkCgImagePlacedBase::GetScale(float* sx, float* sy, POINT* center) const {
  if (sx != nullptr) *sx = m_ScaleX;
  if (sy != nullptr) *sy = m_ScaleY;
  if (center != nullptr) *center = {m_ScaleCenterX, m_ScaleCenterY};
}

void CTalkCgImagePlacedBase::GetRotate(int* angle, POINT* center) const {
  if (angle != nullptr) *angle = m_Angle;
  if (center != nullptr) *center = {m_RotateCenterX, m_RotateCenterY};
}

void CTalkCgImagePlacedBase::ResetPlacement() {
  m_X = m_Y = 0;
  m_ScaleX = m_ScaleY = 1.0f;
  m_ScaleCenterX = m_ScaleCenterY = 0;
  m_Angle = 0;
  m_RotateCenterX = m_RotateCenterY = 0;
  m_Matrix = kIdentityMatrix;
  m_Bright = 255;
  m_Blur = 0;
}

Base::Math::CMatrix CTalkCgImagePlacedBase::BuildTransform(float px, float py) const {
  using namespace LayerMatrix;
  const float rcx = static_cast<float>(m_RotateCenterX), rcy = static_cast<float>(m_RotateCenterY);
  const float scx = static_cast<float>(m_ScaleCenterX), scy = static_cast<float>(m_ScaleCenterY);
  Base::Math::CMatrix layer;
  std::copy(m_Matrix.begin(), m_Matrix.end(), layer.m);
  Base::Math::CMatrix t = Then(Translation(-rcx, -rcy), Rotation(m_Angle));
  t = Then(t, Translation(rcx, rcy));
  // With scale 2 and centre x 100, x 150 becomes 50, then 100, then 200, while 100 stays put.
  t = Then(t, Translation(-scx, -scy));
  t = Then(t, Scaling(m_ScaleX, m_ScaleY));
  t = Then(t, Translation(scx, scy));
  // Applied before the final move, so this matrix works around the layer's own origin, not the
  // screen's.
  t = Then(t, layer);
  return Then(t, Translation(px, py));
}

}  // namespace VuskGameSDK4th::GameLibrary
