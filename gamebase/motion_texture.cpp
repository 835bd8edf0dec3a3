#include "gamebase/motion_texture.h"

#include <algorithm>
#include <new>

#include "gamebase/motions.h"
#include "gamebase/texture_filter.h"

namespace VuskGameSDK4th::GameBase {

using Base::Graphics::Graphics3D::FRect;
using Base::Math::CMatrix;

void CMotionTextureBase::Update() {
  switch (m_State) {
    case kHidden:
      _UpdateHidden();
      break;
    case kIn:
      if (_StepIn()) Show();
      break;
    case kShown:
      _UpdateShown();
      break;
    case kOut:
      if (_StepOut()) Hide();
      break;
    default:
      break;
  }
}

void CMotionTextureBase::Draw() {
  CMatrix identity;
  Base::Math::MatrixIdentity(&identity);
  DrawTransform(identity);
}

void CMotionTextureBase::DrawTransform(const CMatrix& matrix) {
  switch (m_State) {
    case kHidden:
      _DrawHidden(matrix);
      break;
    case kIn:
      _DrawIn(matrix);
      break;
    case kShown:
      _DrawShown(matrix);
      break;
    case kOut:
      _DrawOut(matrix);
      break;
    default:
      break;
  }
}

void CMotionTextureBase::SetTexture(ITexture* texture) {
  m_pTexture = texture;
  if (texture == nullptr) return;
  const SIZE size = texture->GetSize();
  m_Source = {0, 0, size.cx, size.cy};
  Hide();
}

void CMotionTextureBase::StartIn() {
  if (m_State != kHidden && m_State != kOut) return;
  _InitIn();
  m_State = kIn;
}

void CMotionTextureBase::StartOut() {
  if (m_State != kIn && m_State != kShown) return;
  _InitOut();
  m_State = kOut;
}

void CMotionTextureBase::Show() {
  if (m_State == kShown) return;
  if (m_State == kIn) _EndIn();
  if (m_State == kOut) _EndOut();
  _SetToEnd();
  m_State = kShown;
}

void CMotionTextureBase::Hide() {
  if (m_State == kHidden) return;
  if (m_State == kIn) _EndIn();
  if (m_State == kOut) _EndOut();
  _SetToStart();
  m_State = kHidden;
}

void CMotionTextureBase::SetAlpha(int alpha) { m_Alpha = std::clamp(alpha, 0, 255); }

void CMotionTextureBase::_DrawShown(const CMatrix& matrix) { _DrawTexture(nullptr, matrix, 0, m_Alpha, false); }

CMatrix CMotionTextureBase::_PlaceMatrix(const CMatrix& matrix, int dy) const {
  CMatrix translation;
  Base::Math::MatrixTranslation(&translation, static_cast<float>(m_X), static_cast<float>(m_Y + dy), 0.0f);
  CMatrix placed;
  matrix.Multiply(placed, translation);
  return placed;
}

void CMotionTextureBase::_DrawTexture(const CMatrix* effect, const CMatrix& matrix, int dy, int alpha,
                                      bool linear) {
  if (m_pTexture == nullptr) return;
  CMatrix placed = _PlaceMatrix(matrix, dy);
  if (effect != nullptr) effect->Multiply(placed, placed);
  const float w = static_cast<float>(m_Source.right - m_Source.left);
  const float h = static_cast<float>(m_Source.bottom - m_Source.top);
  const FRect dst{0.0f, 0.0f, w, h};
  const FRect src{static_cast<float>(m_Source.left), static_cast<float>(m_Source.top),
                  static_cast<float>(m_Source.right), static_cast<float>(m_Source.bottom)};
  if (linear) SetTextureFilter(2, 2);
  m_pTexture->DrawRectTransform(&placed, dst, src, MotionColor(alpha));
  if (linear) SetTextureFilter(1, 1);
}

CMotionTextureBase* CMotionTextureFactory::Create(int id) {
  // Pairs from 2 on: an even id is the motion, the odd id after it the same motion with a fade.
  const bool fade = id % 2 == 1;
  if (id == 1) return new (std::nothrow) CFadeMotionTexture;
  if (id >= 2 && id <= 25) return new (std::nothrow) CZoomMotionTexture(id / 2, fade);
  if (id >= 26 && id <= 37) return new (std::nothrow) CMoveMotionTexture((id - 24) / 2, fade);
  if (id >= 38 && id <= 41) return new (std::nothrow) CRotateMotionTexture((id - 36) / 2, fade);
  if (id == 42 || id == 43) return new (std::nothrow) CZyamizyamiMotionTexture(id == 43);
  return new (std::nothrow) CNullMotionTexture;
}

}  // namespace VuskGameSDK4th::GameBase
