#include "game/button_manager.h"

#include <algorithm>

#include "game/app.h"

using VuskGameSDK4th::GameBase::CMotionTextureBase;
namespace Math = VuskGameSDK4th::Base::Math;

namespace {
constexpr int kNowhere = -9999;

DWORD WithAlpha(int alpha) { return static_cast<DWORD>(std::clamp(alpha, 0, 255)) << 24 | 0xFFFFFFu; }
}  // namespace

void CButtonManager::AddButton(VuskGameSDK4th::GameBase::IButton* button, CMotionTextureBase* help) {
  Record record;
  record.button = button;
  record.help = help;
  m_Records.push_back(std::move(record));
}

void CButtonManager::UpdateInput(bool click, int x, int y) {
  bool taken = false;
  for (Record& record : m_Records) {
    if (m_State == kShown && !taken) {
      record.button->UpdateInput(x, y, click);
      int left = 0, top = 0, right = 0, bottom = 0;
      record.button->GetRect(left, top, right, bottom);
      taken = x >= left && x < right && y >= top && y < bottom;
    } else {
      record.button->UpdateInput(kNowhere, kNowhere, false);
    }
  }
}

void CButtonManager::Update() {
  std::vector<CMotionTextureBase*> helps;
  bool underCursor = false;
  bool finished = true;
  for (Record& record : m_Records) {
    record.button->UpdateFrame();
    if (record.help && std::find(helps.begin(), helps.end(), record.help) == helps.end())
      helps.push_back(record.help);
    if (record.button->IsIntersectMouseFirst()) {
      underCursor = true;
      if (record.help) {
        record.help->StartIn();
        for (Record& other : m_Records)
          if (other.help && other.help != record.help && other.help->IsVisible()) other.help->StartOut();
      }
    }
    if (record.button->IsIntersectMouse()) underCursor = true;
    if (m_State == kAppearing || m_State == kDisappearing) {
      record.progress.Next();
      record.alpha.Next();
      record.x.SetPos(record.progress.GetValue());
      record.y.SetPos(record.progress.GetValue());
      if (!record.progress.IsEnd() || !record.alpha.IsEnd()) finished = false;
    }
  }
  for (CMotionTextureBase* help : helps) help->Update();
  if (!underCursor)
    for (CMotionTextureBase* help : helps)
      if (help->IsVisible() && !help->IsOut()) help->StartOut();
  if (finished && m_State == kAppearing) m_State = kShown;
  if (finished && m_State == kDisappearing) m_State = kHidden;
}

void CButtonManager::Draw() {
  for (Record& record : m_Records) {
    if (m_State == kAppearing || m_State == kDisappearing) {
      Math::CMatrix move;
      Math::MatrixTranslation(&move, record.x.GetValue() / 100.0f, record.y.GetValue() / 100.0f, 0.0f);
      record.button->DrawTransform(WithAlpha(record.alpha.GetValue() * record.alphaScale / 255), move);
    } else if (m_State == kShown) {
      record.button->Draw(WithAlpha(record.alphaScale));
    }
  }
  CApp* app = GetMediator();
  if (!app || app->GetConfigData().GetSetting(CApp::kSettingTutorial) == 0) return;
  std::vector<CMotionTextureBase*> drawn;
  for (Record& record : m_Records) {
    if (!record.help || std::find(drawn.begin(), drawn.end(), record.help) != drawn.end()) continue;
    drawn.push_back(record.help);
    record.help->Draw();
  }
}

void CButtonManager::Restore() {
  for (Record& record : m_Records) {
    record.button->Restore();
    if (record.help) record.help->Restore();
  }
}
