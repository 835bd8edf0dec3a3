/*
 * Supplies what the gallery pages share: reading pictures and buttons from layout sections,
 * switching categories and sub-pages, and handling the box, the right click, the side buttons and
 * the closing fade. _MakeParts must run first, because several later steps use the buttons without
 * a null test; _ReleaseParts, which the destructor also calls, undoes it. The update helpers are
 * separate steps whose order is the caller's choice, and they work together through the shared box
 * and fade. A page that asks for another scene then calls _OnLeaving, while an exit only starts
 * the fade.
 */
#include "scriptframe/gallery_page.h"

#include <algorithm>
#include <cstring>

#include "base/auxiliary/debug_print.h"
#include "scriptframe/menu_steps.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace {
constexpr int kNoMouse = CGameScript_ButtonSpriteTask::kNoMouse;

// The section keys of the button indices; index 9 is read and makes no button.
const char* const kButtonKeys[] = {
    "#button_gotosave",        "#button_gotoload",        "#button_gotocgview",      "#button_gotoplayview",
    "#button_gotosoundview",   "#button_gotoconfig",      "#button_gototitle",       "#button_gotoexit",
    "#button_return",          "#button_init",            "#button_category_page01", "#button_category_page02",
    "#button_category_page03", "#button_category_page04", "#button_category_page05", "#button_category_page06",
    "#button_category_page07", "#button_category_page08", "#button_category_page09", "#button_category_page10",
    "#button_sub_page01",      "#button_sub_page02",      "#button_sub_page03",      "#button_sub_page04",
    "#button_sub_page05",      "#button_sub_page06",      "#button_sub_page07",      "#button_sub_page08",
    "#button_sub_page09",      "#button_sub_page10",      "#button_play",            "#button_pause",
    "#button_stop",            "#button_prev",            "#button_next",            "#button_random",
    "#button_repeat",
};
constexpr int kButtonKeyCount = static_cast<int>(sizeof kButtonKeys / sizeof kButtonKeys[0]);
}  // namespace

// One object for the whole program, created on the first call. Callers get a reference, so what
// one page stores is still there when a page is opened again.
CGVIEW_SELECTION& GetCgViewSelection() {
  static CGVIEW_SELECTION selection;
  return selection;
}

// The position in the key table is the index into m_Buttons, so the table's order must match the
// button constants. `count` limits how many keys a page knows: "#button_category_page03" gives 12,
// but with a count of 10 it gives -1.
int CGalleryPageBase::ButtonIndex(const std::string& key, int count) {
  for (int i = 0; i < count && i < kButtonKeyCount; ++i)
    if (key == kButtonKeys[i]) return i;
  return -1;
}

CGalleryPageBase::~CGalleryPageBase() { _ReleaseParts(); }

// Fills each button slot, even those the layout never mentions, so that later code can call a
// button without testing it. Without a frame the parts are still made, with no texture pool and a
// size of 0 x 0.
void CGalleryPageBase::_MakeParts() {
  CGameFrameWithScript* frame = GetMediator();
  GameBase::CTexturePool* pool = frame != nullptr ? frame->GetTexturePool() : nullptr;
  const int width = frame != nullptr ? frame->GetConfigData()->GetWindowWidth() : 0;
  const int height = frame != nullptr ? frame->GetConfigData()->GetWindowHeight() : 0;
  m_pMessageBox = std::make_unique<CGameScript_MessageBoxTask>(pool, width, height);
  for (auto& button : m_Buttons) button = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
  m_pHints = std::make_unique<CMenuHints>(pool);
}

// True means the section's key belonged here, even if its picture was then dropped; false leaves
// the section unread for another reader. The fields must be read in the order of the layout, with
// the category pair present only for page pictures.
bool CGalleryPageBase::_ReadPictureSection(CLayoutSection& section) {
  const bool pageObject = section.GetKey() == "#page_show_object";
  if (!pageObject && section.GetKey() != "#object") return false;
  int32_t category = 0, subPage = 0;
  if (pageObject) section.ReadPair(category, subPage);
  const std::string file = section.ReadText();
  int32_t x = 0, y = 0, columns = 1, rows = 1, cellX = 0, cellY = 0;
  section.ReadPair(x, y);
  section.ReadGrid(columns, rows);
  section.ReadPair(cellX, cellY);
  section.Finish();
  int index = -1;
  // Category 2 with sub-page 3 is kept at 23. Without the range test, category 1 with sub-page 12
  // would give 22 and overwrite a picture of category 2.
  if (pageObject) {
    // The page pictures are kept per category and sub-page, ten of each.
    if (category < 0 || category >= kCategories || subPage < 0 || subPage >= kSubPageButtons) {
      section.Report("category " + std::to_string(category) + ", sub-page " + std::to_string(subPage) +
                     " is outside 0..9 (section ignored)");
      return true;
    }
    index = category * 10 + subPage;
  }
  CGameFrameWithScript* frame = GetMediator();
  auto sprite = std::make_unique<CGameScript_DivideSpriteTask>(frame != nullptr ? frame->GetTexturePool() : nullptr);
  // A page picture that names no file or fails to load empties its slot, which also removes one
  // set by an earlier section. A plain object is simply not added.
  if (file.empty() || !sprite->Load(file.c_str(), true, columns, rows)) {
    if (index >= 0) m_PageObjects[index].reset();
    return true;
  }
  sprite->SetPos(x, y);
  sprite->SetCell(cellX, cellY);
  // Page pictures start dark and are lit by _ShowSubPageButtons when their page is chosen; plain
  // objects are visible from the start.
  sprite->SetBright(pageObject ? 0 : 255);
  if (pageObject)
    m_PageObjects[index] = std::move(sprite);
  else
    m_Objects.push_back(std::move(sprite));
  return true;
}

// The section is read to its end before the index is tested, so an unknown button does not leave
// it half read. A negative `kind` leaves the button's picture untouched and sets only the hint.
void CGalleryPageBase::_ReadButtonSection(CLayoutSection& section, int index, int kind) {
  const LayoutButton b = ReadLayoutButton(section);
  section.Finish();
  if (index < 0 || index >= kButtons) return;
  if (kind >= 0 && m_Buttons[index] != nullptr) {
    CGameScript_ButtonSpriteTask& button = *m_Buttons[index];
    if (!b.file.empty() && button.Load(kind, b.file.c_str(), true, b.columns, b.rows, b.cells)) {
      button.SetPos(b.x, b.y);
      button.SetBright(255);
    } else {
      // A missing or unloadable picture releases the button, so nothing from an earlier section
      // stays in it.
      button.Release();
    }
  }
  if (m_pHints != nullptr) m_pHints->Set(index, b.hintFile, b.hintX, b.hintY, b.hintKind);
}

// Columns are limited first and rows get what is left, so the product never exceeds kSlots. If
// kSlots were 20, a 6 x 5 grid would become 6 x 3, as 20 / 6 gives 3.
void CGalleryPageBase::_ClampPageGrid(const char* file, const char* key, int32_t& columns, int32_t& rows) {
  const int32_t c = std::clamp(columns, 1, kSlots);
  const int32_t r = std::clamp(rows, 1, std::max(1, kSlots / c));
  if (c != columns || r != rows)
    Base::Auxiliary::DebugPrint("%s: %s %d x %d is outside 1..%d slots (taken as %d x %d)\n", file, key, columns, rows,
                                kSlots, c, r);
  columns = c;
  rows = r;
}

// Only the first `count` sub-page buttons stay usable: a count of 3 leaves 0 to 2 lit and disables
// the rest. Call it before _ShowSubPageButtons, which relies on that disabled state; m_Category is
// not set here.
void CGalleryPageBase::_ShowCategoryButtons(int category, int count) {
  for (int k = 0; k < kCategories; ++k) {
    CGameScript_ButtonSpriteTask& button = *m_Buttons[kButtonCategory + k];
    if (k == category)
      button.PushDown();
    else
      button.PushUp();
  }
  for (int k = 0; k < kSubPageButtons; ++k) {
    CGameScript_ButtonSpriteTask& button = *m_Buttons[kButtonSubPage + k];
    if (k < count) {
      button.PushUp();
      button.SetBright(255);
    } else {
      button.Disable();
      button.SetBright(0);
    }
  }
}

// Reads m_Category, so the caller must have set it already. With category 1 and sub-page 4,
// picture 14 is lit.
void CGalleryPageBase::_ShowSubPageButtons(int subPage) {
  for (int k = 0; k < kSubPageButtons; ++k) {
    CGameScript_ButtonSpriteTask& button = *m_Buttons[kButtonSubPage + k];
    // Buttons beyond the category's count are passed over, so they keep the state
    // _ShowCategoryButtons gave them.
    if (button.IsDisable()) continue;
    if (k == subPage)
      button.PushDown();
    else
      button.PushUp();
  }
  m_SubPage = subPage;
  // A sub-page past the tenth has no page picture (its index would be the next category's).
  const int shown = subPage >= 0 && subPage < kSubPageButtons ? m_Category * 10 + subPage : -1;
  // Goes through all the pictures, so the one shown before goes dark in the same pass. A `shown`
  // of -1 matches none and darkens them all.
  for (int i = 0; i < kPageObjects; ++i)
    if (m_PageObjects[i] != nullptr) m_PageObjects[i]->SetBright(i == shown ? 255 : 0);
}

// Tells whether the page itself may react. A box that is shown or still moving closes it, so a
// click meant for the box does not also hit a button behind it.
bool CGalleryPageBase::_IsInputOpen() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr || frame->IsTransition() || m_ClosingFade.IsRunning()) return false;
  return m_pMessageBox == nullptr || (!m_pMessageBox->IsShown() && !m_pMessageBox->IsMoving());
}

// Both values are set before the mouse is asked, so without a mouse the position is kNoMouse and
// not something left over.
void CGalleryPageBase::_GetMouse(int& x, int& y) {
  x = y = kNoMouse;
  CGameFrameWithScript* frame = GetMediator();
  if (frame != nullptr && frame->GetMouse() != nullptr) frame->GetMouse()->GetPos(x, y);
}

bool CGalleryPageBase::_IsClick() {
  CGameFrameWithScript* frame = GetMediator();
  return frame != nullptr && frame->GetVirtualKey() != nullptr && frame->GetVirtualKey()->IsPressed(0);
}

bool CGalleryPageBase::_IsRightClick() {
  CGameFrameWithScript* frame = GetMediator();
  return frame != nullptr && frame->GetVirtualKey() != nullptr && frame->GetVirtualKey()->IsPressed(1);
}

// Does not ask _IsInputOpen, which is false while the box is shown and would cut the box off from
// its own answer. Only a transition or the closing fade withholds input, and the box still steps
// then.
void CGalleryPageBase::_UpdateMessageBox() {
  if (m_pMessageBox == nullptr) return;
  CGameFrameWithScript* frame = GetMediator();
  if (frame != nullptr && !frame->IsTransition() && !m_ClosingFade.IsRunning()) {
    int x = 0, y = 0;
    _GetMouse(x, y);
    m_pMessageBox->UpdateInput(x, y, _IsClick());
  } else {
    m_pMessageBox->UpdateInput(kNoMouse, kNoMouse, false);
  }
  m_pMessageBox->Update();
}

void CGalleryPageBase::_UpdateFade() { m_ClosingFade.Step(GetMediator()); }

void CGalleryPageBase::_UpdatePictures() {
  for (auto& object : m_Objects) object->Update();
  for (auto& object : m_PageObjects)
    if (object != nullptr) object->Update();
  if (m_pHints != nullptr) m_pHints->Update();
}

// True only when the page is being left. A click that merely closes the box gives false, and one
// made while the box moves is dropped before the sound plays.
bool CGalleryPageBase::_UpdateRightClick() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr || frame->IsTransition() || m_ClosingFade.IsRunning() || !_IsRightClick()) return false;
  if (m_pMessageBox != nullptr && m_pMessageBox->IsMoving()) return false;
  frame->PlayCancelSound();
  if (m_pMessageBox != nullptr && m_pMessageBox->IsShown()) {
    m_pMessageBox->Close();
    // Title and Exit stay pressed while their question is open, so they are released together with
    // the box.
    m_Buttons[kButtonGotoTitle]->PushUp();
    m_Buttons[kButtonGotoExit]->PushUp();
    return false;
  }
  frame->ReturnScene(1, 20);
  _OnLeaving();
  return true;
}

void CGalleryPageBase::_UpdateBoxAnswers() {
  CGameFrameWithScript* frame = GetMediator();
  if (m_pMessageBox == nullptr || frame == nullptr) return;
  const MenuBoxAnswer answer = AnswerMenuBox(frame, *m_pMessageBox, [this] { _StartClosingFade(); },
                                             *m_Buttons[kButtonGotoTitle], *m_Buttons[kButtonGotoExit]);
  // Only the title answer leaves for another scene. An exit goes through the callback, which
  // starts the closing fade.
  if (answer.yes == MSGBOX_GOTOTITLE) _OnLeaving();
}

// A further request while the fade is running is ignored, so the fade does not begin again.
void CGalleryPageBase::_StartClosingFade() {
  if (!m_ClosingFade.IsRunning()) m_ClosingFade.Start(GetMediator());
}

// Handles at most one button per call, the lowest index first, and returns that index, or -1 when
// none is pressed. Title and Exit act at once when confirmation is off or there is no box;
// otherwise they only open the question, which _UpdateBoxAnswers settles later.
int CGalleryPageBase::_UpdateSideButtons() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr) return -1;
  // Indexed by button number, so the order must follow the first six entries of the key table:
  // button 2, "#button_gotocgview", leads to kInnerCgView.
  static const int kJumps[6] = {kInnerSave, kInnerLoad, kInnerCgView, kInnerPlayView, kInnerSoundView, kInnerConfig};
  for (int i = 0; i <= kButtonReturn; ++i) {
    if (!m_Buttons[i]->IsPushDown()) continue;
    const bool ask = frame->GetConfigData()->GetSetting(kConfirmSetting) != 0;
    if (i < 6) {
      frame->JumpInnerScene(kJumps[i], 1, 20);
      _OnLeaving();
    } else if (i == kButtonGotoTitle || i == kButtonGotoExit) {
      const int box = i == kButtonGotoTitle ? MSGBOX_GOTOTITLE : MSGBOX_EXIT;
      if (ask && m_pMessageBox != nullptr) {
        m_pMessageBox->Open(box);
        m_pMessageBox->Show();
      } else if (i == kButtonGotoTitle) {
        frame->JumpToTitle();
        _OnLeaving();
      } else {
        _StartClosingFade();
      }
    } else {
      frame->ReturnScene(1, 20);
      _OnLeaving();
    }
    return i;
  }
  return -1;
}

void CGalleryPageBase::_DrawFade() { m_ClosingFade.Draw(GetMediator()); }

// Calls one parameterless task method, such as Suspend, on each part that exists. The hints are
// not called through the pointer, so the slot is compared with the three methods they take part
// in; any other slot passes them by.
void CGalleryPageBase::_ForEachPart(void (GameBase::ITask::*slot)()) {
  if (m_pMessageBox != nullptr) (m_pMessageBox.get()->*slot)();
  for (auto& object : m_Objects) (object.get()->*slot)();
  for (auto& object : m_PageObjects)
    if (object != nullptr) (object.get()->*slot)();
  for (auto& button : m_Buttons)
    if (button != nullptr) (button.get()->*slot)();
  if (m_pHints == nullptr) return;
  if (slot == &GameBase::ITask::Restore) m_pHints->Restore();
  if (slot == &GameBase::ITask::Suspend) m_pHints->Suspend();
  if (slot == &GameBase::ITask::Resume) m_pHints->Resume();
}

// May run more than once, as resetting an empty pointer does nothing. Afterwards the button slots
// are null, so _MakeParts has to run again before the page's steps are used.
void CGalleryPageBase::_ReleaseParts() {
  m_pHints.reset();
  m_pMessageBox.reset();
  m_Objects.clear();
  for (auto& object : m_PageObjects) object.reset();
  for (auto& button : m_Buttons) button.reset();
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
