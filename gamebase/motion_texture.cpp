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

namespace {

template <class Motion>
CMotionTextureBase* Make() {
  return new (std::nothrow) Motion;
}

}  // namespace

CMotionTextureBase* CMotionTextureFactory::Create(int id) {
  // Ids 1 to 43 in order; from 2 on, an even id is a motion and the odd id after it the same with a fade.
  static constexpr CMotionTextureBase* (*kMakers[])() = {
      &Make<CFadeMotionTexture>,  // 1
      &Make<CZoom1MotionTexture>,  // 2
      &Make<CZoomFade1MotionTexture>,  // 3
      &Make<CZoom2MotionTexture>,  // 4
      &Make<CZoomFade2MotionTexture>,  // 5
      &Make<CZoom3MotionTexture>,  // 6
      &Make<CZoomFade3MotionTexture>,  // 7
      &Make<CZoom4MotionTexture>,  // 8
      &Make<CZoomFade4MotionTexture>,  // 9
      &Make<CZoom5MotionTexture>,  // 10
      &Make<CZoomFade5MotionTexture>,  // 11
      &Make<CZoom6MotionTexture>,  // 12
      &Make<CZoomFade6MotionTexture>,  // 13
      &Make<CZoom7MotionTexture>,  // 14
      &Make<CZoomFade7MotionTexture>,  // 15
      &Make<CZoom8MotionTexture>,  // 16
      &Make<CZoomFade8MotionTexture>,  // 17
      &Make<CZoom9MotionTexture>,  // 18
      &Make<CZoomFade9MotionTexture>,  // 19
      &Make<CZoom10MotionTexture>,  // 20
      &Make<CZoomFade10MotionTexture>,  // 21
      &Make<CZoom11MotionTexture>,  // 22
      &Make<CZoomFade11MotionTexture>,  // 23
      &Make<CZoom12MotionTexture>,  // 24
      &Make<CZoomFade12MotionTexture>,  // 25
      &Make<CMove1MotionTexture>,  // 26
      &Make<CMoveFade1MotionTexture>,  // 27
      &Make<CMove2MotionTexture>,  // 28
      &Make<CMoveFade2MotionTexture>,  // 29
      &Make<CMove3MotionTexture>,  // 30
      &Make<CMoveFade3MotionTexture>,  // 31
      &Make<CMove4MotionTexture>,  // 32
      &Make<CMoveFade4MotionTexture>,  // 33
      &Make<CMove5MotionTexture>,  // 34
      &Make<CMoveFade5MotionTexture>,  // 35
      &Make<CMove6MotionTexture>,  // 36
      &Make<CMoveFade6MotionTexture>,  // 37
      &Make<CRotate1MotionTexture>,  // 38
      &Make<CRotateFade1MotionTexture>,  // 39
      &Make<CRotate2MotionTexture>,  // 40
      &Make<CRotateFade2MotionTexture>,  // 41
      &Make<CZyamizyami1MotionTexture>,  // 42
      &Make<CZyamizyami2MotionTexture>,  // 43
  };
  constexpr int kCount = static_cast<int>(sizeof(kMakers) / sizeof(kMakers[0]));
  if (id >= 1 && id <= kCount) return kMakers[id - 1]();
  return new (std::nothrow) CNullMotionTexture;
}

}  // namespace VuskGameSDK4th::GameBase
