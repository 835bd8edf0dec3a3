#include "game/cg_view_scene.h"

#include "game/app.h"
#include "game/game_picture.h"
#include "game/scene_ids.h"

using VuskGameSDK4th::GameBase::CButton;
using VuskGameSDK4th::GameBase::CButtonEx;
using VuskGameSDK4th::GameLibrary::CgViewEntry;
using VuskGameSDK4th::GameLibrary::CgViewItem;
using VuskGameSDK4th::GameLibrary::CConfigData;

namespace {

constexpr int kNowhere = -9999;
constexpr int kGridColumns = 5;
constexpr int kSlotLeft = 93, kSlotTop = 112, kSlotStepX = 106, kSlotStepY = 85;
constexpr int kThumbLeft = 95, kThumbTop = 114, kThumbWidth = 100, kThumbHeight = 75;
constexpr int kDigitsLeft = 166, kDigitsTop = 109, kDigitStep = 8;
constexpr int kSeparator = 10;
constexpr int kCategoryX = 664, kCategoryTop = 276, kCategoryStep = 30;
constexpr int kPageLeft = 31, kPageStep = 78, kPageY = 550;
// The sizes the layout is drawn for (stand-ins of missing pictures).
constexpr int kCategoryWidth = 80, kCategoryHeight = 28;
constexpr int kPageWidth = 48, kPageHeight = 24;
constexpr int kFrameWidth = 104, kFrameHeight = 79;
constexpr int kDigitWidth = 8, kDigitHeight = 12;

void PlaceOrHide(CButton& button, bool place, POINT at) {
  if (place)
    button.SetPos(at.x, at.y);
  else
    button.SetPos(kNowhere, kNowhere);
}

}  // namespace

CgGallerySelection& GetCgGallerySelection() {
  static CgGallerySelection selection;
  return selection;
}

CCgViewScene::CCgViewScene() { GetCgGallerySelection().returned = false; }

POINT CCgViewScene::SlotPosition(int slot) {
  return {kSlotLeft + kSlotStepX * (slot % kGridColumns), kSlotTop + kSlotStepY * (slot / kGridColumns)};
}

void CCgViewScene::Initialize() {
  CApp* app = App();
  m_Category = m_Page = 0;
  for (int k = 0; k < kSlots; ++k) {
    m_SlotUnlocked[k] = false;
    m_SlotUnlockedCount[k] = m_SlotPictureCount[k] = 0;
  }
  LoadGamePicture(m_Background, "obj\\c_000_015.bmp", 800, 600);
  m_Side.Create(app, CMenuSideColumn::kCgView);

  m_CategoryManager.SetMediator(app);
  LoadGamePicture(m_CategoryPicture, "obj\\c_000_013.bmp", kCategories * kCategoryWidth, 5 * kCategoryHeight);
  for (int i = 0; i < kCategories; ++i) {
    CButtonEx& button = m_CategoryButtons[i];
    button.Create(&m_CategoryPicture, kCategories, 5, i, 0, i, 1, i, 2, i, 3, i, 4);
    button.SetAutoPushUp(false);
    button.SetEnableIntersectUp(true);
    button.SetEnableIntersectDown(false);
    button.SetPos(kCategoryX, kCategoryTop + kCategoryStep * i);
    m_CategoryManager.AddButton(&button, nullptr);
  }

  m_PageManager.SetMediator(app);
  LoadGamePicture(m_PagePicture, "obj\\c_000_003.bmp", kPages * kPageWidth, 3 * kPageHeight);
  for (int j = 0; j < kPages; ++j) {
    CButton& button = m_PageButtons[j];
    button.Create(&m_PagePicture, kPages, 3, j, 0, j, 1, j, 2, j, 2, j, 2);
    button.SetAutoPushUp(false);
    button.SetEnableIntersectDown(false);
    button.SetPos(kPageLeft + kPageStep * j, kPageY);
    m_PageManager.AddButton(&button, nullptr);
  }

  m_FrontManager.SetMediator(app);
  m_BackManager.SetMediator(app);
  LoadGamePicture(m_FrontPicture, "obj\\c_000_001.bmp", kFrameWidth, 5 * kFrameHeight);
  LoadGamePicture(m_BackPicture, "obj\\c_000_002.bmp", kFrameWidth, 5 * kFrameHeight);
  for (int k = 0; k < kSlots; ++k) {
    const POINT at = SlotPosition(k);
    for (CButton* frame : {&m_FrontFrames[k], &m_BackFrames[k]}) {
      frame->Create(frame == &m_FrontFrames[k] ? &m_FrontPicture : &m_BackPicture, 1, 5, 0, 0, 0, 1, 0, 2, 0, 2, 0, 0);
      frame->SetAutoPushUp(true);
      frame->SetEnableIntersectUp(true);
      frame->SetEnableIntersectDown(false);
      frame->SetPos(at.x, at.y);
    }
    m_FrontManager.AddButton(&m_FrontFrames[k], nullptr);
    m_BackManager.AddButton(&m_BackFrames[k], nullptr);
  }

  LoadGamePicture(m_DigitPicture, "obj\\c_000_016.bmp", 11 * kDigitWidth, kDigitHeight);
  m_Digits.Create(&m_DigitPicture, 11, 1);

  for (CButtonManager* manager : {&m_CategoryManager, &m_PageManager, &m_FrontManager, &m_BackManager})
    manager->m_State = CButtonManager::kShown;
  m_CheckWindow.SetMediator(app);
  ShowCategory(0);
}

void CCgViewScene::ShowCategory(int category) {
  m_Category = category;
  for (int i = 0; i < kCategories; ++i) {
    if (i == category)
      m_CategoryButtons[i].PushDown();
    else
      m_CategoryButtons[i].PushUp();
  }
  ShowPage(0);
}

void CCgViewScene::ShowPage(int page) {
  const CConfigData& config = App()->GetConfigData();
  m_Page = page;
  const int entries = config.GetCgCountInPage(m_Category);
  for (int i = 0; i < kPages; ++i) {
    CButton& button = m_PageButtons[i];
    if (entries / kSlots < i) {
      button.Disable();
      button.SetPos(kNowhere, kNowhere);
      continue;
    }
    button.SetPos(kPageLeft + kPageStep * i, kPageY);
    if (i == page)
      button.PushDown();
    else
      button.PushUp();
  }
  for (int k = 0; k < kSlots; ++k) {
    const int e = page * kSlots + k;
    m_Thumbnails[k].Release();
    m_SlotUnlocked[k] = false;
    m_SlotUnlockedCount[k] = m_SlotPictureCount[k] = 0;
    CButton& front = m_FrontFrames[k];
    CButton& back = m_BackFrames[k];
    const CgViewEntry* entry = e < entries ? config.GetCgEntry(m_Category, e) : nullptr;
    PlaceOrHide(front, entry != nullptr, SlotPosition(k));
    PlaceOrHide(back, entry != nullptr, SlotPosition(k));
    if (entry == nullptr) {
      front.Disable();
      back.Disable();
      continue;
    }
    const int unlocked = config.CountCgSeen(*entry);
    m_SlotUnlockedCount[k] = unlocked;
    m_SlotPictureCount[k] = static_cast<int>(entry->m_Items.size());
    m_SlotUnlocked[k] = unlocked >= 1;
    if (m_SlotUnlocked[k]) {
      LoadGamePicture(m_Thumbnails[k], entry->m_Thumbnail.c_str(), kThumbWidth, kThumbHeight);
      front.PushUp();
      back.PushUp();
    } else {
      front.Disable();
      back.Disable();
    }
  }
}

void CCgViewScene::Update() {
  CApp* app = App();
  auto* control = app->GetSceneControl();
  CgGallerySelection& selection = GetCgGallerySelection();
  if (selection.returned) {
    if (selection.category != m_Category || selection.entry != m_Page * kSlots + m_LastSlot) {
      ShowCategory(selection.category);
      ShowPage(selection.entry / kSlots);
    }
    selection.returned = false;
  }
  if (control->IsBusy()) return;

  auto& keys = app->GetVirtualKey();
  const bool click = keys.IsPressed(CApp::kKeyDecide);
  const bool cancel = keys.IsPressed(CApp::kKeyCancel);
  int x = 0, y = 0;
  app->GetMouse().GetPos(x, y);
  m_CheckWindow.UpdateInput(click, x, y);
  m_CheckWindow.Update();

  FeedButtonManagers({&m_Side.GetManager(), &m_CategoryManager, &m_PageManager, &m_FrontManager, &m_BackManager},
                     m_CheckWindow.GetState() == CAdvCheckWindow::kClosed, click, x, y);
  bool leaving = false;
  if (m_Side.TakeWayOut(m_CheckWindow, cancel, &leaving)) return;

  const int side = m_Side.TakeEvent();
  if (side >= 0) {
    m_Side.Act(side, m_CheckWindow);
    return;
  }
  for (int i = 0; i < kCategories; ++i) {
    if (m_CategoryButtons[i].IsIntersectMouseFirst()) app->PlayHoverSound();
    if (m_CategoryButtons[i].IsPushDown()) {
      app->PlayClickSound();
      ShowCategory(i);
      return;
    }
  }
  for (int i = 0; i < kPages; ++i) {
    if (m_PageButtons[i].IsIntersectMouseFirst()) app->PlayHoverSound();
    if (m_PageButtons[i].IsPushDown()) {
      app->PlayClickSound();
      ShowPage(i);
      return;
    }
  }
  for (int k = 0; k < kSlots; ++k) {
    if (m_FrontFrames[k].IsIntersectMouseFirst()) app->PlayHoverSound();
    if (m_FrontFrames[k].IsPushDown()) {
      app->PlayClickSound();
      m_LastSlot = k;
      selection = CgGallerySelection{true, m_Category, m_Page * kSlots + k};
      control->CallScene(SceneId::kCgViewer);
      control->StartTransition(SceneTrans::kFade, SceneTrans::kMenuFrames);
      return;
    }
  }
}

void CCgViewScene::Draw() {
  m_Background.Draw(0.0f, 0.0f, 0xFFFFFFFF);
  m_BackManager.Draw();
  for (int k = 0; k < kSlots; ++k) {
    if (!m_Thumbnails[k].IsValid()) continue;
    const int col = k % kGridColumns, row = k / kGridColumns;
    const int left = kThumbLeft + kSlotStepX * col, top = kThumbTop + kSlotStepY * row;
    m_Thumbnails[k].DrawClip(static_cast<float>(left), static_cast<float>(top),
                             RECT{left, top, left + kThumbWidth, top + kThumbHeight}, 0xFFFFFFFF);
  }
  m_FrontManager.Draw();
  for (int k = 0; k < kSlots; ++k) {
    if (!m_SlotUnlocked[k]) continue;
    const int col = k % kGridColumns, row = k / kGridColumns;
    const float left = static_cast<float>(kDigitsLeft + kSlotStepX * col);
    const float top = static_cast<float>(kDigitsTop + kSlotStepY * row);
    // Only the last digit of each count has a place.
    m_Digits.Draw(m_SlotUnlockedCount[k] % 10, 0, left, top, 0xFFFFFFFF);
    m_Digits.Draw(kSeparator, 0, left + kDigitStep, top, 0xFFFFFFFF);
    m_Digits.Draw(m_SlotPictureCount[k] % 10, 0, left + 2 * kDigitStep, top, 0xFFFFFFFF);
  }
  m_PageManager.Draw();
  m_Side.GetManager().Draw();
  m_CategoryManager.Draw();
  m_CheckWindow.Draw();
}

void CCgViewScene::Restore() {
  for (CButtonManager* manager :
       {&m_Side.GetManager(), &m_CategoryManager, &m_PageManager, &m_FrontManager, &m_BackManager})
    manager->Restore();
  m_CheckWindow.Restore();
}
