#pragma once
// What the script frame's gallery pages share (the CG gallery, the replay gallery and the music room): fixed
// pictures, pictures shown on one sub-page only, the side buttons that jump to the other menus, return, go
// to the title or quit, the category and sub-page buttons, the buttons' hover pictures, the confirmation
// box and the closing fade to black. Each page adds what it lists (entry frames or track buttons) and runs
// the shared steps in its own order.

#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "scriptframe/closing_fade.h"
#include "scriptframe/game_frame.h"
#include "scriptframe/menu_layout.h"
#include "scriptframe/message_box_task.h"
#include "scriptframe/script_button_task.h"
#include "scriptframe/script_sprite_task.h"

namespace VuskGameSDK4th::GameFrameWithScript {

/// Where the CG viewer starts and where it stopped: one record the gallery and the viewer share.
struct CGVIEW_SELECTION {
  int32_t category = 0;
  /// Index among all entries of the category, locked ones included, in table order.
  int32_t entry = 0;
  int32_t picture = 0;
  /// Set by the viewer as it leaves.
  bool returned = false;
};
CGVIEW_SELECTION& GetCgViewSelection();

/// The gallery pages' button indices.
enum GalleryButton : int32_t {
  kButtonGotoSave = 0,
  kButtonGotoLoad = 1,
  kButtonGotoCgView = 2,
  kButtonGotoPlayView = 3,
  kButtonGotoSoundView = 4,
  kButtonGotoConfig = 5,
  kButtonGotoTitle = 6,
  kButtonGotoExit = 7,
  kButtonReturn = 8,
  kButtonInit = 9,
  kButtonCategory = 10,
  kButtonSubPage = 20,
  kButtonPlay = 30,
  kButtonPause = 31,
  kButtonStop = 32,
  kButtonPrev = 33,
  kButtonNext = 34,
  kButtonRandom = 35,
  kButtonRepeat = 36,
};

class CGalleryPageBase : public IExecuteScene, public GameLibrary::INotifyUpdateConfig {
 public:
  static constexpr int kButtons = 100;
  static constexpr int kPageObjects = 100;
  static constexpr int kCategories = 10;
  static constexpr int kSubPageButtons = 10;
  /// At most this many entries on one sub-page.
  static constexpr int kSlots = 500;

  /// The button index of a section key among the first `count` indices; -1 for a key of no button.
  static int ButtonIndex(const std::string& key, int count);

  ~CGalleryPageBase() override;

  void OnUpdateConfig(GameLibrary::CConfigData&) override {}

  // What tests and the frame look at.
  CGameScript_ButtonSpriteTask* GetButton(int index) const {
    return index >= 0 && index < kButtons ? m_Buttons[index].get() : nullptr;
  }
  CGameScript_DivideSpriteTask* GetPageObject(int index) const {
    return index >= 0 && index < kPageObjects ? m_PageObjects[index].get() : nullptr;
  }
  const std::list<std::unique_ptr<CGameScript_DivideSpriteTask>>& GetObjects() const { return m_Objects; }
  CMenuHints* GetHints() const { return m_pHints.get(); }
  CGameScript_MessageBoxTask* GetMessageBox() const { return m_pMessageBox.get(); }
  int GetCategory() const { return m_Category; }
  int GetSubPage() const { return m_SubPage; }
  bool IsFadingOut() const { return m_ClosingFade.IsRunning(); }
  int GetFadeAlpha() const { return m_ClosingFade.GetAlpha(); }

 protected:
  CGalleryPageBase() = default;

  /// The confirmation box and the empty button tasks.
  void _MakeParts();
  /// Makes the fixed picture of an "#object" section, or replaces the page picture of a
  /// "#page_show_object" section; any other key returns false.
  bool _ReadPictureSection(CLayoutSection& section);
  /// Reads a button section and makes the button of index `index` with `kind` (none for a kind below 0),
  /// with its hover picture.
  void _ReadButtonSection(CLayoutSection& section, int index, int kind);
  /// A page of `columns` x `rows` slots brought within 1 to kSlots slots; a grid that was not is reported
  /// with the layout file and the section `key` that gave it.
  static void _ClampPageGrid(const char* file, const char* key, int32_t& columns, int32_t& rows);
  /// The sub-page buttons below `count` are shown and popped up, the others disabled and hidden; the
  /// category button of `category` is pushed down.
  void _ShowCategoryButtons(int category, int count);
  /// The sub-page button of `subPage` is pushed down, the page pictures of it shown, the others hidden.
  void _ShowSubPageButtons(int subPage);

  /// Input is open while there is no transition, no closing fade and no box on screen.
  bool _IsInputOpen();
  void _GetMouse(int& x, int& y);
  bool _IsClick();
  bool _IsRightClick();
  /// The box's input and update.
  void _UpdateMessageBox();
  /// Steps the closing fade; the application quits at its end.
  void _UpdateFade();
  void _UpdatePictures();
  /// A right click closes the box when it is shown, else returns; true when it returned.
  bool _UpdateRightClick();
  /// Buttons 0 to 99 in index order: the first under the cursor takes the input. `quiet(i)` buttons play
  /// no sound. Button hover pictures fade when no button keeps them.
  template <class Quiet>
  void _UpdateButtons(Quiet quiet);
  /// The box's answers: yes quits or goes to the title, no closes the box.
  void _UpdateBoxAnswers();
  /// Starts the closing fade and fades the talk managers' sounds out.
  virtual void _StartClosingFade();
  /// Called after the page asked to leave by a jump, a return or the way to the title.
  virtual void _OnLeaving() {}
  /// The side buttons 0 to 8 (6 and 7 through the box when the settings ask). Returns the index pushed,
  /// -1 for none.
  int _UpdateSideButtons();

  void _DrawFade();
  void _ForEachPart(void (GameBase::ITask::*slot)());
  void _ReleaseParts();

  std::list<std::unique_ptr<CGameScript_DivideSpriteTask>> m_Objects;
  std::unique_ptr<CGameScript_ButtonSpriteTask> m_Buttons[kButtons];
  std::unique_ptr<CGameScript_DivideSpriteTask> m_PageObjects[kPageObjects];
  std::unique_ptr<CMenuHints> m_pHints;
  std::unique_ptr<CGameScript_MessageBoxTask> m_pMessageBox;
  int32_t m_Category = 0;
  int32_t m_SubPage = 0;
  CClosingFade m_ClosingFade;
  std::string m_LayoutFile;
};

template <class Quiet>
void CGalleryPageBase::_UpdateButtons(Quiet quiet) {
  CGameFrameWithScript* frame = GetMediator();
  const bool open = _IsInputOpen();
  int mx = 0, my = 0;
  _GetMouse(mx, my);
  const bool click = _IsClick();
  bool taken = false;
  bool keepHints = false;
  for (int i = 0; i < kButtons; ++i) {
    CGameScript_ButtonSpriteTask* button = m_Buttons[i].get();
    if (button == nullptr || button->GetButton() == nullptr) continue;
    const RECT r = button->GetButtonRect();
    const bool over = open && mx >= r.left && mx < r.right && my >= r.top && my < r.bottom;
    if (open && !taken)
      button->UpdateButtonInput(mx, my, click);
    else
      button->UpdateButtonInput(CGameScript_ButtonSpriteTask::kNoMouse, CGameScript_ButtonSpriteTask::kNoMouse, false);
    if (over) {
      taken = true;
      const int kind = button->GetKind();
      if ((kind != 0 && kind != 3) || !button->IsPush()) keepHints = true;
    }
    button->Update();
    if (frame == nullptr || frame->IsTransition()) continue;
    if (button->IsIntersectMouseFirst()) {
      if (!quiet(i)) frame->PlayHoverSound();
      if (m_pHints != nullptr) m_pHints->Show(i);
    }
    if (button->IsPushDown() && !quiet(i)) frame->PlayClickSound();
  }
  if (!keepHints && m_pHints != nullptr) m_pHints->HideAll();
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
