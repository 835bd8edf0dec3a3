/*
 * Shows the entries of one category as a grid of framed thumbnails, split into sub-pages, and
 * opens the viewer on the one pushed. Initialize makes the parts, then _ReadLayout reads files and
 * places, makes the slots once the grid is known and shows category 0. ShowCategory hands over to
 * ShowSubPage, which empties the slots and loads them anew from _Entries. Update feeds the mouse
 * to slots and buttons and turns pushes into these calls. The shared selection carries the pushed
 * entry to the viewer and, once marked as returned, brings the viewer's last place back to Resume.
 */
#include "scriptframe/cg_view_scene.h"

#include <algorithm>

#include "base/auxiliary/debug_print.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace {
constexpr uint32_t kColorKey = 0xFF00FF00;
constexpr int kHoverFrames = 20;
constexpr int kNoMouse = CGameScript_ButtonSpriteTask::kNoMouse;
constexpr int kSettingTutorial = 13;

// Button kinds of the gallery's indices: side buttons pulse, the return pops up by itself, the sub-page
// buttons are plain; -1 makes no button.
int GalleryButtonKind(int index) {
  if (index == kButtonInit) return -1;
  if (index == kButtonReturn) return 4;
  if (index >= kButtonSubPage && index < kButtonSubPage + 10) return 0;
  return 3;
}

// One line of two numbers into `pair`, kept as it is when the section has ended.
void ReadPairInto(CLayoutSection& section, int32_t (&pair)[2]) { section.ReadPair(pair[0], pair[1]); }
void ReadCellsInto(CLayoutSection& section, int (&cells)[10]) {
  for (int look = 0; look < 5; ++look) {
    // The pairs lie flat in the array, so look 2 is cells[4] and cells[5]. The locals start from
    // the current values because a section that has ended leaves them unchanged.
    int32_t column = cells[2 * look], row = cells[2 * look + 1];
    section.ReadPair(column, row);
    cells[2 * look] = column;
    cells[2 * look + 1] = row;
  }
}
void ReadTextInto(CLayoutSection& section, std::string& text) {
  if (section.Line()) text = section.Text(0);
}
}  // namespace

CExecuteCgViewScene::~CExecuteCgViewScene() { _ClearSlots(); }

// Builds the list from the config at each call, in table order. Locked entries stay in it, so an
// entry's index does not shift as others are unlocked; _OnEntryPushed and Resume rely on that
// index.
std::vector<CExecuteCgViewScene::Entry> CExecuteCgViewScene::_Entries(int category) const {
  std::vector<Entry> entries;
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr) return entries;
  const GameLibrary::CConfigData& config = *frame->GetConfigData();
  for (const GameLibrary::CgViewEntry& e : config.GetCgTable()) {
    if (e.m_Page != category) continue;
    Entry entry;
    entry.unlocked = config.CountCgSeen(e) > 0;
    entry.thumbnail = e.m_Thumbnail;
    entry.hover = e.m_Name2;
    entries.push_back(entry);
  }
  return entries;
}

void CExecuteCgViewScene::Initialize() {
  CGameFrameWithScript* frame = GetMediator();
  // Puts the shared selection back to its defaults; a page that does not use it leaves it
  // untouched.
  if (_UsesSelection()) GetCgViewSelection() = CGVIEW_SELECTION{};
  if (frame != nullptr) frame->AddConfigObserver(this);
  _MakeParts();
  _ReadLayout();
}

void CExecuteCgViewScene::_MakeSlots() {
  CGameFrameWithScript* frame = GetMediator();
  GameBase::CTexturePool* pool = frame != nullptr ? frame->GetTexturePool() : nullptr;
  // Every sub-page shows the same slots: only one page's are made.
  const int slots = std::min(_SlotCount(), static_cast<int>(kSlots));
  // The arrays hold kSlots, and slots past the page's count stay null, which is why loops over
  // kSlots test for null.
  for (int i = 0; i < slots; ++i) {
    m_FrontFrames[i] = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
    m_BackFrames[i] = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
    m_Thumbnails[i] = std::make_unique<CGameScript_DivideSpriteTask>(pool);
  }
}

void CExecuteCgViewScene::_ReadLayout() {
  Base::File::CScriptReader reader;
  const char* file = _LayoutFileName();
  if (!reader.Open(file)) {
    Base::Auxiliary::DebugPrint("%s cannot be read: the page stays empty\n", file);
    return;
  }
  std::string tokens[2];
  while (reader.ReadLine(2, tokens)) {
    const std::string key = tokens[0];
    const int button = ButtonIndex(key, kButtonSubPage + 10);
    if (key == "#page_frame_num") {
      CLayoutSection section(reader, file, key);
      section.ReadPair(m_PageColumns, m_PageRows);
    } else if (key == "#frame") {
      CLayoutSection section(reader, file, key);
      _ReadFrameSection(section);
    } else if (key == "#object" || key == "#page_show_object") {
      CLayoutSection section(reader, file, key);
      _ReadPictureSection(section);
    } else if (button >= 0) {
      CLayoutSection section(reader, file, key);
      _ReadButtonSection(section, button, GalleryButtonKind(button));
    }
  }
  // A page needs at least one slot and holds at most kSlots.
  _ClampPageGrid(file, "#page_frame_num", m_PageColumns, m_PageRows);
  // Waits for the clamped grid, which decides how many slots are made, and comes before
  // ShowCategory, which loads into them.
  _MakeSlots();
  m_Buttons[_OwnButton()]->PushDown();
  ShowCategory(0);
}

// The lines are told apart by position alone, so the order of these calls is the file format: back
// picture before front, then each frame's grid and cells, then origin and step for back frame,
// front frame, thumbnail and hover picture. A call moved or left out would shift the values after
// it.
void CExecuteCgViewScene::_ReadFrameSection(CLayoutSection& section) {
  ReadTextInto(section, m_BackFrameFile);
  ReadTextInto(section, m_FrontFrameFile);
  section.ReadGrid(m_BackFrameGrid[0], m_BackFrameGrid[1]);
  ReadCellsInto(section, m_BackFrameCells);
  section.ReadGrid(m_FrontFrameGrid[0], m_FrontFrameGrid[1]);
  ReadCellsInto(section, m_FrontFrameCells);
  ReadPairInto(section, m_BackFrameOrigin);
  ReadPairInto(section, m_BackFrameStep);
  ReadPairInto(section, m_FrontFrameOrigin);
  ReadPairInto(section, m_FrontFrameStep);
  ReadPairInto(section, m_ThumbnailOrigin);
  ReadPairInto(section, m_ThumbnailStep);
  ReadPairInto(section, m_ThumbHoverOrigin);
  ReadPairInto(section, m_ThumbHoverStep);
  section.ReadInt(m_ThumbHoverMotion);
}

// Rounds up: 13 entries at 6 a page give (13 + 5) / 6 = 3 sub-pages. An empty category still has
// one, and the lower bound on per prevents a division by zero.
int CExecuteCgViewScene::GetSubPageCount(int category) const {
  const int n = static_cast<int>(_Entries(category).size());
  const int per = std::max(1, _SlotCount());
  return std::max(1, (n + per - 1) / per);
}

void CExecuteCgViewScene::ShowCategory(int category) {
  if (m_Buttons[0] == nullptr) return;
  _ShowCategoryButtons(category, GetSubPageCount(category));
  // Set before ShowSubPage, which takes its entries from m_Category.
  m_Category = category;
  ShowSubPage(0);
}

// Empties the slots but keeps their sprite objects for the next sub-page; the hover motions are
// destroyed and made again when needed. It may run repeatedly, and again from the destructor after
// Finalize.
void CExecuteCgViewScene::_ClearSlots() {
  CGameFrameWithScript* frame = GetMediator();
  for (int i = 0; i < kSlots; ++i) {
    if (m_FrontFrames[i] != nullptr) m_FrontFrames[i]->Release();
    if (m_BackFrames[i] != nullptr) m_BackFrames[i]->Release();
    if (m_Thumbnails[i] != nullptr) m_Thumbnails[i]->Release();
    // The motion goes first because it was given the texture that is handed back next. The slot
    // holds a plain pointer, so the texture has to be returned to the pool explicitly.
    m_ThumbHoverMotions[i].reset();
    if (m_ThumbHoverTextures[i] != nullptr && frame != nullptr) frame->GetTexturePool()->ReleaseTexture(m_ThumbHoverTextures[i]);
    m_ThumbHoverTextures[i] = nullptr;
  }
}

void CExecuteCgViewScene::ShowSubPage(int subPage) {
  CGameFrameWithScript* frame = GetMediator();
  if (m_Buttons[0] == nullptr || frame == nullptr) return;
  _ShowSubPageButtons(subPage);
  _ClearSlots();
  const std::vector<Entry> entries = _Entries(m_Category);
  const int per = _SlotCount();
  // A negative sub-page is read as 0, and the product is taken in 64 bits so that a large sub-page
  // number cannot overflow an int.
  const int64_t first = static_cast<int64_t>(per) * std::max(0, subPage);
  GameBase::CTexturePool* pool = frame->GetTexturePool();
  // Every slot loads the same two frame pictures with the same grid: one that the first slot could not load
  // is not searched for and decoded again by each slot.
  bool frontLoads = true, backLoads = true;
  // With 13 entries and 6 slots, sub-page 2 starts at entry 12 and fills slot 0 alone; a sub-page
  // past the end leaves the cleared slots empty.
  for (int slot = 0; slot < per && first + slot < static_cast<int64_t>(entries.size()); ++slot) {
    const Entry& entry = entries[static_cast<size_t>(first + slot)];
    // Slots run row by row: with 3 columns, slot 4 is column 1 of row 1, both counted from 0.
    const int col = slot % m_PageColumns, row = slot / m_PageColumns;
    CGameScript_ButtonSpriteTask& front = *m_FrontFrames[slot];
    CGameScript_ButtonSpriteTask& back = *m_BackFrames[slot];
    frontLoads = frontLoads && front.Load(0, m_FrontFrameFile.c_str(), true, m_FrontFrameGrid[0],
                                          m_FrontFrameGrid[1], m_FrontFrameCells);
    if (frontLoads)
      front.SetPos(LayoutPlace(m_FrontFrameOrigin[0], col, m_FrontFrameStep[0]),
                   LayoutPlace(m_FrontFrameOrigin[1], row, m_FrontFrameStep[1]));
    backLoads = backLoads && back.Load(0, m_BackFrameFile.c_str(), true, m_BackFrameGrid[0], m_BackFrameGrid[1],
                                       m_BackFrameCells);
    if (backLoads)
      back.SetPos(LayoutPlace(m_BackFrameOrigin[0], col, m_BackFrameStep[0]),
                  LayoutPlace(m_BackFrameOrigin[1], row, m_BackFrameStep[1]));
    // A locked entry keeps its place in the grid with disabled frames, but gets neither thumbnail
    // nor hover picture.
    if (!entry.unlocked) {
      front.Disable();
      back.Disable();
      continue;
    }
    CGameScript_DivideSpriteTask& thumbnail = *m_Thumbnails[slot];
    if (thumbnail.Load(entry.thumbnail.c_str(), false, 1, 1)) {
      thumbnail.SetCell(0, 0);
      thumbnail.SetPos(LayoutPlace(m_ThumbnailOrigin[0], col, m_ThumbnailStep[0]),
                       LayoutPlace(m_ThumbnailOrigin[1], row, m_ThumbnailStep[1]));
      thumbnail.SetBright(255);
    }
    const int id = CMenuHints::MotionId(m_ThumbHoverMotion);
    if (entry.hover.empty() || id < 0) continue;
    m_ThumbHoverTextures[slot] = pool->GetTexture(entry.hover.c_str(), true, kColorKey);
    if (m_ThumbHoverTextures[slot] == nullptr) continue;
    GameBase::CMotionTextureFactory factory;
    m_ThumbHoverMotions[slot].reset(factory.Create(id));
    GameBase::CMotionTextureBase* motion = m_ThumbHoverMotions[slot].get();
    // The texture is already noted in the slot, so _ClearSlots returns it to the pool even when no
    // motion came of it.
    if (motion == nullptr) continue;
    motion->SetTexture(m_ThumbHoverTextures[slot]);
    motion->SetPos(LayoutPlace(m_ThumbHoverOrigin[0], col, m_ThumbHoverStep[0]),
                   LayoutPlace(m_ThumbHoverOrigin[1], row, m_ThumbHoverStep[1]));
    motion->SetAlpha(255);
    motion->SetFrameCount(kHoverFrames);
    motion->Hide();
  }
}

void CExecuteCgViewScene::_ThumbHoverRule(int slot) {
  for (int i = 0; i < kSlots; ++i) {
    GameBase::CMotionTextureBase* motion = m_ThumbHoverMotions[i].get();
    // A slot without a hover picture has no motion, so entering it just sends the others out.
    if (motion == nullptr) continue;
    if (i == slot) {
      if (!motion->IsVisible() || motion->IsIn()) motion->StartIn();
    } else if (motion->IsVisible() && !motion->IsOut()) {
      motion->StartOut();
    }
  }
}

void CExecuteCgViewScene::_PopUpFrames() {
  for (int i = 0; i < kSlots; ++i) {
    if (m_FrontFrames[i] != nullptr) m_FrontFrames[i]->PushUp();
    if (m_BackFrames[i] != nullptr) m_BackFrames[i]->PushUp();
  }
}

void CExecuteCgViewScene::_OnEntryPushed(int slot) {
  CGameFrameWithScript* frame = GetMediator();
  // The index counts through the whole category: slot 3 of sub-page 2 at 6 a page is 2 * 6 + 3 =
  // 15. It is written before the scene call because the viewer takes its starting place from here;
  // returned stays false until the viewer's _Leave sets it.
  GetCgViewSelection() = CGVIEW_SELECTION{m_Category, m_SubPage * _SlotCount() + slot, 0, false};
  m_ClickLockFrames = 0;
  m_ClickLock = true;
  frame->PlayClickSound();
  frame->CallFastInnerScene(kInnerCgViewInner, 1, 20);
}

void CExecuteCgViewScene::Update() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr || m_Buttons[0] == nullptr) return;
  // The mouse is held off for a while after the viewer opened or closed, so the click that got there does
  // not push anything here.
  if (m_ClickLock) {
    // Renewed one frame at a time while the lock lasts, and ahead of the mouse being read below.
    if (frame->GetMouse() != nullptr) frame->GetMouse()->DisableForFrames(1);
    if (++m_ClickLockFrames > kClickLockFrames) {
      m_ClickLockFrames = 0;
      m_ClickLock = false;
      _PopUpFrames();
    }
  }
  _UpdateMessageBox();
  _UpdateFade();
  _UpdatePictures();
  for (auto& motion : m_ThumbHoverMotions)
    if (motion != nullptr) motion->Update();
  // Only a page's slots are ever loaded: the slots past them have nothing to update or draw.
  const int slots = std::min(_SlotCount(), static_cast<int>(kSlots));
  for (int slot = 0; slot < slots; ++slot)
    if (m_Thumbnails[slot] != nullptr) m_Thumbnails[slot]->Update();
  if (_UpdateRightClick()) return;

  // The two are handled differently: with input closed the frames still update but see no mouse,
  // while in a transition they update and their hover sounds and pushes are ignored.
  const bool open = _IsInputOpen();
  const bool transition = frame->IsTransition();
  int mx = 0, my = 0;
  _GetMouse(mx, my);
  const bool click = _IsClick();
  bool overFrame = false;
  for (int slot = 0; slot < slots; ++slot) {
    CGameScript_ButtonSpriteTask& front = *m_FrontFrames[slot];
    if (front.GetButton() == nullptr) continue;
    if (open) {
      front.UpdateButtonInput(mx, my, click);
      const RECT r = front.GetButtonRect();
      // A frame that is down does not count as hovered, so its hover picture is sent out below.
      if (mx >= r.left && mx < r.right && my >= r.top && my < r.bottom && !front.IsPush()) overFrame = true;
    } else {
      front.UpdateButtonInput(kNoMouse, kNoMouse, false);
    }
    front.Update();
    if (transition) continue;
    if (front.IsIntersectMouseFirst()) {
      frame->PlayHoverSound();
      _ThumbHoverRule(slot);
    }
    if (front.IsPushDown()) _OnEntryPushed(slot);
  }
  // The back frames get the same mouse as the front ones so that their look can follow it; opening
  // an entry depends on the front frame's push alone.
  for (int slot = 0; slot < slots; ++slot) {
    CGameScript_ButtonSpriteTask& back = *m_BackFrames[slot];
    if (back.GetButton() == nullptr) continue;
    if (open)
      back.UpdateButtonInput(mx, my, click);
    else
      back.UpdateButtonInput(kNoMouse, kNoMouse, false);
    back.Update();
  }
  if (!overFrame)
    for (auto& motion : m_ThumbHoverMotions)
      if (motion != nullptr && motion->IsVisible() && !motion->IsOut()) motion->StartOut();

  _UpdateButtons([](int) { return false; });
  _UpdateBoxAnswers();
  if (transition) return;
  // Comes after the slot loops, since both calls empty and reload the slots those loops walk.
  // Categories go first because ShowCategory ends on sub-page 0, which would undo a sub-page
  // choice made before it.
  for (int k = 0; k < kCategories; ++k)
    if (m_Buttons[kButtonCategory + k]->IsPushDown()) ShowCategory(k);
  for (int k = 0; k < kSubPageButtons; ++k)
    if (m_Buttons[kButtonSubPage + k]->IsPushDown()) ShowSubPage(k);
  _UpdateSideButtons();
}

void CExecuteCgViewScene::Draw() {
  CGameFrameWithScript* frame = GetMediator();
  if (frame == nullptr || m_Buttons[0] == nullptr) return;
  for (auto& object : m_Objects) object->Draw();
  for (auto& object : m_PageObjects)
    if (object != nullptr) object->Draw();
  for (auto& button : m_Buttons) button->Draw();
  const int slots = std::min(_SlotCount(), static_cast<int>(kSlots));
  // Each thumbnail lies between its two frames. Separate passes also keep a neighbour's back frame
  // from covering a thumbnail where slots overlap.
  for (int slot = 0; slot < slots; ++slot) m_BackFrames[slot]->Draw();
  for (int slot = 0; slot < slots; ++slot) m_Thumbnails[slot]->Draw();
  for (int slot = 0; slot < slots; ++slot) m_FrontFrames[slot]->Draw();
  // With the setting at 0 the hover pictures are not drawn, though their motions go on in Update.
  if (frame->GetConfigData()->GetSetting(kSettingTutorial) != 0) {
    if (m_pHints != nullptr) m_pHints->Draw();
    for (auto& motion : m_ThumbHoverMotions)
      if (motion != nullptr) motion->Draw();
  }
  if (m_pMessageBox != nullptr) m_pMessageBox->Draw();
  _DrawFade();
}

void CExecuteCgViewScene::_ForEachSlotPart(void (GameBase::ITask::*slot)()) {
  _ForEachPart(slot);
  for (int i = 0; i < kSlots; ++i) {
    if (m_ThumbHoverMotions[i] != nullptr) (m_ThumbHoverMotions[i].get()->*slot)();
    if (m_FrontFrames[i] != nullptr) (m_FrontFrames[i].get()->*slot)();
    if (m_BackFrames[i] != nullptr) (m_BackFrames[i].get()->*slot)();
    if (m_Thumbnails[i] != nullptr) (m_Thumbnails[i].get()->*slot)();
  }
}

void CExecuteCgViewScene::Resume() {
  _ForEachSlotPart(&GameBase::ITask::Resume);
  if (!_UsesSelection() || m_Buttons[0] == nullptr) return;
  CGVIEW_SELECTION& selection = GetCgViewSelection();
  // Without the mark set by the viewer's _Leave the page stays as it is. Clearing the mark makes
  // each return count once.
  if (!selection.returned) return;
  selection.returned = false;
  // The frame pushed to open the viewer goes up first, as the viewer may have stopped at another
  // entry.
  _PopUpFrames();
  ShowCategory(selection.category);
  const int per = _SlotCount();
  const int entry = std::max(0, selection.entry);
  // Undoes the sum made in _OnEntryPushed: entry 15 at 6 a page is sub-page 2, slot 3. It has to
  // follow ShowCategory, which shows sub-page 0.
  ShowSubPage(entry / per);
  if (m_FrontFrames[entry % per] != nullptr) m_FrontFrames[entry % per]->PushDown();
  // Starts the lock afresh; when it runs out, Update pops up the frame pushed just now.
  m_ClickLockFrames = 0;
  m_ClickLock = true;
}

void CExecuteCgViewScene::Finalize() {
  // Hands the hover textures back and leaves their pointers null, so the call in the destructor
  // does not release them twice.
  _ClearSlots();
  for (int i = 0; i < kSlots; ++i) {
    m_FrontFrames[i].reset();
    m_BackFrames[i].reset();
    m_Thumbnails[i].reset();
  }
  _ReleaseParts();
  if (GetMediator() != nullptr) GetMediator()->RemoveConfigObserver(this);
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
