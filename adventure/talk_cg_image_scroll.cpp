#include "adventure/talk_cg_image_scroll.h"

#include <algorithm>
#include <cmath>

#include "base/auxiliary/debug_print.h"
#include "gamebase/texture_filter.h"

namespace VuskGameSDK4th::GameLibrary {

using Base::Math::CMatrix;
using namespace LayerMatrix;

namespace {
// Pixels a frame; a script's thousandths of a pixel never exceed this.
constexpr float kMaxSpeed = 4194304.0f;
}  // namespace

CTalkCgImageScrollBase::~CTalkCgImageScrollBase() {
  ClearAnimation();
  m_Texture.Release();
}

void CTalkCgImageScrollBase::SetRotate(int angle, int cx, int cy) {
  m_Angle = angle;
  m_RotateCenterX = cx, m_RotateCenterY = cy;
}

void CTalkCgImageScrollBase::GetRotate(int* angle, POINT* center) const {
  if (angle != nullptr) *angle = m_Angle;
  if (center != nullptr) *center = {m_RotateCenterX, m_RotateCenterY};
}

void CTalkCgImageScrollBase::SetBright(int bright) { m_Bright = std::clamp(bright, 0, 255); }

POINT CTalkCgImageScrollBase::GetPos() const {
  auto toInt = [](float v) { return static_cast<int>(std::clamp(v, -2147483520.0f, 2147483520.0f)); };
  return {toInt(m_X), toInt(m_Y)};
}

POINT CTalkCgImageScrollBase::GetSize() const {
  const SIZE size = m_Texture.GetSize();
  return {size.cx, size.cy};
}

bool CTalkCgImageScrollBase::Load(const std::string& fileName, float speed) {
  m_Texture.Release();
  SetPos(0, 0);
  SetRotate(0, 0, 0);
  m_Bright = 255;
  // A speed from a damaged save is kept finite and within what a script can ask for.
  m_Speed = std::isfinite(speed) ? std::clamp(speed, -kMaxSpeed, kMaxSpeed) : 0.0f;
  if (m_Speed != speed) Base::Auxiliary::DebugPrint("scroll speed %g out of range (%g used)", speed, m_Speed);
  return m_Texture.Load(fileName.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
}

void CTalkCgImageScrollBase::Update() {
  // Without a picture there is nothing to repeat, and no period to keep the coordinate within.
  if (!m_Texture.IsValid()) return;
  const SIZE size = m_Texture.GetSize();
  const int period = m_bVertical ? size.cy : size.cx;
  if (period <= 0) return;
  float& coordinate = m_bVertical ? m_Y : m_X;
  coordinate += m_Speed;
  const float p = static_cast<float>(period);
  // Whole periods are taken off at once, so a speed of a period or more a frame cannot carry the copies
  // away from the band they cover: forwards the coordinate stays in [0, period), backwards in (0, period].
  // (The coordinate truncated toward zero is at least the period exactly when the coordinate is; it is
  // at most 0 exactly when the coordinate is below 1.)
  if (m_Speed > 0.0f) {
    if (coordinate >= p) coordinate = std::fmod(coordinate, p);
  } else if (coordinate < 1.0f) {
    coordinate = std::fmod(coordinate, p) + p;
  }
}

void CTalkCgImageScrollBase::Draw() {
  if (!m_Texture.IsValid()) return;
  const SIZE size = m_Texture.GetSize();
  const float rcx = static_cast<float>(m_RotateCenterX), rcy = static_cast<float>(m_RotateCenterY);
  CMatrix layer = Then(Translation(m_X, m_Y), Translation(-rcx, -rcy));
  layer = Then(layer, Rotation(m_Angle));
  layer = Then(layer, Translation(rcx, rcy));
  if (EffectsOn()) layer = Then(layer, Translation(static_cast<float>(m_OffsetX), static_cast<float>(m_OffsetY)));

  const DWORD color = static_cast<DWORD>(m_Bright) << 24 | 0x00FFFFFFu;
  const float step = static_cast<float>(m_bVertical ? size.cy : size.cx);
  GameBase::SetTextureFilter(2, 2);
  for (const float copy : {1.0f, 0.0f, -1.0f, -2.0f}) {
    const float d = copy * step;
    const CMatrix m = Then(m_bVertical ? Translation(0.0f, d) : Translation(d, 0.0f), layer);
    switch (m_BlendMode) {
      case 0: m_Texture.DrawTransform(&m, 0.0f, 0.0f, color); break;
      case 1: m_Texture.DrawAddTransform(&m, 0.0f, 0.0f, color); break;
      case 2: m_Texture.DrawSubTransform(&m, 0.0f, 0.0f, color); break;
      default: break;
    }
  }
  GameBase::SetTextureFilter(1, 1);
}

}  // namespace VuskGameSDK4th::GameLibrary
