// The script frame's menu pages as they read their layout files: the save and load pages
// ("cfg\DataScene.ini"), the configuration page ("cfg\ConfigScene.ini"), the CG gallery and its viewer
// ("cfg\CgViewScene.ini", "cfg\CgViewSceneInner.ini"), the replay gallery ("cfg\PlayViewScene.ini") and the
// music room ("cfg\SoundViewScene.ini"). A whole frame enters the page on the software device and plays it
// for a few dozen frames while the mouse sweeps the screen, clicks and finally right-clicks.
// The frame outlives the input, as it outlives its pages in the game. It reads its keys of "cfg\init.ini" when
// it is made, so the last few frames are kept by the keys they were made with: an input with other keys gets a
// new frame; one with the same keys gets its frame back with what a page may change (the settings, the game's
// data, the scene stack) put back as a new frame has it.
// The input: a first byte that picks the page, then, separated by NUL bytes, its layout file, the table the
// page lists ("cfg\cg_view.ini", "cfg\play_view.ini" or "cfg\sound_view.ini"; unused by the other pages),
// the confirmation boxes ("cfg\MessageBox.ini") and the frame's own keys of "cfg\init.ini" (the save
// thumbnail's size, the phase pictures), read after the screen size the target sets.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "base/appframe/app_manager.h"
#include "base/input/virtual_key.h"
#include "fuzz/fuzz_device.h"
#include "fuzz/fuzz_game_folder.h"
#include "fuzz/fuzz_picture.h"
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

// What outlives one input: the application the frames report to, their input, the sound device, and the
// frames last used, each with the init keys it was made with, the latest first.
struct KeptFrame {
  std::string keys;
  std::unique_ptr<sf::CGameFrameWithScript> frame;
};
constexpr size_t kKeptFrames = 16;
struct Host {
  scriptframetest::FixtureApp app;
  scriptframetest::FixtureKeys keys;
  scriptframetest::FixtureMouse mouse;
  Base::Input::CVirtualKey virtualKeys;
  std::list<KeptFrame> frames;
};

Host& TheHost() {
  static Host* host = [] {
    auto* made = new Host;
    Base::AppFrame::CAppManager::GetInstance().RegisterAppBase(&made->app);
    platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
    Base::Sound::CDirectSoundManager::GetInstance().Initialize(scriptframetest::kFrameWindow, nullptr);
    made->virtualKeys.Bind(0, &made->keys, kLeft);
    made->virtualKeys.Bind(1, &made->keys, kRight);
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
  for (const Page& other : kPages) {
    std::error_code ignored;
    std::filesystem::remove(other.layout, ignored);
    if (other.table != nullptr) std::filesystem::remove(other.table, ignored);
  }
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
  auto kept = std::find_if(host.frames.begin(), host.frames.end(),
                           [&](const KeptFrame& f) { return f.keys == parts[3]; });
  if (kept != host.frames.end()) {
    host.frames.splice(host.frames.begin(), host.frames, kept);
    sf::CGameFrameWithScript& again = *host.frames.front().frame;
    again.GetConfigData()->Reset();
    again.GetGameData().Reset();
    again.ClearSceneStack();
  } else {
    // A frame writes its settings as it ends: they go, so that the new one starts from the defaults.
    if (host.frames.size() >= kKeptFrames) host.frames.pop_back();
    ClearUserData();
    auto made = std::make_unique<sf::CGameFrameWithScript>();
    made->SetAppBase(&host.app);
    made->SetDrawFrame(fuzzdevice::DrawFrame());
    made->SetMouse(&host.mouse);
    made->SetVirtualKey(&host.virtualKeys);
    host.frames.push_front({parts[3], std::move(made)});
  }
  sf::CGameFrameWithScript* frame = host.frames.front().frame.get();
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
    // software rasterizer's work, which more drawn frames would make most of an input's time.
    if (i == kFrames / 2 || i == kFrames - 1) fuzzdevice::Frame([&] { frame->Draw(); });
  }
  return 0;
}
