#pragma once
// The CG gallery of the script frame: the entries of the CG table grouped by their page number into
// categories, each cut into sub-pages of columns x rows entries. Every entry of the shown sub-page sits
// between a back and a front frame with its thumbnail; a locked entry keeps its slot with disabled frames.
// Pushing the front frame of an unlocked entry opens the viewer over the gallery, which comes back at the
// entry the viewer last showed. The replay gallery is the same page over the replay table.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/motion_texture.h"
#include "scriptframe/gallery_page.h"

namespace VuskGameSDK4th::GameFrameWithScript {

class CExecuteCgViewScene : public CGalleryPageBase {
 public:
  static constexpr const char* kLayoutFile = "cfg\\CgViewScene.ini";
  /// Frames the mouse is held off after the viewer was opened or left.
  static constexpr int kClickLockFrames = 15;

  /// One entry as the page shows it.
  struct Entry {
    bool unlocked = false;
    std::string thumbnail;
    std::string hover;
  };

  CExecuteCgViewScene() = default;
  ~CExecuteCgViewScene() override;

  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override { _ForEachSlotPart(&GameBase::ITask::Restore); }
  void Suspend() override { _ForEachSlotPart(&GameBase::ITask::Suspend); }
  void Resume() override;
  void Finalize() override;
  void DrawCapture() override { Draw(); }

  /// Shows category `category` from its first sub-page.
  void ShowCategory(int category);
  void ShowSubPage(int subPage);
  /// The number of sub-pages of a category (at least one).
  int GetSubPageCount(int category) const;

  int GetPageColumns() const { return m_PageColumns; }
  int GetPageRows() const { return m_PageRows; }
  /// A slot's parts; null for a slot past the page (only a page's slots are made).
  CGameScript_ButtonSpriteTask* GetFrontFrame(int slot) const { return _Slot(m_FrontFrames, slot); }
  CGameScript_ButtonSpriteTask* GetBackFrame(int slot) const { return _Slot(m_BackFrames, slot); }
  CGameScript_DivideSpriteTask* GetThumbnail(int slot) const { return _Slot(m_Thumbnails, slot); }
  GameBase::CMotionTextureBase* GetThumbHoverMotion(int slot) const { return _Slot(m_ThumbHoverMotions, slot); }
  bool IsClickLocked() const { return m_ClickLock; }

 protected:
  /// The page's entries of a category, in table order.
  virtual std::vector<Entry> _Entries(int category) const;
  virtual const char* _LayoutFileName() const { return kLayoutFile; }
  /// The side button that shows which page this is.
  virtual int _OwnButton() const { return kButtonGotoCgView; }
  /// The push of an unlocked entry's front frame.
  virtual void _OnEntryPushed(int slot);
  virtual bool _UsesSelection() const { return true; }

 private:
  template <class T>
  static T* _Slot(const std::unique_ptr<T> (&slots)[kSlots], int slot) {
    return slot >= 0 && slot < kSlots ? slots[slot].get() : nullptr;
  }
  int _SlotCount() const { return m_PageColumns * m_PageRows; }
  /// The frames and thumbnail of each slot of a page (the layout read).
  void _MakeSlots();
  void _ReadLayout();
  void _ReadFrameSection(CLayoutSection& section);
  void _ClearSlots();
  void _ThumbHoverRule(int slot);
  void _PopUpFrames();
  void _ForEachSlotPart(void (GameBase::ITask::*slot)());

  int32_t m_PageColumns = 0, m_PageRows = 0;
  std::string m_BackFrameFile, m_FrontFrameFile;
  int32_t m_BackFrameGrid[2] = {1, 1}, m_FrontFrameGrid[2] = {1, 1};
  int m_BackFrameCells[10] = {}, m_FrontFrameCells[10] = {};
  int32_t m_BackFrameOrigin[2] = {}, m_BackFrameStep[2] = {};
  int32_t m_FrontFrameOrigin[2] = {}, m_FrontFrameStep[2] = {};
  int32_t m_ThumbnailOrigin[2] = {}, m_ThumbnailStep[2] = {};
  int32_t m_ThumbHoverOrigin[2] = {}, m_ThumbHoverStep[2] = {};
  int32_t m_ThumbHoverMotion = 0;
  std::unique_ptr<CGameScript_ButtonSpriteTask> m_FrontFrames[kSlots];
  std::unique_ptr<CGameScript_ButtonSpriteTask> m_BackFrames[kSlots];
  std::unique_ptr<CGameScript_DivideSpriteTask> m_Thumbnails[kSlots];
  GameBase::ITexture* m_ThumbHoverTextures[kSlots] = {};
  std::unique_ptr<GameBase::CMotionTextureBase> m_ThumbHoverMotions[kSlots];
  bool m_ClickLock = false;
  int32_t m_ClickLockFrames = 0;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript
