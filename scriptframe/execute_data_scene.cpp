/*
 * Shows the save slots page by page and either saves into the one clicked or loads it, depending
 * on m_bLoadMode. Initialize reads the layout, which fixes the slots per page, and _BuildSlotPage
 * then reads each slot's files into a SlotSummary that drawing, the detail panel and the click
 * handling all use. A click does not save or load at once: it sets m_PendingSlot with
 * m_bSavePending or m_bLoading, and the next Update carries it out, through _SavePendingSlot or
 * the fade in _StepLoad. Those flags, the message box and the notice also close the page to input.
 * Slots count from 0 over all pages in the code and from 1 in file names and texts.
 */
#include "scriptframe/execute_data_scene.h"

#include <algorithm>
#include <cstdio>

#include "adventure/save_slot.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "base/file/find_file.h"
#include "base/file/script_reader.h"
#include "platform/win_rect.h"
#include "scriptframe/menu_steps.h"
#include "scriptframe/slot_notice.h"

namespace VuskGameSDK4th::GameFrameWithScript {

namespace g3d = Base::Graphics::Graphics3D;

namespace {
constexpr int kNoInput = -1;
// Draw shows the hints only while this setting is not 0.
constexpr int kTutorialSetting = 13;

// Ties a section name of the layout to a button number, which is the place in m_Buttons and also
// the number of the button's hint.
struct ButtonKey {
  const char* key;
  int index;
  int kind;  // -1: read, no button
};
const ButtonKey kButtonKeys[] = {
    {"#button_gotosave", 0, 3},      {"#button_gotoload", 1, 3},   {"#button_gotocgview", 2, 3},
    {"#button_gotoplayview", 3, 3},  {"#button_gotosoundview", 4, 3}, {"#button_gotoconfig", 5, 3},
    {"#button_gototitle", 6, 3},     {"#button_gotoexit", 7, 3},   {"#button_return", 8, 4},
    {"#button_init", 9, -1},
};

// The right and bottom edges are left out, so two slots that touch never both contain the cursor.
bool InRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// Digit `place` (1, 10, 100, ...) of a value; a negative value from a damaged save gives a negative digit,
// which names no glyph.
int Digit(int value, int place) { return value / place % 10; }

// Why a save of the page does not load here, for the player (Shift-JIS).
std::string RefusalText(int slotNumber, bool otherStart) {
  // The choice follows SlotSummary::otherStart, which is set when the save's scene stack is empty.
  return otherStart ? SlotOfChapterGameText(slotNumber) : SlotWithoutSceneText(slotNumber);
}
}  // namespace

CExecuteDataScene::CExecuteDataScene(bool loadMode) : m_bLoadMode(loadMode) {}

CExecuteDataScene::~CExecuteDataScene() = default;

// Slot 0 gives "\save\save001.sav" under the user data directory. The three digits are a minimum
// width, so slot 999 gives save1000.
std::string CExecuteDataScene::SlotFile(int slot, const char* extension) {
  char name[48];
  std::snprintf(name, sizeof name, "\\save\\save%03d.%s", slot + 1, extension);
  return Base::Auxiliary::CollapseBackslashes(Base::Auxiliary::GetUserDataDirectory() + name);
}

// Returns null for an index outside the page, including the -1 that m_HoverSlot holds when no slot
// is under the cursor; PanelGlyphs relies on this.
const CExecuteDataScene::SlotSummary* CExecuteDataScene::GetSlotData(int i) const {
  return i >= 0 && i < static_cast<int>(m_SlotData.size()) ? &m_SlotData[static_cast<size_t>(i)] : nullptr;
}

// Objects that _Read fills are made before it; the vectors with one entry per slot come after it,
// because their size is known only once "#frame" has been read.
void CExecuteDataScene::Initialize() {
  CGameFrameWithScript* frame = GetMediator();
  frame->AddConfigObserver(this);
  GameBase::CTexturePool* pool = frame->GetTexturePool();
  GameLibrary::CConfigData* config = frame->GetConfigData();
  m_pMessageBox = std::make_unique<CGameScript_MessageBoxTask>(pool, config->GetWindowWidth(), config->GetWindowHeight());
  m_pNumberDisplay = std::make_unique<CConfigNumber>(pool);
  m_pDateDisplay = std::make_unique<CConfigNumber>(pool);
  m_pTimeDisplay = std::make_unique<CConfigNumber>(pool);
  m_pPhaseDisplay = std::make_unique<CConfigNumber>(pool);
  m_pHints = std::make_unique<CMenuHints>(pool);
  m_Buttons.resize(kButtons);
  for (auto& b : m_Buttons) b = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
  // An empty entry means the layout has no picture for that category and page, so each use of this
  // vector checks for null.
  m_PageObjects.resize(kPageObjects);
  // Opened just to find out whether the layout can be read; _Read opens the file again with a
  // reader of its own.
  Base::File::CScriptReader probe;
  if (!probe.Open(kLayoutFile)) {
    Base::Auxiliary::DebugPrint("%s cannot be read: the data scene has no slots\n", kLayoutFile);
    return;
  }
  _Read(kLayoutFile);
  // The slots of one page, as the layout sized it: every page reuses them.
  const auto slots = static_cast<size_t>(GetSlotsPerPage());
  m_FrontFrames.resize(slots);
  m_BackFrames.resize(slots);
  m_Thumbnails.resize(slots);
  m_StandIns.resize(slots);
  for (size_t i = 0; i < slots; ++i) {
    m_FrontFrames[i] = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
    m_BackFrames[i] = std::make_unique<CGameScript_ButtonSpriteTask>(pool);
    m_Thumbnails[i] = std::make_unique<CGameScript_DivideSpriteTask>(pool);
    m_StandIns[i] = std::make_unique<CSlotStandIn>();
  }
  // Buttons 0 and 1 lead to the save page and the load page, so the one for the current mode is
  // shown pressed.
  m_Buttons[m_bLoadMode ? 1 : 0]->PushDown();
  BuildSlotPage(0);
}

// ---- the layout file -----------------------------------------------------------------------------------

void CExecuteDataScene::_Read(const char* file) {
  Base::File::CScriptReader reader;
  if (!reader.Open(file)) return;
  std::string t[2];
  while (reader.ReadLine(2, t)) {
    const std::string key = t[0];
    int index = -1, kind = -1;
    for (const ButtonKey& b : kButtonKeys)
      if (key == b.key) index = b.index, kind = b.kind;
    // Category keys 01 to 10 become buttons 10 to 19, and sub page keys 01 to 10 start at
    // kPageButton. Category buttons are kind 3 and page buttons kind 0.
    for (int k = 0; k < 10 && index < 0; ++k) {
      char name[40];
      std::snprintf(name, sizeof name, "#button_category_page%02d", k + 1);
      if (key == name) index = 10 + k, kind = 3;
      std::snprintf(name, sizeof name, "#button_sub_page%02d", k + 1);
      if (key == name) index = kPageButton + k, kind = 0;
    }
    // The sections that are not buttons. A key handled by a branch below has to be listed here
    // too, or its line is skipped before the branch is reached.
    static const char* const kSections[] = {"#frame", "#object", "#data_bg", "#number_data_no", "#number_date",
                                            "#number_time", "#number_phase", "#page_show_object"};
    // A line that opens no section is ignored, and the next one may open one.
    if (index < 0 && std::find(std::begin(kSections), std::end(kSections), key) == std::end(kSections)) continue;
    CLayoutSection section(reader, file, key);
    if (key == "#frame") {
      _ReadFrame(section);
    } else if (key == "#object") {
      std::unique_ptr<CGameScript_DivideSpriteTask> sprite;
      _AddSprite(section, sprite, true, 255);
      // _AddSprite leaves the pointer null when the picture does not load; such an object is left
      // out.
      if (sprite != nullptr) m_Objects.push_back(std::move(sprite));
    } else if (key == "#data_bg") {
      // The section describes two backgrounds, the save page's first and the load page's second.
      // Both are read to get through the section, and the one for this mode is kept.
      std::unique_ptr<CGameScript_DivideSpriteTask> save, load;
      _AddSprite(section, save, false, 255);
      _AddSprite(section, load, false, 255);
      m_pBackground = std::move(m_bLoadMode ? load : save);
    } else if (key == "#number_data_no") {
      _ReadGlyphs(section, *m_pNumberDisplay, 10, m_NumberPos, 3);
    } else if (key == "#number_date") {
      // Thirteen glyphs are the ten digits and three marks. The eleven places are four for the
      // year, two each for month and day, and one after each of the three; PanelGlyphs depends on
      // this order.
      _ReadGlyphs(section, *m_pDateDisplay, 13, m_DatePos, 11);
    } else if (key == "#number_time") {
      // Nine places: two digits and a mark each for hour, minute and second.
      _ReadGlyphs(section, *m_pTimeDisplay, 13, m_TimePos, 9);
    } else if (key == "#number_phase") {
      _ReadPhase(section);
    } else if (key == "#page_show_object") {
      int32_t category = 0, page = 0;
      section.ReadPair(category, page);
      std::unique_ptr<CGameScript_DivideSpriteTask> sprite;
      // Brightness 0 keeps the picture dark until _BuildSlotPage raises the one that belongs to
      // the current category and page.
      _AddSprite(section, sprite, true, 0);
      // Ten pages of ten categories: anything else would land on another page's picture or outside them.
      if (category < 0 || category >= 10 || page < 0 || page >= 10) {
        section.Report("category " + std::to_string(category) + " page " + std::to_string(page) +
                       " is outside 0 to 9 (section ignored)");
        continue;
      }
      // Category 2, page 3 goes to entry 23; _BuildSlotPage finds the picture by the same sum. A
      // second section for the same pair replaces the first.
      m_PageObjects[static_cast<size_t>(category * 10 + page)] = std::move(sprite);
    } else {
      if (kind < 0) {
        // This key has no button in the scene; its section is read and dropped so that reading
        // goes on after it.
        ReadLayoutButton(section);
        continue;
      }
      const LayoutButton b = ReadLayoutButton(section);
      CGameScript_ButtonSpriteTask& button = *m_Buttons[static_cast<size_t>(index)];
      if (button.Load(kind, b.file.c_str(), true, b.columns, b.rows, b.cells)) {
        button.SetPos(b.x, b.y);
        button.SetBright(255);
      }
      // The hint is registered even when the button's picture did not load.
      m_pHints->Set(index, b.hintFile, b.hintX, b.hintY, b.hintKind);
    }
  }
}

void CExecuteDataScene::_ReadFrame(CLayoutSection& section) {
  // Read into locals first, so that a refused size leaves the page's present columns and rows
  // untouched.
  int32_t columns = m_Columns, rows = m_Rows;
  section.ReadPair(columns, rows);
  // The product is taken in 64 bits: 100000 by 100000 would overflow an int and could pass the
  // limit. A size below 1 is refused as well, since _BuildSlotPage divides by m_Columns.
  if (columns < 1 || rows < 1 || static_cast<int64_t>(columns) * rows > kMaxSlots) {
    section.Report("a page of " + std::to_string(columns) + " x " + std::to_string(rows) +
                   " slots is not 1 to 500 slots (the page keeps " + std::to_string(m_Columns) + " x " +
                   std::to_string(m_Rows) + ")");
  } else {
    m_Columns = columns;
    m_Rows = rows;
  }
  // The back frame's file name comes before the front frame's, and the grids and cells below
  // follow in the same order.
  m_BackFrameFile = section.ReadText();
  m_FrontFrameFile = section.ReadText();
  section.ReadGrid(m_BackFrameGrid[0], m_BackFrameGrid[1]);
  // Five looks of a column and a row each, stored flat: look 2 goes to entries 4 and 5.
  for (int look = 0; look < 5; ++look) section.ReadPair(m_BackFrameCells[2 * look], m_BackFrameCells[2 * look + 1]);
  section.ReadGrid(m_FrontFrameGrid[0], m_FrontFrameGrid[1]);
  for (int look = 0; look < 5; ++look) section.ReadPair(m_FrontFrameCells[2 * look], m_FrontFrameCells[2 * look + 1]);
  // Origins and steps alternate in the file. An origin is the place of the page's first slot, and
  // a step is the distance to the next column (x) or row (y).
  for (Pos* p : {&m_BackFrameOrigin, &m_BackFrameStep, &m_FrontFrameOrigin, &m_FrontFrameStep, &m_ThumbnailOrigin,
                 &m_ThumbnailStep})
    section.ReadPair(p->x, p->y);
}

void CExecuteDataScene::_ReadGlyphs(CLayoutSection& section, CConfigNumber& display, int glyphs, Pos* positions,
                                    int count) {
  for (int i = 0; i < glyphs; ++i) {
    // A missing line gives the glyph an empty file name and a 1 by 1 grid, so every glyph from 0
    // to glyphs - 1 is set before Load.
    std::string file;
    int32_t columns = 1, rows = 1, column = 0, row = 0;
    if (section.Line(5)) {
      file = section.Text(0);
      columns = section.Int(1);
      rows = section.Int(2);
      column = section.Int(3);
      row = section.Int(4);
    }
    display.SetGlyph(i, file, columns, rows, column, row);
  }
  for (int i = 0; i < count; ++i)
    if (section.Line(5)) positions[i] = {section.Int(0), section.Int(1)};
  display.Load();
}

// One position, then as many glyph lines as the section has. A glyph's number is its order here,
// and PanelGlyphs draws the glyph whose number is the save's phase, so the order of the lines
// decides which picture a phase gets.
void CExecuteDataScene::_ReadPhase(CLayoutSection& section) {
  if (section.Line(5)) m_PhasePos = {section.Int(0), section.Int(1)};
  int glyph = 0;
  while (section.Line(5)) {
    // The check comes after the next line has been read, so exactly kGlyphs lines are accepted
    // without a report. Finish then takes the rest of the section, so its lines are not tried as
    // keys.
    if (glyph >= CConfigNumber::kGlyphs) {
      section.Report("more than 200 phase glyphs (the rest ignored)");
      section.Finish();
      break;
    }
    m_pPhaseDisplay->SetGlyph(glyph++, section.Text(0), section.Int(1), section.Int(2), section.Int(3), section.Int(4));
  }
  m_pPhaseDisplay->Load();
}

void CExecuteDataScene::_AddSprite(CLayoutSection& section, std::unique_ptr<CGameScript_DivideSpriteTask>& sprite,
                                   bool loadFlag, int bright) {
  // All values are read before the picture is tried, so a failed load leaves the reader at the
  // same place as a good one. The caller's pointer is then empty, never a half prepared sprite.
  const std::string file = section.ReadText();
  int32_t x = 0, y = 0, columns = 1, rows = 1, column = 0, row = 0;
  section.ReadPair(x, y);
  section.ReadGrid(columns, rows);
  section.ReadPair(column, row);
  auto task = std::make_unique<CGameScript_DivideSpriteTask>(GetMediator()->GetTexturePool());
  if (!task->Load(file.c_str(), loadFlag, columns, rows)) {
    sprite.reset();
    return;
  }
  task->SetPos(x, y);
  task->SetCell(column, row);
  task->SetBright(bright);
  sprite = std::move(task);
}

// ---- the page ------------------------------------------------------------------------------------------

void CExecuteDataScene::BuildSlotPage(int page) { _BuildSlotPage(page, -1); }

// Lays the page out and reads its saves: all of them when reread is -1, otherwise just the slot
// with that index on the page. The index must lie within the page, as m_SlotData is accessed with
// it directly.
void CExecuteDataScene::_BuildSlotPage(int page, int reread) {
  // The hover index counts within a page, so on a new page it would point at another save.
  m_HoverSlot = -1;
  for (int k = 0; k < 10; ++k) {
    CGameScript_ButtonSpriteTask& b = *m_Buttons[static_cast<size_t>(kPageButton + k)];
    // A disabled page button is left alone, so that changing pages does not alter its state.
    if (b.IsDisable()) continue;
    if (k == page)
      b.PushDown();
    else
      b.PushUp();
  }
  m_Page = page;
  for (int i = 0; i < kPageObjects; ++i)
    if (m_PageObjects[static_cast<size_t>(i)] != nullptr)
      m_PageObjects[static_cast<size_t>(i)]->SetBright(i == m_Category * 10 + page ? 255 : 0);
  // Only the page's slots are ever loaded: its size is read with the layout, before the first page.
  const int slots = GetSlotsPerPage();
  // A slot whose save is not read again keeps its summary and its thumbnail: its files are as they were.
  const auto readsSlot = [reread](int i) { return reread < 0 || i == reread; };
  for (int i = 0; i < slots; ++i) {
    // The frames are released and loaded again for the whole page even when a single save is
    // reread; thumbnails and plates are dropped only where the save is read again.
    m_FrontFrames[static_cast<size_t>(i)]->Release();
    m_BackFrames[static_cast<size_t>(i)]->Release();
    if (readsSlot(i)) {
      m_Thumbnails[static_cast<size_t>(i)]->Release();
      m_StandIns[static_cast<size_t>(i)]->Release();
    }
  }
  if (reread < 0)
    m_SlotData.assign(static_cast<size_t>(slots), SlotSummary());
  else
    m_SlotData[static_cast<size_t>(reread)] = SlotSummary();
  // Every slot's save is read into one record in turn, made at the first slot that has a file: a record is
  // hundreds of kilobytes to make and to clear, and most slots of a page are empty.
  std::unique_ptr<GameLibrary::CGameData> record;
  // Without a save folder no slot has a file: the slots need not each look for theirs.
  const bool saveFolder = Base::File::CFindFile().Find(
      Base::Auxiliary::CollapseBackslashes(Base::Auxiliary::GetUserDataDirectory() + "\\save").c_str());
  // Every slot loads the same two frame pictures with the same grid: one that the first slot could not load
  // (a missing file, a grid the picture cannot hold) is not searched for and decoded again by each slot.
  bool frontLoads = true, backLoads = true;
  for (int i = 0; i < slots; ++i) {
    // Slots fill a row before the next begins: with 3 columns, slot 7 stands in column 1 of row 2.
    const int col = i % m_Columns, row = i / m_Columns;
    CGameScript_ButtonSpriteTask& front = *m_FrontFrames[static_cast<size_t>(i)];
    // Once false the flag stays false, and the short circuit skips Load for the remaining slots.
    frontLoads = frontLoads && front.Load(0, m_FrontFrameFile.c_str(), true, m_FrontFrameGrid[0],
                                          m_FrontFrameGrid[1], m_FrontFrameCells);
    if (frontLoads) {
      front.SetPos(LayoutPlace(m_FrontFrameOrigin.x, col, m_FrontFrameStep.x),
                   LayoutPlace(m_FrontFrameOrigin.y, row, m_FrontFrameStep.y));
      front.SetBright(255);
    }
    CGameScript_ButtonSpriteTask& back = *m_BackFrames[static_cast<size_t>(i)];
    backLoads = backLoads && back.Load(0, m_BackFrameFile.c_str(), true, m_BackFrameGrid[0], m_BackFrameGrid[1],
                                       m_BackFrameCells);
    if (backLoads) {
      back.SetPos(LayoutPlace(m_BackFrameOrigin.x, col, m_BackFrameStep.x),
                  LayoutPlace(m_BackFrameOrigin.y, row, m_BackFrameStep.y));
      back.SetBright(255);
    }
    // The number over all pages: page 2 with 12 slots a page and i = 5 gives slot 29, whose file
    // is save030.sav.
    const int slot = page * slots + i;
    SlotSummary& data = m_SlotData[static_cast<size_t>(i)];
    const bool read = readsSlot(i);
    const std::string save = read && saveFolder ? SlotFile(slot, "sav") : std::string();
    if (read && saveFolder && Base::File::CFindFile().Find(save.c_str())) {
      if (record == nullptr) record = std::make_unique<GameLibrary::CGameData>();
      // Both tests must pass. A file that cannot be read, or whose record is not marked as
      // existing, leaves the summary empty, so the slot is treated like one without a save.
      if (record->LoadFile(save.c_str()) && record->m_bExists) {
        data.exists = true;
        // Decided here, while the record is at hand, so that _ActOnPushedSlot can refuse a click
        // without reading the file again.
        data.resumable = CGameFrameWithScript::HasSceneToResume(*record);
        data.otherStart = record->GetSceneStack().empty();
        // PanelGlyphs takes entries 0 to 5 as year, month, day, hour, minute and second.
        for (int k = 0; k < 7; ++k) data.systemData[k] = record->GetLocalSystemData(k);
        data.phase = GetMediator()->SavedPhase(*record);
      }
    }
    if (data.exists && read) {
      CGameScript_DivideSpriteTask& thumbnail = *m_Thumbnails[static_cast<size_t>(i)];
      if (thumbnail.Load(SlotFile(slot, "bmp").c_str(), false, 1, 1)) {
        thumbnail.SetCell(0, 0);
        thumbnail.SetPos(LayoutPlace(m_ThumbnailOrigin.x, col, m_ThumbnailStep.x),
                         LayoutPlace(m_ThumbnailOrigin.y, row, m_ThumbnailStep.y));
        thumbnail.SetBright(255);
        // Tells Draw that no plate is needed for this slot.
        data.picture = true;
      } else {
        // A save without its picture (a kill just after the save, a picture that could not be written)
        // still holds a game: the slot shows its date and time on a plate, not the empty slot's card.
        m_StandIns[static_cast<size_t>(i)]->Make(data.systemData);
      }
    } else if (!data.exists && m_bLoadMode) {
      // An empty slot cannot be chosen for loading, but stays open when saving. This also runs for
      // slots that were not read again, because their frames have just been loaded anew.
      front.Disable();
      back.Disable();
    }
  }
}

// Takes the frame as an argument and uses no member of the scene. WriteSaveSlot gets one function
// that writes the save and one that writes the picture, and decides how the two are combined.
bool CExecuteDataScene::WriteSlot(CGameFrameWithScript& frame, int slot) {
  const std::string save = SlotFile(slot, "sav"), picture = SlotFile(slot, "bmp");
  // Without a capture (no thumbnail size in init.ini) the slot has no thumbnail.
  std::function<bool()> writePicture;
  // An invalid capture leaves writePicture empty, which tells WriteSaveSlot that there is no
  // picture. The functions hold references to the local file names, so they must not be kept
  // beyond this call.
  if (frame.GetSmallImage().IsValid())
    writePicture = [&frame, &picture] { return frame.SaveSmallImage(picture.c_str()); };
  // The hook beforeReplace is passed on to SaveGame, so WriteSaveSlot can have a step run in the
  // middle of writing the save.
  const GameLibrary::SaveWriter writeSave = [&frame, &save](const std::function<void()>& beforeReplace) {
    return frame.SaveGame(save.c_str(), beforeReplace);
  };
  return GameLibrary::WriteSaveSlot(save, picture, writeSave, writePicture);
}

// A failure is reported with a sound and a message naming the slot as the player counts it.
// Nothing is returned, so the caller carries on in the same way after a failed save.
void CExecuteDataScene::SaveSlot(int slot) {
  CGameFrameWithScript* frame = GetMediator();
  if (WriteSlot(*frame, slot)) return;
  frame->PlayCancelSound();
  Base::AppFrame::IAppBase* app = frame->GetAppBase();
  GameLibrary::TellSlotNotSaved(slot + 1, SlotFile(slot, "sav"), app != nullptr ? app->GetHWnd() : nullptr);
}

// Returns false when the game could not be loaded; _StepLoad then undoes the fade and shows a
// notice.
bool CExecuteDataScene::LoadSlot(int slot) { return GetMediator()->LoadGame(SlotFile(slot, "sav").c_str()); }

// ---- a frame -------------------------------------------------------------------------------------------

bool CExecuteDataScene::_InputOpen() const {
  // Unlike the busy flag of Update, this also counts the notice and the message box. It is asked
  // after the steps that can close the box or end a load, so it reflects them.
  return !GetMediator()->IsTransition() && !m_ClosingFade.IsRunning() && !m_bLoading && !m_bSavePending &&
         !m_Notice.IsShown() &&
         !(m_pMessageBox != nullptr && (m_pMessageBox->IsShown() || m_pMessageBox->IsMoving()));
}

// A clicked slot frame stays down until something releases it, so each way out of a choice (a
// refusal, No, a closed box or notice, a finished save) comes through here. Disabled frames are
// skipped, which keeps the empty slots of the load page closed.
void CExecuteDataScene::_PopUpFrames() {
  const int slots = GetSlotsPerPage();
  for (int i = 0; i < slots; ++i) {
    CGameScript_ButtonSpriteTask& front = *m_FrontFrames[static_cast<size_t>(i)];
    if (!front.IsDisable()) front.PushUp();
  }
  for (int i = 0; i < slots; ++i) {
    CGameScript_ButtonSpriteTask& back = *m_BackFrames[static_cast<size_t>(i)];
    if (!back.IsDisable()) back.PushUp();
  }
}

void CExecuteDataScene::_OpenBox(int index) {
  m_pMessageBox->Open(index);
  m_pMessageBox->Show();
}

// Pending work runs before the clicks are handled, so a save or load asked for in this frame
// starts in the next one. The busy flag is taken once at the top and does not change when a later
// step sets m_bLoading or m_bSavePending.
void CExecuteDataScene::Update() {
  CGameFrameWithScript* frame = GetMediator();
  MenuInput in;
  if (frame->GetMouse() != nullptr) frame->GetMouse()->GetPos(in.x, in.y);
  Base::Input::CVirtualKey* keys = frame->GetVirtualKey();
  // Click edges, as every other menu takes them: a held button must not push again each frame.
  in.click = keys != nullptr && keys->IsPressed(0);
  in.right = keys != nullptr && keys->IsPressed(1);
  in.transition = frame->IsTransition();
  // While busy, the box, the right click and the notice take no input.
  in.busy = in.transition || m_ClosingFade.IsRunning() || m_bLoading || m_bSavePending;

  _UpdateBackgroundAndBox(in);
  m_ClosingFade.Step(frame);  // the closing fade ends the program without asking
  _SavePendingSlot();
  _StepLoad();
  _UpdatePictures();
  _CloseBoxOrLeaveOnRightClick(in);
  const bool open = _InputOpen();
  // Kept until the end of the frame, so that the box's answer and the page buttons are dealt with
  // before the slot is acted on.
  const int pushedSlot = _UpdateSlotFrames(in, open);
  if (!UpdateMenuButtons(frame, m_Buttons, *m_pHints, open, in.x, in.y, in.click, !in.transition)) m_pHints->HideAll();
  // A click, left or right, closes the notice; the page took no input while it was shown.
  if (m_Notice.IsShown() && !in.busy && (in.click || in.right)) {
    // The click that closes the notice cannot also push a slot, because open was taken while the
    // notice was still shown.
    m_Notice.Close();
    _PopUpFrames();
  }
  const auto startClosingFade = [this, frame] { m_ClosingFade.Start(frame); };
  _ActOnBoxAnswer(startClosingFade);
  // The page buttons; the category buttons only look pushed.
  for (int k = 0; k < 10; ++k)
    if (m_Buttons[static_cast<size_t>(kPageButton + k)]->IsPushDown()) BuildSlotPage(k);
  _ActOnPushedSlot(pushedSlot);
  ActOnMenuSideButtons(frame, [this](int i) { return m_Buttons[static_cast<size_t>(i)]->IsPushDown(); }, *m_pMessageBox,
                       startClosingFade);
  if (m_Buttons[8]->IsPushDown()) frame->ReturnScene(1, 20);
}

// The box is updated even while busy, with a point off the screen and no click, so that its
// movement can finish.
void CExecuteDataScene::_UpdateBackgroundAndBox(const MenuInput& in) {
  if (m_pBackground != nullptr) m_pBackground->Update();
  if (!in.busy)
    m_pMessageBox->UpdateInput(in.x, in.y, in.click);
  else
    m_pMessageBox->UpdateInput(-9999, -9999, false);
  m_pMessageBox->Update();
}

void CExecuteDataScene::_SavePendingSlot() {
  // A save asked for last frame.
  if (!m_bSavePending) return;
  // The flag is cleared after the save and not before, and the page is read again whether or not
  // the save succeeded, so the slot shows what its files hold now.
  SaveSlot(m_PendingSlot);
  m_bSavePending = false;
  // Only the saved slot's files changed: the page is laid out again and reads that one slot's save.
  const int index = m_PendingSlot - m_Page * GetSlotsPerPage();
  _BuildSlotPage(m_Page, index >= 0 && index < GetSlotsPerPage() ? index : -1);
  _PopUpFrames();
}

// Step 0 waits for the fade and then loads; steps 1 and 2 follow a successful load. After success
// m_bLoading stays true, which keeps the page closed and the screen shaded for as long as this
// scene is still shown.
void CExecuteDataScene::_StepLoad() {
  // The load fade, then the game as saved.
  if (!m_bLoading) return;
  CGameFrameWithScript* frame = GetMediator();
  if (m_LoadStep == 0) {
    m_LoadCounter.Next();
    // The load waits for the end of the counter, so the running game is not replaced while the
    // page is still visible.
    if (!m_LoadCounter.IsEnd()) return;
    // A slot that no longer loads leaves the running game as it was and the player here.
    if (LoadSlot(m_PendingSlot)) {
      m_LoadStep = 1;
    } else {
      // The game goes on as it was, with the sounds the load faded out.
      for (GameLibrary::CTalkManager* talk : {frame->GetTalkManager(), frame->GetPlayViewTalkManager()})
        if (talk != nullptr) talk->RestoreAllSoundVolume(1000);
      frame->PlayCancelSound();
      m_bLoading = false;
      m_LoadStep = 0;
      // Reads the whole page again, since a file that passed when the page was built has now
      // failed; its slot may turn out empty.
      BuildSlotPage(m_Page);
      m_Notice.Show(SlotUnreadableText(m_PendingSlot + 1) + "\nゲームはそのまま続きます。");
    }
  } else if (m_LoadStep == 1) {
    m_LoadStep = 2;
  }
}

// Steps the layout's pictures, the hints and the thumbnails. The slot frames are not among them:
// _UpdateSlotFrames updates those together with their input.
void CExecuteDataScene::_UpdatePictures() {
  for (auto& o : m_Objects) o->Update();
  for (auto& o : m_PageObjects)
    if (o != nullptr) o->Update();
  m_pHints->Update();
  const int slots = GetSlotsPerPage();
  for (int i = 0; i < slots; ++i) m_Thumbnails[static_cast<size_t>(i)]->Update();
}

void CExecuteDataScene::_CloseBoxOrLeaveOnRightClick(const MenuInput& in) {
  // A shown notice stops this step because the same right click closes it later in Update; without
  // the test the click would leave the scene as well.
  if (!in.right || in.busy || m_pMessageBox->IsMoving() || m_Notice.IsShown()) return;
  CGameFrameWithScript* frame = GetMediator();
  frame->PlayCancelSound();
  // With a box open, the click acts as No: the box closes, and the side buttons and slot frames
  // that may have opened it are released. Without one, it leaves the scene.
  if (m_pMessageBox->IsShown()) {
    m_pMessageBox->Close();
    m_Buttons[6]->PushUp();
    m_Buttons[7]->PushUp();
    _PopUpFrames();
  } else {
    frame->ReturnScene(1, 20);
  }
}

// Returns the index on the page of the slot pushed in this frame, or -1. It also keeps
// m_HoverSlot, which selects the save that PanelGlyphs describes.
int CExecuteDataScene::_UpdateSlotFrames(const MenuInput& in, bool open) {
  CGameFrameWithScript* frame = GetMediator();
  const int slots = GetSlotsPerPage();
  // The front frames take the clicks; the first pushed this frame is the slot asked for.
  bool overSlot = false;
  int pushedSlot = -1;
  for (int i = 0; i < slots; ++i) {
    CGameScript_ButtonSpriteTask& front = *m_FrontFrames[static_cast<size_t>(i)];
    if (open)
      front.UpdateButtonInput(in.x, in.y, in.click);
    else
      front.UpdateButtonInput(kNoInput, kNoInput, false);
    // Uses the real cursor position even while input is closed, so the details still follow the
    // cursor behind a box. Frames that are disabled or have no picture do not count.
    if (front.GetButton() != nullptr && !front.IsDisable() && InRect(front.GetButtonRect(), in.x, in.y)) {
      m_HoverSlot = i;
      overSlot = true;
    }
    front.Update();
    // During a transition no push is reported and no sound is played.
    if (!in.transition) {
      if (front.IsIntersectMouseFirst()) frame->PlayHoverSound();
      if (front.IsPushDown()) {
        frame->PlayClickSound();
        if (pushedSlot < 0) pushedSlot = i;
      }
    }
  }
  // With the cursor off the slots, the last one is forgotten, except during a save, a load or the
  // closing fade, when its details stay on screen.
  if (!overSlot && !m_bSavePending && !m_bLoading && !m_ClosingFade.IsRunning()) m_HoverSlot = -1;
  // The back frames only look.
  for (int i = 0; i < slots; ++i) {
    // Gets the same input as the front frame so that both change their look together; its pushes
    // are not read, so a click counts once.
    CGameScript_ButtonSpriteTask& back = *m_BackFrames[static_cast<size_t>(i)];
    if (open)
      back.UpdateButtonInput(in.x, in.y, in.click);
    else
      back.UpdateButtonInput(kNoInput, kNoInput, false);
    back.Update();
  }
  return pushedSlot;
}

void CExecuteDataScene::_ActOnBoxAnswer(const std::function<void()>& startClosingFade) {
  // Yes to overwriting saves next frame.
  const MenuBoxAnswer answer =
      AnswerMenuBox(GetMediator(), *m_pMessageBox, startClosingFade, *m_Buttons[6], *m_Buttons[7]);
  // The slot was stored in m_PendingSlot when the question was opened, so Yes only has to start
  // the save. The title and exit questions share this box and are handled through AnswerMenuBox.
  if (answer.yes == MSGBOX_MORESAVE) {
    m_bSavePending = true;
    m_pMessageBox->Close();
  }
  // No keeps the save as it is; the slot's frame is released so it can be chosen again.
  if (answer.no) _PopUpFrames();
}

void CExecuteDataScene::_ActOnPushedSlot(int pushedSlot) {
  // Load the slot, or save into it (asking first over a used one when the settings say so).
  if (pushedSlot < 0 || pushedSlot >= static_cast<int>(m_SlotData.size())) return;
  CGameFrameWithScript* frame = GetMediator();
  // Set before the branches, because the refusal text, the overwrite question, the save and the
  // load all take the slot from here.
  m_PendingSlot = m_Page * GetSlotsPerPage() + pushedSlot;
  if (m_bLoadMode) {
    // A save with no scene to go back to is refused before the running game fades out.
    if (!m_SlotData[static_cast<size_t>(pushedSlot)].resumable) {
      Base::Auxiliary::DebugPrint(
          "Slot %d cannot be loaded here: its save holds no scene to go back to (a save of the chapter game's "
          "own data page holds none)\n",
          m_PendingSlot + 1);
      frame->PlayCancelSound();
      // Releases the clicked frame before the notice appears, as the load it stood for will not
      // happen.
      _PopUpFrames();
      m_Notice.Show(RefusalText(m_PendingSlot + 1, m_SlotData[static_cast<size_t>(pushedSlot)].otherStart));
      return;
    }
    // The counter's value is the strength of the shade Draw lays over the screen; _StepLoad
    // advances it and loads when it has ended.
    m_LoadCounter.Init(0, 255, 60);
    m_bLoading = true;
    m_LoadStep = 0;
    frame->StopTalkSounds();
  } else if (m_SlotData[static_cast<size_t>(pushedSlot)].exists &&
             frame->GetConfigData()->GetSetting(kConfirmSetting) != 0) {
    // Nothing is marked as pending yet: m_bSavePending is set in _ActOnBoxAnswer if the player
    // says Yes.
    _OpenBox(MSGBOX_MORESAVE);
  } else {
    m_bSavePending = true;
  }
}

// Passes on the configured thumbnail size, the size of the front frame and the thumbnail's offset
// inside that frame. The first frame stands for all, as they load the same picture; the frame size
// stays 0 by 0 if it has none.
SIZE CExecuteDataScene::_StandInSize() const {
  const CGameFrameWithScript* frame = GetMediator();
  int fw = 0, fh = 0;
  if (!m_FrontFrames.empty() && m_FrontFrames[0]->GetButton() != nullptr) m_FrontFrames[0]->GetSize(fw, fh);
  return SlotPictureSize(frame->GetSaveSmallImageSizeW(), frame->GetSaveSmallImageSizeH(), fw, fh,
                         m_ThumbnailOrigin.x - m_FrontFrameOrigin.x, m_ThumbnailOrigin.y - m_FrontFrameOrigin.y);
}

// The smallest rectangle around the page's frames, where the notice is drawn. A single frame at
// 100, 50 of 200 by 80 gives 100, 50, 300, 130.
RECT CExecuteDataScene::_SlotsArea() const {
  RECT area{0, 0, 0, 0};
  for (const auto* frames : {&m_FrontFrames, &m_BackFrames})
    for (const auto& f : *frames) {
      if (f->GetButton() == nullptr) continue;
      int x = 0, y = 0, w = 0, h = 0;
      f->GetPos(x, y);
      f->GetSize(w, h);
      const RECT r{x, y, x + w, y + h};
      // UnionRect ignores an empty rectangle, so starting from all zeros does not stretch the area
      // to the screen's corner.
      UnionRect(&area, &area, &r);
    }
  return area;
}

// Gives the display for the number PanelGlyph carries: 0 slot number, 1 date, 2 time, and anything
// else the phase.
CConfigNumber* CExecuteDataScene::_Display(int display) const {
  switch (display) {
    case 0: return m_pNumberDisplay.get();
    case 1: return m_pDateDisplay.get();
    case 2: return m_pTimeDisplay.get();
    default: return m_pPhaseDisplay.get();
  }
}

// Lists the glyphs for the slot under the cursor, and none if there is no slot or no save in it.
// It works from the summary alone, so hovering reads no file.
std::vector<CExecuteDataScene::PanelGlyph> CExecuteDataScene::PanelGlyphs() const {
  std::vector<PanelGlyph> out;
  const SlotSummary* data = GetSlotData(m_HoverSlot);
  if (data == nullptr || !data->exists) return out;
  auto put = [&](int display, int glyph, const Pos& at) { out.push_back({display, glyph, at.x, at.y}); };
  const int n = m_Page * GetSlotsPerPage() + m_HoverSlot + 1;
  // The slot number has three digits with leading zeros: page 1 with 12 slots a page and hover
  // index 4 gives 17, drawn as 0, 1, 7. A thousands digit would not be shown.
  put(0, Digit(n, 100), m_NumberPos[2]);
  put(0, Digit(n, 10), m_NumberPos[1]);
  put(0, Digit(n, 1), m_NumberPos[0]);
  const int32_t* system = data->systemData;
  const int year = system[0], month = system[1], day = system[2];
  // Within each number the lowest place holds the units, so 2024 puts 2, 0, 2, 4 at places 3, 2,
  // 1, 0. Leading zeros are left out, but the units are put down even for 0.
  if (year > 999) put(1, Digit(year, 1000), m_DatePos[3]);
  if (year > 99) put(1, Digit(year, 100), m_DatePos[2]);
  if (year > 9) put(1, Digit(year, 10), m_DatePos[1]);
  put(1, Digit(year, 1), m_DatePos[0]);
  // Glyphs 10, 11 and 12 are the marks after year, month and day, and in the time display after
  // hour, minute and second.
  put(1, 10, m_DatePos[4]);
  if (month > 9) put(1, Digit(month, 10), m_DatePos[6]);
  put(1, Digit(month, 1), m_DatePos[5]);
  put(1, 11, m_DatePos[7]);
  if (day > 9) put(1, Digit(day, 10), m_DatePos[9]);
  put(1, Digit(day, 1), m_DatePos[8]);
  put(1, 12, m_DatePos[10]);
  const int hour = system[3], minute = system[4], second = system[5];
  if (hour > 9) put(2, Digit(hour, 10), m_TimePos[1]);
  put(2, Digit(hour, 1), m_TimePos[0]);
  put(2, 10, m_TimePos[2]);
  if (minute > 9) put(2, Digit(minute, 10), m_TimePos[4]);
  put(2, Digit(minute, 1), m_TimePos[3]);
  put(2, 11, m_TimePos[5]);
  if (second > 9) put(2, Digit(second, 10), m_TimePos[7]);
  put(2, Digit(second, 1), m_TimePos[6]);
  put(2, 12, m_TimePos[8]);
  // A save whose place is not known names none: no phase is better than a wrong one.
  if (data->phase >= 0) put(3, data->phase, m_PhasePos);
  return out;
}

// Order is depth: the back frames lie under the thumbnails and plates, the front frames over them.
// Box, notice, closing fade and load shade follow, each covering what came before.
void CExecuteDataScene::Draw() {
  CGameFrameWithScript* frame = GetMediator();
  if (m_pBackground != nullptr) m_pBackground->Draw();
  for (auto& o : m_Objects) o->Draw();
  for (auto& o : m_PageObjects)
    if (o != nullptr) o->Draw();
  for (auto& b : m_Buttons) b->Draw();
  const int slots = GetSlotsPerPage();
  for (int i = 0; i < slots; ++i) m_BackFrames[static_cast<size_t>(i)]->Draw();
  for (int i = 0; i < slots; ++i) m_Thumbnails[static_cast<size_t>(i)]->Draw();
  g3d::CD3DDevice* device = frame->GetDrawFrame() != nullptr ? frame->GetDrawFrame()->GetDevice() : nullptr;
  const SIZE standIn = _StandInSize();
  // Also bounded by m_SlotData, which is empty until a page has been built.
  for (int i = 0; i < slots && i < static_cast<int>(m_SlotData.size()); ++i) {
    const SlotSummary& data = m_SlotData[static_cast<size_t>(i)];
    // A plate is drawn just for a save whose thumbnail did not load; empty slots show their frames
    // alone.
    if (!data.exists || data.picture) continue;
    const int col = i % m_Columns, row = i / m_Columns;
    m_StandIns[static_cast<size_t>(i)]->Draw(device, LayoutPlace(m_ThumbnailOrigin.x, col, m_ThumbnailStep.x),
                                             LayoutPlace(m_ThumbnailOrigin.y, row, m_ThumbnailStep.y),
                                             static_cast<int>(standIn.cx), static_cast<int>(standIn.cy));
  }
  for (int i = 0; i < slots; ++i) m_FrontFrames[static_cast<size_t>(i)]->Draw();
  // Glyphs the displays do not have (a damaged save's phase or date) draw nothing.
  for (const PanelGlyph& g : PanelGlyphs()) _Display(g.display)->DrawGlyph(g.glyph, g.x, g.y, 255);
  GameLibrary::CConfigData* config = frame->GetConfigData();
  if (config->GetSetting(kTutorialSetting) != 0) m_pHints->Draw();
  m_pMessageBox->Draw();
  if (m_Notice.IsShown()) m_Notice.Draw(device, _SlotsArea());
  m_ClosingFade.Draw(frame);
  // Drawn last so that the shade covers the whole page, box and hints included.
  if (m_bLoading) DrawScreenShade(frame, m_LoadCounter.GetValue());
}

void CExecuteDataScene::Restore() {
  if (m_pBackground != nullptr) m_pBackground->Restore();
  m_pMessageBox->Restore();
  for (auto& o : m_Objects) o->Restore();
  for (auto& o : m_PageObjects)
    if (o != nullptr) o->Restore();
  for (auto& b : m_Buttons) b->Restore();
  m_pHints->Restore();
  for (auto& f : m_FrontFrames) f->Restore();
  for (auto& f : m_BackFrames) f->Restore();
  for (auto& t : m_Thumbnails) t->Restore();
}

void CExecuteDataScene::Suspend() {
  if (m_pBackground != nullptr) m_pBackground->Suspend();
  m_pMessageBox->Suspend();
  for (auto& o : m_Objects) o->Suspend();
  for (auto& b : m_Buttons) b->Suspend();
  m_pHints->Suspend();
}

void CExecuteDataScene::Resume() {
  if (m_pBackground != nullptr) m_pBackground->Resume();
  m_pMessageBox->Resume();
  for (auto& o : m_Objects) o->Resume();
  for (auto& b : m_Buttons) b->Resume();
  m_pHints->Resume();
}

// Frees everything the scene made and leaves the observer list. Update and Draw use the box, the
// hints and the slot vectors without checking that they exist, so neither may be called after
// this.
void CExecuteDataScene::Finalize() {
  m_pBackground.reset();
  m_pMessageBox.reset();
  m_pNumberDisplay.reset();
  m_pDateDisplay.reset();
  m_pTimeDisplay.reset();
  m_pPhaseDisplay.reset();
  m_Objects.clear();
  m_FrontFrames.clear();
  m_BackFrames.clear();
  m_Thumbnails.clear();
  m_StandIns.clear();
  m_Notice.Release();
  m_Buttons.clear();
  m_PageObjects.clear();
  m_pHints.reset();
  m_SlotData.clear();
  GetMediator()->RemoveConfigObserver(this);
}

}  // namespace VuskGameSDK4th::GameFrameWithScript
