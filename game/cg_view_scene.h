#pragma once
// The CG gallery page (scene 9): the entries of the gallery table, category by category, 25 to a page on a
// 5 x 5 grid. An entry with at least one picture unlocked shows its thumbnail in its frame with the count
// of unlocked and all pictures; a locked entry shows empty frames. Pushing an unlocked entry calls the
// viewer (scene 10) over the page; the page then comes back on the entry's category and page.

#include "game/adv_check_window.h"
#include "game/button_manager.h"
#include "game/game_task.h"
#include "game/menu_side_column.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "graphics/graphics3d/texture_multi.h"

/// The entry the gallery last opened in the viewer, for the whole program: the viewer reads it, and the
/// gallery turns to it again when it is shown after the viewer returned.
struct CgGallerySelection {
  bool returned = false;
  int category = 0;
  int entry = 0;  // page x 25 + slot
};
CgGallerySelection& GetCgGallerySelection();

class CCgViewScene : public IGameTask {
 public:
  static constexpr int kSlots = 25;
  static constexpr int kCategories = 8;
  static constexpr int kPages = 7;

  CCgViewScene();
  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override;

  /// Category `c` (its button pushed down) from its first page.
  void ShowCategory(int category);
  /// Page `p` of the shown category: the page buttons that lead to a page, the slots' frames, thumbnails
  /// and counts.
  void ShowPage(int page);

  int GetCategory() const { return m_Category; }
  int GetPage() const { return m_Page; }
  bool IsSlotUnlocked(int slot) const { return m_SlotUnlocked[slot]; }
  int GetSlotUnlockedCount(int slot) const { return m_SlotUnlockedCount[slot]; }
  int GetSlotPictureCount(int slot) const { return m_SlotPictureCount[slot]; }
  VuskGameSDK4th::GameBase::CButton& GetFrontFrame(int slot) { return m_FrontFrames[slot]; }
  VuskGameSDK4th::GameBase::CButton& GetPageButton(int page) { return m_PageButtons[page]; }
  VuskGameSDK4th::GameBase::CButtonEx& GetCategoryButton(int category) { return m_CategoryButtons[category]; }
  CMenuSideColumn& GetSide() { return m_Side; }
  CAdvCheckWindow& GetCheckWindow() { return m_CheckWindow; }

  /// Where slot k's frames sit (left, top).
  static POINT SlotPosition(int slot);

 private:
  CAdvCheckWindow m_CheckWindow;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Background;
  CMenuSideColumn m_Side;
  CButtonManager m_CategoryManager;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_CategoryPicture;
  VuskGameSDK4th::GameBase::CButtonEx m_CategoryButtons[kCategories];
  CButtonManager m_PageManager;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_PagePicture;
  VuskGameSDK4th::GameBase::CButton m_PageButtons[kPages];
  CButtonManager m_FrontManager;
  CButtonManager m_BackManager;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_FrontPicture;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_BackPicture;
  VuskGameSDK4th::GameBase::CButton m_FrontFrames[kSlots];
  VuskGameSDK4th::GameBase::CButton m_BackFrames[kSlots];
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Thumbnails[kSlots];
  bool m_SlotUnlocked[kSlots] = {};
  int m_SlotUnlockedCount[kSlots] = {};
  int m_SlotPictureCount[kSlots] = {};
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_DigitPicture;
  VuskGameSDK4th::GameBase::CDivideTexture m_Digits;
  int m_Category = 0;
  int m_Page = 0;
  int m_LastSlot = 0;
};
