#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/appframe/testing/app_stub.h"
#include "scriptframe/game_script.h"
#include "base/appframe/app_manager.h"
#include "base/testing/temp_folder.h"
#include "sound/testing/sound_test_env.h"

namespace scriptframetest {
namespace {

namespace sf = VuskGameSDK4th::GameFrameWithScript;
using VuskGameSDK4th::GameBase::CSquirrel;

// A mono 16-bit WAVE of that many samples of a quiet square wave.
std::vector<uint8_t> Wave(uint32_t samples) {
  std::vector<uint8_t> w;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) w.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    w.push_back(static_cast<uint8_t>(v));
    w.push_back(static_cast<uint8_t>(v >> 8));
  };
  const uint32_t data = samples * 2;
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  put32(36 + data);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(16);
  put16(1), put16(1), put32(22050), put32(44100), put16(2), put16(16);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put32(data);
  for (uint32_t i = 0; i < samples; ++i) put16(static_cast<uint16_t>((i / 50) % 2 ? 2000 : -2000));
  return w;
}

struct Recorder {
  int Log(CSquirrel* s) {
    lines.push_back(s->GetString(0));
    return 0;
  }
  std::vector<std::string> lines;
};

class ScriptSoundTest : public soundtest::SoundTestEnvironment {
 protected:
  void SetUp() override {
    SoundTestEnvironment::SetUp();
    VuskGameSDK4th::Base::AppFrame::CAppManager::GetInstance().RegisterAppBase(&app);
    AddFile("a.wav", Wave(22050));
    host = std::make_unique<sf::CGameScript>();
    ASSERT_TRUE(host->Initialize(1024));
    host->GetSquirrel().RegisterMemberFunction("Log", &Recorder::Log, &recorder);
  }
  void TearDown() override {
    host.reset();
    VuskGameSDK4th::Base::AppFrame::CAppManager::GetInstance().UnregisterAppBase(&app);
    SoundTestEnvironment::TearDown();
  }
  void Run(const std::string& text) {
    dir.Write("run.nut", text);
    EXPECT_TRUE(host->RunScriptFile(dir.Engine("run.nut").c_str()));
  }

  // The test thread as the game's application thread, with the test window and no interval timer (fades
  // end at their targets at once).
  appframetest::StubApp app{soundtest::TestWindow()};
  enginetest::TempFolder dir;
  Recorder recorder;
  std::unique_ptr<sf::CGameScript> host;
};

// Script levels are percentages scaled by the configured level of the sound's kind, which a sound loaded after
// the level was given takes from its load on; a sound of another kind follows none.
TEST_F(ScriptSoundTest, LevelsArePercentScaledByTheirKind) {
  Run("Log(LoadSound(3, \"a.wav\", 0) + \" \" + LoadSound(4, \"a.wav\", 7) + \" \" + LoadSound(5, \"none.wav\", 0));\n"
      "Log(SetVolumeSound(3, 50) + \" \" + GetVolumeSound(3));\n"
      "SetPanSound(3, -30); Log(GetPanSound(3) + \" \" + GetVolumeSound(77) + \" \" + IsPlaySound(77));\n");
  host->ApplyKindVolume(0, 800);
  host->ApplyKindVolume(1, 100);
  dir.Write("more.nut",
            "Log(GetVolumeSound(3) + \" \" + GetVolumeSound(4));\n"
            "FadeVolumeSound(3, 20, 0); Log(\"\" + GetVolumeSound(3));\n"
            "Log(PlaySound(3, 0, 0.0) + \" \" + IsPlaySound(3) + \" \" + IsLoopSound(3));\n"
            "Log(StopSound(3) + \" \" + IsPlaySound(3));\n"
            "LoadSound(3, \"a.wav\", 1); Log(\"\" + GetVolumeSound(3));\n");
  EXPECT_TRUE(host->RunScriptFile(dir.Engine("more.nut").c_str()));
  host->ApplyKindVolume(0, 500);
  const std::vector<std::string> expected = {
      "true true false", "true 50", "-30 0 false", "40 100", "16", "true true true", "true false", "10",
  };
  EXPECT_EQ(recorder.lines, expected);
  // The replaced sound of id 3 leaves at the end of the frame; its picture-side id 3 was never touched.
  EXPECT_EQ(host->GetSoundPool().GetEntries().size(), 3u);
  EXPECT_NE(host->GetTaskControl().GetTask(3 + sf::CGameScript::SOUND_ID_OFFSET), nullptr);
  EXPECT_EQ(host->GetTaskControl().GetTask(3), nullptr);
  host->Update();
  EXPECT_EQ(host->GetSoundPool().GetEntries().size(), 2u);
}


// A fade-out leaves the sound at level 0 and stopped; started again, by a fade-in or a plain play, it comes back
// at the level the script set, scaled by its kind, and not at the 0 the fade-out left (no interval timer: fades
// reach their ends at once).
TEST_F(ScriptSoundTest, ASoundFadedOutIsHeardAtItsLevelWhenStartedAgain) {
  Run("LoadSound(1, \"a.wav\", 0); SetVolumeSound(1, 60);\n");
  host->ApplyKindVolume(0, 800);
  Run("FadeInSound(1, 0, 500, 0.0); Log(IsPlaySound(1) + \" \" + GetVolumeSound(1));\n"
      "FadeOutSound(1, 500); Log(IsPlaySound(1) + \" \" + GetVolumeSound(1));\n"
      "FadeInSound(1, 0, 500, 0.0); Log(IsPlaySound(1) + \" \" + GetVolumeSound(1));\n"
      "FadeOutSound(1, 500); PlaySound(1, 0, 0.0); Log(IsPlaySound(1) + \" \" + GetVolumeSound(1));\n");
  const std::vector<std::string> expected = {"true 48", "false 0", "true 48", "true 48"};
  EXPECT_EQ(recorder.lines, expected);
}

// Playing, pausing, fades, position, frequency and the release, as a script drives them (no interval timer:
// fades reach their ends at once).
TEST_F(ScriptSoundTest, TransportPositionFrequencyAndRelease) {
  Run("LoadSound(1, \"a.wav\", 1);\n"
      "Log(PlaySound(1, 1, 0.0) + \" \" + PauseSound(1) + \" \" + IsPauseSound(1) + \" \" + ReplaySound(1) + \" \" +\n"
      "    IsPauseSound(1) + \" \" + IsPlaySound(1));\n"
      "Log(SetCurrentPosSound(1, 0.5) + \" \" + (GetCurrentPosSound(1) * 10 + 0.5).tointeger());\n"
      "Log(SetFrequencySound(1, 11025) + \" \" + GetFrequencySound(1));\n"
      "FadePanSound(1, -50, 0); Log(\"\" + GetPanSound(1));\n"
      "Log(FadeOutSound(1, 0) + \" \" + IsPlaySound(1));\n"
      "Log(FadeInSound(1, 0, 0, 0.0) + \" \" + IsPlaySound(1) + \" \" + IsLoopSound(1));\n"
      "ReleaseSound(1); Log(IsPlaySound(1) + \" \" + PauseSound(1) + \" \" + GetFrequencySound(1));\n");
  // The sound configuration gives buffers no frequency control, so a frequency change is refused.
  const std::vector<std::string> expected = {"true true true true false true", "true 5", "false 0", "-50",
                                             "true false", "true true true", "false false 0"};
  EXPECT_EQ(recorder.lines, expected);
  host->Update();
  EXPECT_TRUE(host->GetSoundPool().GetEntries().empty());
}

}  // namespace
}  // namespace scriptframetest
