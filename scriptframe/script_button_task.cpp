#include "scriptframe/script_button_task.h"

#include <algorithm>

#include "scriptframe/script_sprite_task.h"

namespace VuskGameSDK4th::GameFrameWithScript {

using Base::Math::CMatrix;

namespace {
constexpr uint32_t kColorKey = 0xFF00FF00;

struct KindSettings {
  bool pulse, autoPushUp, hitUp, hitDown;
};
const KindSettings kKinds[6] = {
    {false, false, true, false}, {false, true, true, false}, {false, false, true, true},
    {true, false, true, false},  {true, true, true, false},  {true, false, true, true},
};
}  // namespace

bool CGameScript_ButtonSpriteTask::Load(int kind, const char* file, bool loadFlag, int columns, int rows,
                                        const int (&cells)[10]) {
  Release();
  if (m_pTexturePool == nullptr || file == nullptr) return false;
  m_pTexture = m_pTexturePool->GetTexture(file, loadFlag, kColorKey);
  if (m_pTexture == nullptr) return false;
  if (kind >= 0 && kind <= 5) {
    const KindSettings& k = kKinds[kind];
    std::unique_ptr<GameBase::CButton> button =
        k.pulse ? std::make_unique<GameBase::CButtonEx>() : std::make_unique<GameBase::CButton>();
    if (!button->Create(m_pTexture, columns, rows, cells[0], cells[1], cells[2], cells[3], cells[4], cells[5],
                        cells[6], cells[7], cells[8], cells[9])) {
      m_pTexturePool->ReleaseTexture(m_pTexture);
      m_pTexture = nullptr;
      return false;
    }
    button->SetAutoPushUp(k.autoPushUp);
    button->SetEnableIntersectUp(k.hitUp);
    button->SetEnableIntersectDown(k.hitDown);
    m_pButton = std::move(button);
  }
  m_ScaleX = m_ScaleY = 1.0f;
  m_bMouseEnable = true;
  m_Bright = 255;
  m_RotateX = m_RotateY = m_RotateZ = 0;
  int width = 0, height = 0;
  GetSize(width, height);
  m_ScaleCenterX = m_RotateCenterX = width / 2;
  m_ScaleCenterY = m_RotateCenterY = height / 2;
  m_Kind = kind;
  return true;
}

void CGameScript_ButtonSpriteTask::Release() {
  if (m_pButton != nullptr) {
    m_pButton->Release();
    m_pButton.reset();
  }
  if (m_pTexture != nullptr && m_pTexturePool != nullptr) m_pTexturePool->ReleaseTexture(m_pTexture);
  m_pTexture = nullptr;
}

void CGameScript_ButtonSpriteTask::UpdateButtonInput(int x, int y, bool pressed) {
  if (m_pButton == nullptr) return;
  if (m_bMouseEnable)
    m_pButton->UpdateInput(x, y, pressed);
  else
    m_pButton->UpdateInput(kNoMouse, kNoMouse, false);
}

RECT CGameScript_ButtonSpriteTask::GetButtonRect() {
  RECT r = {0, 0, 0, 0};
  if (m_pButton == nullptr) return r;
  int left = 0, top = 0, right = 0, bottom = 0;
  m_pButton->GetRect(left, top, right, bottom);
  return {left, top, right, bottom};
}

void CGameScript_ButtonSpriteTask::PushDown() {
  if (m_pButton != nullptr) m_pButton->PushDown();
}
void CGameScript_ButtonSpriteTask::PushUp() {
  if (m_pButton != nullptr) m_pButton->PushUp();
}
void CGameScript_ButtonSpriteTask::Disable() {
  if (m_pButton != nullptr) m_pButton->Disable();
}
bool CGameScript_ButtonSpriteTask::IsIntersect(int x, int y) { return m_pButton != nullptr && m_pButton->IsIntersect(x, y); }
bool CGameScript_ButtonSpriteTask::IsIntersectMouse() { return m_pButton != nullptr && m_pButton->IsIntersectMouse(); }
bool CGameScript_ButtonSpriteTask::IsIntersectMouseFirst() {
  return m_pButton != nullptr && m_pButton->IsIntersectMouseFirst();
}
bool CGameScript_ButtonSpriteTask::IsPush() { return m_pButton != nullptr && m_pButton->IsPush(); }
bool CGameScript_ButtonSpriteTask::IsPushDown() { return m_pButton != nullptr && m_pButton->IsPushDown(); }
bool CGameScript_ButtonSpriteTask::IsPushUp() { return m_pButton != nullptr && m_pButton->IsPushUp(); }
bool CGameScript_ButtonSpriteTask::IsDisable() { return m_pButton != nullptr && m_pButton->IsDisable(); }

void CGameScript_ButtonSpriteTask::SetPos(int x, int y) {
  if (m_pButton != nullptr) m_pButton->SetPos(x, y);
}
void CGameScript_ButtonSpriteTask::GetPos(int& x, int& y) {
  x = y = 0;
  if (m_pButton != nullptr) m_pButton->GetPos(x, y);
}
void CGameScript_ButtonSpriteTask::GetSize(int& width, int& height) {
  width = height = 0;
  if (m_pButton != nullptr) m_pButton->GetSize(width, height);
}

void CGameScript_ButtonSpriteTask::SetBright(int bright) { m_Bright = std::clamp(bright, 0, 255); }

void CGameScript_ButtonSpriteTask::SetScale(float scaleX, float scaleY, int centerX, int centerY) {
  m_ScaleX = scaleX;
  m_ScaleY = scaleY;
  m_ScaleCenterX = centerX;
  m_ScaleCenterY = centerY;
}

void CGameScript_ButtonSpriteTask::SetRotate(int angleX, int angleY, int angleZ, int centerX, int centerY) {
  m_RotateX = angleX;
  m_RotateY = angleY;
  m_RotateZ = angleZ;
  m_RotateCenterX = centerX;
  m_RotateCenterY = centerY;
}

void CGameScript_ButtonSpriteTask::Update() {
  if (m_pButton != nullptr) m_pButton->UpdateFrame();
}

void CGameScript_ButtonSpriteTask::Restore() {
  if (m_pButton != nullptr) m_pButton->Restore();
}

CMatrix CGameScript_ButtonSpriteTask::_Matrix() const {
  return ScaleRotateMatrix(m_ScaleX, m_ScaleY, m_ScaleCenterX, m_ScaleCenterY, m_RotateX, m_RotateY, m_RotateZ,
                           m_RotateCenterX, m_RotateCenterY);
}

void CGameScript_ButtonSpriteTask::Draw() {
  if (m_pButton == nullptr) return;
  m_pButton->DrawTransform((static_cast<DWORD>(m_Bright) << 24) | 0xFFFFFFu, _Matrix());
}

void CGameScript_ButtonSpriteTask::DrawWithParent(const CMatrix& parent, int alpha) {
  if (m_pButton == nullptr) return;
  CMatrix m = _Matrix();
  m.Multiply(m, parent);
  // In 64 bits and kept to one byte, so a parent alpha outside 0..255 cannot spill into the colour.
  const int64_t scaled = std::clamp<int64_t>(static_cast<int64_t>(alpha) * m_Bright / 255, 0, 255);
  m_pButton->DrawTransform((static_cast<DWORD>(scaled) << 24) | 0xFFFFFFu, m);
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
