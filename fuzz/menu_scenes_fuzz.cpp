// The script frame's menu pages as they read their layout files: the save and load pages
// ("cfg\DataScene.ini"), the configuration page ("cfg\ConfigScene.ini"), the CG gallery and its viewer
// ("cfg\CgViewScene.ini", "cfg\CgViewSceneInner.ini"), the replay gallery ("cfg\PlayViewScene.ini") and the
// music room ("cfg\SoundViewScene.ini"). A whole frame enters the page on the software device and plays it
// for a few dozen frames while the mouse sweeps the screen, clicks and finally right-clicks.
// The input: a first byte that picks the page, then, separated by NUL bytes, its layout file, the table the
// page lists ("cfg\cg_view.ini", "cfg\play_view.ini" or "cfg\sound_view.ini"; unused by the other pages),
// the confirmation boxes ("cfg\MessageBox.ini") and the frame's own keys of "cfg\init.ini" (the save
// thumbnail's size, the phase pictures), read after the screen size the target sets.
#include <cstddef>
#include <cstdint>
#include <filesystem>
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

// What outlives one input: the application the frame reports to, its input and the sound device.
struct Host {
  scriptframetest::FixtureApp app;
  scriptframetest::FixtureKeys keys;
  scriptframetest::FixtureMouse mouse;
  Base::Input::CVirtualKey virtualKeys;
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzzfile::KeepArtifactsInStartFolder(argc, argv);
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
                             std::to_string(fuzzdevice::kHeight) + "\nUserDataDirectory fuzz\n";
  if (!fuzzfile::WriteText("cfg/init.ini", screen + parts[3])) return 0;
  // Saves and settings of an earlier input would make this one's run depend on it.
  {
    std::error_code ignored;
    std::filesystem::remove_all("data/fuzz", ignored);
  }

  Host& host = TheHost();
  host.mouse = {};
  host.keys.now.clear();
  host.keys.before.clear();
  auto frame = std::make_unique<sf::CGameFrameWithScript>();
  frame->SetAppBase(&host.app);
  frame->SetDrawFrame(fuzzdevice::DrawFrame());
  frame->SetMouse(&host.mouse);
  frame->SetVirtualKey(&host.virtualKeys);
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
    // Drawn every sixth frame and the last: the drawing is the software rasterizer's work, which a drawn
    // frame at every step would make most of an input's time.
    if (i % 6 == 0 || i == kFrames - 1) fuzzdevice::Frame([&] { frame->Draw(); });
  }
  frame.reset();
  return 0;
}
