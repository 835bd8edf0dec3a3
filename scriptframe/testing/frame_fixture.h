#pragma once
// A script frame on the headless 800 x 600 device for the menu-scene tests: its files (cfg folder, pictures,
// compiled adventure scripts, the per-user folder with the saves) in a fresh folder that is also the working
// folder; keys, mouse and window injected; frames of the game loop run with or without a click.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/appframe/app_manager.h"
#include "base/auxiliary/path_functions.h"
#include "base/testing/temp_folder.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/testing/audio_capture.h"
#include "platform/win_time.h"
#include "platform/win_user.h"
#include "scriptframe/game_frame.h"
#include "scriptframe/testing/frame_fakes.h"
#include "sound/direct_sound_manager.h"
#include "tools/adv_script.h"

namespace scriptframetest {

namespace sf = VuskGameSDK4th::GameFrameWithScript;
namespace gl = VuskGameSDK4th::GameLibrary;
namespace in = VuskGameSDK4th::Base::Input;
namespace af = VuskGameSDK4th::Base::AppFrame;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

class MenuFrameTest : public transitiontest::TransitionTest {
 protected:
  static constexpr int kLeft = 0x01;
  static constexpr int kRight = 0x02;

  void SetUp() override {
    TransitionTest::SetUp();
    m_Saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const char* previous = std::getenv("XDG_DATA_HOME");
    m_HadData = previous != nullptr;
    if (previous != nullptr) m_PreviousData = previous;
    setenv("XDG_DATA_HOME", (dir.Path() / "user").string().c_str(), 1);
    dir.Write("cfg/init.ini", "WindowWidth 800\nWindowHeight 600\nSaveSmallImageSizeW 160\nSaveSmallImageSizeH 120\n");
    platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
    af::CAppManager::GetInstance().RegisterAppBase(&app);
    ASSERT_TRUE(VuskGameSDK4th::Base::Sound::CDirectSoundManager::GetInstance().Initialize(kFrameWindow, nullptr));
    virtualKeys.Bind(0, &keys, kLeft);
    virtualKeys.Bind(1, &keys, kRight);
    drawFrame = std::make_unique<g3d::CDirect3DDrawFrame>();
    ASSERT_NE(drawFrame->GetDevice(), nullptr);
  }
  void TearDown() override {
    platform::testing::SetAudioCaptureForTesting(0);
    frame.reset();
    drawFrame.reset();
    VuskGameSDK4th::Base::Sound::CDirectSoundManager::GetInstance().Finalize(kFrameWindow);
    af::CAppManager::GetInstance().UnregisterAppBase(&app);
    std::filesystem::current_path(m_Saved);
    if (m_HadData)
      setenv("XDG_DATA_HOME", m_PreviousData.c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
    TransitionTest::TearDown();
  }

  void MakeFrame() {
    frame = std::make_unique<sf::CGameFrameWithScript>();
    frame->SetAppBase(&app);
    frame->SetDrawFrame(drawFrame.get());
    frame->SetMouse(&mouse);
    frame->SetVirtualKey(&virtualKeys);
  }
  /// Frames of the game loop; `held` keys are down in every one of them (a press only in the first).
  void Frames(int n, std::set<int> held = {}) {
    for (int i = 0; i < n; ++i) {
      keys.before = keys.now;
      keys.now = held;
      frame->Update();
      g3d::CD3DDevice* device = drawFrame->GetDevice();
      device->BeginScene();
      frame->Draw();
      device->EndScene();
    }
  }
  /// One frame with a click at (x, y), then one with the button let go.
  void Click(int x, int y, int key = kLeft) {
    mouse.x = x, mouse.y = y;
    Frames(1, {key});
    Frames(1);
  }
  /// Runs frames until the scene control has no transition left (at most `limit`).
  void Settle(int limit = 200) {
    for (int i = 0; i < limit && frame->IsTransition(); ++i) Frames(1);
    Frames(1);
  }
  /// A w x h picture of one colour.
  void Picture(const std::string& name, int w, int h, uint32_t color = 0x336699u) {
    enginetest::BmpPicture picture;
    picture.width = w;
    picture.height = h;
    picture.pixels.assign(static_cast<size_t>(w) * h, color);
    dir.Write(name, enginetest::BuildBmp(picture));
  }
  /// Compiles an adventure script in its text form into `name`.
  void AdvScript(const std::string& name, const std::string& text) {
    std::vector<advscript::Record> records;
    std::string error;
    ASSERT_TRUE(advscript::Compile(text, name, &records, &error)) << error;
    const std::vector<uint8_t> bytes = advscript::WriteScript(records);
    dir.Write(name, std::string(bytes.begin(), bytes.end()));
  }
  /// The loudness (root mean square of the samples) of the next `ms` of what the sound output mixes.
  static double MixLoudness(int ms) {
    platform::testing::SetAudioCaptureForTesting(44100 * static_cast<size_t>(ms) / 1000);
    Sleep(static_cast<DWORD>(ms));
    const std::vector<int16_t> mix = platform::testing::TakeAudioCaptureForTesting();
    platform::testing::SetAudioCaptureForTesting(0);
    double sum = 0.0;
    for (int16_t sample : mix) sum += static_cast<double>(sample) * sample;
    return mix.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(mix.size()));
  }
  /// Keeps what the sound output mixes from now on, up to `ms` milliseconds of it, for LoudestHeard.
  static void StartListening(int ms) {
    platform::testing::SetAudioCaptureForTesting(44100 * static_cast<size_t>(ms) / 1000);
  }
  /// Lets `ms` more milliseconds mix, stops listening and gives the loudness (root mean square) of the loudest
  /// tenth of a second heard since StartListening: a sound started in between is heard whole, however long the
  /// work in between took.
  static double LoudestHeard(int ms) {
    Sleep(static_cast<DWORD>(ms));
    const std::vector<int16_t> mix = platform::testing::TakeAudioCaptureForTesting();
    platform::testing::SetAudioCaptureForTesting(0);
    const size_t window = 4410 * 2;
    double sum = 0.0, loudest = 0.0;
    for (size_t i = 0; i < mix.size(); ++i) {
      sum += static_cast<double>(mix[i]) * mix[i];
      if (i >= window) sum -= static_cast<double>(mix[i - window]) * mix[i - window];
      if (i + 1 >= std::min(window, mix.size())) loudest = std::max(loudest, sum);
    }
    return std::sqrt(loudest / static_cast<double>(std::max<size_t>(1, std::min(window, mix.size()))));
  }
  template <typename T>
  T* Scene(int kind) {
    return dynamic_cast<T*>(frame->GetSceneControl().GetInner()->GetTask(kind));
  }
  std::vector<int> RecordKinds() {
    std::vector<int> kinds;
    for (const auto& r : frame->GetGameData().GetSceneStack()) kinds.push_back(r.m_Kind);
    return kinds;
  }

  enginetest::TempFolder dir;
  FixtureApp app;
  FixtureKeys keys;
  FixtureMouse mouse;
  in::CVirtualKey virtualKeys;
  std::unique_ptr<g3d::CDirect3DDrawFrame> drawFrame;
  std::unique_ptr<sf::CGameFrameWithScript> frame;

 private:
  std::filesystem::path m_Saved;
  bool m_HadData = false;
  std::string m_PreviousData;
};

}  // namespace scriptframetest
