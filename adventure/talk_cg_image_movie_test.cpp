// The movie layer: a movie made by the test played on a virtual clock, drawn unscaled or scaled to the
// screen, heard at the sound-effect volume, and paused while the game window is minimised or inactive.
#include "adventure/talk_cg_image_movie.h"

#include <gtest/gtest.h>

#include <map>

#include "adventure/testing/effect_layer_fixture.h"
#include "base/appframe/app_manager.h"
#include "base/appframe/testing/app_stub.h"
#include "base/appframe/testing/fake_window.h"
#include "base/appframe/window.h"
#include "platform/dshow/testing/movie_writer.h"
#include "platform/dsound.h"
#include "platform/testing/audio_capture.h"
#include "platform/testing/wait_for.h"
#include "platform/win_time.h"
#include "sound/multimedia/direct_show.h"
#include "sound/sound_file.h"

using namespace VuskGameSDK4th::GameLibrary;
namespace AppFrame = VuskGameSDK4th::Base::AppFrame;
namespace snd = VuskGameSDK4th::Base::Sound;

namespace {

// The game window as far as the layer sees it: its hook list and whether it is minimised.
using appframetest::FakeWindow;

using FakeApp = appframetest::StubApp;

class MovieLayerTest : public adventuretest::EffectLayerTest {
 protected:
  static void SetUpTestSuite() { setenv("ENGINE_VIDEO", "none", 1); }
  void SetUp() override {
    EffectLayerTest::SetUp();
    window.hwnd = reinterpret_cast<HWND>(static_cast<intptr_t>(0x6161));
    platform::SetClockForTesting(&clock);
    platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
    snd::SetSoundFileOpener([this](const char* name) -> std::unique_ptr<snd::ISoundFile> {
      auto it = files.find(name);
      if (it == files.end()) return nullptr;
      return std::make_unique<snd::CMemorySoundFile>(it->second.data(), it->second.size());
    });
    VuskGameSDK4th::Base::Multimedia::CDirectShowManager::GetInstance();  // the engine's movie opener
    AppFrame::CAppManager::GetInstance().RegisterAppBase(&app);
    config.SetSetting(9, 100);
  }
  void TearDown() override {
    AppFrame::CAppManager::GetInstance().UnregisterAppBase(&app);
    snd::SetSoundFileOpener({});
    platform::SetClockForTesting(nullptr);
    EffectLayerTest::TearDown();
  }
  std::string Movie(const std::string& name, int width, int height, int frames) {
    platform::testing::MovieSpec recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.frames = frames;
    recipe.amplitude = 16000;
    files["movie\\" + name] = platform::testing::MakeMovie(recipe);
    return "movie\\" + name;
  }
  std::unique_ptr<CTalkCgImageMovie> Layer(const std::string& name) {
    auto layer = std::make_unique<CTalkCgImageMovie>();
    Adopt(*layer);
    EXPECT_TRUE(layer->Load(name));
    // The movie's clock starts once its graph is cued, after Load: the clock steps on until the first frame
    // has been handed over (the renderer then names its other texture).
    VuskGameSDK4th::Base::Multimedia::CMovieTexture& movie = layer->GetMovie();
    if (auto* before = movie.GetTexture()) {
      for (int i = 0; i < 100 && !platform::testing::WaitFor([&] { return movie.GetTexture() != before; }, 200); ++i)
        clock.Advance(10);
      EXPECT_NE(movie.GetTexture(), before);
    }
    return layer;
  }
  // The loudest sample heard while the clock runs `ms` on.
  int Loudness(int ms) {
    platform::testing::SetAudioCaptureForTesting(44100 * static_cast<size_t>(ms) / 1000);
    clock.Advance(ms);
    const std::vector<int16_t> mix = platform::testing::TakeAudioCaptureForTesting();
    platform::testing::SetAudioCaptureForTesting(0);
    int peak = 0;
    for (int16_t s : mix) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
  }
  void Send(UINT message, WPARAM wParam) { window.WndProc(window.hwnd, message, wParam, 0); }

  platform::VirtualClock clock{5000};
  std::map<std::string, std::vector<uint8_t>> files;
  FakeWindow window;
  FakeApp app{&window};
};

TEST_F(MovieLayerTest, ASmallMovieIsScaledToTheScreenWithLinearFiltering) {
  auto layer = Layer(Movie("small.mpg", 640, 480, 30));
  ASSERT_NE(layer->GetMovie().GetTexture(), nullptr);
  clock.Advance(200);
  platform::testing::WaitFor([&] { return layer->GetMovie().GetTexture()->GetPixel(2, 2) != 0; }, 2000);
  const auto screen = Frame([&] { layer->Draw(); }, 0xFF0000FF);
  WriteScreenshot("movie", screen);
  // The frame's red marker block at the top left, its white band over the whole width, nothing left blue.
  EXPECT_GT(At(screen, 2, 2) >> 16, 0xC0u);
  for (int x : {10, 400, 790})
    for (int y : {10, 300, 590}) EXPECT_NE(At(screen, x, y), 0x0000FFu) << x << "," << y;

  recorder->ClearCalls();
  device->BeginScene();
  layer->Draw();
  device->EndScene();
  const auto quads = Quads(recorder);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_NEAR(quads[0].right, 800.0f, 0.01f);
  EXPECT_NEAR(quads[0].bottom, 600.0f, 0.01f);
  std::vector<std::string> filters;
  for (const auto& c : recorder->Calls())
    if (c.call.rfind("SetTextureStageState(0, 16,", 0) == 0) filters.push_back(c.call.substr(27));
  EXPECT_EQ(filters, (std::vector<std::string>{" 2)", " 1)"}));
  EXPECT_EQ(layer->GetType(), ITalkCgImageTaskBase::kTypeMovie);
}

TEST_F(MovieLayerTest, AScreenSizedMovieIsDrawnAsItIs) {
  auto layer = Layer(Movie("full.mpg", 800, 600, 4));
  clock.Advance(100);
  recorder->ClearCalls();
  device->BeginScene();
  layer->Draw();
  device->EndScene();
  const auto quads = Quads(recorder);
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_EQ(quads[0].left, 0.0f);
  EXPECT_EQ(quads[0].right, 800.0f);
  EXPECT_EQ(quads[0].color, 0xFFFFFFFFu);
  EXPECT_EQ(Count(recorder, "SetTextureStageState(0, 16, 2)"), 0);
}

TEST_F(MovieLayerTest, VolumeFollowsTheSoundEffectSetting) {
  const std::string name = Movie("voice.mpg", 320, 240, 90);
  auto loud = Layer(name);
  const int full = Loudness(200);
  EXPECT_GT(full, 10000);
  loud.reset();
  config.SetSetting(9, 0);
  auto silent = Layer(name);
  EXPECT_EQ(Loudness(200), 0);
  silent.reset();
  config.SetSetting(9, 50);
  auto half = Layer(name);
  const int halfPeak = Loudness(200);
  EXPECT_GT(halfPeak, 0);
  EXPECT_LT(halfPeak, full);
}

TEST_F(MovieLayerTest, PausesWhenTheWindowIsMinimisedOrLosesFocus) {
  auto layer = Layer(Movie("op.mpg", 320, 240, 90));
  auto& movie = layer->GetMovie();
  EXPECT_FALSE(movie.IsPause());
  struct Step {
    const char* what;
    UINT message;
    WPARAM wParam;
    bool iconic;
    bool paused;
  } steps[] = {
      {"focus lost", WM_ACTIVATE, WA_INACTIVE, false, true},
      {"focus back", WM_ACTIVATE, WA_ACTIVE, false, false},
      {"minimised", WM_SIZE, 1, true, true},
      {"activated while minimised", WM_ACTIVATE, WA_CLICKACTIVE, true, true},
      {"restored and activated", WM_ACTIVATE, WA_ACTIVE, false, false},
      {"another message", WM_SIZE, 0, false, false},
  };
  for (const Step& s : steps) {
    window.iconic = s.iconic;
    Send(s.message, s.wParam);
    EXPECT_EQ(movie.IsPause(), s.paused) << s.what;
  }
  // Paused, nothing is heard.
  Send(WM_ACTIVATE, WA_INACTIVE);
  Loudness(50);
  EXPECT_EQ(Loudness(200), 0);
  // The hook goes with the layer.
  layer.reset();
  Send(WM_ACTIVATE, WA_ACTIVE);
}

// The same with a window of the platform: minimising it and switching to another window deactivate it.
TEST_F(MovieLayerTest, PausesWhenTheGameWindowIsMinimisedOrAnotherWindowIsActivated) {
  AppFrame::CWindow game;
  AppFrame::CWindowInfo info;
  ASSERT_TRUE(game.Create(info));
  FakeApp gameApp(&game);
  AppFrame::CAppManager::GetInstance().RegisterAppBase(&gameApp);
  auto pump = [] {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  };
  {
    auto layer = Layer(Movie("op.mpg", 320, 240, 90));
    auto& movie = layer->GetMovie();
    pump();
    ASSERT_FALSE(movie.IsPause());
    ShowWindow(game.GetHWnd(), SW_MINIMIZE);
    pump();
    EXPECT_TRUE(movie.IsPause()) << "minimised";
    ShowWindow(game.GetHWnd(), SW_RESTORE);
    pump();
    EXPECT_FALSE(movie.IsPause()) << "restored";

    AppFrame::CWindow other;
    AppFrame::CWindowInfo otherInfo;
    otherInfo.m_ClassName = "Other";
    ASSERT_TRUE(other.Create(otherInfo));
    pump();
    EXPECT_TRUE(movie.IsPause()) << "another window took the focus";
    SetActiveWindow(game.GetHWnd());
    pump();
    EXPECT_FALSE(movie.IsPause()) << "the game window is active again";
    other.Destroy();
  }
  AppFrame::CAppManager::GetInstance().RegisterAppBase(&app);
  game.Destroy();
  pump();
}

TEST_F(MovieLayerTest, ManagerPlaysAMovieLayerAndRestoresItFromTheStart) {
  GraphicsData args;
  args.m_FileName = Movie("op.mpg", 320, 240, 30);
  // Both managers end with the test, before the device their movies draw into, as the game ends its talk
  // screen before its device: a movie still playing would have its streaming thread write into textures of
  // a device gone.
  CTalkCgImageManager playing(&config, &pool);
  ASSERT_TRUE(playing.Load(CTalkCgImageManager::kMovie, 7, true, args));
  auto* layer = dynamic_cast<CTalkCgImageMovie*>(playing.GetLayer(7));
  ASSERT_NE(layer, nullptr);
  EXPECT_NE(layer->GetMovie().GetTexture(), nullptr);
  EXPECT_FALSE(layer->GetMovie().IsPause());
  CTalkCgImageManager restored(&config, &pool);
  restored.RestoreLayers(playing.GetData());
  ASSERT_NE(restored.GetLayer(7), nullptr);
  EXPECT_EQ(restored.GetLayer(7)->GetType(), ITalkCgImageTaskBase::kTypeMovie);
}

TEST_F(MovieLayerTest, AMissingMovieLeavesALayerThatDrawsNothing) {
  auto layer = Layer("movie\\none.mpg");
  EXPECT_EQ(layer->GetMovie().GetTexture(), nullptr);
  recorder->ClearCalls();
  device->BeginScene();
  layer->Draw();
  device->EndScene();
  EXPECT_TRUE(Quads(recorder).empty());
  Send(WM_ACTIVATE, WA_INACTIVE);  // no movie to pause
  EXPECT_FALSE(layer->GetMovie().IsPause());
}

}  // namespace
