#include "platform/testing/audio_capture.h"
#include "platform/testing/hooks.h"
#include "platform/testing/thread_state.h"
#include "platform/testing/wait_for.h"
#include "sound/wave_sound.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "sound/direct_sound_manager.h"
#include "sound/sound.h"
#include "sound/testing/ogg_fixture.h"
#include "sound/testing/sound_test_env.h"
#include "sound/wave_sound_ds.h"
#include "sound/wave_sound_ds_manager.h"

namespace VuskGameSDK4th::Base::Sound {
namespace {

using soundtest::FindFrames;
constexpr size_t kRate = 44100;

std::vector<uint8_t> WaveOfSeconds(double seconds) {
  std::vector<uint8_t> data(static_cast<size_t>(seconds * kRate) * 4);
  for (size_t i = 0; i < data.size(); i += 2) {
    int16_t v = static_cast<int16_t>(8000 * std::sin(static_cast<double>(i) / 40));
    data[i] = static_cast<uint8_t>(v);
    data[i + 1] = static_cast<uint8_t>(v >> 8);
  }
  return soundtest::MakeWave(2, kRate, 16, data);
}

// Frame of `decoded` where the 64 frames at `at` of `capture` come from, or -1.
long SourceFrame(const std::vector<int16_t>& capture, size_t at, const std::vector<int16_t>& decoded) {
  for (size_t k = 0; k + 64 <= decoded.size() / 2; ++k)
    if (std::equal(capture.begin() + at * 2, capture.begin() + (at + 64) * 2, decoded.begin() + k * 2)) return static_cast<long>(k);
  return -1;
}

bool SilentFrame(const std::vector<int16_t>& capture, size_t i) { return capture[2 * i] == 0 && capture[2 * i + 1] == 0; }

class WaveSoundTest : public soundtest::SoundTestEnvironment {
 protected:
  static void SetUpTestSuite() { s_ogg = new std::vector<uint8_t>(soundtest::MakeOggSweep(3.5)); }
  static void TearDownTestSuite() { delete s_ogg; }
  void SetUp() override {
    SoundTestEnvironment::SetUp();
    AddFile("bgm\\loop.ogg", *s_ogg);
    m_decoded = Decode("bgm\\loop.ogg");
    m_frames = m_decoded.size() / 2;
  }
  void WaitUntilStopped(ISound& sound) {
    platform::testing::WaitFor([&] { return !sound.IsPlay(); });
  }

  static std::vector<uint8_t>* s_ogg;
  std::vector<int16_t> m_decoded;
  size_t m_frames = 0;
};
std::vector<uint8_t>* WaveSoundTest::s_ogg = nullptr;

TEST_F(WaveSoundTest, ShortFilesPlayFromOneBufferLongOnesStream) {
  AddFile("a.wav", WaveOfSeconds(2.9));
  AddFile("b.wav", WaveOfSeconds(3.0));
  CDirectSound* device = CDirectSoundManager::GetInstance().Get(soundtest::TestWindow());
  struct Case {
    const char* name;
    bool stream;
  } const cases[] = {{"a.wav", false}, {"b.wav", true}, {"bgm\\loop.ogg", true}};
  for (const Case& c : cases) {
    const int before = OpenCount(c.name);
    CWaveSoundDS sound(device);
    ASSERT_TRUE(sound.Open(c.name)) << c.name;
    EXPECT_EQ(sound.IsStream(), c.stream) << c.name;
    EXPECT_EQ(sound.GetFileName(), c.name);
    // One read of the file, whichever way it plays: a stream keeps the decoder the open made.
    EXPECT_EQ(OpenCount(c.name) - before, 1) << c.name;
  }
  CWaveSound missing(soundtest::TestWindow());
  EXPECT_FALSE(missing.Open("none.wav"));
  EXPECT_EQ(OpenCount("none.wav"), 1);
  EXPECT_EQ(missing.GetFileName(), "");
  CWaveSound noDevice(reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7777)));
  EXPECT_FALSE(noDevice.Open("a.wav"));
}

TEST_F(WaveSoundTest, LoopingStreamPlaysAcrossItsEndSeamlessly) {
  platform::testing::SetAudioCaptureForTesting(kRate * 12);
  CWaveSound sound(soundtest::TestWindow());
  ASSERT_TRUE(sound.Open("bgm\\loop.ogg"));
  const uint64_t t0 = m_clock.NowMs();
  m_clock.SetLimit(t0 + 9000);
  ASSERT_TRUE(sound.Play(true, 0.0));
  for (int i = 0; i < 80; ++i) {
    double position = sound.GetCurrentPos();
    ASSERT_GE(position, 0.0);
    ASSERT_LE(position, sound.GetLength());
    std::this_thread::yield();
  }
  WaitForClock(t0, 9000);
  EXPECT_TRUE(sound.IsPlay());
  EXPECT_TRUE(sound.IsLoop());
  ASSERT_TRUE(sound.Stop());
  EXPECT_FALSE(sound.IsPlay());
  const std::vector<int16_t> capture = platform::testing::TakeAudioCaptureForTesting();

  long start = FindFrames(capture, 0, m_decoded, 0);
  ASSERT_GE(start, 0);
  const size_t span = 8 * kRate;  // more than twice round the 3.5-second file
  ASSERT_GE(capture.size() / 2, start + span);
  for (size_t i = 0; i < span; ++i) {
    const size_t k = i % m_frames;
    ASSERT_EQ(capture[(start + i) * 2], m_decoded[k * 2]) << "frame " << i;
    ASSERT_EQ(capture[(start + i) * 2 + 1], m_decoded[k * 2 + 1]) << "frame " << i;
  }
}

TEST_F(WaveSoundTest, PauseAndReplayResumeWhereItWasHeardAndKeepLooping) {
  platform::testing::SetAudioCaptureForTesting(kRate * 12);
  CWaveSound sound(soundtest::TestWindow());
  ASSERT_TRUE(sound.Open("bgm\\loop.ogg"));
  EXPECT_FALSE(sound.Replay());  // nothing paused
  const uint64_t t0 = m_clock.NowMs();
  m_clock.SetLimit(t0 + 2000);
  ASSERT_TRUE(sound.Play(true, 0.0));
  WaitForClock(t0, 2000);
  ASSERT_TRUE(sound.Pause());
  // The position heard when it paused (the clock may have run on a little since the wait).
  const double heard = sound.GetCurrentPos();
  EXPECT_FALSE(sound.Pause());
  EXPECT_TRUE(sound.IsPause());
  EXPECT_TRUE(sound.IsLoop());
  EXPECT_FALSE(sound.IsPlay());
  EXPECT_DOUBLE_EQ(sound.GetCurrentPos(), heard);
  const size_t pausedAt = platform::testing::TakeAudioCaptureForTesting().size() / 2;
  platform::testing::SetAudioCaptureForTesting(kRate * 12);

  const uint64_t t1 = m_clock.NowMs();
  m_clock.SetLimit(t1 + 5000);
  ASSERT_TRUE(sound.Replay());
  WaitForClock(t1, 5000);
  EXPECT_TRUE(sound.IsPlay());
  sound.Stop();
  const std::vector<int16_t> capture = platform::testing::TakeAudioCaptureForTesting();
  ASSERT_GT(pausedAt, 0u);

  size_t resume = 0;
  while (resume < capture.size() / 2 && SilentFrame(capture, resume)) ++resume;
  const long from = SourceFrame(capture, resume, m_decoded);
  ASSERT_GE(from, 0);
  EXPECT_NEAR(static_cast<double>(from) / kRate, heard, 0.05);
  // Beyond the file's end it goes on from the start: the loop survived the pause.
  const size_t span = 4 * kRate;
  ASSERT_GE(capture.size() / 2, resume + span);
  for (size_t i = 0; i < span; ++i) {
    const size_t k = (from + i) % m_frames;
    ASSERT_EQ(capture[(resume + i) * 2], m_decoded[k * 2]) << "frame " << i;
  }
}

TEST_F(WaveSoundTest, NonLoopingStreamEndsByItself) {
  platform::testing::SetAudioCaptureForTesting(kRate * 8);
  CWaveSound sound(soundtest::TestWindow());
  ASSERT_TRUE(sound.Open("bgm\\loop.ogg"));
  ASSERT_TRUE(sound.Play(false, 0.0));
  WaitUntilStopped(sound);
  EXPECT_FALSE(sound.IsPlay());
  EXPECT_FALSE(sound.IsLoop());
  EXPECT_DOUBLE_EQ(sound.GetCurrentPos(), 0.0);
  m_clock.SleepMs(1500);  // the output runs on with nothing playing
  const std::vector<int16_t> capture = platform::testing::TakeAudioCaptureForTesting();
  long start = FindFrames(capture, 0, m_decoded, 0);
  ASSERT_GE(start, 0);
  ASSERT_GE(capture.size() / 2, start + m_frames + kRate);
  EXPECT_TRUE(std::equal(m_decoded.begin(), m_decoded.end(), capture.begin() + start * 2));
  for (size_t i = start + m_frames; i < start + m_frames + kRate; ++i) ASSERT_TRUE(SilentFrame(capture, i)) << i;
  // It plays again from the start.
  ASSERT_TRUE(sound.Play(false, 0.0));
  WaitUntilStopped(sound);
  m_clock.SleepMs(100);
  const std::vector<int16_t> again = platform::testing::TakeAudioCaptureForTesting();
  EXPECT_GE(FindFrames(again, 0, m_decoded, m_frames - 100), 0);
}

TEST_F(WaveSoundTest, StallOfTheStreamThreadPlaysSilenceNotOldSound) {
  platform::testing::SetAudioCaptureForTesting(kRate * 12);
  CWaveSound sound(soundtest::TestWindow());
  ASSERT_TRUE(sound.Open("bgm\\loop.ogg"));
  const uint64_t t0 = m_clock.NowMs();
  // While the thread sleeps between refills, the clock jumps 2.5 s: the play cursor runs past all that was
  // written ahead.
  m_clock.StallOnceAt(t0 + 2500, 2500);
  m_clock.SetLimit(t0 + 9000);
  ASSERT_TRUE(sound.Play(true, 0.0));
  WaitForClock(t0, 9000);
  sound.Stop();
  const std::vector<int16_t> capture = platform::testing::TakeAudioCaptureForTesting();
  long start = FindFrames(capture, 0, m_decoded, 0);
  ASSERT_GE(start, 0);
  // Drop the silent stretches; what is left must be the file's frames in order, none of them twice.
  std::vector<int16_t> heard;
  size_t longestGap = 0;
  const size_t end = capture.size() / 2 - kRate / 10;  // leave out the fade of the stop
  for (size_t i = start; i < end;) {
    size_t run = 0;
    while (i + run < end && SilentFrame(capture, i + run)) ++run;
    if (run >= 256) {
      longestGap = std::max(longestGap, run);
      i += run;
      continue;
    }
    heard.push_back(capture[2 * i]);
    heard.push_back(capture[2 * i + 1]);
    ++i;
  }
  EXPECT_GE(longestGap, kRate / 2);
  // Up to well before the stop (the clock may have run on meanwhile).
  ASSERT_GE(heard.size() / 2, 6 * kRate);
  for (size_t i = 0; i < 6 * kRate; ++i) {
    const size_t k = i % m_frames;
    ASSERT_EQ(heard[2 * i], m_decoded[2 * k]) << "frame " << i;
    ASSERT_EQ(heard[2 * i + 1], m_decoded[2 * k + 1]) << "frame " << i;
  }
}

TEST_F(WaveSoundTest, ShortSoundPlaysPausesStopsAndSurvivesLoss) {
  AddFile("se.wav", WaveOfSeconds(1.0));
  CWaveSound sound(soundtest::TestWindow());
  ASSERT_TRUE(sound.Open("se.wav"));
  EXPECT_DOUBLE_EQ(sound.GetLength(), 1.0);
  ASSERT_TRUE(sound.SetCurrentPos(0.5));
  EXPECT_TRUE(sound.Stop());  // not playing: true, and the position stays
  EXPECT_DOUBLE_EQ(sound.GetCurrentPos(), 0.5);

  ASSERT_TRUE(sound.Play(true, 0.25));
  EXPECT_TRUE(sound.IsPlay());
  m_clock.SleepMs(100);
  EXPECT_NEAR(sound.GetCurrentPos(), 0.35, 0.002);
  EXPECT_TRUE(sound.SetPan(-5000));
  EXPECT_FALSE(sound.SetFrequency(22050));  // frequency control is off

  // A lost buffer is rebuilt from the file with its state, and goes on playing.
  ASSERT_TRUE(sound.SetVolume(-1200));
  platform::LoseSoundBuffersForTesting();
  EXPECT_TRUE(sound.IsPlay());
  EXPECT_NEAR(sound.GetCurrentPos(), 0.35, 0.002);
  EXPECT_EQ(sound.GetVolume(), -1200);
  EXPECT_EQ(sound.GetPan(), -5000);
  EXPECT_TRUE(sound.IsLoop());

  ASSERT_TRUE(sound.Pause());
  EXPECT_FALSE(sound.Pause());
  EXPECT_FALSE(sound.IsPlay());
  const double paused = sound.GetCurrentPos();
  ASSERT_TRUE(sound.Replay());
  EXPECT_FALSE(sound.Replay());
  EXPECT_TRUE(sound.IsPlay());
  EXPECT_NEAR(sound.GetCurrentPos(), paused, 0.002);
  // The stop's 20 ms fade runs in the mixer: the caller does not wait for it, and the volume stays.
  const uint64_t stopping = m_clock.NowMs();
  ASSERT_TRUE(sound.Stop());
  EXPECT_EQ(m_clock.NowMs(), stopping);
  EXPECT_FALSE(sound.IsPlay());
  EXPECT_EQ(sound.GetVolume(), -1200);
  EXPECT_DOUBLE_EQ(sound.GetCurrentPos(), 0.0);
}

TEST_F(WaveSoundTest, LostStreamIsRebuiltAndKeepsPlaying) {
  CWaveSound sound(soundtest::TestWindow());
  ASSERT_TRUE(sound.Open("bgm\\loop.ogg"));
  const uint64_t t0 = m_clock.NowMs();
  ASSERT_TRUE(sound.Play(true, 0.0));
  WaitForClock(t0, 1500);
  platform::LoseSoundBuffersForTesting();
  EXPECT_TRUE(sound.IsPlay());
  const uint64_t t1 = m_clock.NowMs();
  WaitForClock(t1, 2000);
  EXPECT_TRUE(sound.IsPlay());
  EXPECT_TRUE(sound.IsLoop());
  sound.Stop();
}

// A sound whose closing destroys one sound and makes another, as owners of sounds may do.
class ChainSound : public CWaveSoundDS {
 public:
  using CWaveSoundDS::CWaveSoundDS;
  void Close() override {
    CWaveSoundDS::Close();
    if (victim) victim->reset();
    if (spawn && !*spawn) *spawn = std::make_unique<CWaveSoundDS>(GetDevice());
  }
  std::unique_ptr<CWaveSoundDS>* victim = nullptr;
  std::unique_ptr<CWaveSoundDS>* spawn = nullptr;
};

TEST_F(WaveSoundTest, ClosingADevicesSoundsToleratesSoundsMadeOrDestroyedMeanwhile) {
  AddFile("se.wav", WaveOfSeconds(1.0));
  CDirectSound* device = CDirectSoundManager::GetInstance().Get(soundtest::TestWindow());
  CWaveSoundDSManager& registry = CWaveSoundDSManager::GetInstance();
  auto chain = std::make_unique<ChainSound>(device);
  auto victim = std::make_unique<CWaveSoundDS>(device);
  std::unique_ptr<CWaveSoundDS> spawned;
  ASSERT_TRUE(chain->Open("se.wav"));
  ASSERT_TRUE(victim->Open("bgm\\loop.ogg"));
  chain->victim = &victim;
  chain->spawn = &spawned;
  ASSERT_TRUE(victim->Play(true, 0.0));
  EXPECT_EQ(registry.CountOf(device), 2u);

  ReleaseWaveSoundsOf(device);
  EXPECT_EQ(victim, nullptr);
  ASSERT_NE(spawned, nullptr);
  EXPECT_EQ(chain->GetFileName(), "");
  EXPECT_EQ(registry.CountOf(device), 2u);  // the closed chain and the new sound
  chain.reset();
  spawned.reset();
  EXPECT_EQ(registry.CountOf(device), 0u);
}

// The device's thread closes the sound while its owner's thread is inside a call to it: the close waits for
// that call, and the call does not run on into a freed stream.
TEST_F(WaveSoundTest, ClosingADevicesSoundsWaitsForACallUnderWay) {
  CDirectSound* device = CDirectSoundManager::GetInstance().Get(soundtest::TestWindow());
  for (int round = 0; round < 3; ++round) {
    CWaveSoundDS sound(device);
    ASSERT_TRUE(sound.Open("bgm\\loop.ogg"));
    ASSERT_TRUE(sound.Play(true, 0.0));
    // Every sleeper now waits for the clock: the stop holds in its fade to silence.
    m_clock.SetLimit(m_clock.NowMs());
    std::thread owner([&] { sound.Stop(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    std::thread closer([&] { ReleaseWaveSoundsOf(device); });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    m_clock.SetLimit(UINT64_MAX);
    owner.join();
    closer.join();
    EXPECT_FALSE(sound.IsPlay());
    EXPECT_EQ(sound.GetFileName(), "");
  }
}

TEST_F(WaveSoundTest, FreeingTheDeviceClosesItsPlayingSoundsFirst) {
  CWaveSound sound(soundtest::TestWindow());
  ASSERT_TRUE(sound.Open("bgm\\loop.ogg"));
  ASSERT_TRUE(sound.Play(true, 0.0));
  CDirectSoundManager::GetInstance().Finalize(soundtest::TestWindow());
  EXPECT_EQ(CDirectSoundManager::GetInstance().Get(soundtest::TestWindow()), nullptr);
  EXPECT_FALSE(sound.IsPlay());
  EXPECT_EQ(sound.GetFileName(), "");
}


// A shared sound's reason for a failed open is read under its lock, also through a plain CSound&: asked
// while another thread's open of the same sound is under way, it is the reason that open gives, not a
// half-written or stale one.
TEST_F(WaveSoundTest, ASharedSoundsOpenFailureReadThroughItsBaseWaitsForAnOpenUnderWay) {
  std::mutex m;
  std::condition_variable cv;
  bool opening = false, release = false;
  SetSoundFileOpener([&](const char*) -> std::unique_ptr<ISoundFile> {
    std::unique_lock<std::mutex> lock(m);
    opening = true;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
    return nullptr;  // no such file
  });
  CSharedSound shared(soundtest::TestWindow());
  std::thread opener([&] { EXPECT_FALSE(shared.Open("none.wav")); });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return opening; });
  }
  std::atomic<pid_t> askerId{0};
  std::atomic<bool> answered{false};
  std::string answer;
  std::thread asker([&] {
    askerId = static_cast<pid_t>(syscall(SYS_gettid));
    CSound& base = shared;
    answer = base.GetOpenFailure();
    answered = true;
  });
  // The asker either has its answer already or waits for the open's lock; then the open ends.
  EXPECT_TRUE(platform::testing::WaitFor(
      [&] { return answered || (askerId != 0 && platform::testing::ThreadState(askerId) == 'S'); }));
  {
    std::lock_guard<std::mutex> lock(m);
    release = true;
  }
  cv.notify_all();
  opener.join();
  asker.join();
  EXPECT_FALSE(shared.GetOpenFailure().empty());
  EXPECT_EQ(answer, shared.GetOpenFailure()) << "read without the lock while the open was under way";
}

}  // namespace
}  // namespace VuskGameSDK4th::Base::Sound
