#pragma once
// What the sound tests share: files served from memory, the null output on a virtual clock with its mix
// captured, and a device registered for a made-up window.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dsound.h"
#include "platform/profile.h"
#include "platform/testing/audio_capture.h"
#include "platform/testing/wait_for.h"
#include "platform/win_time.h"
#include "sound/audio_file.h"
#include "sound/direct_sound_manager.h"
#include "sound/sound_file.h"

namespace soundtest {

inline HWND TestWindow() { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5000)); }

/// A virtual clock moved by the sleeps of the threads under test. It can hold sleepers at a limit (so a
/// stream thread does not run far ahead of the test on a busy machine), and it can jump ahead once, from
/// inside a sleep, when it passes a given time: the sleeping thread then finds itself held up for that long.
class StallClock : public platform::IClock {
 public:
  explicit StallClock(uint64_t start) : m_now(start) {}
  uint64_t NowMs() override { return m_now.load(); }
  void SleepMs(uint32_t ms) override {
    uint64_t now = m_now.fetch_add(ms) + ms;
    uint64_t at = m_stallAt.load();
    if (at && now >= at && m_stallAt.compare_exchange_strong(at, 0)) m_now.fetch_add(m_stallMs);
    while (m_now.load() >= m_limit.load()) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  void SetLimit(uint64_t limit) { m_limit = limit; }
  void StallOnceAt(uint64_t at, uint64_t ms) {
    m_stallMs = ms;
    m_stallAt = at;
  }

 private:
  std::atomic<uint64_t> m_now;
  std::atomic<uint64_t> m_stallAt{0};
  std::atomic<uint64_t> m_limit{UINT64_MAX};
  uint64_t m_stallMs = 0;
};

class SoundTestEnvironment : public ::testing::Test {
 protected:
  /// False: the real clock (for tests that run with the interval timer, which waits in real time).
  virtual bool UseVirtualClock() const { return true; }

  void SetUp() override {
    if (UseVirtualClock()) platform::SetClockForTesting(&m_clock);
    platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
    VuskGameSDK4th::Base::Sound::SetSoundFileOpener([this](const char* name) -> std::unique_ptr<VuskGameSDK4th::Base::Sound::ISoundFile> {
      {
        std::lock_guard<std::mutex> lock(m_opensLock);
        ++m_opens[name];
      }
      auto it = m_files.find(name);
      if (it == m_files.end()) return nullptr;
      return std::make_unique<VuskGameSDK4th::Base::Sound::CMemorySoundFile>(it->second.data(), it->second.size());
    });
    ASSERT_TRUE(VuskGameSDK4th::Base::Sound::CDirectSoundManager::GetInstance().Initialize(TestWindow(), nullptr));
  }
  void TearDown() override {
    VuskGameSDK4th::Base::Sound::CDirectSoundManager::GetInstance().Finalize(TestWindow());
    VuskGameSDK4th::Base::Sound::SetSoundFileOpener({});
    platform::testing::SetAudioCaptureForTesting(0);
    platform::ClearFailures();
    platform::SetClockForTesting(nullptr);
  }

  void AddFile(const std::string& name, std::vector<uint8_t> bytes) { m_files[name] = std::move(bytes); }
  /// How often the file of `name` was asked for since the test began.
  int OpenCount(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_opensLock);
    auto it = m_opens.find(name);
    return it == m_opens.end() ? 0 : it->second;
  }

  /// Interleaved 16-bit samples of a whole file.
  std::vector<int16_t> Decode(const std::string& name) {
    VuskGameSDK4th::Base::Sound::CAudioFile file;
    EXPECT_TRUE(file.Open(name.c_str()));
    std::vector<int16_t> all;
    std::vector<int16_t> chunk(32768);
    bool end = false;
    while (!end) {
      uint32_t n = file.Read(chunk.data(), static_cast<uint32_t>(chunk.size() * 2), false, end);
      all.insert(all.end(), chunk.begin(), chunk.begin() + n / 2);
    }
    return all;
  }

  /// Lets other threads drive the clock until it reads at least `ms` past `from` (bounded in real time).
  void WaitForClock(uint64_t from, uint64_t ms) {
    m_clock.SetLimit(from + ms);
    platform::testing::WaitFor([&] { return m_clock.NowMs() >= from + ms; });
    m_clock.SetLimit(UINT64_MAX);
    ASSERT_GE(m_clock.NowMs(), from + ms);
  }

  StallClock m_clock{100000};
  std::map<std::string, std::vector<uint8_t>> m_files;
  std::mutex m_opensLock;
  std::map<std::string, int> m_opens;
};

/// Index of the first place where `window` frames of `want` (from frame `from`) appear in `have`, or -1.
inline long FindFrames(const std::vector<int16_t>& have, size_t haveFrom, const std::vector<int16_t>& want,
                       size_t wantFrame, size_t window = 64) {
  if (want.size() < (wantFrame + window) * 2) return -1;
  for (size_t i = haveFrom; i + window <= have.size() / 2; ++i) {
    if (std::equal(want.begin() + wantFrame * 2, want.begin() + (wantFrame + window) * 2, have.begin() + i * 2))
      return static_cast<long>(i);
  }
  return -1;
}

}  // namespace soundtest
