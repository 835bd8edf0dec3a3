#include "gamebase/button.h"

#include <algorithm>

#include "base/math/sin_table.h"
#include "gamebase/texture_filter.h"

namespace VuskGameSDK4th::GameBase {

using Base::Math::CMatrix;

namespace {
constexpr int kPulseEnd = 128;
constexpr int kPulseSteps = 8;
constexpr int kFilterPoint = 1;
constexpr int kFilterLinear = 2;
}  // namespace

void CButton::Release() {
  m_pTexture = nullptr;
  m_Divide.Release();
  m_bMouseOver = m_bMouseEntered = m_bPushed = m_bPushDownEvent = m_bPushUpEvent = m_bDisabled = false;
  m_PopUpCount = 0;
  m_Rect = {kNoHitRect, kNoHitRect, kNoHitRect, kNoHitRect};
}

bool CButton::Create(ITexture* texture, int columns, int rows, int normalColumn, int normalRow, int overColumn,
                     int overRow, int pushedColumn, int pushedRow, int pushedOverColumn, int pushedOverRow,
                     int disabledColumn, int disabledRow) {
  Release();
  if (texture == nullptr) return false;
  m_pTexture = texture;
  m_Columns = std::max(columns, 1);
  m_Rows = std::max(rows, 1);
  const int cells[5][2] = {{normalColumn, normalRow},
                           {overColumn, overRow},
                           {pushedColumn, pushedRow},
                           {pushedOverColumn, pushedOverRow},
                           {disabledColumn, disabledRow}};
  std::copy(&cells[0][0], &cells[0][0] + 10, &m_Cells[0][0]);
  m_Divide.Create(texture, m_Columns, m_Rows);
  SetPos(0, 0);
  return true;
}

namespace {
// A far side of the hit rectangle: a position read from a table may be anywhere in int's range, and the
// rectangle stops at its end rather than wrapping round to the other side.
int32_t FarSide(int32_t origin, int32_t extent) {
  const int64_t side = static_cast<int64_t>(origin) + extent;
  return static_cast<int32_t>(std::clamp<int64_t>(side, INT32_MIN, INT32_MAX));
}
}  // namespace

void CButton::SetPos(int x, int y) {
  m_X = x;
  m_Y = y;
  int w = 0, h = 0;
  m_Divide.GetCellSize(w, h);
  m_Rect = {x, y, FarSide(x, w), FarSide(y, h)};
}

void CButton::GetPos(int& x, int& y) {
  x = m_X;
  y = m_Y;
}

void CButton::SetRect(int left, int top, int right, int bottom) { m_Rect = {left, top, right, bottom}; }

void CButton::GetRect(int& left, int& top, int& right, int& bottom) {
  left = m_Rect.left;
  top = m_Rect.top;
  right = m_Rect.right;
  bottom = m_Rect.bottom;
}

bool CButton::_Gate() {
  if (!IsValid() || m_bDisabled) return false;
  if (m_bPushed && (!m_bIntersectDown || m_bAutoPushUp)) return false;
  if (!m_bPushed && !m_bIntersectUp) return false;
  return true;
}

bool CButton::IsIntersect(int x, int y) { return _Gate() && HitTest(x, y); }
bool CButton::IsIntersectMouse() { return _Gate() && m_bMouseOver; }

bool CButton::HitTest(int x, int y) {
  if (!IsValid()) return false;
  if (x < m_Rect.left || x >= m_Rect.right || y < m_Rect.top || y >= m_Rect.bottom) return false;
  return !m_bAlphaHit || HitTestAlpha(x, y);
}

ButtonLook CButton::GetLook() {
  if (m_bDisabled) return kLookDisabled;
  if (m_bPushed) return IsIntersectMouse() ? kLookPushedOver : kLookPushed;
  return IsIntersectMouse() ? kLookOver : kLookNormal;
}

bool CButton::HitTestAlpha(int x, int y) {
  const ButtonLook look = GetLook();
  const DWORD pixel = m_Divide.GetPixel(m_Cells[look][0], m_Cells[look][1], x - m_X, y - m_Y);
  return (pixel >> 24) != 0;
}

bool CButton::UpdateInput(int x, int y, bool clicked) {
  if (!IsValid()) return false;
  const bool wasOver = IsIntersectMouse();
  m_bMouseOver = m_bMouseEntered = m_bPushDownEvent = m_bPushUpEvent = false;
  if (m_bDisabled) return false;
  bool acted = false;
  if (clicked && IsIntersect(x, y)) {
    if (m_bPushed) {
      PushUp();
      m_bPushUpEvent = true;
    } else {
      PushDown();
      m_bPushDownEvent = true;
    }
    acted = true;
  }
  if (HitTest(x, y)) m_bMouseOver = true;
  if (IsIntersect(x, y) && !wasOver) m_bMouseEntered = true;
  return acted;
}

void CButton::PushDown() {
  if (!IsValid()) return;
  m_bPushed = true;
  m_bDisabled = false;
  m_PopUpCount = 0;
}

void CButton::PushUp() {
  if (!IsValid()) return;
  m_bPushed = false;
  m_bDisabled = false;
  m_PopUpCount = 0;
}

void CButton::Disable() {
  if (!IsValid()) return;
  m_bDisabled = true;
  m_PopUpCount = 0;
}

void CButton::UpdateFrame() {
  if (!IsValid() || m_bDisabled) return;
  if (m_bAutoPushUp && m_bPushed) {
    if (++m_PopUpCount >= m_AutoPushUpFrames) {
      PushUp();
      m_bPushUpEvent = true;
    }
  } else {
    m_PopUpCount = 0;
  }
}

void CButton::DrawTransform(DWORD color, const CMatrix& matrix) {
  if (!IsValid()) return;
  CMatrix translation, product;
  Base::Math::MatrixTranslation(&translation, static_cast<float>(m_X), static_cast<float>(m_Y), 0.0f);
  matrix.Multiply(product, translation);
  const ButtonLook look = GetLook();
  const int column = m_Cells[look][0], row = m_Cells[look][1];
  if (product.IsEqual(translation))
    m_Divide.Draw(column, row, static_cast<float>(m_X), static_cast<float>(m_Y), color);
  else
    m_Divide.DrawTransform(column, row, product, 0.0f, 0.0f, color);
}

void CButton::Draw(DWORD color) {
  CMatrix identity;
  Base::Math::MatrixIdentity(&identity);
  DrawTransform(color, identity);
}

void CButton::Restore() {
  if (!IsValid()) return;
  const bool over = m_bMouseOver, entered = m_bMouseEntered, pushed = m_bPushed, down = m_bPushDownEvent,
             up = m_bPushUpEvent, disabled = m_bDisabled;
  const RECT rect = m_Rect;
  const int x = m_X, y = m_Y;
  const auto& c = m_Cells;
  Create(m_pTexture, m_Columns, m_Rows, c[0][0], c[0][1], c[1][0], c[1][1], c[2][0], c[2][1], c[3][0], c[3][1],
         c[4][0], c[4][1]);
  m_bMouseOver = over;
  m_bMouseEntered = entered;
  m_bPushed = pushed;
  m_bPushDownEvent = down;
  m_bPushUpEvent = up;
  m_bDisabled = disabled;
  m_Rect = rect;
  m_X = x;
  m_Y = y;
}

// ---- CButtonEx -----------------------------------------------------------------------------------------

void CButtonEx::UpdateFrame() {
  if (!IsValid()) return;
  CButton::UpdateFrame();
  if (m_bDisabled) return;
  if (IsIntersectMouseFirst()) {
    if (m_bAutoPushUp && m_bPushed) {
      m_bPulse = false;
    } else {
      m_bPulse = true;
      m_Pulse.Init(0, kPulseEnd, kPulseSteps);
    }
  }
  if (IsIntersectMouse() && m_bPulse) {
    m_Pulse.Next();
    if (m_Pulse.IsEnd()) m_bPulse = false;
  }
}

bool CButtonEx::_Pulsing() { return IsIntersectMouse() && m_bPulse; }

void CButtonEx::GetPulseScale(float& sx, float& sy) {
  if (!_Pulsing()) {
    sx = sy = 1.0f;
    return;
  }
  const int v = m_Pulse.GetValue();
  sx = Base::Math::GetSinF(128 - v) * 0.5f + 1.0f;
  sy = Base::Math::GetSinF(256 - v) * 0.5f + 0.5f;
}

void CButtonEx::_DrawPulse(DWORD color) {
  float sx = 1.0f, sy = 1.0f;
  GetPulseScale(sx, sy);
  int w = 0, h = 0;
  GetSize(w, h);
  const float hw = static_cast<float>(w) / 2.0f, hh = static_cast<float>(h) / 2.0f;
  CMatrix toCentre, scaleBack, pulse;
  Base::Math::MatrixTranslation(&toCentre, -hw, -hh, 0.0f);
  scaleBack.Set(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, 1, 0, hw, hh, 0, 1);
  toCentre.Multiply(pulse, scaleBack);
  SetTextureFilter(kFilterLinear, kFilterLinear);
  CButton::DrawTransform(color, pulse);
  SetTextureFilter(kFilterPoint, kFilterPoint);
}

void CButtonEx::DrawTransform(DWORD color, const CMatrix& matrix) {
  // While the pulse runs it alone shapes the button; a caller's matrix applies again once it is over.
  if (_Pulsing())
    _DrawPulse(color);
  else
    CButton::DrawTransform(color, matrix);
}

void CButtonEx::Draw(DWORD color) {
  if (_Pulsing())
    _DrawPulse(color);
  else
    CButton::Draw(color);
}

}  // namespace VuskGameSDK4th::GameBase
