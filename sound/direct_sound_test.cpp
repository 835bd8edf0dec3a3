#include "sound/direct_sound.h"

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "platform/profile.h"
#include "platform/testing/hooks.h"
#include "platform/win_time.h"
#include "sound/direct_sound_buffer.h"
#include "sound/direct_sound_config.h"
#include "sound/direct_sound_frame.h"
#include "sound/direct_sound_manager.h"
#include "sound/direct_sound_primary_buffer.h"

namespace VuskGameSDK4th::Base::Sound {
namespace {

HWND Window(uintptr_t n) { return reinterpret_cast<HWND>(n); }

class DirectSoundDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockForTesting(&m_clock);
    platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
  }
  void TearDown() override {
    CDirectSoundManager::GetInstance().Finalize(Window(1));
    CDirectSoundManager::GetInstance().Finalize(Window(2));
    platform::SetSoundCapsForTesting(nullptr);
    platform::ClearFailures();
    CDirectSoundConfig::SetGlobalFocus(true);
    platform::SetClockForTesting(nullptr);
  }
  platform::VirtualClock m_clock{5000};
};

TEST_F(DirectSoundDevice, OneDevicePerWindow) {
  CDirectSoundManager& manager = CDirectSoundManager::GetInstance();
  enginetest::LogCapture log;
  ASSERT_TRUE(manager.Initialize(Window(1), nullptr));
  CDirectSound* first = manager.Get(Window(1));
  ASSERT_NE(first, nullptr);
  EXPECT_NE(first->GetPrimaryBuffer(), nullptr);
  EXPECT_FALSE(manager.Initialize(Window(1), nullptr));
  EXPECT_EQ(log.Count("CDirectSoundManager::Initialize() hWndにDirectSoundが複数作成されようとしました"), 1u);
  EXPECT_EQ(manager.Get(Window(1)), first);
  EXPECT_EQ(manager.Get(Window(2)), nullptr);
  manager.Finalize(Window(1));
  EXPECT_EQ(manager.Get(Window(1)), nullptr);
  manager.Finalize(Window(1));  // nothing left: no effect

  // The frame's owner makes the device and frees it.
  {
    CDirectSoundFrame frame(Window(2));
    EXPECT_NE(manager.Get(Window(2)), nullptr);
  }
  EXPECT_EQ(manager.Get(Window(2)), nullptr);
}

TEST_F(DirectSoundDevice, RefusedPriorityLevelFallsBackToNormalWithoutPrimaryBuffer) {
  enginetest::LogCapture log;
  platform::InjectFailure("SetCooperativeLevel", 1);
  CDirectSound device(Window(1), nullptr);
  ASSERT_NE(device.GetInterface(), nullptr);
  EXPECT_EQ(device.GetPrimaryBuffer(), nullptr);
  EXPECT_EQ(log.Count("CDirectSound::_Initialize() SetCooperativeLevel(DSSCL_PRIORITY)に失敗しました"), 1u);
  // Secondary buffers still play.
  WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  CDirectSoundBuffer buffer(&device);
  ASSERT_TRUE(buffer.Create(&format, 17640, false));
  EXPECT_EQ(buffer.Play(true), 1);

  log.Clear();
  platform::InjectFailure("SetCooperativeLevel", 2);
  CDirectSound none(Window(2), nullptr);
  EXPECT_EQ(none.GetInterface(), nullptr);
  EXPECT_EQ(log.Count("CDirectSound::_Initialize() SetCooperativeLevel(DSSCL_NORMAL)に失敗しました"), 1u);
  EXPECT_EQ(log.Count("CDirectSound::CDirectSound() DirectSound作成に失敗しました"), 1u);
}

TEST_F(DirectSoundDevice, CreationFailuresAreLoggedAndNothingIsRegistered) {
  struct Case {
    const char* point;
    const char* line;
  } const cases[] = {
      {"CoCreateInstance", "CDirectSound::_Initialize() CoCreateInstanceに失敗しました"},
      {"DirectSoundInitialize", "CDirectSound::_Initialize() Initializeに失敗しました"},
  };
  for (const Case& c : cases) {
    enginetest::LogCapture log;
    platform::InjectFailure(c.point, 1);
    EXPECT_FALSE(CDirectSoundManager::GetInstance().Initialize(Window(1), nullptr)) << c.point;
    EXPECT_EQ(log.Count(c.line), 1u) << c.point;
    EXPECT_EQ(log.Count("CDirectSound::CDirectSound() DirectSound作成に失敗しました"), 1u);
    EXPECT_EQ(CDirectSoundManager::GetInstance().Get(Window(1)), nullptr);
  }
  // A primary buffer that cannot be made leaves the normal level.
  enginetest::LogCapture log;
  platform::InjectFailure("CreateSoundBuffer", 1);
  CDirectSound device(Window(1), nullptr);
  EXPECT_NE(device.GetInterface(), nullptr);
  EXPECT_EQ(device.GetPrimaryBuffer(), nullptr);
  EXPECT_EQ(log.Count("CDirectSound::_Initialize() PrimaryBuffer作成に失敗しました"), 1u);
}

TEST_F(DirectSoundDevice, HardwareMixingFollowsTheDeviceCapabilities) {
  struct Case {
    DWORD flags;
    DWORD buffers;
    bool hardware;
  } const cases[] = {
      {DSCAPS_SECONDARY16BIT | DSCAPS_SECONDARYSTEREO, 17, true},
      {DSCAPS_SECONDARY16BIT | DSCAPS_SECONDARYSTEREO, 16, false},
      {DSCAPS_SECONDARY16BIT, 64, false},
      {DSCAPS_SECONDARYSTEREO, 64, false},
  };
  for (const Case& c : cases) {
    DSCAPS caps{};
    caps.dwSize = sizeof(caps);
    caps.dwFlags = c.flags;
    caps.dwMaxHwMixingAllBuffers = c.buffers;
    platform::SetSoundCapsForTesting(&caps);
    CDirectSound device(Window(1), nullptr);
    EXPECT_EQ(CDirectSoundConfig::IsHardwareMixing(), c.hardware) << c.flags << " " << c.buffers;
    EXPECT_EQ(device.GetCaps().dwMaxHwMixingAllBuffers, c.buffers);
  }
  // A failed GetCaps leaves the capabilities zero: software mixing.
  platform::SetSoundCapsForTesting(nullptr);
  platform::InjectFailure("GetSoundCaps", 1);
  CDirectSound device(Window(1), nullptr);
  EXPECT_EQ(device.GetCaps().dwFlags, 0u);
  EXPECT_FALSE(CDirectSoundConfig::IsHardwareMixing());
}

TEST_F(DirectSoundDevice, BufferResultsFollowTheSwitchesAndLoss) {
  CDirectSound device(Window(1), nullptr);
  EXPECT_TRUE(CDirectSoundConfig::IsCtrlPan());
  EXPECT_FALSE(CDirectSoundConfig::IsCtrlFrequency());
  WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
  CDirectSoundBuffer buffer(&device);
  ASSERT_TRUE(buffer.Create(&format, 1000, false));
  // 8-bit sound is unsigned: a new buffer holds its silence, 0x80.
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0;
  DWORD bytes2 = 0;
  ASSERT_EQ(buffer.Lock(0, 1000, &part1, &bytes1, &part2, &bytes2), 1);
  EXPECT_EQ(static_cast<uint8_t*>(part1)[0], 0x80);
  EXPECT_EQ(static_cast<uint8_t*>(part1)[999], 0x80);
  EXPECT_TRUE(buffer.Unlock(part1, bytes1, part2, bytes2));

  EXPECT_TRUE(buffer.SetPan(-3000));
  EXPECT_FALSE(buffer.SetFrequency(11025));
  EXPECT_TRUE(buffer.SetVolume(-500));

  platform::LoseSoundBuffersForTesting();
  DWORD status = 0;
  EXPECT_EQ(buffer.GetStatus(&status), -1);
  EXPECT_EQ(buffer.Play(false), -1);
  EXPECT_EQ(buffer.Lock(0, 10, &part1, &bytes1, &part2, &bytes2), -1);
  platform::InjectFailure("RestoreSoundBuffer", 1);
  EXPECT_EQ(buffer.Restore(), -1);
  EXPECT_EQ(buffer.Restore(), 1);
  EXPECT_EQ(buffer.Play(false), 1);
  EXPECT_EQ(buffer.GetStatus(&status), 1);

  // Without global focus, a buffer falls silent while the window is inactive.
  CDirectSoundConfig::SetGlobalFocus(false);
  WAVEFORMATEX mono16 = {WAVE_FORMAT_PCM, 1, 44100, 88200, 2, 16, 0};
  CDirectSoundBuffer local(&device);
  ASSERT_TRUE(local.Create(&mono16, 8, false));
  ASSERT_EQ(local.Lock(0, 8, &part1, &bytes1, &part2, &bytes2), 1);
  for (int i = 0; i < 4; ++i) static_cast<int16_t*>(part1)[i] = 1000;
  local.Unlock(part1, bytes1, part2, bytes2);
  buffer.Stop();
  ASSERT_EQ(local.Play(true), 1);
  int16_t out[2];
  platform::MixAudioForTesting(out, 1);
  EXPECT_EQ(out[0], 1000);
  platform::SetSoundFocus(Window(1), false);
  platform::MixAudioForTesting(out, 1);
  EXPECT_EQ(out[0], 0);
  platform::SetSoundFocus(Window(1), true);

  // A buffer without a device does nothing.
  CDirectSoundBuffer orphan(nullptr);
  EXPECT_FALSE(orphan.Create(&format, 100, false));
  EXPECT_EQ(orphan.Play(true), 0);
  EXPECT_EQ(orphan.GetStatus(&status), 0);
}

}  // namespace
}  // namespace VuskGameSDK4th::Base::Sound
