/*
 * Collects the unlocked pictures of the entry the gallery selected and shows them one per click.
 * Initialize builds the list from the shared CgGallerySelection, Update steps through it by Show,
 * and Leave sets the selection's returned flag before going back to the page below.
 */
#include "game/cg_viewer_scene.h"

#include "game/app.h"
#include "game/cg_view_scene.h"
#include "game/game_picture.h"
#include "game/menu_side_column.h"

using VuskGameSDK4th::GameLibrary::CgViewEntry;
using VuskGameSDK4th::GameLibrary::CgViewItem;
using VuskGameSDK4th::GameLibrary::CConfigData;

void CCgViewerScene::Initialize() {
  const CConfigData& config = App()->GetConfigData();
  const CgGallerySelection& selection = GetCgGallerySelection();
  m_Pictures.clear();
  // An entry that is not found leaves the list empty; Show(0) then loads nothing, Draw draws
  // nothing and the first decide press leaves.
  if (const CgViewEntry* entry = config.GetCgEntry(selection.category, selection.entry))
    for (const CgViewItem& item : entry->m_Items)
      if (config.GetCgFlag(item.m_FlagIndex) != 0) m_Pictures.push_back(item.m_Picture);
  Show(0);
}

void CCgViewerScene::Show(int index) {
  m_Shown = index;
  m_Picture.Release();
  if (index < static_cast<int>(m_Pictures.size())) LoadGamePicture(m_Picture, m_Pictures[index].c_str(), 800, 600);
}

void CCgViewerScene::Leave(bool cancel) {
  CApp* app = App();
  // Stops Update from leaving a second time while the return is under way.
  m_bLeaving = true;
  if (cancel)
    app->PlayCancelSound();
  else
    app->PlayClickSound();
  // The gallery turns back to the entry it opened.
  GetCgGallerySelection().returned = true;
  ReturnFromMenuPage(app);
}

void CCgViewerScene::Update() {
  CApp* app = App();
  if (m_bLeaving || app->GetSceneControl()->IsBusy()) return;
  auto& keys = app->GetVirtualKey();
  if (keys.IsPressed(CApp::kKeyCancel)) {
    Leave(true);
    return;
  }
  if (!keys.IsPressed(CApp::kKeyDecide)) return;
  if (m_Shown + 1 < static_cast<int>(m_Pictures.size())) {
    app->PlayClickSound();
    Show(m_Shown + 1);
  } else {
    Leave(false);
  }
}

void CCgViewerScene::Draw() {
  if (m_Picture.IsValid()) m_Picture.Draw(0.0f, 0.0f, 0xFFFFFFFF);
}
