#include "game/adv_check_window.h"

#include "game/app.h"
#include "game/game_picture.h"
#include "game/scene_ids.h"
#include "gamebase/texture_filter.h"
#include "graphics/graphics3d/d3d_texture.h"

using VuskGameSDK4th::Base::Math::CMatrix;
namespace Math = VuskGameSDK4th::Base::Math;

namespace {

const char* const kMessagePictures[5] = {"obj\\d_000_001.bmp", "obj\\d_000_000.bmp", "obj\\c_000_011.bmp",
                                         "obj\\c_000_008.bmp", "obj\\c_000_017.bmp"};
const char* const kButtonPictures[2] = {"obj\\c_001_000.bmp", "obj\\c_001_001.bmp"};
constexpr int kButtonX[2] = {320, 320};
constexpr int kButtonY[2] = {306, 364};
constexpr float kMessageX = 112.0f;
constexpr float kMessageY = 72.0f;
constexpr int kFrames = 15;
// The sizes the layout is drawn for, used only by the stand-ins of missing pictures.
constexpr int kMessageWidth = 576, kMessageHeight = 360;
constexpr int kButtonWidth = 160, kButtonHeight = 120;
constexpr DWORD kShownBackdrop = 0xA0000000;
constexpr int kFilterPoint = 1, kFilterLinear = 2;

// Places a picture at (x, y) and then scales it by `scale` about the window centre.
CMatrix ZoomAbout(float x, float y, float scale, SIZE window) {
  CMatrix place, toCentre, zoom, back, a, b, out;
  Math::MatrixTranslation(&place, x, y, 0.0f);
  Math::MatrixTranslation(&toCentre, -window.cx / 2.0f, -window.cy / 2.0f, 0.0f);
  Math::MatrixScaling(&zoom, scale, scale, 1.0f);
  Math::MatrixTranslation(&back, window.cx / 2.0f, window.cy / 2.0f, 0.0f);
  place.Multiply(a, toCentre);
  a.Multiply(b, zoom);
  b.Multiply(out, back);
  return out;
}

}  // namespace

bool CAdvCheckWindow::ConfirmationOn() const {
  return GetMediator()->GetConfigData().GetSetting(CApp::kSettingConfirm) != 0;
}

void CAdvCheckWindow::Open(int type) {
  if (m_State == kOpening || m_State == kShown) return;
  m_State = kOpening;
  m_Answer = kNoAnswer;
  m_Type = type;
  m_Scale.Init(500, 1000, -kFrames);
  m_Alpha.Init(0, 255, -kFrames);
  const int picture = type >= 0 && type < 5 ? type : 0;
  LoadGamePicture(m_Message, kMessagePictures[picture], kMessageWidth, kMessageHeight);
  for (int i = 0; i < 2; ++i) {
    LoadGamePicture(m_ButtonPictures[i], kButtonPictures[i], kButtonWidth, kButtonHeight);
    VuskGameSDK4th::GameBase::CButton& button = m_Buttons[i];
    button.Create(&m_ButtonPictures[i], 1, 3, 0, 0, 0, 1, 0, 2, 0, 2, 0, 2);
    button.SetAutoPushUp(false);
    button.SetEnableIntersectDown(false);
    button.SetPos(kButtonX[i], kButtonY[i]);
  }
  if (GetMediator() && !ConfirmationOn()) {
    m_Buttons[kYes].PushDown();
    m_Buttons[kNo].Disable();
    m_State = kShown;
    m_Answer = kYes;
  }
}

void CAdvCheckWindow::Close() {
  if (m_State == kClosed || m_State == kClosing) return;
  m_State = kClosing;
  m_Scale.Init(1000, 500, kFrames);
  m_Alpha.Init(255, 0, kFrames);
  if (GetMediator() && !ConfirmationOn()) m_State = kClosed;
}

void CAdvCheckWindow::Reset() {
  for (int i = 0; i < 2; ++i) {
    m_Buttons[i].Release();
    m_ButtonPictures[i].Release();
  }
  m_Message.Release();
  m_State = kClosed;
  m_Answer = kNoAnswer;
  for (auto& button : m_Buttons) button.PushUp();
}

void CAdvCheckWindow::UpdateInput(bool click, int x, int y) {
  if (!GetMediator() || m_State != kShown) return;
  for (auto& button : m_Buttons) {
    if (m_Answer == kNoAnswer)
      button.UpdateInput(x, y, click);
    else
      button.UpdateInput(-9999, -9999, false);
  }
}

void CAdvCheckWindow::Update() {
  CApp* app = GetMediator();
  if (!app) return;
  for (int i = 0; i < 2; ++i) {
    VuskGameSDK4th::GameBase::CButton& button = m_Buttons[i];
    button.UpdateFrame();
    if (button.IsIntersectMouseFirst()) app->PlayHoverSound();
    if (button.IsPushDown() && m_Answer == kNoAnswer) {
      app->PlayClickSound();
      m_Answer = i;
    }
  }
  if (m_State == kOpening || m_State == kClosing) {
    m_Scale.Next();
    m_Alpha.Next();
    if (m_Scale.IsEnd() && m_Alpha.IsEnd()) {
      if (m_State == kOpening)
        m_State = kShown;
      else
        Reset();
    }
  }
}

void CAdvCheckWindow::Draw() {
  CApp* app = GetMediator();
  if (!app || !ConfirmationOn()) return;
  auto* device = app->GetDrawFrame().GetDevice();
  const SIZE window = GetInitWindowSize();
  if (m_State == kOpening || m_State == kClosing) {
    const int a = m_Alpha.GetValue();
    const float s = m_Scale.GetValue() / 1000.0f;
    const DWORD color = static_cast<DWORD>(a) * 0x1000000u + 0xFFFFFFu;
    VuskGameSDK4th::Base::Graphics::Graphics3D::DrawFillRect(
        device, 0.0f, 0.0f, static_cast<float>(window.cx), static_cast<float>(window.cy),
        static_cast<DWORD>(a * 160 / 255) << 24);
    VuskGameSDK4th::GameBase::SetTextureFilter(kFilterLinear, kFilterLinear);
    const CMatrix message = ZoomAbout(kMessageX, kMessageY, s, window);
    m_Message.DrawTransform(&message, 0.0f, 0.0f, color);
    for (int i = 0; i < 2; ++i) {
      const CMatrix at = ZoomAbout(static_cast<float>(kButtonX[i]), static_cast<float>(kButtonY[i]), s, window);
      m_Buttons[i].SetPos(0, 0);
      m_Buttons[i].DrawTransform(color, at);
      m_Buttons[i].SetPos(kButtonX[i], kButtonY[i]);
    }
    VuskGameSDK4th::GameBase::SetTextureFilter(kFilterPoint, kFilterPoint);
  } else if (m_State == kShown) {
    VuskGameSDK4th::Base::Graphics::Graphics3D::DrawFillRect(
        device, 0.0f, 0.0f, static_cast<float>(window.cx), static_cast<float>(window.cy), kShownBackdrop);
    m_Message.Draw(kMessageX, kMessageY, 0xFFFFFFFF);
    for (auto& button : m_Buttons) button.Draw(0xFFFFFFFF);
  }
}

void CAdvCheckWindow::Restore() {
  if (!GetMediator()) return;
  for (auto& button : m_Buttons) button.Restore();
}

void LeaveAsConfirmed(CApp* app, const CAdvCheckWindow& window) {
  auto* control = app->GetSceneControl();
  control->ChangeScene(window.GetType() == CAdvCheckWindow::kQuitGame ? SceneId::kJumpToExit : SceneId::kJumpToTitle);
  control->StartTransition(SceneTrans::kFade, SceneTrans::kLongFrames);
}
