// The script frame's menu pages as they read their layout files: the save and load pages
// ("cfg\DataScene.ini"), the configuration page ("cfg\ConfigScene.ini"), the CG gallery and its viewer
// ("cfg\CgViewScene.ini", "cfg\CgViewSceneInner.ini"), the replay gallery ("cfg\PlayViewScene.ini") and the
// music room ("cfg\SoundViewScene.ini"). A whole frame enters the page on the software device and plays it
// for a few dozen frames while the mouse sweeps the screen, clicks and finally right-clicks.
// One frame serves every input, as one outlives its pages in the game: each input has it read its keys of
// "cfg\init.ini" again and its settings record read the page's table again (when its text changed), puts back
// what a page may change (the settings, the game's data, the talk state, the scene stack) as a new frame has
// it, and ends by leaving the page for an empty scene, so that what the page built goes within its own input.
// The input: a first byte that picks the page, then, separated by NUL bytes, its layout file, the table the
// page lists ("cfg\cg_view.ini", "cfg\play_view.ini" or "cfg\sound_view.ini"; unused by the other pages),
// the confirmation boxes ("cfg\MessageBox.ini") and the frame's own keys of "cfg\init.ini" (the save
// thumbnail's size, the phase pictures), read after the screen size the target sets.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/appframe/app_manager.h"
#include "base/input/virtual_key.h"
#include "fuzz/fuzz_device.h"
#include "fuzz/fuzz_game_folder.h"
#include "fuzz/fuzz_picture.h"
#include "gamebase/task.h"
#include "platform/dsound.h"
#include "scriptframe/game_frame.h"
#include "scriptframe/testing/frame_fakes.h"
#include "sound/direct_sound_manager.h"

using namespace VuskGameSDK4th;
namespace sf = VuskGameSDK4th::GameFrameWithScript;

namespace {

struct Page {
  int kind;
  const char* layout;
  const char* table;
};
const Page kPages[] = {
    {sf::kInnerConfig, "cfg/ConfigScene.ini", nullptr},
    {sf::kInnerSave, "cfg/DataScene.ini", nullptr},
    {sf::kInnerLoad, "cfg/DataScene.ini", nullptr},
    {sf::kInnerCgView, "cfg/CgViewScene.ini", "cfg/cg_view.ini"},
    {sf::kInnerCgViewInner, "cfg/CgViewSceneInner.ini", "cfg/cg_view.ini"},
    {sf::kInnerPlayView, "cfg/PlayViewScene.ini", "cfg/play_view.ini"},
    {sf::kInnerSoundView, "cfg/SoundViewScene.ini", "cfg/sound_view.ini"},
};

constexpr int kLeft = 1, kRight = 2;
constexpr int kFrames = 48;
// The colour key every menu page loads its pictures with.
constexpr uint32_t kColorKey = 0xFF00FF00;

// The scene each input ends in: nothing, so the page before it goes.
class Blank : public GameBase::ITask {
 public:
  void Initialize() override {}
  void Update() override {}
  void Draw() override {}
  void Restore() override {}
  void Suspend() override {}
  void Resume() override {}
  void Finalize() override {}
};
class BlankFactory : public GameBase::ITaskFactory {
 public:
  GameBase::ITask* CreateTask(int) override { return new Blank; }
  void ReleaseTask(GameBase::ITask* task) override { delete task; }
};

// What outlives one input: the application the frame reports to, its input, the sound device and the frame.
struct Host {
  scriptframetest::FixtureApp app;
  scriptframetest::FixtureKeys keys;
  scriptframetest::FixtureMouse mouse;
  Base::Input::CVirtualKey virtualKeys;
  BlankFactory blank;
  std::unique_ptr<sf::CGameFrameWithScript> frame;
};

Host& TheHost() {
  static Host* host = [] {
    auto* made = new Host;
    Base::AppFrame::CAppManager::GetInstance().RegisterAppBase(&made->app);
    platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
    Base::Sound::CDirectSoundManager::GetInstance().Initialize(scriptframetest::kFrameWindow, nullptr);
    made->virtualKeys.Bind(0, &made->keys, kLeft);
    made->virtualKeys.Bind(1, &made->keys, kRight);
    made->frame = std::make_unique<sf::CGameFrameWithScript>();
    made->frame->SetAppBase(&made->app);
    made->frame->SetDrawFrame(fuzzdevice::DrawFrame());
    made->frame->SetMouse(&made->mouse);
    made->frame->SetVirtualKey(&made->virtualKeys);
    made->frame->SetUserTaskFactory(&made->blank);
    // The fixture picture stays in the frame's pool, as a picture stays there while any scene shows it: the
    // pages find it loaded instead of reading it again in every input.
    for (bool colorKey : {false, true}) made->frame->GetTexturePool()->GetTexture("pic.bmp", colorKey, kColorKey);
    return made;
  }();
  return *host;
}

void ClearUserData() {
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator("data", ignored))
    std::filesystem::remove_all(entry.path(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzfile::KeepArtifactsInStartFolder(argc, argv);
  // An input runs a whole frame through a few dozen steps and reaches tens of thousands of edges; the entropic
  // schedule's bookkeeping over them cost four times the input itself (15 inputs a second instead of 75).
  fuzzfile::AddFlagUnlessGiven(argc, argv, "-entropic=0");
  const fuzzfile::InGameFolder folder("menu_scenes_fuzz");
  fuzzfile::WritePicture("pic.bmp", 48, 36);
  fuzzdevice::Device();
  TheHost();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const fuzzfile::InGameFolder folder("menu_scenes_fuzz");
  const Page& page = kPages[data[0] % (sizeof(kPages) / sizeof(kPages[0]))];
  const std::vector<std::string> parts = fuzzfile::Split(data + 1, size - 1, 4);
  // The last input's page files go unless this page writes them again.
  static const Page* last = nullptr;
  if (last != nullptr && last != &page) {
    std::error_code ignored;
    if (std::strcmp(last->layout, page.layout) != 0) std::filesystem::remove(last->layout, ignored);
    if (last->table != nullptr && (page.table == nullptr || std::strcmp(last->table, page.table) != 0))
      std::filesystem::remove(last->table, ignored);
  }
  last = &page;
  // The tables the settings record holds are what the table files say, and only the page's table file is
  // there: they are read again only when that file or its text differ from the last read's (most inputs
  // change another part). Nothing else changes the tables, so an input runs on the tables a fresh read gives.
  static std::optional<std::string> tablesRead;
  const std::string tables = page.table != nullptr ? std::string(page.table) + '\0' + parts[1] : std::string();
  const bool readTables = tablesRead != tables;
  tablesRead.reset();
  if (!fuzzfile::WriteText(page.layout, parts[0])) return 0;
  if (page.table != nullptr && !fuzzfile::WriteText(page.table, parts[1])) return 0;
  if (!fuzzfile::WriteText("cfg/MessageBox.ini", parts[2])) return 0;
  const std::string screen = "WindowWidth " + std::to_string(fuzzdevice::kWidth) + "\nWindowHeight " +
                             std::to_string(fuzzdevice::kHeight) + "\n";
  if (!fuzzfile::WriteText("cfg/init.ini", screen + parts[3])) return 0;
  // Saves and settings of an earlier input would make this one's run depend on it: the per-user folder (under
  // "data", where the game folder points the user's data) is emptied.
  ClearUserData();

  Host& host = TheHost();
  host.mouse = {};
  host.keys.now.clear();
  host.keys.before.clear();
  sf::CGameFrameWithScript* frame = host.frame.get();
  frame->GetConfigData()->Reset();
  if (readTables) frame->GetConfigData()->ReadTables();
  tablesRead = tables;
  frame->GetGameData().Reset();
  frame->GetTalkManager()->Reset();
  frame->GetPlayViewTalkManager()->Reset();
  frame->ClearSceneStack();
  frame->ReadInitFile();
  frame->JumpInnerScene(page.kind, 0, 0);
  for (int i = 0; i < kFrames; ++i) {
    // The pointer walks a coarse grid over the screen, a click on every fifth frame, a right click near
    // the end: every control under the grid is entered, and some are pushed.
    host.mouse.x = (i * 37) % fuzzdevice::kWidth;
    host.mouse.y = (i * 53) % fuzzdevice::kHeight;
    host.keys.before = host.keys.now;
    host.keys.now.clear();
    if (i % 5 == 4) host.keys.now.insert(kLeft);
    if (i == kFrames - 6) host.keys.now.insert(kRight);
    frame->Update();
    // Drawn half way (the page entered, its controls moved over) and at the last frame: the drawing is the
    // software rasterizer's work, which more drawn frames would make most of an input's time. Presented, as
    // the game presents its frames: kept unpresented, the device's draws grew an input's allocations past its
    // frees, and libFuzzer ran such inputs again to look for leaks.
    if (i == kFrames / 2 || i == kFrames - 1) fuzzdevice::Frame([&] { frame->Draw(); }, true);
  }
  frame->JumpUserScene(1, 0, 0);
  frame->Update();
  return 0;
}
