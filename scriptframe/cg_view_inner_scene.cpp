/*
 * Walks the config data's table of categories, entries and pictures and shows the chosen picture
 * full screen under a sliding plate. Initialize makes the parts and reads the layout, which ends
 * by taking the starting place from the selection shared with the gallery. The Select methods and
 * NextPictureInEntry just move m_Category, m_Entry and m_Picture; LoadPicture has to follow before
 * the screen changes. Update turns buttons and the slide-show count into such steps and moves
 * m_PlateStep, from which Draw derives offset and alpha. _Leave writes the place back to the
 * shared selection before it returns to the gallery.
 */
#include "scriptframe/cg_view_inner_scene.h"

#include <algorithm>

#include "base/auxiliary/debug_print.h"
#include "base/math/matrix.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace {
constexpr int kNoMouse = CGameScript_ButtonSpriteTask::kNoMouse;
constexpr int kSettingTutorial = 13;
const char* const kButtonKeys[5] = {"#button_auto", "#button_nextsub", "#button_nextcg", "#button_win", "#button_exit"};
// The slide-show button stays pushed until it is pushed again; the others pop up by themselves.
const int kButtonKinds[5] = {5, 4, 4, 4, 4};
constexpr int kGlyphLines = 11;
// The digits 0 to 9 come first in the layout, so a digit is its own glyph index and the separator
// takes the eleventh line, index 10.
constexpr int kSeparatorGlyph = 10;
}  // namespace

CExecuteCgViewInnerScene::~CExecuteCgViewInnerScene() = default;

// Indices outside the table, a missing entry or a missing frame count as locked, so the searches
// below need no range checks of their own.
bool CExecuteCgViewInnerScene::_IsUnlocked(int category, int entry, int picture) const {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr) return false;
  const GameLibrary::CConfigData& config = *frame->GetConfigData();
  const GameLibrary::CgViewEntry* e = config.GetCgEntry(category, entry);
  if (e == nullptr || picture < 0 || picture >= static_cast<int>(e->m_Items.size())) return false;
  return config.GetCgFlag(e->m_Items[static_cast<size_t>(picture)].m_FlagIndex) != 0;
}

bool CExecuteCgViewInnerScene::_IsEntryUnlocked(int category, int entry) const {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr) return false;
  const GameLibrary::CgViewEntry* e = frame->GetConfigData()->GetCgEntry(category, entry);
  if (e == nullptr) return false;
  for (int p = 0; p < static_cast<int>(e->m_Items.size()); ++p)
    if (_IsUnlocked(category, entry, p)) return true;
  return false;
}

bool CExecuteCgViewInnerScene::_IsCategoryUnlocked(int category) const {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr) return false;
  const int entries = frame->GetConfigData()->GetCgCountInPage(category);
  for (int e = 0; e < entries; ++e)
    if (_IsEntryUnlocked(category, e)) return true;
  return false;
}

// Takes the first unlocked category from the wanted one upwards, then the nearest below it. With 4
// categories of which 0 and 1 are unlocked, a request for 4 is clamped to 3, finds 3 and 2 locked
// and settles on 1. Entry and picture stay as they were, so the caller has to choose them next.
void CExecuteCgViewInnerScene::SelectCategory(int category) {
  CGameFrameWithScript* frame = GetMediator();
  const int count = frame != nullptr ? frame->GetConfigData()->GetCgPageCount() : 0;
  if (count <= 0) {
    m_Category = 0;
    return;
  }
  const int held = std::clamp(category, 0, count - 1);
  for (int c = held; c < count; ++c)
    if (_IsCategoryUnlocked(c)) {
      m_Category = c;
      return;
    }
  // Nothing unlocked from here to the last category: the nearest one before it, so that moving on from the
  // last unlocked entry comes round to the first unlocked entry of the same category.
  for (int c = held - 1; c >= 0; --c)
    if (_IsCategoryUnlocked(c)) {
      m_Category = c;
      return;
    }
  m_Category = held;
}

// Searches the current category from the wanted entry on, then lets SelectCategory look for
// another. Past the last category there is no jump to category 0: SelectCategory clamps and falls
// back to the nearest unlocked one. m_Picture is left alone and may not fit the new entry, so
// SelectPicture has to follow.
void CExecuteCgViewInnerScene::SelectEntry(int entry) {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr) return;
  const GameLibrary::CConfigData& config = *frame->GetConfigData();
  for (int e = std::max(entry, 0); e < config.GetCgCountInPage(m_Category); ++e)
    if (_IsEntryUnlocked(m_Category, e)) {
      m_Entry = e;
      return;
    }
  SelectCategory(m_Category + 1);
  for (int e = 0; e < config.GetCgCountInPage(m_Category); ++e)
    if (_IsEntryUnlocked(m_Category, e)) {
      m_Entry = e;
      return;
    }
  m_Entry = 0;  // nothing is unlocked anywhere
}

void CExecuteCgViewInnerScene::SelectPicture(int picture) {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr) return;
  const GameLibrary::CConfigData& config = *frame->GetConfigData();
  // Reads m_Category and m_Entry at the time of the call, so the second call below counts the
  // entry SelectEntry has moved to.
  auto countOf = [&] {
    const GameLibrary::CgViewEntry* e = config.GetCgEntry(m_Category, m_Entry);
    return e != nullptr ? static_cast<int>(e->m_Items.size()) : 0;
  };
  m_PictureCount = countOf();
  for (int p = std::max(picture, 0); p < m_PictureCount; ++p)
    if (_IsUnlocked(m_Category, m_Entry, p)) {
      m_Picture = p;
      return;
    }
  // With 3 pictures of which the last is locked, a request for index 2 ends up here and moves on
  // to the next unlocked entry.
  SelectEntry(m_Entry + 1);
  m_PictureCount = countOf();
  for (int p = 0; p < m_PictureCount; ++p)
    if (_IsUnlocked(m_Category, m_Entry, p)) {
      m_Picture = p;
      return;
    }
  m_Picture = 0;
}

void CExecuteCgViewInnerScene::NextPictureInEntry(int picture) {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr) return;
  const GameLibrary::CgViewEntry* e = frame->GetConfigData()->GetCgEntry(m_Category, m_Entry);
  m_PictureCount = e != nullptr ? static_cast<int>(e->m_Items.size()) : 0;
  for (int p = std::max(picture, 0); p < m_PictureCount; ++p)
    if (_IsUnlocked(m_Category, m_Entry, p)) {
      m_Picture = p;
      return;
    }
  // Starting again at 0 finds the entry's first unlocked picture, possibly the one already shown;
  // SelectPicture leaves the entry only if none of its pictures is unlocked.
  SelectPicture(0);
}

void CExecuteCgViewInnerScene::LoadPicture() {
  CGameFrameWithScript* frame = GetMediator();
  // Both layers go before the checks, so a place outside the table leaves the screen without a
  // picture instead of keeping the old one.
  m_Picture1.Release();
  m_Picture2.Release();
  if (frame == nullptr) return;
  const GameLibrary::CgViewEntry* e = frame->GetConfigData()->GetCgEntry(m_Category, m_Entry);
  if (e == nullptr || m_Picture < 0 || m_Picture >= static_cast<int>(e->m_Items.size())) return;
  const GameLibrary::CgViewItem& item = e->m_Items[static_cast<size_t>(m_Picture)];
  if (!item.m_Picture.empty()) m_Picture1.Load(item.m_Picture.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  // m_UnlockName serves as the file of a second picture, which Draw lays over the first. Both are
  // in Direct3D's managed pool, whose textures outlast a device reset, so _ForEachPart can leave
  // them out.
  if (!item.m_UnlockName.empty()) m_Picture2.Load(item.m_UnlockName.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
}

void CExecuteCgViewInnerScene::Initialize() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr) return;
  frame->AddConfigObserver(this);
  GameBase::CTexturePool* pool = frame->GetTexturePool();
  m_pNumber = std::make_unique<CConfigNumber>(pool);
  for (auto& button : m_Buttons) button = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
  m_pHints = std::make_unique<CMenuHints>(pool);
  // The layout is read straight into the number, the buttons and the hints, so they have to exist
  // by now.
  _ReadLayout();
}

void CExecuteCgViewInnerScene::_ReadLayout() {
  CGameFrameWithScript* frame = GetMediator();
  Base::File::CScriptReader reader;
  if (!reader.Open(kLayoutFile)) {
    Base::Auxiliary::DebugPrint("%s cannot be read: the viewer stays black\n", kLayoutFile);
    return;
  }
  std::string tokens[2];
  while (reader.ReadLine(2, tokens)) {
    const std::string key = tokens[0];
    int button = -1;
    for (int i = 0; i < 5; ++i)
      if (key == kButtonKeys[i]) button = i;
    if (key == "#plate") {
      CLayoutSection section(reader, kLayoutFile, key);
      const std::string file = section.ReadText();
      int32_t x = 0, y = 0, columns = 1, rows = 1, cellX = 0, cellY = 0;
      section.ReadPair(x, y);
      section.ReadGrid(columns, rows);
      section.ReadPair(cellX, cellY);
      auto plate = std::make_unique<CGameScript_DivideSpriteTask>(frame->GetTexturePool());
      if (!file.empty() && plate->Load(file.c_str(), true, columns, rows)) {
        plate->SetPos(x, y);
        plate->SetCell(cellX, cellY);
        plate->SetBright(255);
        m_pPlate = std::move(plate);
      }
    } else if (key == "#number") {
      CLayoutSection section(reader, kLayoutFile, key);
      // The limit matters because the position lines follow in the same section: reading one glyph
      // line too many would swallow the first position.
      for (int g = 0; g < kGlyphLines && section.Line(5); ++g) {
        int32_t columns = section.Int(1), rows = section.Int(2);
        if (columns < 1 || rows < 1) {
          section.Report("glyph grid " + std::to_string(columns) + " x " + std::to_string(rows) +
                         " has no cells (read as at least 1 x 1)");
          columns = std::max(columns, 1);
          rows = std::max(rows, 1);
        }
        m_pNumber->SetGlyph(g, section.Text(0), columns, rows, section.Int(3), section.Int(4));
      }
      for (auto& position : m_NumberPos) section.ReadPair(position[0], position[1]);
      m_pNumber->Load();
    } else if (button >= 0) {
      CLayoutSection section(reader, kLayoutFile, key);
      const LayoutButton b = ReadLayoutButton(section);
      CGameScript_ButtonSpriteTask& task = *m_Buttons[button];
      if (!b.file.empty() && task.Load(kButtonKinds[button], b.file.c_str(), true, b.columns, b.rows, b.cells)) {
        task.SetPos(b.x, b.y);
        task.SetBright(255);
      } else {
        task.Release();
      }
      // Set under the button's index whether or not the button loaded, because _HoverRule looks
      // the hint up by that index.
      m_pHints->Set(button, b.hintFile, b.hintX, b.hintY, b.hintKind);
    }
  }
  if (m_pPlate != nullptr) {
    // All three share the same steps: at step 0 the plate is in place and opaque, at step 10 it is
    // 20 pixels lower and fully transparent.
    m_PlateOffsetX.Init(0, 0, kPlateSteps);
    m_PlateOffsetY.Init(0, 20, kPlateSteps);
    m_PlateAlpha.Init(255, 0, kPlateSteps);
  }
  const CGVIEW_SELECTION& selection = GetCgViewSelection();
  // The order matters, as each search starts from what the one before settled on. The stored
  // picture is not used: the viewer opens at the entry's first unlocked picture.
  SelectCategory(selection.category);
  SelectEntry(selection.entry);
  SelectPicture(0);
  LoadPicture();
}

void CExecuteCgViewInnerScene::_HoverRule(int index) {
  // Unlike the gallery's, a hint already on its way out is left to go.
  const int target = m_pHints->Target(index);
  for (int s = 0; s < CMenuHints::kSlots; ++s) {
    GameBase::CMotionTextureBase* motion = m_pHints->GetMotion(s);
    if (motion == nullptr) continue;
    if (s == target) {
      if (!motion->IsVisible()) motion->StartIn();
    } else if (motion->IsVisible() && !motion->IsOut()) {
      motion->StartOut();
    }
  }
}

void CExecuteCgViewInnerScene::_Leave() {
  CGameFrameWithScript* frame = GetMediator();
  // The true in the last field is what the gallery's Resume tests before it follows the viewer to
  // this place.
  GetCgViewSelection() = CGVIEW_SELECTION{m_Category, m_Entry, m_Picture, true};
  frame->ReturnScene(1, 20);
}

void CExecuteCgViewInnerScene::Update() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr || m_pHints == nullptr || frame->IsTransition()) return;
  m_pHints->Update();
  int mx = kNoMouse, my = kNoMouse;
  if (frame->GetMouse() != nullptr) frame->GetMouse()->GetPos(mx, my);
  // The bottom row of the window brings the plate back; with a height of 600 that is y 599. Set
  // before the steps below, so the plate moves in the same frame.
  if (my >= frame->GetConfigData()->GetWindowHeight() - 1) m_PlateState = kPlateShowing;
  if (m_PlateState == kPlateHiding) m_PlateStep = std::min(m_PlateStep + 1, kPlateSteps);
  if (m_PlateState == kPlateShowing) m_PlateStep = std::max(m_PlateStep - 1, 0);

  Base::Input::CVirtualKey* keys = frame->GetVirtualKey();
  if (keys != nullptr && keys->IsPressed(1)) {
    frame->PlayCancelSound();
    _Leave();
    return;
  }
  const bool click = keys != nullptr && keys->IsPressed(0);
  const bool shown = m_PlateStep == 0;
  bool taken = false;
  for (int i = 0; i < kButtons; ++i) {
    CGameScript_ButtonSpriteTask& button = *m_Buttons[i];
    if (button.GetButton() == nullptr) continue;
    const RECT r = button.GetButtonRect();
    const bool over = shown && mx >= r.left && mx < r.right && my >= r.top && my < r.bottom;
    if (shown && !taken)
      button.UpdateButtonInput(mx, my, click);
    else
      button.UpdateButtonInput(kNoMouse, kNoMouse, false);
    // Set after this button has had its input: where buttons overlap, the one with the lower index
    // gets the mouse and the later ones see none.
    taken = taken || over;
    button.Update();
    if (button.IsIntersectMouseFirst()) {
      frame->PlayHoverSound();
      _HoverRule(i);
    }
    if (button.IsPushDown()) {
      switch (i) {
        case kAuto:
          frame->PlayClickSound();
          m_AutoFrames = 0;
          m_Auto = true;
          break;
        case kNextSub:
          frame->PlayClickSound();
          // Stays within the entry, unlike the slide show below, whose SelectPicture goes on to
          // the next entry.
          NextPictureInEntry(m_Picture + 1);
          LoadPicture();
          break;
        case kNextCg:
          frame->PlayClickSound();
          SelectEntry(m_Entry + 1);
          SelectPicture(0);
          LoadPicture();
          break;
        case kWindow:
          frame->PlayClickSound();
          m_PlateState = kPlateHiding;
          break;
        case kExit:
          frame->PlayClickSound();
          _Leave();
          return;
        default:
          break;
      }
    }
    if (i == kAuto && button.IsPushUp()) {
      frame->PlayCancelSound();
      m_AutoFrames = 0;
      m_Auto = false;
    }
  }
  // A button takes the mouse only at plate step 0, so a sliding or hidden plate hides the hints as
  // well.
  if (!taken) m_pHints->HideAll();
  // The count has to pass kAutoFrames: with 300, the 301st counted update brings the next picture.
  // Updates during a transition return earlier and are not counted.
  if (m_Auto && ++m_AutoFrames > kAutoFrames) {
    m_AutoFrames = 0;
    SelectPicture(m_Picture + 1);
    LoadPicture();
  }
}

// Picture 3 of 12 gives 2, 1, separator, 3, 0: ones come before tens, and a leading zero is kept.
// Each number has two places, so the range is 0 to 99.
void CExecuteCgViewInnerScene::GetNumberGlyphs(int (&glyphs)[5]) const {
  const int total = m_PictureCount, current = m_Picture + 1;
  glyphs[0] = total % 10;
  glyphs[1] = total / 10;
  glyphs[2] = kSeparatorGlyph;
  glyphs[3] = current % 10;
  glyphs[4] = current / 10;
}

void CExecuteCgViewInnerScene::Draw() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr || m_pHints == nullptr) return;
  m_PlateOffsetX.SetPos(m_PlateStep);
  m_PlateOffsetY.SetPos(m_PlateStep);
  m_PlateAlpha.SetPos(m_PlateStep);
  const int dx = m_PlateOffsetX.GetValue(), dy = m_PlateOffsetY.GetValue(), alpha = m_PlateAlpha.GetValue();
  if (m_Picture1.IsValid()) m_Picture1.Draw(0.0f, 0.0f, 0xFFFFFFFF);
  if (m_Picture2.IsValid()) m_Picture2.Draw(0.0f, 0.0f, 0xFFFFFFFF);
  Base::Math::CMatrix moved;
  Base::Math::MatrixTranslation(&moved, static_cast<float>(dx), static_cast<float>(dy), 0.0f);
  if (m_pPlate != nullptr) m_pPlate->DrawWithParent(moved, alpha);
  // Initialize makes m_pHints last, so the check at the top of Draw stands for these buttons too.
  for (auto& button : m_Buttons) button->DrawWithParent(moved, alpha);
  if (frame->GetConfigData()->GetSetting(kSettingTutorial) != 0) m_pHints->Draw();
  if (m_pNumber != nullptr) {
    int glyphs[5];
    GetNumberGlyphs(glyphs);
    // The matrix is not passed to DrawGlyph, so the number adds the same offset itself to stay on
    // the plate.
    for (int i = 0; i < 5; ++i) m_pNumber->DrawGlyph(glyphs[i], m_NumberPos[i][0] + dx, m_NumberPos[i][1] + dy, alpha);
  }
}

void CExecuteCgViewInnerScene::_ForEachPart(void (GameBase::ITask::*slot)()) {
  if (m_pPlate != nullptr) (m_pPlate.get()->*slot)();
  for (auto& button : m_Buttons)
    if (button != nullptr) (button.get()->*slot)();
  if (m_pHints == nullptr) return;
  if (slot == &GameBase::ITask::Restore) m_pHints->Restore();
  if (slot == &GameBase::ITask::Suspend) m_pHints->Suspend();
  if (slot == &GameBase::ITask::Resume) m_pHints->Resume();
}

void CExecuteCgViewInnerScene::Finalize() {
  m_pPlate.reset();
  m_pNumber.reset();
  for (auto& button : m_Buttons) button.reset();
  m_pHints.reset();
  m_Picture1.Release();
  m_Picture2.Release();
  // Pairs with AddConfigObserver in Initialize. With m_pHints gone, Update and Draw return at once
  // from here on.
  if (GetMediator() != nullptr) GetMediator()->RemoveConfigObserver(this);
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
