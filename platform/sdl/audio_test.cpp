// Sound through SDL audio on its dummy driver (it consumes sound in real time without a sound card), and the
// choice between the device and the null output.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/dsound.h"
#include "platform/profile.h"
#include "platform/testing/wait_for.h"
#include "platform/win_time.h"

namespace {

// The real output, on SDL's dummy driver (it consumes sound in real time without a sound card): the
// audio thread mixes, cursors move, and the device closes without waiting on its own callback.
TEST(SdlAudio, DummyDriverMixesAndClosesCleanly) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  platform::SetAudioOutputKind(platform::AudioOutputKind::Automatic);
  IDirectSound* ds = nullptr;
  ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
  if (!platform::IsRealAudioOutputOpen()) {
    ds->Release();
    unsetenv("SDL_AUDIODRIVER");
    GTEST_SKIP() << "SDL's dummy audio driver is not available";
  }
  ASSERT_EQ(ds->SetCooperativeLevel(reinterpret_cast<HWND>(3), DSSCL_PRIORITY), DS_OK);
  WAVEFORMATEX format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof(desc);
  desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
  desc.dwBufferBytes = 176400;
  desc.lpwfxFormat = &format;
  IDirectSoundBuffer* b = nullptr;
  ASSERT_EQ(ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  DWORD play = 0;
  platform::testing::WaitFor([&] {
    b->GetCurrentPosition(&play, nullptr);
    return play != 0;
  });
  EXPECT_GT(play, 0u);
  b->Release();
  EXPECT_EQ(ds->Release(), 0u);
  EXPECT_FALSE(platform::IsRealAudioOutputOpen());
  unsetenv("SDL_AUDIODRIVER");
}

// Whatever device exists, the null output serves when it is asked for, switched on by the environment, or
// when opening the device fails; the next device opened goes back to the real output.
TEST(SdlAudio, TheNullOutputServesWhenAskedForOrWhenTheDeviceFails) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto opensDevice = [] {
    IDirectSound* ds = nullptr;
    if (DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK) return false;
    const bool device = platform::IsRealAudioOutputOpen();
    ds->Release();
    return device;
  };
  platform::SetAudioOutputKind(platform::AudioOutputKind::Automatic);
  if (!opensDevice()) {
    unsetenv("SDL_AUDIODRIVER");
    GTEST_SKIP() << "SDL's dummy audio driver is not available";
  }
  const struct {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> undo;
  } cases[] = {
      {"asked for", [] { platform::SetAudioOutputKind(platform::AudioOutputKind::Null); },
       [] { platform::SetAudioOutputKind(platform::AudioOutputKind::Automatic); }},
      {"ENGINE_AUDIO=null", [] { setenv("ENGINE_AUDIO", "null", 1); }, [] { unsetenv("ENGINE_AUDIO"); }},
      {"the device fails", [] { platform::InjectFailure("OpenAudio", 1); }, [] { platform::ClearFailures(); }},
  };
  for (const auto& c : cases) {
    c.arrange();
    EXPECT_FALSE(opensDevice()) << c.name;
    c.undo();
    EXPECT_TRUE(opensDevice()) << "after " << c.name;
  }
  unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
