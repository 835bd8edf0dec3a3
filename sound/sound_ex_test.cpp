#include "platform/testing/audio_capture.h"
#include "platform/testing/wait_for.h"
#include "sound/sound_ex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "base/timer/interval_timer.h"
#include "sound/testing/ogg_fixture.h"
#include "sound/testing/sound_test_env.h"

namespace VuskGameSDK4th::Base::Sound {
namespace {

constexpr size_t kRate = 44100;

std::vector<uint8_t> Tone(double seconds) {
  std::vector<uint8_t> data(static_cast<size_t>(seconds * kRate) * 4);
  for (size_t f = 0; f < data.size() / 4; ++f) {
    int16_t v = static_cast<int16_t>(1000 + 9000 * std::sin(static_cast<double>(f) / 7));
    for (int c = 0; c < 2; ++c) {
      data[f * 4 + c * 2] = static_cast<uint8_t>(v);
      data[f * 4 + c * 2 + 1] = static_cast<uint8_t>(v >> 8);
    }
  }
  return soundtest::MakeWave(2, kRate, 16, data);
}

using platform::testing::WaitFor;

void SleepReal(uint64_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Fades and repetition run on the interval timer, which waits in real time: these tests use the real clock.
class SoundExTest : public soundtest::SoundTestEnvironment {
 protected:
  bool UseVirtualClock() const override { return false; }
  void SetUp() override {
    SoundTestEnvironment::SetUp();
    AddFile("tone.wav", Tone(0.3));
    AddFile("tick.wav", Tone(0.01));
  }
  Timer::CIntervalTimer m_timer;
};

TEST(SoundExLevels, MapOntoDecibelsAndBack) {
  EXPECT_EQ(CSoundEx::VolumeOfLevel(1000), 0);
  EXPECT_EQ(CSoundEx::VolumeOfLevel(0), -10000);
  EXPECT_EQ(CSoundEx::PanOfLevel(-1000), -10000);
  EXPECT_EQ(CSoundEx::PanOfLevel(1000), 10000);
  EXPECT_EQ(CSoundEx::PanOfLevel(0), 0);
  EXPECT_EQ(CSoundEx::LevelOfPan(-10000), -1000);
  EXPECT_EQ(CSoundEx::LevelOfPan(0), 0);
  for (int level = 0; level <= 1000; ++level) {
    // Back to the level, or to the first level with the same volume.
    const LONG volume = CSoundEx::VolumeOfLevel(level);
    const int back = CSoundEx::LevelOfVolume(volume);
    ASSERT_LE(back, level);
    ASSERT_EQ(CSoundEx::VolumeOfLevel(back), volume) << level;
    ASSERT_GE(volume, CSoundEx::VolumeOfLevel(level > 0 ? level - 1 : 0));
    const LONG pan = CSoundEx::PanOfLevel(-level);
    ASSERT_EQ(CSoundEx::PanOfLevel(CSoundEx::LevelOfPan(pan)), pan) << level;
    ASSERT_EQ(CSoundEx::PanOfLevel(level), -pan);
  }
}

TEST_F(SoundExTest, LevelsGoToTheSound) {
  CSoundEx sound(soundtest::TestWindow(), &m_timer);
  EXPECT_FALSE(sound.SetVolumeLevel(500));  // nothing open
  ASSERT_TRUE(sound.Open("tone.wav"));
  ASSERT_TRUE(sound.SetVolumeLevel(1000));
  EXPECT_EQ(sound.GetVolume(), 0);
  ASSERT_TRUE(sound.SetVolumeLevel(0));
  EXPECT_EQ(sound.GetVolume(), -10000);
  EXPECT_EQ(sound.GetVolumeLevel(), 0);
  ASSERT_TRUE(sound.SetPanLevel(-1000));
  EXPECT_EQ(sound.GetPan(), -10000);
  EXPECT_EQ(sound.GetPanLevel(), -1000);
  ASSERT_TRUE(sound.SetPan(0));
  EXPECT_EQ(sound.GetPanLevel(), 0);

  // Without a timer a fade ends at its target at once.
  CSoundEx untimed(soundtest::TestWindow(), nullptr);
  ASSERT_TRUE(untimed.Open("tone.wav"));
  ASSERT_TRUE(untimed.FadeVolume(500, 1000));
  EXPECT_EQ(untimed.GetVolume(), CSoundEx::VolumeOfLevel(500));
  // A thread without an application has neither a window nor a timer: nothing opens.
  CSoundEx orphan;
  EXPECT_FALSE(orphan.Open("tone.wav"));
  EXPECT_FALSE(orphan.FadeOut(10));
}

TEST_F(SoundExTest, FadeOutEndsStoppedAtLevelZero) {
  CSoundEx sound(soundtest::TestWindow(), &m_timer);
  ASSERT_TRUE(sound.Open("tone.wav"));
  EXPECT_FALSE(CSoundEx(soundtest::TestWindow(), &m_timer).FadeOut(100));
  ASSERT_TRUE(sound.Play(true, 0.0));
  ASSERT_TRUE(sound.FadeOut(150));
  EXPECT_TRUE(sound.IsPlay());
  ASSERT_TRUE(WaitFor([&] { return !sound.IsPlay(); }));
  EXPECT_EQ(sound.GetVolumeLevel(), 0);
  EXPECT_EQ(sound.GetVolume(), -10000);
  // The level stays 0: a new play is silent until the volume is set again.
  ASSERT_TRUE(sound.Play(false, 0.0));
  EXPECT_EQ(sound.GetVolume(), -10000);
}

// Entries run only when the test says, as the timer thread would run them (so "the first tick" is one call
// and nothing else); an entry fired after a Pause or a Kill is one the thread had taken up just before.
class ManualTimer : public Timer::IIntervalTimer {
 public:
  ~ManualTimer() override {
    for (auto& e : m_Entries) delete e.callable;
  }
  uint32_t Add(Template::function_callback* callable, uint32_t, uint32_t, uint32_t) override {
    m_Entries.push_back({++m_LastId, callable, true});
    return m_LastId;
  }
  void Kill(uint32_t id) override {
    for (auto& e : m_Entries)
      if (e.id == id) e.alive = false;
  }
  void KillAll() override {
    for (auto& e : m_Entries) e.alive = false;
  }
  void Pause(uint32_t) override {}
  void Resume(uint32_t) override {}
  void WaitRemoved(uint32_t) override {}
  void Fire(uint32_t id) { m_Entries.at(id - 1).callable->Call(); }
  /// Calls every live entry once.
  void Tick() {
    const size_t count = m_Entries.size();
    for (size_t i = 0; i < count; ++i)
      if (m_Entries[i].alive) m_Entries[i].callable->Call();
  }
  size_t Alive() const {
    size_t n = 0;
    for (const auto& e : m_Entries) n += e.alive ? 1 : 0;
    return n;
  }

 private:
  struct Entry {
    uint32_t id;
    Template::function_callback* callable;
    bool alive;
  };
  std::vector<Entry> m_Entries;
  uint32_t m_LastId = 0;
};

// A fade shorter than one step has no steps: its first tick puts the level at the target and ends it; a
// fade with steps is still under way after its first tick.
TEST_F(SoundExTest, FadeWithNoStepsEndsOnItsFirstTick) {
  ManualTimer timer;
  CSoundEx sound(soundtest::TestWindow(), &timer);
  ASSERT_TRUE(sound.Open("tone.wav"));
  ASSERT_TRUE(sound.SetVolumeLevel(1000));
  ASSERT_TRUE(sound.FadeVolume(500, 10));
  EXPECT_EQ(timer.Alive(), 1u);
  timer.Tick();
  EXPECT_EQ(sound.GetVolume(), CSoundEx::VolumeOfLevel(500));
  EXPECT_EQ(timer.Alive(), 0u) << "ended on its first tick";

  ASSERT_TRUE(sound.FadePan(-1000, 10));
  timer.Tick();
  EXPECT_EQ(sound.GetPan(), -10000);
  EXPECT_EQ(timer.Alive(), 0u);

  ASSERT_TRUE(sound.FadeVolume(0, 150));  // ten steps
  timer.Tick();
  EXPECT_EQ(timer.Alive(), 1u) << "a fade with steps goes on";
  EXPECT_NE(sound.GetVolume(), CSoundEx::VolumeOfLevel(0));
  sound.Close();
}

TEST_F(SoundExTest, SettingTheVolumeEndsARunningFadeAtItsTarget) {
  ManualTimer timer;
  CSoundEx sound(soundtest::TestWindow(), &timer);
  ASSERT_TRUE(sound.Open("tone.wav"));
  ASSERT_TRUE(sound.SetVolumeLevel(1000));
  ASSERT_TRUE(sound.FadeVolume(0, 3000));
  timer.Tick();
  timer.Tick();
  ASSERT_TRUE(sound.SetVolume(-500));
  EXPECT_EQ(sound.GetVolume(), -500);
  EXPECT_EQ(timer.Alive(), 0u) << "the fade's entry is gone";
  timer.Tick();
  EXPECT_EQ(sound.GetVolume(), -500);  // no tick of the old fade comes after
  sound.Close();
}

TEST_F(SoundExTest, PauseHoldsAFadeAndReplayGoesOn) {
  CSoundEx sound(soundtest::TestWindow(), &m_timer);
  ASSERT_TRUE(sound.Open("tone.wav"));
  ASSERT_TRUE(sound.SetVolumeLevel(1000));
  ASSERT_TRUE(sound.Play(true, 0.0));
  ASSERT_TRUE(sound.FadeVolume(0, 600));
  ASSERT_TRUE(WaitFor([&] { return sound.GetVolumeLevel() < 1000; }));
  ASSERT_TRUE(sound.Pause());
  const LONG held = sound.GetVolume();
  SleepReal(200);
  EXPECT_EQ(sound.GetVolume(), held);
  EXPECT_GT(sound.GetVolumeLevel(), 0);
  ASSERT_TRUE(sound.Replay());
  ASSERT_TRUE(WaitFor([&] { return sound.GetVolumeLevel() == 0; }));
  EXPECT_TRUE(sound.IsPlay());  // a volume fade does not stop the sound
}

TEST_F(SoundExTest, TickTakenUpBeforeAPauseLeavesTheFadeWhereItStood) {
  ManualTimer timer;
  CSoundEx sound(soundtest::TestWindow(), &timer);
  ASSERT_TRUE(sound.Open("tone.wav"));
  ASSERT_TRUE(sound.SetVolumeLevel(1000));
  ASSERT_TRUE(sound.Play(true, 0.0));
  ASSERT_TRUE(sound.FadeVolume(0, 600));  // entry 1
  timer.Fire(1);
  timer.Fire(1);
  ASSERT_LT(sound.GetVolumeLevel(), 1000);
  ASSERT_TRUE(sound.Pause());
  const LONG held = sound.GetVolume();
  timer.Fire(1);
  EXPECT_EQ(sound.GetVolume(), held);
  ASSERT_TRUE(sound.Replay());
  timer.Fire(1);
  EXPECT_LT(sound.GetVolume(), held);
}

TEST_F(SoundExTest, FadeInPlaysFromSilenceUpToTheFormerLevel) {
  CSoundEx sound(soundtest::TestWindow(), &m_timer);
  ASSERT_TRUE(sound.Open("tone.wav"));
  ASSERT_TRUE(sound.SetVolumeLevel(800));
  const LONG former = sound.GetVolume();
  ASSERT_TRUE(sound.FadeIn(0, 150, 0.0));
  EXPECT_TRUE(sound.IsPlay());
  EXPECT_TRUE(sound.IsLoop());
  EXPECT_LT(sound.GetVolume(), former);
  ASSERT_TRUE(WaitFor([&] { return sound.GetVolume() == former; }));
}

TEST_F(SoundExTest, PlayRepeatPlaysTheCountInARow) {
  struct Case {
    const char* name;
    int count;
  } const cases[] = {{"tone.wav", 3}, {"tick.wav", 2}};  // 10 ms: shorter than the timer's margin
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> once = Decode(c.name);
    const size_t frames = once.size() / 2;
    platform::testing::SetAudioCaptureForTesting(kRate * 3);
    {
      CSoundEx sound(soundtest::TestWindow(), &m_timer);
      ASSERT_TRUE(sound.Open(c.name));
      ASSERT_TRUE(sound.PlayRepeat(c.count, 0.0));
      EXPECT_FALSE(sound.IsLoop());
      // Between the plays the sound stops for a moment; the last one ends it.
      SleepReal(static_cast<uint64_t>(frames * 1000 / kRate) * c.count + 400);
      EXPECT_TRUE(WaitFor([&] { return !sound.IsPlay(); }));
    }
    const std::vector<int16_t> capture = platform::testing::TakeAudioCaptureForTesting();
    std::vector<long> starts;
    for (long at = soundtest::FindFrames(capture, 0, once, 0, 32); at >= 0;
         at = soundtest::FindFrames(capture, at + frames, once, 0, 32))
      starts.push_back(at);
    ASSERT_EQ(starts.size(), static_cast<size_t>(c.count));
    for (size_t i = 1; i < starts.size(); ++i) {
      // Each play begins within a few tens of milliseconds after the previous one ended.
      EXPECT_LE(static_cast<size_t>(starts[i] - starts[i - 1]), frames + kRate / 10);
    }
  }
}

TEST_F(SoundExTest, DestroyingWhileFadesAndRepetitionRunIsSafe) {
  for (int i = 0; i < 20; ++i) {
    CSoundEx sound(soundtest::TestWindow(), &m_timer);
    ASSERT_TRUE(sound.Open("tick.wav"));
    sound.PlayRepeat(5, 0.0);
    sound.FadeVolume(300, 30);
    sound.FadePan(500, 30);
    SleepReal(static_cast<uint64_t>(i % 4));
  }
}

}  // namespace
}  // namespace VuskGameSDK4th::Base::Sound
