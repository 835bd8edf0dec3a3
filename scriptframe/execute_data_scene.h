#pragma once
// The save and load scene of the script frame (kinds 7 and 8): a page of save slots laid out on a grid by
// "cfg\DataScene.ini", each slot with two frames and, when its save file exists, the thumbnail saved with
// it (a save without one shows its date and time on a plate instead, never the empty slot's look). Over a
// used slot a panel shows its number, the date and time of saving and the chapter picture. In the save scene
// a click saves the running game into the slot (asking first when the slot is used and the settings want
// it); in the load scene a click on a used slot fades to black and loads the game, and a save that cannot be
// loaded here is told on a notice over the page until the next click. Side buttons lead to the other menus,
// back, to the title or out of the game.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "adventure/game_data.h"
#include "adventure/notify_update_config.h"
#include "base/math/linear_counter.h"
#include "scriptframe/closing_fade.h"
#include "scriptframe/config_mater.h"
#include "scriptframe/game_frame.h"
#include "scriptframe/menu_layout.h"
#include "scriptframe/menu_steps.h"
#include "scriptframe/message_box_task.h"
#include "scriptframe/script_button_task.h"
#include "scriptframe/script_sprite_task.h"
#include "scriptframe/slot_notice.h"

namespace VuskGameSDK4th::GameFrameWithScript {

class CExecuteDataScene : public IExecuteScene, public GameLibrary::INotifyUpdateConfig {
 public:
  static constexpr const char* kLayoutFile = "cfg\\DataScene.ini";
  static constexpr int kMaxSlots = 500;
  static constexpr int kButtons = 100;
  static constexpr int kPageObjects = 100;
  static constexpr int kPageButton = 20;

  /// `loadMode`: the load scene (kind 8); otherwise the save scene (kind 7).
  explicit CExecuteDataScene(bool loadMode);
  ~CExecuteDataScene() override;

  void Initialize() override;
  void Update() override;
  void Draw() override;
  void Restore() override;
  void Suspend() override;
  void Resume() override;
  void Finalize() override;

  void OnUpdateConfig(GameLibrary::CConfigData&) override {}

  /// The frames and thumbnails of page `page`, with every slot's save file read again.
  void BuildSlotPage(int page);
  /// Saves the running game into absolute slot `slot` with the thumbnail taken on the way into the menus; a
  /// save that cannot be written is told to the player (the cancel sound and a warning box) and leaves the
  /// slot as it was.
  void SaveSlot(int slot);
  /// The files of a slot save: the frame's game, then its thumbnail, written so that a save never stands
  /// beside an older thumbnail (GameLibrary::WriteSaveSlot). False when the save was not written.
  static bool WriteSlot(CGameFrameWithScript& frame, int slot);
  bool LoadSlot(int slot);
  /// "\save\save%03d.sav" (or ".bmp") of absolute slot `slot` in the per-user folder; its number is slot + 1.
  static std::string SlotFile(int slot, const char* extension);

  bool IsLoadMode() const { return m_bLoadMode; }
  int GetColumns() const { return m_Columns; }
  int GetRows() const { return m_Rows; }
  int GetSlotsPerPage() const { return m_Columns * m_Rows; }
  int GetPage() const { return m_Page; }
  int GetHoverSlot() const { return m_HoverSlot; }
  int GetPendingSlot() const { return m_PendingSlot; }
  bool IsSavePending() const { return m_bSavePending; }
  bool IsLoading() const { return m_bLoading; }
  bool IsFadingOut() const { return m_ClosingFade.IsRunning(); }
  /// Slot `i` of the page; null outside it (the scene makes only the slots one page has).
  CGameScript_ButtonSpriteTask* GetFrontFrame(int i) const { return _Slot(m_FrontFrames, i); }
  CGameScript_ButtonSpriteTask* GetBackFrame(int i) const { return _Slot(m_BackFrames, i); }
  CGameScript_DivideSpriteTask* GetThumbnail(int i) const { return _Slot(m_Thumbnails, i); }
  CGameScript_ButtonSpriteTask* GetButton(int i) const { return m_Buttons[static_cast<size_t>(i)].get(); }
  CGameScript_DivideSpriteTask* GetPageObject(int i) const { return m_PageObjects[static_cast<size_t>(i)].get(); }
  CGameScript_DivideSpriteTask* GetBackground() const { return m_pBackground.get(); }
  size_t GetObjectCount() const { return m_Objects.size(); }
  /// What the page keeps of a slot's save file: whether it holds a used record (`m_bExists` of a file that
  /// loads), whether that record has a scene to go back to (a save of the chapter game has none), its
  /// system data 0 to 6 (year, month, day, hour, minute, second, phase) and the phase the panel names
  /// (CGameFrameWithScript::SavedPhase: a save of the other start holds its place its own way; negative for
  /// none). A used slot whose picture does not load (`picture` false) shows a stand-in with its date and
  /// time; `otherStart` marks a save with no scene records at all, which the chapter game's data page writes.
  struct SlotSummary {
    bool exists = false;
    bool resumable = false;
    bool picture = false;
    bool otherStart = false;
    int32_t systemData[7] = {};
    int32_t phase = -1;
  };
  /// Slot `i` of the page; null outside it.
  const SlotSummary* GetSlotData(int i) const;
  CGameScript_MessageBoxTask* GetMessageBox() const { return m_pMessageBox.get(); }
  /// The notice that tells the player why a slot was not loaded; the next click closes it.
  const CPageNotice& GetNotice() const { return m_Notice; }
  /// The stand-in of slot `i` of the page, drawn when its save has no picture; null outside the page.
  const CSlotStandIn* GetStandIn(int i) const { return _Slot(m_StandIns, i); }
  const CMenuHints* GetHints() const { return m_pHints.get(); }

  /// The glyphs of the detail panel as (display, glyph, x, y), display 0 number, 1 date, 2 time, 3 phase,
  /// for the slot under the cursor; empty when it is not a used slot.
  struct PanelGlyph {
    int display, glyph, x, y;
    bool operator==(const PanelGlyph& o) const {
      return display == o.display && glyph == o.glyph && x == o.x && y == o.y;
    }
  };
  std::vector<PanelGlyph> PanelGlyphs() const;

 private:
  struct Pos {
    int32_t x = 0, y = 0;
  };
  template <class T>
  static T* _Slot(const std::vector<std::unique_ptr<T>>& slots, int i) {
    return i >= 0 && i < static_cast<int>(slots.size()) ? slots[static_cast<size_t>(i)].get() : nullptr;
  }
  void _Read(const char* file);
  void _ReadFrame(CLayoutSection& section);
  void _ReadGlyphs(CLayoutSection& section, CConfigNumber& display, int glyphs, Pos* positions, int count);
  void _ReadPhase(CLayoutSection& section);
  void _AddSprite(CLayoutSection& section, std::unique_ptr<CGameScript_DivideSpriteTask>& sprite, bool loadFlag,
                  int bright);
  void _ReadButton(CLayoutSection& section, int index);
  /// `BuildSlotPage`, reading the save and thumbnail of slot `reread` of the page only (the other slots keep
  /// what the page read of them), or of every slot when it is -1.
  void _BuildSlotPage(int page, int reread);
  // The steps of Update, in order: the background and the box; the save asked for last frame; the load
  // fade; the pictures; the right click; the slot frames (the slot pushed, or -1); the menu buttons; the
  // box's answer; the page buttons; the pushed slot; the side buttons.
  void _UpdateBackgroundAndBox(const MenuInput& in);
  void _SavePendingSlot();
  void _StepLoad();
  void _UpdatePictures();
  void _CloseBoxOrLeaveOnRightClick(const MenuInput& in);
  int _UpdateSlotFrames(const MenuInput& in, bool open);
  void _ActOnBoxAnswer(const std::function<void()>& startClosingFade);
  void _ActOnPushedSlot(int pushedSlot);
  bool _InputOpen() const;
  void _PopUpFrames();
  void _OpenBox(int index);
  CConfigNumber* _Display(int display) const;
  /// The size of a slot's stand-in: the place a picture takes.
  SIZE _StandInSize() const;
  /// The rectangle the page's slot frames take (empty without any), which the notice's plate is centred on.
  RECT _SlotsArea() const;

  bool m_bLoadMode;
  int32_t m_Columns = 0, m_Rows = 0;
  std::string m_BackFrameFile, m_FrontFrameFile;
  int32_t m_BackFrameGrid[2] = {1, 1}, m_FrontFrameGrid[2] = {1, 1};
  int m_BackFrameCells[10] = {}, m_FrontFrameCells[10] = {};
  Pos m_BackFrameOrigin, m_BackFrameStep, m_FrontFrameOrigin, m_FrontFrameStep, m_ThumbnailOrigin, m_ThumbnailStep;
  Pos m_NumberPos[3];
  Pos m_DatePos[11];
  Pos m_TimePos[9];
  Pos m_PhasePos;
  std::vector<std::unique_ptr<CGameScript_ButtonSpriteTask>> m_FrontFrames, m_BackFrames;
  std::vector<std::unique_ptr<CGameScript_DivideSpriteTask>> m_Thumbnails;
  std::vector<std::unique_ptr<CSlotStandIn>> m_StandIns;
  CPageNotice m_Notice;
  std::vector<std::unique_ptr<CGameScript_DivideSpriteTask>> m_Objects;
  std::unique_ptr<CGameScript_DivideSpriteTask> m_pBackground;
  std::vector<std::unique_ptr<CGameScript_ButtonSpriteTask>> m_Buttons;
  std::vector<std::unique_ptr<CGameScript_DivideSpriteTask>> m_PageObjects;
  std::unique_ptr<CMenuHints> m_pHints;
  std::unique_ptr<CConfigNumber> m_pNumberDisplay, m_pDateDisplay, m_pTimeDisplay, m_pPhaseDisplay;
  std::unique_ptr<CGameScript_MessageBoxTask> m_pMessageBox;
  /// The page's slots (only as many as a page has). Each save is read in full, and only what the page shows
  /// of it is kept: a whole record is about 11,000 strings, and a page of them cost more than reading them.
  std::vector<SlotSummary> m_SlotData;
  int32_t m_Category = 0;
  int32_t m_Page = 0;
  int32_t m_HoverSlot = -1;
  int32_t m_PendingSlot = 0;
  bool m_bSavePending = false;
  bool m_bLoading = false;
  int32_t m_LoadStep = 0;
  Base::Math::CLinearCounter m_LoadCounter;
  CClosingFade m_ClosingFade;
};

}  // namespace VuskGameSDK4th::GameFrameWithScript
