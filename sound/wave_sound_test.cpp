#include "platform/testing/audio_capture.h"
#include "platform/testing/hooks.h"
#include "platform/testing/thread_state.h"
#include "platform/testing/wait_for.h"
#include "platform/text_encoding.h"
#include "sound/wave_sound.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "base/testing/log_capture.h"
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

// The pages of an Ogg file, as far as they are whole: where each starts, its length and its granule position.
struct OggPage {
  size_t start;
  size_t size;
  int64_t granule;
};
std::vector<OggPage> OggPages(const std::vector<uint8_t>& bytes) {
  std::vector<OggPage> pages;
  for (size_t at = 0; at + 27 <= bytes.size() && std::memcmp(&bytes[at], "OggS", 4) == 0;) {
    const size_t segments = bytes[at + 26];
    size_t size = 27 + segments;
    for (size_t k = 0; k < segments && at + 27 + k < bytes.size(); ++k) size += bytes[at + 27 + k];
    if (at + size > bytes.size()) break;
    uint64_t granule = 0;
    for (int k = 7; k >= 0; --k) granule = granule << 8 | bytes[at + 6 + static_cast<size_t>(k)];
    pages.push_back({at, size, static_cast<int64_t>(granule)});
    at += size;
  }
  return pages;
}

// The sample's menu music cut short, as a copy broken off on its way would be: inside its first audio page,
// at that page's end, inside the page after it, and just before its end. The log says once, naming the
// file, that it is cut, however often the file is opened and played round; what its whole pages hold
// plays, round and round. The whole file tells nothing of the kind, nor does one that zero bytes follow.
TEST_F(WaveSoundTest, AMusicFileCutShortIsToldOnceAndPlaysWhatIsThere) {
  const std::filesystem::path made = std::filesystem::absolute("../sample_generated/packed/bgm/Bgm_005.ogg");
  if (!std::filesystem::exists(made)) GTEST_SKIP() << "the sample's data is not generated";
  std::ifstream in(made, std::ios::binary);
  const std::vector<uint8_t> whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::vector<OggPage> pages = OggPages(whole);
  size_t first = 0;  // the first audio page: the first that ends a sample
  while (first < pages.size() && pages[first].granule <= 0) ++first;
  ASSERT_LT(first + 2, pages.size()) << "the music has too few audio pages";
  const OggPage& audio = pages[first];
  const OggPage& next = pages[first + 1];
  const struct {
    const char* name;
    size_t size;
    size_t zeros = 0;  // zero bytes after it, as a copy padded to a block leaves them
  } cases[] = {
      {"inside the first audio page", audio.start + audio.size / 2},
      {"at the first audio page's end", audio.start + audio.size},
      {"inside the second audio page", next.start + next.size / 2},
      {"just before the end", whole.size() - 10},
      {"whole", whole.size()},
      {"whole, then zero bytes shorter than a page's header", whole.size(), 3},
      {"whole, then zero bytes", whole.size(), 4096},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.name);
    const std::string name = "bgm\\cut" + std::to_string(i) + "\\bgm_005.ogg";
    std::vector<uint8_t> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.size));
    bytes.resize(bytes.size() + c.zeros, 0);
    AddFile(name, std::move(bytes));
    int64_t there = 0;  // the samples of the whole pages
    for (const OggPage& p : pages)
      if (p.start + p.size <= c.size) there = std::max(there, p.granule);
    enginetest::LogCapture log;
    {
      CAudioFile file;
      ASSERT_TRUE(file.Open(name.c_str()));
      const WAVEFORMATEX format = *file.GetFormat();
      EXPECT_EQ(static_cast<int64_t>(Decode(name).size() / format.nChannels), there);
      CWaveSound sound(soundtest::TestWindow());
      ASSERT_EQ(sound.Open(name.c_str()), there > 0);
      if (there > 0) {
        const double seconds = static_cast<double>(there) / format.nSamplesPerSec;
        EXPECT_NEAR(sound.GetLength(), seconds, 1e-3);
        platform::testing::SetAudioCaptureForTesting(kRate * 16);
        const uint64_t t0 = m_clock.NowMs();
        const uint64_t span = static_cast<uint64_t>(2500 * seconds);
        // A stream's thread moves the clock as it sleeps between refills; a sound of one buffer has none.
        const bool stream = seconds >= CWaveSoundDS::kStreamFromSeconds;
        if (stream) m_clock.SetLimit(t0 + span);
        ASSERT_TRUE(sound.Play(true, 0.0));
        if (stream)
          WaitForClock(t0, span);
        else
          m_clock.SleepMs(static_cast<uint32_t>(span));
        EXPECT_TRUE(sound.IsPlay()) << "it stopped";
        ASSERT_TRUE(sound.Stop());
        const std::vector<int16_t> capture = platform::testing::TakeAudioCaptureForTesting();
        size_t start = 0;
        while (start < capture.size() / 2 && SilentFrame(capture, start)) ++start;
        // The second round is heard.
        const size_t from = start + static_cast<size_t>((seconds + 0.1) * kRate);
        const size_t to = std::min(capture.size() / 2, start + static_cast<size_t>(2 * seconds * kRate));
        size_t sounding = 0;
        for (size_t k = from; k < to; ++k) sounding += !SilentFrame(capture, k);
        EXPECT_GT(sounding, (to - from) / 2) << "of " << (to - from) << " frames after the first round";
      }
      CWaveSound again(soundtest::TestWindow());
      again.Open(name.c_str());
    }
    std::string all;
    size_t told = 0;
    for (const std::string& line : log.Lines()) {
      all += line + "\n";
      told += line.find("bgm/cut" + std::to_string(i) + "/bgm_005.ogg") != std::string::npos &&
              line.find("途中で切れています") != std::string::npos;
    }
    EXPECT_EQ(told, c.size < whole.size() ? 1u : 0u) << platform::SjisToUtf8(all);
  }
}

}  // namespace
}  // namespace VuskGameSDK4th::Base::Sound
