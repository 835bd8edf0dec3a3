#pragma once
// The game's scenes driven headless, outside the game loop: the application object of the sample game
// folder, a scene control of the test's own with the game's scene factory, the software device and the
// silent sound output. The application keeps its settings in a folder of the test's own; its decide and
// cancel keys are the codes 1 and 2 of a key device the test presses.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "adventure/testing/fake_input.h"
#include "base/appframe/app_initializer.h"
#include "base/appframe/app_manager.h"
#include "base/appframe/testing/app_stub.h"
#include "base/testing/temp_folder.h"
#include "game/app.h"
#include "game/scene_factory.h"
#include "game/testing/game_folder.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "gamebase/scene_task_control.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "graphics/transition/trans3d_factory.h"
#include "platform/dsound.h"
#include "platform/testing/audio_capture.h"
#include "platform/testing/hooks.h"
#include "platform/win_time.h"
#include "sound/direct_sound_manager.h"

namespace gametest {

class SceneFixture : public transitiontest::TransitionTest {
 protected:
  /// The key device's codes the application's decide and cancel keys are bound to.
  static constexpr int kDecideCode = 1, kCancelCode = 2;

  void SetUp() override {
    TransitionTest::SetUp();
    if (!AppOwnsTheDevice()) {
      device = MakeTransitionDevice();
      ASSERT_NE(device, nullptr);
    }
    ASSERT_TRUE(gamefolder::Enter(&previous)) << "build the sample game first";
    if (StartsUpAsTheProgram()) {
      // Start-up leaves the game folder for the program's own: the test comes back to it.
      const std::filesystem::path game = std::filesystem::current_path();
      startUp = std::make_unique<VuskGameSDK4th::Base::AppFrame::CAppInitializer>(nullptr, nullptr, "", 1);
      std::filesystem::current_path(game);
    }
    InGameFolder();
    if (const char* home = std::getenv("XDG_DATA_HOME")) savedHome = home;
    setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    platform::ResetInputForTesting();
    platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
    VuskGameSDK4th::Base::AppFrame::CAppManager::GetInstance().RegisterAppBase(&window, graphics3dtest::kWindow);
    ASSERT_TRUE(VuskGameSDK4th::Base::Sound::CDirectSoundManager::GetInstance().Initialize(graphics3dtest::kWindow, nullptr));
    app = std::make_unique<CApp>();
    if (AppOwnsTheDevice()) {
      device = app->GetDrawFrame().GetDevice();
      ASSERT_NE(device, nullptr);
    }
    AppMade();
    app->GetVirtualKey().Bind(CApp::kKeyDecide, &keys, kDecideCode);
    app->GetVirtualKey().Bind(CApp::kKeyCancel, &keys, kCancelCode);
    factory = std::make_unique<CSceneFactory>(app.get());
    control = std::make_unique<VuskGameSDK4th::GameBase::CSceneTaskControl>();
    control->SetTaskFactory(factory.get());
    control->SetTransFactory(&transitions);
    app->SetSceneControlForTesting(control.get());
  }
  void TearDown() override {
    control.reset();
    if (app) app->SetSceneControlForTesting(nullptr);
    app.reset();
    factory.reset();
    AppGone();
    startUp.reset();
    VuskGameSDK4th::Base::Sound::CDirectSoundManager::GetInstance().Finalize(graphics3dtest::kWindow);
    VuskGameSDK4th::Base::AppFrame::CAppManager::GetInstance().UnregisterAppBase(&window);
    if (savedHome.empty())
      unsetenv("XDG_DATA_HOME");
    else
      setenv("XDG_DATA_HOME", savedHome.c_str(), 1);
    std::filesystem::current_path(previous);
    TransitionTest::TearDown();
  }

  /// Frames of the loop, each updated and drawn; the key is pressed in the last of them only.
  void Frames(int n, int key = 0) {
    for (int i = 0; i < n; ++i) {
      keys.Clear();
      if (key != 0 && i == n - 1) keys.pressed.insert(key);
      control->Update();
      ASSERT_TRUE(device->BeginScene());
      control->Draw();
      ASSERT_TRUE(device->EndScene());
    }
    keys.Clear();
  }
  /// Frames until the scene control's transitions and scene changes are over, then one more.
  void Settle() {
    for (int i = 0; i < 300 && control->IsBusy(); ++i) Frames(1);
    Frames(1);
  }

  /// The loudest sample of the next `ms` of the mix.
  static int Loudness(int ms) {
    platform::testing::SetAudioCaptureForTesting(44100 * static_cast<size_t>(ms) / 1000);
    return LoudestSince(ms);
  }
  /// Keeps the mix from now on (up to a minute of it), for LoudestSince: a sound started after this is heard
  /// whole, however long the work that starts it takes.
  static void StartListening() { platform::testing::SetAudioCaptureForTesting(44100 * 60); }
  /// Lets `ms` more of the mix come, stops listening and gives the loudest sample kept.
  static int LoudestSince(int ms) {
    Sleep(static_cast<DWORD>(ms));
    const std::vector<int16_t> mix = platform::testing::TakeAudioCaptureForTesting();
    platform::testing::SetAudioCaptureForTesting(0);
    int peak = 0;
    for (int16_t sample : mix) peak = std::max(peak, std::abs(static_cast<int>(sample)));
    return peak;
  }

  /// Writes `pixels` (the screen's size) as "<name>.bmp" into the build's menu screenshot folder, for people to
  /// look at.
  void WriteShot(const std::string& name, const std::vector<uint32_t>& pixels) const {
    enginetest::WriteBmpFile(previous / "menu_screenshots", name, transitiontest::kScreenWidth,
                             transitiontest::kScreenHeight, pixels);
  }
  /// The screen as it stands, written as WriteShot does.
  void Shot(const std::string& name) { WriteShot(name, Screen(device)); }

  /// True: the application's own draw frame makes the window's device, as in the game, and the scenes that
  /// draw through it (the save page's thumbnail) can; `device` is that device.
  virtual bool AppOwnsTheDevice() const { return false; }
  /// True: the test starts up as the program does, from the game folder, for scenes that read the program's
  /// start-up key table (the talk's layout, the thumbnail's size); the start-up lives until the test ends.
  virtual bool StartsUpAsTheProgram() const { return false; }
  /// In the game folder, before the application is made.
  virtual void InGameFolder() {}
  /// The application is made; its keys are not bound yet.
  virtual void AppMade() {}
  /// The application and its scenes are gone; the sound output is still there.
  virtual void AppGone() {}

  // The window the sounds and the device belong to.
  appframetest::StubApp window{graphics3dtest::kWindow};
  VuskGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice* device = nullptr;
  std::filesystem::path previous;
  std::string savedHome;
  std::unique_ptr<VuskGameSDK4th::Base::AppFrame::CAppInitializer> startUp;
  enginetest::TempFolder data;
  adventuretest::FakeKeys keys;
  std::unique_ptr<CApp> app;
  std::unique_ptr<CSceneFactory> factory;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTrans3DFactory transitions;
  std::unique_ptr<VuskGameSDK4th::GameBase::CSceneTaskControl> control;
};

}  // namespace gametest
