#include "gamebase/motions.h"

#include <algorithm>

#include "base/math/sin_table.h"

namespace VuskGameSDK4th::GameBase {

using Base::Math::CMatrix;
using Base::Math::GetSin;
using Base::Math::GetSinF;

namespace {

constexpr CCounterMotionTexture::Range kFadeRange{0, 256};

// The matrix that scales by (sx, sy) about (ax, ay): the translation to the anchor, then the scale with the
// translation back in its last row.
CMatrix ScaleAbout(float sx, float sy, float ax, float ay) {
  CMatrix toAnchor, scale, out;
  Base::Math::MatrixTranslation(&toAnchor, -ax, -ay, 0.0f);
  scale.Set(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, ax, ay, 0, 1);
  toAnchor.Multiply(out, scale);
  return out;
}

}  // namespace

// ---- counters and hooks ----------------------------------------------------------------------------------

void CCounterMotionTexture::_AddCounter(Range range) {
  if (m_Count >= static_cast<int>(m_Counters.size())) return;
  m_Ranges[m_Count++] = range;
}

void CCounterMotionTexture::_Reinit() {
  for (int i = 0; i < m_Count; ++i) {
    const int pos = m_Counters[i].GetPos();
    m_Counters[i].Init(m_Ranges[i].start, m_Ranges[i].end, m_Frames);
    m_Counters[i].SetPos(pos);
  }
}

void CCounterMotionTexture::_SetToEnd() {
  for (int i = 0; i < m_Count; ++i) {
    m_Counters[i].Init(m_Ranges[i].start, m_Ranges[i].end, m_Frames);
    m_Counters[i].SetPos(m_Frames);
  }
}

void CCounterMotionTexture::_SetToStart() {
  for (int i = 0; i < m_Count; ++i) {
    m_Counters[i].Init(m_Ranges[i].start, m_Ranges[i].end, m_Frames);
    m_Counters[i].SetPos(0);
  }
}

bool CCounterMotionTexture::_StepIn() {
  bool ended = true;
  for (int i = 0; i < m_Count; ++i) {
    m_Counters[i].Next();
    ended = ended && m_Counters[i].IsEnd();
  }
  return ended;
}

bool CCounterMotionTexture::_StepOut() {
  bool ended = true;
  for (int i = 0; i < m_Count; ++i) {
    m_Counters[i].Prev();
    ended = ended && m_Counters[i].IsStart();
  }
  return ended;
}

int CCounterMotionTexture::_FadedAlpha(bool fade) const {
  if (!fade || m_Count == 0) return m_Alpha;
  return m_Counters[m_Count - 1].GetValue() * m_Alpha / 256;
}

// ---- fade ------------------------------------------------------------------------------------------------

CFadeMotionTexture::CFadeMotionTexture() {
  _AddCounter(kFadeRange);
  Hide();
}

void CFadeMotionTexture::_DrawIn(const CMatrix& matrix) { _DrawTexture(nullptr, matrix, 0, _FadedAlpha(true), false); }

// ---- zoom ------------------------------------------------------------------------------------------------

namespace {
constexpr ZoomRow::Scale kOne{1.0f, 0.0f, false, 0};
constexpr ZoomRow::Scale Linear(float base, float gain) { return {base, gain, true, 0}; }
constexpr ZoomRow::Scale Sine(float base, float gain, int phase) { return {base, gain, false, phase}; }
}  // namespace

const ZoomRow kZoomTable[12] = {
    {0, 1024, Linear(0.0f, 1.0f), Linear(0.0f, 1.0f), 0.5f, 0.5f},                 // grows from nothing
    {0, 1024, Linear(2.0f, -1.0f), Linear(2.0f, -1.0f), 0.5f, 0.5f},               // shrinks from double size
    {0, 384, Sine(1.0f, 0.7f, 128), Sine(1.0f, 0.7f, 128), 0.5f, 0.5f},            // 1.7, 1, 0.3, 1
    {256, 640, Sine(1.0f, 0.7f, 128), Sine(1.0f, 0.7f, 128), 0.5f, 0.5f},          // 0.3, 1, 1.7, 1
    {0, 512, Sine(1.0f, 0.6f, 0), Sine(1.0f, 0.6f, 256), 0.5f, 0.5f},              // wide first wobble
    {0, 512, Sine(1.0f, 0.6f, 256), Sine(1.0f, 0.6f, 0), 0.5f, 0.5f},              // tall first wobble
    {0, 128, Sine(1.0f, 1.0f, 128), Sine(1.0f, 1.0f, 384), 0.5f, 0.5f},            // wide and flat to full
    {0, 128, Sine(1.0f, 1.0f, 384), Sine(1.0f, 1.0f, 128), 0.5f, 0.5f},            // narrow and tall to full
    {0, 128, kOne, Sine(0.0f, 1.0f, 0), 0.5f, 0.0f},                               // unfolds down
    {0, 128, kOne, Sine(0.0f, 1.0f, 0), 0.5f, 1.0f},                               // unfolds up
    {0, 128, Sine(0.0f, 1.0f, 0), kOne, 0.0f, 0.5f},                               // unfolds right
    {0, 128, Sine(0.0f, 1.0f, 0), kOne, 1.0f, 0.5f},                               // unfolds left
};

namespace {
float Evaluate(const ZoomRow::Scale& s, int v) {
  if (s.gain == 0.0f) return s.base;
  // v / 1024 is exact in single precision, so (1024 - v) / 1024 + 1 and 2 - v / 1024 are the same float.
  const float f = s.linear ? static_cast<float>(v) / 1024.0f : GetSinF(v + s.phase);
  if (s.base == 0.0f && s.gain == 1.0f) return f;
  return s.base + s.gain * f;
}
}  // namespace

CZoomMotionTexture::CZoomMotionTexture(int number, bool fade) : m_Number(std::clamp(number, 1, 12)), m_Fade(fade) {
  const ZoomRow& row = kZoomTable[m_Number - 1];
  _AddCounter({row.start, row.end});
  if (fade) _AddCounter(kFadeRange);
  Hide();
}

void CZoomMotionTexture::Scale(int number, int v, float& sx, float& sy) {
  const ZoomRow& row = kZoomTable[std::clamp(number, 1, 12) - 1];
  sx = Evaluate(row.sx, v);
  sy = Evaluate(row.sy, v);
}

void CZoomMotionTexture::_DrawIn(const CMatrix& matrix) {
  if (m_pTexture == nullptr) return;
  const ZoomRow& row = kZoomTable[m_Number - 1];
  const float w = static_cast<float>(m_Source.right - m_Source.left);
  const float h = static_cast<float>(m_Source.bottom - m_Source.top);
  float sx = 0, sy = 0;
  Scale(m_Number, m_Counters[0].GetValue(), sx, sy);
  const CMatrix effect = ScaleAbout(sx, sy, w * row.anchorX, h * row.anchorY);
  _DrawTexture(&effect, matrix, 0, _FadedAlpha(m_Fade), true);
}

// ---- move ------------------------------------------------------------------------------------------------

const MoveRow kMoveTable[6] = {
    {1024, 2, 0, -1},   // rises by half its height and settles back
    {1024, 2, 0, 1},    // sinks and rises back
    {1024, 1, 0, -1},   // rises, comes back, sinks, comes back
    {1024, 1, 0, 1},    // sinks, comes back, rises, comes back
    {128, 0, 128, 1},   // starts half its height lower
    {128, 0, 384, 1},   // starts half its height higher
};

CMoveMotionTexture::CMoveMotionTexture(int number, bool fade) : m_Number(std::clamp(number, 1, 6)), m_Fade(fade) {
  _AddCounter({0, kMoveTable[m_Number - 1].end});
  if (fade) _AddCounter(kFadeRange);
  Hide();
}

int CMoveMotionTexture::Offset(int number, int v, int h) {
  const MoveRow& row = kMoveTable[std::clamp(number, 1, 6) - 1];
  const int k = (v >> row.shift) + row.add;
  const int m = row.sign * (h / 2);
  // The shift of a negative product rounds towards minus infinity (an arithmetic shift), as the curve's
  // values were tuned with.
  return static_cast<int>((static_cast<int64_t>(GetSin(k)) * m) >> 16);
}

void CMoveMotionTexture::_DrawIn(const CMatrix& matrix) {
  if (m_pTexture == nullptr) return;
  const int dy = Offset(m_Number, m_Counters[0].GetValue(), m_Source.bottom - m_Source.top);
  _DrawTexture(nullptr, matrix, dy, _FadedAlpha(m_Fade), false);
}

// ---- rotate ----------------------------------------------------------------------------------------------

CRotateMotionTexture::CRotateMotionTexture(int number, bool fade)
    : m_Number(std::clamp(number, 1, 2)), m_Fade(fade) {
  _AddCounter({0, 1024});  // angle
  _AddCounter({0, 1024});  // scale
  if (fade) _AddCounter(kFadeRange);
  Hide();
}

int CRotateMotionTexture::Angle(int a) {
  // A quarter turn of the sine eases two whole turns: fast at first, slowing towards the end.
  const int g = a / 8;
  return static_cast<int>((static_cast<int64_t>(GetSin(g)) * 1024) >> 16);
}

void CRotateMotionTexture::_DrawIn(const CMatrix& matrix) {
  if (m_pTexture == nullptr) return;
  const float w = static_cast<float>(m_Source.right - m_Source.left);
  const float h = static_cast<float>(m_Source.bottom - m_Source.top);
  const float cx = w / 2.0f, cy = h / 2.0f;
  const int q = m_Counters[1].GetValue();
  const float s = m_Number == 1 ? static_cast<float>(q) / 1024.0f : static_cast<float>(1024 - q) / 1024.0f + 1.0f;
  const int theta = Angle(m_Counters[0].GetValue());
  const float sn = GetSinF(theta), cs = Base::Math::GetCosF(theta);
  CMatrix toCentre, rotation, back, effect;
  Base::Math::MatrixTranslation(&toCentre, -cx, -cy, 0.0f);
  rotation.Set(cs, sn, 0, 0, -sn, cs, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  back.Set(s, 0, 0, 0, 0, s, 0, 0, 0, 0, 1, 0, cx, cy, 0, 1);
  toCentre.Multiply(effect, rotation);
  effect.Multiply(effect, back);
  _DrawTexture(&effect, matrix, 0, _FadedAlpha(m_Fade), true);
}

}  // namespace VuskGameSDK4th::GameBase
