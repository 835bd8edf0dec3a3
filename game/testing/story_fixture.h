#pragma once
// The sample story played on the software device, for the tests that read the built game folder's chapters on
// one talk manager and look at what it draws: the fixture enters the game folder and reads its settings; a
// play is the device, the talk manager with the reader's pointer and keys, and the frame as the player sees it.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "adventure/talk_manager.h"
#include "adventure/testing/fake_input.h"
#include "base/appframe/initializer_script.h"
#include "game/testing/game_folder.h"
#include "game/testing/story_talk.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/testing/d3d8_hooks.h"

namespace storytest {

/// One play of the story: the talk manager of the game folder on the fixture's device. With input, the talk
/// manager reads a pointer of the test's own and its keys 0 to 4 are bound to a key device of the test's own;
/// without, it has neither.
struct StoryPlay {
  StoryPlay(const VuskGameSDK4th::Base::AppFrame::CInitializerScript& init, bool input)
      : story(init, input ? &mouse : nullptr), talk(*story.talk) {
    if (input) adventuretest::BindTalkKeys(story.keys, keyDevice);
  }

  adventuretest::FakeMouse mouse;
  adventuretest::FakeKeys keyDevice;
  StoryTalk story;
  VuskGameSDK4th::GameLibrary::CTalkManager& talk;
};

/// The tests run in build/game; the game folder is its sibling. Each test leaves the raster paths as it found
/// them: all of them, none compared.
class StoryFixture : public transitiontest::TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    ASSERT_TRUE(gamefolder::Enter(&m_previous)) << "build the sample_data target first";
    m_init.Load("cfg\\init.ini");
  }
  void TearDown() override {
    m_play.reset();
    platform::CompareRasterPathsForTesting(false);
    platform::UseRasterPathsForTesting(platform::RasterPaths::kAll);
    std::filesystem::current_path(m_previous);
    TransitionTest::TearDown();
  }

  /// Makes the device and starts a play of the story on it (see StoryPlay); null, with a failure, when the
  /// device cannot be made.
  StoryPlay* StartPlay(bool input = true) {
    m_device = MakeTransitionDevice();
    EXPECT_NE(m_device, nullptr);
    if (m_device == nullptr) return nullptr;
    m_play = std::make_unique<StoryPlay>(m_init, input);
    return m_play.get();
  }

  /// The talk screen as the player sees it: the play's layers drawn on a cleared back buffer, read back
  /// (0x00RRGGBB).
  std::vector<uint32_t> DrawFrame() {
    m_device->ClearTarget(0xFF000000);
    m_device->BeginScene();
    m_play->talk.Draw();
    m_device->EndScene();
    return Screen(m_device);
  }

  std::filesystem::path m_previous;
  VuskGameSDK4th::Base::AppFrame::CInitializerScript m_init;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CD3DDevice* m_device = nullptr;
  std::unique_ptr<StoryPlay> m_play;
};

}  // namespace storytest
