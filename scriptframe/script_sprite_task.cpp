#include "scriptframe/script_sprite_task.h"

#include <algorithm>

#include "gamebase/texture_filter.h"

namespace VuskGameSDK4th::GameFrameWithScript {

using Base::Math::CMatrix;

namespace {
// The widgets' angles count 1024 to a turn.
constexpr float kRadiansPerUnit = 6.2831855f / 1024.0f;
constexpr uint32_t kColorKey = 0xFF00FF00;
constexpr int kPointFilter = 1;
constexpr int kLinearFilter = 2;

DWORD BrightColor(int bright) { return (static_cast<DWORD>(bright) << 24) | 0xFFFFFFu; }
}  // namespace

void CGameScript_SpriteBase::SetBright(int bright) { m_Bright = std::clamp(bright, 0, 255); }

void CGameScript_SpriteBase::SetScale(float scaleX, float scaleY, int centerX, int centerY) {
  m_ScaleX = scaleX;
  m_ScaleY = scaleY;
  m_ScaleCenterX = centerX;
  m_ScaleCenterY = centerY;
}

void CGameScript_SpriteBase::SetRotate(int angleX, int angleY, int angleZ, int centerX, int centerY) {
  m_RotateX = angleX;
  m_RotateY = angleY;
  m_RotateZ = angleZ;
  m_RotateCenterX = centerX;
  m_RotateCenterY = centerY;
}

CMatrix ScaleRotateMatrix(float scaleX, float scaleY, int scaleCenterX, int scaleCenterY, int angleX, int angleY,
                          int angleZ, int rotateCenterX, int rotateCenterY) {
  CMatrix to, scale, from, scalePart, rotatePart, rotate, m;
  Base::Math::MatrixTranslation(&to, static_cast<float>(-scaleCenterX), static_cast<float>(-scaleCenterY), 0);
  Base::Math::MatrixScaling(&scale, scaleX, scaleY, 0);
  Base::Math::MatrixTranslation(&from, static_cast<float>(scaleCenterX), static_cast<float>(scaleCenterY), 0);
  to.Multiply(scalePart, scale);
  scalePart.Multiply(scalePart, from);

  Base::Math::MatrixTranslation(&to, static_cast<float>(-rotateCenterX), static_cast<float>(-rotateCenterY), 0);
  Base::Math::MatrixRotation(&rotate, angleX * kRadiansPerUnit, angleY * kRadiansPerUnit, angleZ * kRadiansPerUnit);
  Base::Math::MatrixTranslation(&from, static_cast<float>(rotateCenterX), static_cast<float>(rotateCenterY), 0);
  to.Multiply(rotatePart, rotate);
  rotatePart.Multiply(rotatePart, from);

  scalePart.Multiply(m, rotatePart);
  return m;
}

CMatrix CGameScript_SpriteBase::GetMatrix() const {
  CMatrix move;
  CMatrix m = ScaleRotateMatrix(m_ScaleX, m_ScaleY, m_ScaleCenterX, m_ScaleCenterY, m_RotateX, m_RotateY, m_RotateZ,
                                m_RotateCenterX, m_RotateCenterY);
  Base::Math::MatrixTranslation(&move, static_cast<float>(m_PosX), static_cast<float>(m_PosY), 0);
  m.Multiply(m, move);
  return m;
}

void CGameScript_SpriteBase::_ResetPlacement(int width, int height) {
  m_bLinear = true;
  m_PosX = m_PosY = 0;
  m_Bright = 255;
  m_ScaleX = m_ScaleY = 1.0f;
  m_ScaleCenterX = m_RotateCenterX = width / 2;
  m_ScaleCenterY = m_RotateCenterY = height / 2;
  m_RotateX = m_RotateY = m_RotateZ = 0;
}

ITexture* CGameScript_SpriteBase::_TakePicture(const char* file, bool loadFlag) {
  if (m_pTexturePool == nullptr || file == nullptr) return nullptr;
  return m_pTexturePool->GetTexture(file, loadFlag, kColorKey);
}

void CGameScript_SpriteBase::_GiveBackPicture() {
  if (m_pTexture != nullptr && m_pTexturePool != nullptr) m_pTexturePool->ReleaseTexture(m_pTexture);
  m_pTexture = nullptr;
  m_bLoaded = false;
}

// ---- whole picture -----------------------------------------------------------------------------------------

bool CGameScript_SpriteTask::Load(const char* file, bool loadFlag) {
  Release();
  m_pTexture = _TakePicture(file, loadFlag);
  if (m_pTexture == nullptr) return false;
  m_bLoaded = true;
  int width = 0, height = 0;
  GetSize(width, height);
  _ResetPlacement(width, height);
  return true;
}

void CGameScript_SpriteTask::Release() { _GiveBackPicture(); }

void CGameScript_SpriteTask::GetSize(int& width, int& height) const {
  width = height = 0;
  if (m_pTexture == nullptr) return;
  const SIZE size = m_pTexture->GetSize();
  width = size.cx;
  height = size.cy;
}

void CGameScript_SpriteTask::Draw() {
  if (!m_bLoaded || m_pTexture == nullptr) return;
  const CMatrix m = GetMatrix();
  if (m_bLinear) GameBase::SetTextureFilter(kLinearFilter, kLinearFilter);
  m_pTexture->DrawTransform(&m, 0, 0, BrightColor(m_Bright));
  if (m_bLinear) GameBase::SetTextureFilter(kPointFilter, kPointFilter);
}

// ---- one cell of a grid ------------------------------------------------------------------------------------

bool CGameScript_DivideSpriteTask::Load(const char* file, bool loadFlag, int columns, int rows) {
  Release();
  m_pTexture = _TakePicture(file, loadFlag);
  if (m_pTexture == nullptr) return false;
  m_bLoaded = true;
  m_DivideTexture.Create(m_pTexture, std::max(columns, 1), std::max(rows, 1));
  int width = 0, height = 0;
  GetCellSize(width, height);
  _ResetPlacement(width, height);
  m_CellX = m_CellY = 0;
  return true;
}

void CGameScript_DivideSpriteTask::Release() {
  m_DivideTexture.Release();
  _GiveBackPicture();
}

void CGameScript_DivideSpriteTask::GetCellSize(int& width, int& height) const {
  m_DivideTexture.GetCellSize(width, height);
}

void CGameScript_DivideSpriteTask::Draw() {
  if (!m_bLoaded || m_Bright <= 0) return;
  _Draw(GetMatrix(), BrightColor(m_Bright));
}

void CGameScript_DivideSpriteTask::DrawWithParent(const CMatrix& parent, int alpha) {
  if (!m_bLoaded || m_Bright <= 0) return;
  CMatrix m = GetMatrix();
  m.Multiply(m, parent);
  // In 64 bits: a parent alpha outside 0..255 must not overflow, and the colour keeps to one byte of alpha.
  const int64_t scaled = std::clamp<int64_t>(static_cast<int64_t>(alpha) * m_Bright / 255, 0, 255);
  _Draw(m, BrightColor(static_cast<int>(scaled)));
}

void CGameScript_DivideSpriteTask::_Draw(const CMatrix& matrix, DWORD color) {
  if (m_bLinear) GameBase::SetTextureFilter(kLinearFilter, kLinearFilter);
  m_DivideTexture.DrawTransform(m_CellX, m_CellY, matrix, 0, 0, color);
  if (m_bLinear) GameBase::SetTextureFilter(kPointFilter, kPointFilter);
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
