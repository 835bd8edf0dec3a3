// Sound through SDL audio on its dummy driver (it consumes sound in real time without a sound card), and the
// choice between the device and the null output.

#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/backend/backend.h"
#include "platform/dsound.h"
#include "platform/profile.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/testing/thread_state.h"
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

class SilentSource : public platform::backend::AudioSource {
 public:
  void Pull(int16_t* out, size_t frames) override { PullLocked(out, frames); }
  void PullLocked(int16_t* out, size_t frames) override {
    if (out) std::fill(out, out + 2 * frames, int16_t{0});
  }
};

// A sound device that fails to open while video starts on another thread: sound's end of SDL must not end
// SDL whole in the middle of that start (SDL does not count a video start under way as a use), which would
// drop the hints the start has just set, or end a video that then runs on without them. Video is held inside
// its start, after its hints, until the sound thread has either finished or waits; then both go on. Video
// ends last, and SDL with it.
TEST(SdlAudio, ASoundDeviceFailingWhileVideoStartsLeavesVideoAndItsHints) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  SilentSource source;
  std::atomic<pid_t> soundThread{0};
  std::atomic<bool> soundDone{false};
  std::unique_ptr<platform::backend::AudioOutput> output;
  std::thread sound;
  platform::sdl::SetVideoStartHookForTesting([&] {
    if (sound.joinable()) return;
    sound = std::thread([&] {
      soundThread = static_cast<pid_t>(syscall(SYS_gettid));
      output = platform::sdl::OpenAudio(source);
      soundDone = true;
      SDL_TLSCleanup();  // SDL's data for a thread it did not make (the text of the failure) goes with it
    });
    EXPECT_TRUE(platform::testing::WaitFor(
        [&] { return soundDone || (soundThread != 0 && platform::testing::ThreadState(soundThread) == 'S'); }));
  });
  bool failedForGood = false;
  std::string problem;
  auto display = platform::sdl::OpenDisplay(&failedForGood, &problem);
  platform::sdl::SetVideoStartHookForTesting({});
  if (sound.joinable()) sound.join();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_VIDEODRIVER");
  ASSERT_NE(display, nullptr) << problem;
  EXPECT_EQ(output, nullptr) << "the sound device opened";
  EXPECT_NE(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "video ended by sound's end";
  const char* acceleration = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  EXPECT_STREQ(acceleration ? acceleration : "(none)", "0") << "the start's hints were dropped";
  display.reset();
  EXPECT_EQ(SDL_WasInit(0), 0u) << "SDL ended whole once nothing of it is in use";
}

}  // namespace
