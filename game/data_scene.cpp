/*
 * Runs the menu page on which the player saves or loads the story, one class serving both with a
 * flag set at construction. Setting up loads the pictures, reads the slot layout from a script,
 * builds the slots from the files on disk and, for saving, captures the talk screen. From then on
 * the per-frame update turns clicks into actions: side buttons change scene or ask a question, and
 * slots save, load or ask first. A question is answered in a later frame, so the chosen slot waits
 * in m_PendingSlot until then. Once m_bLeaving is set the page takes no more input.
 */
#include "game/data_scene.h"

#include <algorithm>
#include <cstdio>
#include <functional>

#include "adventure/save_slot.h"
#include "base/appframe/app_initializer.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "base/file/script_reader.h"
#include "game/adv_main_scene.h"
#include "game/app.h"
#include "game/game_picture.h"
#include "game/menu_input.h"
#include "game/scene_ids.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_pool_texture.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "platform/win_rect.h"
#include "scriptframe/menu_layout.h"

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
using VuskGameSDK4th::Base::Auxiliary::DebugPrint;
using VuskGameSDK4th::GameLibrary::CGameData;

namespace {

constexpr int kSheetColumns = 9, kSheetRows = 5;
constexpr int kCellWidth = 120, kCellHeight = 28;  // the stand-in's cells when the sheet is missing
const char* const kLayoutFile = "cfg\\DataScene.ini";
// The most slots one page may lay out.
constexpr int kMaxSlots = 100;

// A side button's column in the sheet and its place on the screen; the index in kSide is the
// button's number.
struct SidePlace {
  int column;
  int x, y;
};
// Sheet columns do not follow the button order at the end: button 6 takes column 8 at y 206, then
// buttons 7 and 8 take columns 6 and 7.
constexpr SidePlace kSide[CDataScene::kSideButtons] = {
    {0, 664, 26}, {1, 664, 56}, {2, 664, 86}, {3, 664, 116}, {4, 664, 146},
    {5, 664, 176}, {8, 664, 206}, {6, 664, 236}, {7, 664, 524},
};

// The story's record: the chapter counter names the chapter to come, the string the one being read.
constexpr int kChapterCounter = CAdvMainScene::kChapterCounter;

const VuskGameSDK4th::Base::AppFrame::CInitializerScript& Script() {
  return VuskGameSDK4th::Base::AppFrame::CAppInitializer::GetInitializerScript();
}

}  // namespace

CDataScene::CDataScene(bool loadPage) : m_bLoadPage(loadPage) {}

// The buttons were created on pointers to the picture members. This body runs before any member is
// destroyed, so they are released while their pictures still exist.
CDataScene::~CDataScene() {
  for (auto& slot : m_Slots) slot->button.Release();
  for (auto& button : m_Buttons) button.Release();
}

// Slots count from 0 and files from 1: slot 0 with "sav" becomes save\save001.sav under the user
// data directory. Both the save and its picture get their names here, so the pair shares one
// number.
std::string CDataScene::SlotFile(int slot, const char* extension) {
  char name[48];
  std::snprintf(name, sizeof name, "\\save\\save%03d.%s", slot + 1, extension);
  return VuskGameSDK4th::Base::Auxiliary::CollapseBackslashes(
      VuskGameSDK4th::Base::Auxiliary::GetUserDataDirectory() + name);
}

// The order matters: buttons need the sheet, and MakeSlots needs the layout that ReadLayout fills.
void CDataScene::Initialize() {
  CApp* app = App();
  m_CheckWindow.SetMediator(app);
  LoadGamePicture(m_Background, m_bLoadPage ? "obj\\c_000_010.bmp" : "obj\\c_000_000.bmp", 800, 600);
  LoadGamePicture(m_Sheet, "obj\\c_000_004.bmp", kSheetColumns * kCellWidth, kSheetRows * kCellHeight);
  for (int i = 0; i < kSideButtons; ++i) {
    const SidePlace& place = kSide[i];
    VuskGameSDK4th::GameBase::CButton& button = m_Buttons[i];
    const int c = place.column;
    // Five column and row pairs give the button's looks, all from its own column. The fifth reuses
    // row 2.
    button.Create(&m_Sheet, kSheetColumns, kSheetRows, c, 0, c, 1, c, 2, c, 3, c, 2);
    // Without the automatic push-up a pressed button stays down while its question is open;
    // PushUpQuestionButtons raises it again.
    button.SetAutoPushUp(false);
    button.SetEnableIntersectDown(false);
    button.SetPos(place.x, place.y);
  }
  // The page's own button is disabled, so the page cannot be changed to itself.
  m_Buttons[m_bLoadPage ? kLoadPage : kSavePage].Disable();
  ReadLayout();
  MakeSlots();
  // The save page keeps the talk screen below it for the thumbnail of what it saves.
  if (!m_bLoadPage) CaptureTalk();
}

// Fills m_Layout from the #frame section and then limits what it read. If the file does not open,
// the layout stays as it was.
void CDataScene::ReadLayout() {
  VuskGameSDK4th::Base::File::CScriptReader reader;
  if (!reader.Open(kLayoutFile)) {
    DebugPrint("CDataScene %s を読み込めません (セーブの枠はありません)", kLayoutFile);
    return;
  }
  std::string tokens[2];
  while (reader.ReadLine(2, tokens)) {
    if (tokens[0] != "#frame") continue;
    VuskGameSDK4th::GameFrameWithScript::CLayoutSection section(reader, kLayoutFile, tokens[0]);
    FrameLayout& l = m_Layout;
    // The locals start from the current values, so a number that ReadPair does not write keeps
    // what the layout already had.
    auto pair = [&section](int& a, int& b) {
      int32_t x = a, y = b;
      section.ReadPair(x, y);
      a = x;
      b = y;
    };
    auto point = [&pair](POINT& p) {
      int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
      pair(x, y);
      p = {x, y};
    };
    // The section is read strictly in sequence, so the order of these calls is the file's format.
    // Moving one gives the wrong values to those after it.
    pair(l.columns, l.rows);
    l.backFile = section.ReadText();
    l.frontFile = section.ReadText();
    pair(l.backGrid[0], l.backGrid[1]);
    for (auto& cell : l.backCells) pair(cell[0], cell[1]);
    pair(l.frontGrid[0], l.frontGrid[1]);
    for (auto& cell : l.frontCells) pair(cell[0], cell[1]);
    point(l.backOrigin);
    point(l.backStep);
    point(l.frontOrigin);
    point(l.frontStep);
    point(l.thumbOrigin);
    point(l.thumbStep);
  }
  FrameLayout& l = m_Layout;
  // The signs are tested before the product, since -2 x -3 would otherwise pass as 6 slots. 10 x
  // 10 is just allowed; a refused pair becomes 0 x 0 and the page has no slots.
  if (l.columns < 0 || l.rows < 0 || l.columns * l.rows > kMaxSlots) {
    DebugPrint("CDataScene %s のスロット数 %d x %d は使えません", kLayoutFile, l.columns, l.rows);
    l.columns = l.rows = 0;
  }
  // A grid has at least one cell each way: StandInSize divides the front picture by its grid, and
  // a 0 from the file would divide by zero.
  l.backGrid[0] = std::max(l.backGrid[0], 1);
  l.backGrid[1] = std::max(l.backGrid[1], 1);
  l.frontGrid[0] = std::max(l.frontGrid[0], 1);
  l.frontGrid[1] = std::max(l.frontGrid[1], 1);
}

void CDataScene::MakeSlots() {
  const FrameLayout& l = m_Layout;
  const int count = l.columns * l.rows;
  if (count <= 0) return;
  // The sizes passed count 180 x 140 for each cell, so a 5 x 1 grid asks for 900 x 140.
  LoadGamePicture(m_BackFrame, l.backFile.c_str(), 180 * l.backGrid[0], 140 * l.backGrid[1]);
  LoadGamePicture(m_FrontFrame, l.frontFile.c_str(), 180 * l.frontGrid[0], 140 * l.frontGrid[1]);
  m_FrontCells.Create(&m_FrontFrame, l.frontGrid[0], l.frontGrid[1]);
  // Every slot's save is read into one record in turn: a record is hundreds of kilobytes to make.
  CGameData record;
  for (int i = 0; i < count; ++i) {
    auto slot = std::make_unique<Slot>();
    const auto& c = l.backCells;
    slot->button.Create(&m_BackFrame, l.backGrid[0], l.backGrid[1], c[0][0], c[0][1], c[1][0], c[1][1], c[2][0],
                        c[2][1], c[3][0], c[3][1], c[4][0], c[4][1]);
    slot->button.SetAutoPushUp(false);
    slot->button.SetEnableIntersectDown(false);
    // Slots fill row by row: with 4 columns, slot 6 stands in column 2 of row 1.
    const int col = i % l.columns, row = i / l.columns;
    slot->button.SetPos(l.backOrigin.x + col * l.backStep.x, l.backOrigin.y + row * l.backStep.y);
    // The slot must be in m_Slots before ShowSlot, which finds it there by index.
    m_Slots.push_back(std::move(slot));
    ShowSlot(i, record);
  }
}

void CDataScene::ShowSlot(int i) {
  CGameData record;
  ShowSlot(i, record);
}

// Brings a slot in line with its files on disk. The record is only a scratch buffer, and a file
// that LoadFile refuses counts as unused, just like a missing one.
void CDataScene::ShowSlot(int i, CGameData& record) {
  Slot& slot = *m_Slots[static_cast<size_t>(i)];
  slot.used = record.LoadFile(SlotFile(i, "sav").c_str());
  // Both pictures go first, so that a slot shown again never keeps the picture of its former save.
  slot.thumbnail.Release();
  slot.standIn.Release();
  if (slot.used && !slot.thumbnail.Load(SlotFile(i, "bmp").c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) {
    slot.thumbnail.Release();
    // A save without its thumbnail still holds a story: the slot shows when it was saved, not an empty card.
    int32_t stamp[6];
    for (int k = 0; k < 6; ++k) stamp[k] = record.GetLocalSystemData(k);
    slot.standIn.Make(stamp);
  }
  // Raised first and disabled after, so that an unused slot on the load page ends up disabled.
  slot.button.PushUp();
  // Only a used slot can be loaded.
  if (m_bLoadPage && !slot.used) slot.button.Disable();
}

// Draws the talk at full size, copies it to a texture, draws that shrunk into the top left corner
// and reads the corner back into m_Thumbnail. On an early return or a failed step SaveSlot may
// find no valid thumbnail and then saves without one.
void CDataScene::CaptureTalk() {
  CApp* app = App();
  g3d::CD3DDevice* device = app->GetDrawFrame().GetDevice();
  if (device == nullptr) return;
  int screenW = 0, screenH = 0;
  // The thumbnail is cut out of the screen itself, so neither side may be larger than the screen:
  // a width of 1000 on an 800 wide screen becomes 800.
  device->GetScreenSize(screenW, screenH);
  // Without both size keys the game's saves have no thumbnails.
  const int w = std::min(Script().GetInt("SaveSmallImageSizeW"), screenW);
  const int h = std::min(Script().GetInt("SaveSmallImageSizeH"), screenH);
  if (w <= 0 || h <= 0) return;
  // A scene already open belongs to the caller. Only one begun here is ended below.
  const bool began = !device->IsInScene() && device->BeginScene();
  g3d::CD3DSurface screen;
  if (!screen.Attach(device->GetRenderTargetSurface())) screen.Attach(device->GetBackBuffer());
  g3d::CD3DPoolTexture* texture = device->CreatePoolTexture(screenW, screenH, D3DFMT_X8R8G8B8, true);
  if (screen.IsValid() && texture != nullptr) {
    app->GetDrawFrame().Clear(0xFF000000);
    app->GetTalkManager()->Draw();
    // The copy has to come before the shrunk draw, which paints over the same surface.
    texture->CopyFromD3DSurface(&screen, 0, 0, 0, 0, screenW, screenH);
    // Shrunk on the screen, then read back: the frame is drawn again before it is shown.
    device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
    texture->DrawRect({0.0f, 0.0f, static_cast<float>(w), static_cast<float>(h)},
                      {0.0f, 0.0f, static_cast<float>(screenW), static_cast<float>(screenH)}, 0xFFFFFFFF);
    device->SetTextureFilter(0, D3DTEXF_POINT, D3DTEXF_POINT);
    g3d::CD3DSurface small;
    if (small.Create(w, h, screen.GetFormat()) && small.CopyFromSurface(&screen, 0, 0, 0, 0, w, h) &&
        m_Thumbnail.Create(w, h, false, 0, D3DFMT_X8R8G8B8, false)) {
      m_Thumbnail.BlendFromRect(&small, 0, 0, {0, 0, w, h}, 255);
    }
  }
  // There is no return between BeginScene and here, so a failed step still gives back the texture
  // and ends the scene.
  if (texture != nullptr) device->ReleasePoolTexture(texture);
  screen.Release();
  if (began) device->EndScene();
}

// The talk's present state is put into the game data first, since the data is what gets written.
// The slot is then read back from disk whether or not the save succeeded.
void CDataScene::SaveSlot(int i) {
  CApp* app = App();
  CGameData& data = app->GetGameData();
  data.GetTalkManagerData() = app->GetTalkManager()->GetState();
  // The writers below hold these strings by reference, so both must outlive the call to
  // WriteSaveSlot.
  const std::string file = SlotFile(i, "sav"), picture = SlotFile(i, "bmp");
  // Without a capture (no thumbnail size in init.ini) the slot has no thumbnail.
  std::function<bool()> writePicture;
  if (m_Thumbnail.IsValid()) writePicture = [this, &picture] { return m_Thumbnail.SaveBMP(picture.c_str()); };
  // The writer passes beforeReplace on to SaveFile, so the step that WriteSaveSlot hands over runs
  // from inside the save.
  const VuskGameSDK4th::GameLibrary::SaveWriter writeSave = [&data, &file](const std::function<void()>& beforeReplace) {
    return data.SaveFile(file.c_str(), beforeReplace);
  };
  const bool saved = VuskGameSDK4th::GameLibrary::WriteSaveSlot(file, picture, writeSave, writePicture);
  ShowSlot(i);
  if (saved) return;
  // The slot shows what it held; the player hears and reads that the story was not saved.
  app->PlayCancelSound();
  VuskGameSDK4th::GameLibrary::TellSlotNotSaved(i + 1, file, app->GetHWnd());
}

// Returns the chapter to go back to, or 0 once the player has been told why there is none. The
// record may be filled even when 0 is returned, so callers use it only with another result.
int CDataScene::ReadLoadableSlot(int i, CGameData& loaded) {
  namespace notice = VuskGameSDK4th::GameFrameWithScript;
  const std::string file = SlotFile(i, "sav");
  const bool read = loaded.LoadFile(file.c_str());
  const int chapter = read ? CAdvMainScene::SavedChapter(loaded) : 0;
  if (chapter != 0) return chapter;
  // The log says why, as the player's notice does.
  const std::string path = VuskGameSDK4th::Base::Auxiliary::PathForPeople(file);
  // Only saves without a chapter get this far; a scene stack in one marks it as started from a
  // script.
  const bool scriptStart = read && !loaded.GetSceneStack().empty();
  DebugPrint("CDataScene スロット %d のセーブ %s は読み込めません: %s", i + 1, path.c_str(),
             !read         ? "ファイルを読めないか、セーブではありません"
             : scriptStart ? "スクリプト起動のセーブで、章を持っていません (スクリプト起動の「つづきから」で読み込めます)"
                           : "物語の外でセーブされたもので、戻る章がありません");
  // The player hears and reads why the story goes on as it was.
  App()->PlayCancelSound();
  if (!read) {
    m_Notice.Show(notice::SlotUnreadableText(i + 1));
    // The slot now reads as the file is: one that cannot be read, as an empty one.
    ShowSlot(i);
  } else if (scriptStart) {
    m_Notice.Show(notice::SlotOfScriptStartText(i + 1));
  } else {
    m_Notice.Show(notice::SlotWithoutChapterText(i + 1));
  }
  return 0;
}

// Returns true once the scene change is under way; the caller then sets m_bLeaving. On false the
// running story is untouched and a notice is up.
bool CDataScene::LoadSlot(int i) {
  CApp* app = App();
  // Read into a record of its own: a save that cannot be used leaves the story being read as it is.
  auto loaded = std::make_unique<CGameData>();
  const int chapter = ReadLoadableSlot(i, *loaded);
  if (chapter == 0) return false;
  // The whole record is replaced first, as it would otherwise overwrite the counter set next. For
  // chapter 3 the counter becomes 2.
  app->GetGameData() = *loaded;
  // The story starts its chapter again and the talk scene takes the saved talk instead of the chapter's
  // beginning.
  app->GetGameData().SetLocalSystemData(kChapterCounter, chapter - 1);
  app->SetTalkRestorePending(true);
  auto* control = app->GetSceneControl();
  // Clearing the stack drops the scenes waiting below this page, which belong to the story being
  // replaced.
  control->ClearStack();
  control->ChangeScene(SceneId::kJumpToGameMainRestore);
  control->StartTransition(SceneTrans::kFade, SceneTrans::kMenuFrames);
  return true;
}

// Resets the page after a question or notice. Disabled slots are skipped so they stay disabled,
// and the pending slot is forgotten, so a caller that still needs it must copy it first.
void CDataScene::PushUpQuestionButtons() {
  for (int i : {kTitle, kQuit, kBack}) m_Buttons[i].PushUp();
  for (size_t i = 0; i < m_Slots.size(); ++i)
    if (!m_Slots[i]->button.IsDisable()) m_Slots[i]->button.PushUp();
  m_PendingSlot = -1;
}

// An unused slot on the save page is written at once, since nothing is lost; a used one asks
// before it is overwritten. Loading always asks, after a trial read.
void CDataScene::ChooseSlot(int i) {
  if (m_bLoadPage) {
    // A save the chapter game cannot take back is refused at the click, with no question whose answer would
    // not matter; the answer reads the save again.
    const auto probe = std::make_unique<CGameData>();
    if (ReadLoadableSlot(i, *probe) == 0) {
      PushUpQuestionButtons();
      return;
    }
    m_PendingSlot = i;
    m_CheckWindow.Open(kAskLoad);
  } else if (m_Slots[static_cast<size_t>(i)]->used) {
    m_PendingSlot = i;
    m_CheckWindow.Open(kAskOverwrite);
  } else {
    SaveSlot(i);
  }
}

// One frame of input, in order of precedence: a busy page, the notice, the cancel key, a given
// answer, then the buttons.
void CDataScene::Update() {
  CApp* app = App();
  auto* control = app->GetSceneControl();
  auto& keys = app->GetVirtualKey();
  const bool busy = control->IsBusy() || m_bLeaving;
  const bool click = keys.IsPressed(CApp::kKeyDecide);
  int x = 0, y = 0;
  app->GetMouse().GetPos(x, y);

  // Under the notice the page takes no input; a click, left or right, takes the notice away.
  const bool noticed = m_Notice.IsShown();
  // The mouse is fed before the early returns below, with a flag saying that the page is blocked.
  FeedMenuMouse(
      [this](auto&& feed) {
        for (auto& button : m_Buttons) feed(button, false);
        for (auto& slot : m_Slots) feed(slot->button, false);
      },
      m_CheckWindow, busy || noticed, click, x, y);
  if (busy) return;
  // Uses the state from the start of the frame and returns, so the click that closes the notice
  // does not also press what lies under it.
  if (noticed) {
    if (click || keys.IsPressed(CApp::kKeyCancel)) {
      m_Notice.Close();
      PushUpQuestionButtons();
    }
    return;
  }

  if (keys.IsPressed(CApp::kKeyCancel)) {
    app->PlayCancelSound();
    // Cancel leaves the page only when no question is up; otherwise it takes back the question and
    // the page stays.
    if (m_CheckWindow.GetState() == CAdvCheckWindow::kClosed) {
      m_bLeaving = true;
      app->ReturnScene();
    } else {
      m_CheckWindow.Close();
      PushUpQuestionButtons();
    }
    return;
  }
  // An answer counts only while the window is neither opening nor closing, so one answer is not
  // acted on again during the closing.
  const int state = m_CheckWindow.GetState();
  if (m_CheckWindow.GetAnswer() != CAdvCheckWindow::kNoAnswer && state != CAdvCheckWindow::kOpening &&
      state != CAdvCheckWindow::kClosing) {
    if (m_CheckWindow.GetAnswer() == CAdvCheckWindow::kYes) {
      switch (m_CheckWindow.GetType()) {
        case CAdvCheckWindow::kQuitGame:
        case CAdvCheckWindow::kBackToTitle:
          m_bLeaving = true;
          LeaveAsConfirmed(app, m_CheckWindow);
          return;
        case kAskOverwrite: {
          // Copied before PushUpQuestionButtons sets m_PendingSlot back to -1.
          const int slot = m_PendingSlot;
          m_CheckWindow.Close();
          PushUpQuestionButtons();
          if (slot >= 0) SaveSlot(slot);
          return;
        }
        case kAskLoad: {
          const int slot = m_PendingSlot;
          m_CheckWindow.Close();
          PushUpQuestionButtons();
          // A refused load leaves the page in use, with its notice shown.
          if (slot >= 0 && LoadSlot(slot)) m_bLeaving = true;
          return;
        }
        default:
          break;
      }
    } else {
      app->PlayCancelSound();
    }
    m_CheckWindow.Close();
    PushUpQuestionButtons();
  }
  for (int i = 0; i < kSideButtons; ++i) {
    auto& button = m_Buttons[i];
    if (button.IsIntersectMouseFirst()) app->PlayHoverSound();
    if (button.IsPushDown()) {
      app->PlayClickSound();
      Act(i);
      // Once the page is being left, the remaining buttons and slots must not act in the same
      // frame.
      if (m_bLeaving) return;
    }
  }
  for (size_t i = 0; i < m_Slots.size(); ++i) {
    auto& button = m_Slots[i]->button;
    if (button.IsIntersectMouseFirst()) app->PlayHoverSound();
    if (button.IsPushDown()) {
      app->PlayClickSound();
      ChooseSlot(static_cast<int>(i));
      return;
    }
  }
}

void CDataScene::Act(int button) {
  CApp* app = App();
  auto* control = app->GetSceneControl();
  // The flag is set along with the scene change, so later frames take no further click during the
  // fade.
  auto change = [&](int id) {
    m_bLeaving = true;
    control->ChangeScene(id);
    control->StartTransition(SceneTrans::kFade, SceneTrans::kMenuFrames);
  };
  switch (button) {
    case kSavePage: change(SceneId::kDataSave); break;
    case kLoadPage: change(SceneId::kDataLoad); break;
    case kCgView: change(SceneId::kCgView); break;
    case kPlayView: change(SceneId::kPlayView); break;
    case kSoundView: change(SceneId::kSoundView); break;
    case kConfig: change(SceneId::kConfig); break;
    // Title and quit only open a question here; Update leaves the page after a yes.
    case kTitle: m_CheckWindow.Open(CAdvCheckWindow::kBackToTitle); break;
    case kQuit: m_CheckWindow.Open(CAdvCheckWindow::kQuitGame); break;
    case kBack:
      m_bLeaving = true;
      app->ReturnScene();
      break;
    default: break;
  }
}

// Each slot is layered as back frame, picture, front frame. The question window and the notice
// come last, over all slots.
void CDataScene::Draw() {
  m_Background.Draw(0.0f, 0.0f, 0xFFFFFFFF);
  for (auto& button : m_Buttons) button.Draw(0xFFFFFFFF);
  const FrameLayout& l = m_Layout;
  g3d::CD3DDevice* device = App()->GetDrawFrame().GetDevice();
  const SIZE standIn = StandInSize();
  for (size_t i = 0; i < m_Slots.size(); ++i) {
    Slot& slot = *m_Slots[i];
    slot.button.Draw(0xFFFFFFFF);
    // A slot exists only if columns times rows was above zero, so the divisor is not 0 here.
    const int col = static_cast<int>(i) % l.columns, row = static_cast<int>(i) / l.columns;
    if (slot.thumbnail.IsValid())
      slot.thumbnail.Draw(static_cast<float>(l.thumbOrigin.x + col * l.thumbStep.x),
                          static_cast<float>(l.thumbOrigin.y + row * l.thumbStep.y), 0xFFFFFFFF);
    else if (slot.used)
      slot.standIn.Draw(device, l.thumbOrigin.x + col * l.thumbStep.x, l.thumbOrigin.y + row * l.thumbStep.y,
                        standIn.cx, standIn.cy);
    // The front frame follows the slot's look.
    int look = 0;
    // The look indexes frontCells: 0 at rest, 1 under the mouse, 2 pushed with the mouse away, 3
    // pushed under it, 4 disabled. Disabled is tested first and wins over the others.
    if (slot.button.IsDisable())
      look = 4;
    else if (slot.button.IsPush())
      look = slot.button.IsIntersectMouse() ? 3 : 2;
    else if (slot.button.IsIntersectMouse())
      look = 1;
    m_FrontCells.Draw(l.frontCells[look][0], l.frontCells[look][1],
                      static_cast<float>(l.frontOrigin.x + col * l.frontStep.x),
                      static_cast<float>(l.frontOrigin.y + row * l.frontStep.y), 0xFFFFFFFF);
  }
  m_CheckWindow.Draw();
  if (m_Notice.IsShown()) m_Notice.Draw(device, SlotsArea());
}

// The rectangle around all slots, in which the notice is drawn. UnionRect ignores an empty
// rectangle, so the zero start does not stretch the area to the screen corner; without slots the
// result stays empty.
RECT CDataScene::SlotsArea() {
  RECT area{0, 0, 0, 0};
  for (const auto& slot : m_Slots) {
    RECT r{0, 0, 0, 0};
    slot->button.GetRect(r.left, r.top, r.right, r.bottom);
    UnionRect(&area, &area, &r);
  }
  return area;
}

// Passes on the configured thumbnail size, the size of one front cell and the picture's offset
// inside the frame. A front picture 720 wide with 4 columns gives cells of 180.
SIZE CDataScene::StandInSize() const {
  const SIZE frame = m_FrontFrame.GetSize();
  const FrameLayout& l = m_Layout;
  return VuskGameSDK4th::GameFrameWithScript::SlotPictureSize(
      Script().GetInt("SaveSmallImageSizeW"), Script().GetInt("SaveSmallImageSizeH"),
      static_cast<int>(frame.cx) / l.frontGrid[0], static_cast<int>(frame.cy) / l.frontGrid[1],
      static_cast<int>(l.thumbOrigin.x - l.frontOrigin.x), static_cast<int>(l.thumbOrigin.y - l.frontOrigin.y));
}

void CDataScene::Restore() {
  for (auto& button : m_Buttons) button.Restore();
  for (auto& slot : m_Slots) slot->button.Restore();
  m_CheckWindow.Restore();
}
