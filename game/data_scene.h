#pragma once
// The data pages (scenes 5 to 8): the hub of the in-game menu, on the save page's or the load page's
// background, with the side column that leads to the other page, the galleries, the configuration, the
// title, quitting and back to the talk screen. The pages hold the save slots: the slots' grid, frames and
// thumbnail places come from the "#frame" section of "cfg\DataScene.ini", which the game's save scene of
// the script frame lays out its slots by as well, and the slots are the same files. On the save page a
// click on a slot saves the story being read, with a thumbnail of its screen (a used slot is overwritten
// only after the question; a save the disk cannot take is told to the player and leaves the slot as it was);
// on the load page a click on a used slot, once confirmed, takes the story back to the saved text, pictures
// and music (a save that cannot be taken back here, the script-driven start's or a damaged one, is refused at
// the click and told on a notice over the slots; a damaged one then reads as an empty slot). A used slot whose thumbnail is missing shows the save's date and time on a plate.

#include <memory>
#include <string>
#include <vector>

#include "game/adv_check_window.h"
#include "game/game_task.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "graphics/graphics2d/dib.h"
#include "graphics/graphics3d/texture_multi.h"
#include "scriptframe/slot_notice.h"

namespace VuskGameSDK4th::GameLibrary {
class CGameData;
}

class CDataScene : public IGameTask {
 public:
  static constexpr int kSideButtons = 9;
  enum SideButton : int {
    kSavePage = 0, kLoadPage = 1, kCgView = 2, kPlayView = 3, kSoundView = 4, kConfig = 5, kTitle = 6,
    kQuit = 7, kBack = 8,
  };
  // The question's further messages: overwrite a used slot, load a slot.
  static constexpr int kAskOverwrite = 2;
  static constexpr int kAskLoad = 3;

  explicit CDataScene(bool loadPage);
  ~CDataScene() override;
  CDataScene(const CDataScene&) = delete;
  CDataScene& operator=(const CDataScene&) = delete;

  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override;

  bool IsLoadPage() const { return m_bLoadPage; }
  VuskGameSDK4th::GameBase::CButton& GetButton(int index) { return m_Buttons[index]; }
  CAdvCheckWindow& GetCheckWindow() { return m_CheckWindow; }
  int GetSlotCount() const { return static_cast<int>(m_Slots.size()); }
  VuskGameSDK4th::GameBase::CButton& GetSlotButton(int slot) { return m_Slots[static_cast<size_t>(slot)]->button; }
  bool IsSlotUsed(int slot) const { return m_Slots[static_cast<size_t>(slot)]->used; }
  bool HasSlotThumbnail(int slot) const { return m_Slots[static_cast<size_t>(slot)]->thumbnail.IsValid(); }
  /// The notice that tells the player why a slot was not loaded; the next click closes it.
  const VuskGameSDK4th::GameFrameWithScript::CPageNotice& GetNotice() const { return m_Notice; }
  /// The save and thumbnail files of slot `slot` (0 for the first) in the per-user folder.
  static std::string SlotFile(int slot, const char* extension);

 private:
  struct Slot {
    VuskGameSDK4th::GameBase::CButton button;
    VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti thumbnail;
    // Drawn in the thumbnail's place when a used slot has none.
    VuskGameSDK4th::GameFrameWithScript::CSlotStandIn standIn;
    bool used = false;
  };
  struct FrameLayout {
    int columns = 0, rows = 0;
    std::string backFile, frontFile;
    int backGrid[2] = {1, 1}, frontGrid[2] = {1, 1};
    int backCells[5][2] = {}, frontCells[5][2] = {};
    POINT backOrigin{}, backStep{}, frontOrigin{}, frontStep{}, thumbOrigin{}, thumbStep{};
  };

  void Act(int button);
  void ReadLayout();
  void MakeSlots();
  void ShowSlot(int slot);
  /// As ShowSlot, reading the slot's save into `record` (any record: it is read over).
  void ShowSlot(int slot, VuskGameSDK4th::GameLibrary::CGameData& record);
  void ChooseSlot(int slot);
  void SaveSlot(int slot);
  /// Reads slot `slot`'s save into `loaded` and gives the chapter it goes back to; for a save the chapter game
  /// cannot take back (unreadable, the script start's, one made outside the story), tells the player why (the
  /// cancel sound and the notice) and gives 0.
  int ReadLoadableSlot(int slot, VuskGameSDK4th::GameLibrary::CGameData& loaded);
  bool LoadSlot(int slot);
  /// The rectangle the slots take, which the notice's plate is centred on (empty without slots).
  RECT SlotsArea();
  /// The talk screen below as the thumbnail shows it.
  void CaptureTalk();
  void PushUpQuestionButtons();
  /// The size of a slot's stand-in: the place a thumbnail takes.
  SIZE StandInSize() const;

  bool m_bLoadPage;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Background;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Sheet;
  VuskGameSDK4th::GameBase::CButton m_Buttons[kSideButtons];
  CAdvCheckWindow m_CheckWindow;
  VuskGameSDK4th::GameFrameWithScript::CPageNotice m_Notice;

  FrameLayout m_Layout;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_BackFrame, m_FrontFrame;
  VuskGameSDK4th::GameBase::CDivideTexture m_FrontCells;
  std::vector<std::unique_ptr<Slot>> m_Slots;
  VuskGameSDK4th::Base::Graphics::Graphics2D::CDIB m_Thumbnail;
  int m_PendingSlot = -1;
  bool m_bLeaving = false;
};
