#include "platform/dsound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/profile.h"
#include "platform/testing/audio_capture.h"
#include "platform/testing/hooks.h"
#include "platform/win_thread.h"
#include "platform/win_time.h"

namespace {

HWND FakeWindow(uintptr_t n) { return reinterpret_cast<HWND>(n); }

WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
  WORD align = static_cast<WORD>(channels * bits / 8);
  return {WAVE_FORMAT_PCM, channels, rate, rate * align, align, bits, 0};
}

// A device on the null output with a clock that only moves when the test says so.
class DirectSoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockForTesting(&m_clock);
    platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
    ASSERT_EQ(DirectSoundCreate(nullptr, &m_ds, nullptr), DS_OK);
    ASSERT_EQ(m_ds->SetCooperativeLevel(FakeWindow(0x100), DSSCL_PRIORITY), DS_OK);
  }
  void TearDown() override {
    if (m_ds) m_ds->Release();
    platform::testing::SetAudioCaptureForTesting(0);
    platform::ClearFailures();
    platform::SetClockForTesting(nullptr);
  }

  IDirectSoundBuffer* Make(const WAVEFORMATEX& format, DWORD bytes, DWORD flags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN |
                                                                               DSBCAPS_GLOBALFOCUS | DSBCAPS_GETCURRENTPOSITION2) {
    WAVEFORMATEX f = format;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = flags;
    desc.dwBufferBytes = bytes;
    desc.lpwfxFormat = &f;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(m_ds->CreateSoundBuffer(&desc, &b, nullptr), DS_OK);
    return b;
  }

  static void Fill(IDirectSoundBuffer* b, const std::vector<int16_t>& samples) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0;
    DWORD n2 = 0;
    DWORD bytes = static_cast<DWORD>(samples.size() * 2);
    ASSERT_EQ(b->Lock(0, bytes, &p1, &n1, &p2, &n2, 0), DS_OK);
    ASSERT_EQ(n1, bytes);
    std::memcpy(p1, samples.data(), bytes);
    ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  }

  static std::vector<int16_t> Mix(size_t frames) {
    std::vector<int16_t> out(frames * 2);
    platform::MixAudioForTesting(out.data(), frames);
    return out;
  }

  platform::VirtualClock m_clock{1000};
  IDirectSound* m_ds = nullptr;
};

TEST_F(DirectSoundTest, MixerAppliesVolumeAndPanSampleBySample) {
  struct Case {
    LONG volume;
    LONG pan;
    double left;
    double right;
  };
  const Case cases[] = {
      {0, 0, 1.0, 1.0},
      {-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
      {0, -10000, 1.0, 0.0},
      {0, 10000, 0.0, 1.0},
      {0, -600, 1.0, std::pow(10.0, -0.3)},
      {-10000, 0, 0.0, 0.0},
  };
  std::vector<int16_t> samples;
  for (int i = 0; i < 64; ++i) {
    samples.push_back(static_cast<int16_t>(i * 1000 - 32000));
    samples.push_back(static_cast<int16_t>(31000 - i * 997));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "volume " << c.volume << " pan " << c.pan);
    IDirectSoundBuffer* b = Make(Pcm(2, 44100, 16), 256);
    Fill(b, samples);
    ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
    ASSERT_EQ(b->SetPan(c.pan), DS_OK);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    std::vector<int16_t> out = Mix(64);
    for (size_t i = 0; i < 64; ++i) {
      if (c.volume == 0 && c.pan == 0) {
        // Unity gain is exact.
        ASSERT_EQ(out[2 * i], samples[2 * i]);
        ASSERT_EQ(out[2 * i + 1], samples[2 * i + 1]);
      } else {
        ASSERT_NEAR(out[2 * i], samples[2 * i] * c.left, 1.0 + std::abs(samples[2 * i]) * 1e-4);
        ASSERT_NEAR(out[2 * i + 1], samples[2 * i + 1] * c.right, 1.0 + std::abs(samples[2 * i + 1]) * 1e-4);
      }
    }
    b->Release();
  }
}

TEST_F(DirectSoundTest, SumsSaturateAndFormatsConvert) {
  IDirectSoundBuffer* a = Make(Pcm(2, 44100, 16), 16);
  IDirectSoundBuffer* b = Make(Pcm(2, 44100, 16), 16);
  Fill(a, {30000, -30000, 20000, -20000, 100, -100, 0, 0});
  Fill(b, {30000, -30000, 20000, -20000, 100, -100, 0, 0});
  // Mono 8-bit: unsigned, 128 is silence, expanded to 16 bits and copied to both sides.
  IDirectSoundBuffer* c = Make(Pcm(1, 44100, 8), 4);
  void* p1 = nullptr;
  DWORD n1 = 0;
  ASSERT_EQ(c->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DS_OK);
  const uint8_t bytes[4] = {128, 129, 127, 128};
  std::memcpy(p1, bytes, 4);
  c->Unlock(p1, n1, nullptr, 0);
  for (auto* x : {a, b, c}) ASSERT_EQ(x->Play(0, 0, 0), DS_OK);
  std::vector<int16_t> out = Mix(4);
  EXPECT_EQ(out, (std::vector<int16_t>{32767, -32768, 32767, -32768, 200 - 256, -200 - 256, 0, 0}));
  for (auto* x : {a, b, c}) x->Release();
}

TEST_F(DirectSoundTest, HalfRateBufferIsStretchedByInterpolation) {
  IDirectSoundBuffer* b = Make(Pcm(1, 22050, 16), 8);
  Fill(b, {0, 1000, 2000, 3000});
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<int16_t> out = Mix(8);
  const int16_t expected[8] = {0, 500, 1000, 1500, 2000, 2500, 3000, 1500};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(out[2 * i], expected[i]) << i;
  b->Release();
}

TEST_F(DirectSoundTest, LockWrapsIntoTwoPartsAndCursorsFollowTheClock) {
  IDirectSoundBuffer* b = Make(Pcm(2, 44100, 16), 44100 * 4);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0;
  DWORD n2 = 0;
  ASSERT_EQ(b->Lock(44100 * 4 - 100, 300, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 100u);
  EXPECT_EQ(n2, 200u);
  EXPECT_NE(p2, nullptr);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  // A wrapping range without a place for the second part is refused.
  EXPECT_EQ(b->Lock(44100 * 4 - 100, 300, &p1, &n1, nullptr, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(44100 * 4, 4, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);

  DWORD play = 1;
  DWORD write = 0;
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 0u);
  EXPECT_GT(write, play);
  m_clock.Advance(250);
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 11025u * 4);
  // Looping wraps the cursor; the status says so.
  m_clock.Advance(1000);
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
  EXPECT_EQ(play, 11025u * 4);
  DWORD status = 0;
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  // Without looping the buffer stops at its end by itself.
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  m_clock.Advance(1000);
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status & DSBSTATUS_PLAYING, 0u);
  // Positions inside a frame are rounded down to it.
  ASSERT_EQ(b->SetCurrentPosition(4003), DS_OK);
  ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
  EXPECT_EQ(play, 4000u);
  EXPECT_EQ(b->SetCurrentPosition(44100 * 4), DSERR_INVALIDPARAM);
  b->Release();
}

// Frames nobody hears (the null output catching up with no capture) only move the cursors, and they move
// exactly as they do when the same frames are mixed: at other rates too, wrapping when looping, stopping at
// the end when not.
TEST_F(DirectSoundTest, CursorsMoveAlikeWhetherTheMixIsHeardOrNot) {
  struct Case {
    DWORD rate;
    DWORD playFlags;
  };
  for (const Case c : {Case{44100, DSBPLAY_LOOPING}, Case{22050, DSBPLAY_LOOPING}, Case{48000, DSBPLAY_LOOPING},
                       Case{11025, 0}, Case{44100, 0}}) {
    SCOPED_TRACE(::testing::Message() << c.rate << " Hz, flags " << c.playFlags);
    std::vector<std::pair<DWORD, DWORD>> seen[2];  // play cursor and status after each step
    for (int heard = 0; heard < 2; ++heard) {
      platform::testing::SetAudioCaptureForTesting(heard ? 44100 * 4 : 0);
      IDirectSoundBuffer* b = Make(Pcm(2, c.rate, 16), c.rate * 4 / 3);  // a third of a second
      Fill(b, std::vector<int16_t>(c.rate / 3 * 2, 1000));
      ASSERT_EQ(b->Play(0, 0, c.playFlags), DS_OK);
      for (uint32_t ms : {7u, 100u, 113u, 250u}) {
        m_clock.Advance(ms);
        DWORD play = 0;
        DWORD status = 0;
        ASSERT_EQ(b->GetCurrentPosition(&play, nullptr), DS_OK);
        ASSERT_EQ(b->GetStatus(&status), DS_OK);
        seen[heard].emplace_back(play, status & DSBSTATUS_PLAYING);
      }
      b->Release();
    }
    platform::testing::SetAudioCaptureForTesting(0);
    EXPECT_EQ(seen[0], seen[1]);
    EXPECT_EQ(seen[0].back().second, c.playFlags ? DWORD{DSBSTATUS_PLAYING} : 0u);
  }
}

// The mixer never reads bytes that a locker may be writing on another thread: what is written reaches the
// mix at Unlock, and a part handed out holds what the buffer held.
TEST_F(DirectSoundTest, LockedBytesReachTheMixAtUnlock) {
  IDirectSoundBuffer* b = Make(Pcm(2, 44100, 16), 4000);
  Fill(b, std::vector<int16_t>(2000, 1000));
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0;
  DWORD n2 = 0;
  ASSERT_EQ(b->Lock(3000, 2000, &p1, &n1, &p2, &n2, 0), DS_OK);
  ASSERT_EQ(n1, 1000u);
  ASSERT_EQ(n2, 1000u);
  int16_t first = 0;
  std::memcpy(&first, p1, 2);
  EXPECT_EQ(first, 1000);
  std::vector<int16_t> loud(500, 3000);
  std::memcpy(p1, loud.data(), n1);
  std::memcpy(p2, loud.data(), n2);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  std::vector<int16_t> before = Mix(1000);
  for (int16_t v : before) ASSERT_EQ(v, 1000);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  std::vector<int16_t> after = Mix(1000);
  for (size_t i = 0; i < after.size(); ++i) {
    const size_t frame = i / 2;  // frames 0-249 and 750-999 of the buffer were rewritten
    ASSERT_EQ(after[i], frame < 250 || frame >= 750 ? 3000 : 1000) << "sample " << i;
  }
  b->Release();
}

// The same for a new buffer locked whole, as streams are for their first silence: the parts read as the
// silence it was created with, the mix hears that silence until Unlock, and a second lock taken meanwhile
// commits with its own Unlock. A wrong part is refused and leaves the lock out.
TEST_F(DirectSoundTest, NewBufferLockedWholeIsSilentUntilUnlock) {
  constexpr DWORD kBytes = 4000;
  IDirectSoundBuffer* b = Make(Pcm(2, 44100, 16), kBytes);
  void* p1 = nullptr;
  void* p2 = nullptr;
  DWORD n1 = 0;
  DWORD n2 = 0;
  ASSERT_EQ(b->Lock(0, kBytes, &p1, &n1, &p2, &n2, 0), DS_OK);
  ASSERT_EQ(n1, kBytes);
  EXPECT_EQ(p2, nullptr);
  const std::vector<uint8_t> zeros(kBytes, 0);
  EXPECT_EQ(std::memcmp(p1, zeros.data(), kBytes), 0);
  std::vector<int16_t> loud(kBytes / 2, 3000);
  std::memcpy(p1, loud.data(), kBytes);
  void* q1 = nullptr;
  void* q2 = nullptr;
  DWORD m1 = 0;
  DWORD m2 = 0;
  ASSERT_EQ(b->Lock(3000, 2000, &q1, &m1, &q2, &m2, 0), DS_OK);  // wraps: frames 750-999, then 0-249
  ASSERT_EQ(m1, 1000u);
  ASSERT_EQ(m2, 1000u);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  for (int16_t v : Mix(1000)) ASSERT_EQ(v, 0);
  int16_t stray = 0;
  EXPECT_EQ(b->Unlock(&stray, 2, nullptr, 0), DSERR_INVALIDPARAM);
  ASSERT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  std::vector<int16_t> soft(500, 1000);
  std::memcpy(q1, soft.data(), m1);
  std::memcpy(q2, soft.data(), m2);
  for (int16_t v : Mix(1000)) ASSERT_EQ(v, 0);  // the second lock is still out
  ASSERT_EQ(b->Unlock(q1, m1, q2, m2), DS_OK);
  std::vector<int16_t> after = Mix(1000);
  for (size_t i = 0; i < after.size(); ++i) {
    const size_t frame = i / 2;
    ASSERT_EQ(after[i], frame < 250 || frame >= 750 ? 1000 : 3000) << "sample " << i;
  }
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DSERR_INVALIDPARAM);  // no lock is out any more
  b->Release();
}

TEST_F(DirectSoundTest, ControlsNeedTheirCapabilityFlag) {
  IDirectSoundBuffer* plain = Make(Pcm(2, 44100, 16), 400, DSBCAPS_GETCURRENTPOSITION2);
  LONG value = 0;
  DWORD frequency = 0;
  EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->GetPan(&value), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetFrequency(22050), DSERR_CONTROLUNAVAIL);
  plain->Release();

  IDirectSoundBuffer* full =
      Make(Pcm(2, 44100, 16), 400, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_CTRLFREQUENCY);
  EXPECT_EQ(full->SetVolume(-10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(full->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(full->SetPan(10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(full->SetFrequency(50), DSERR_INVALIDPARAM);
  ASSERT_EQ(full->SetFrequency(22050), DS_OK);
  ASSERT_EQ(full->GetFrequency(&frequency), DS_OK);
  EXPECT_EQ(frequency, 22050u);
  ASSERT_EQ(full->SetFrequency(DSBFREQUENCY_ORIGINAL), DS_OK);
  ASSERT_EQ(full->GetFrequency(&frequency), DS_OK);
  EXPECT_EQ(frequency, 44100u);
  EXPECT_EQ(full->SetFormat(nullptr), DSERR_INVALIDCALL);
  full->Release();
}

TEST_F(DirectSoundTest, RefusesFormatsItCannotMix) {
  const WAVEFORMATEX bad[] = {
      {3, 2, 44100, 352800, 8, 32, 0},                  // float
      {WAVE_FORMAT_PCM, 6, 44100, 529200, 12, 16, 0},   // six channels
      {WAVE_FORMAT_PCM, 2, 44100, 176400, 2, 16, 0},    // wrong block alignment
      {WAVE_FORMAT_PCM, 2, 44100, 1000, 4, 16, 0},      // wrong byte rate
      {WAVE_FORMAT_PCM, 2, 0, 0, 4, 16, 0},             // no rate
  };
  for (const WAVEFORMATEX& f : bad) {
    WAVEFORMATEX copy = f;
    DSBUFFERDESC desc{};
    desc.dwSize = DSBUFFERDESC_WIN32_SIZE;
    desc.dwBufferBytes = 4096;
    desc.lpwfxFormat = &copy;
    IDirectSoundBuffer* b = nullptr;
    EXPECT_EQ(m_ds->CreateSoundBuffer(&desc, &b, nullptr), DSERR_BADFORMAT);
    EXPECT_EQ(b, nullptr);
  }
}

TEST_F(DirectSoundTest, StopWithFadeStopsAtOnceWhileTheMixFadesWhatCameNext) {
  // 400 frames, each telling its index apart; played looping, so the fade's 882 frames wrap twice.
  constexpr int kFrames = 400;
  std::vector<int16_t> samples;
  for (int k = 0; k < kFrames; ++k) {
    samples.push_back(static_cast<int16_t>(10000 + 10 * k));
    samples.push_back(static_cast<int16_t>(-10000 - 10 * k));
  }
  IDirectSoundBuffer* b = Make(Pcm(2, 44100, 16), kFrames * 4);
  Fill(b, samples);
  ASSERT_EQ(b->SetVolume(-600), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  Mix(100);
  const uint64_t before = m_clock.NowMs();
  ASSERT_EQ(platform::StopSoundBufferWithFade(b, 20), DS_OK);
  // Stopped as Stop leaves it, without waiting for the fade.
  EXPECT_EQ(m_clock.NowMs(), before);
  DWORD status = 1, play = 0, write = 0;
  LONG volume = 0;
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(b->GetVolume(&volume), DS_OK);
  EXPECT_EQ(volume, -600);
  ASSERT_EQ(b->GetCurrentPosition(&play, &write), DS_OK);
  EXPECT_EQ(play, 100u * 4);
  // Frame i of the mix is source frame 100 + i at v - t x step, t the whole milliseconds so far.
  const std::vector<int16_t> out = Mix(882 + 100);
  const LONG step = (-600 + 10000) / 20;
  for (size_t i = 0; i < 882; ++i) {
    const double gain = std::pow(10.0, (-600 - static_cast<LONG>(i * 1000 / 44100) * step) / 2000.0);
    const size_t k = (100 + i) % kFrames;
    ASSERT_NEAR(out[2 * i], samples[2 * k] * gain, 1.0 + std::abs(samples[2 * k]) * 1e-4) << i;
    ASSERT_NEAR(out[2 * i + 1], samples[2 * k + 1] * gain, 1.0 + std::abs(samples[2 * k]) * 1e-4) << i;
  }
  for (size_t i = 882; i < out.size() / 2; ++i) ASSERT_TRUE(out[2 * i] == 0 && out[2 * i + 1] == 0) << i;

  // Played again at once, the buffer is heard beside the rest of its fade.
  ASSERT_EQ(b->SetVolume(0), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(platform::StopSoundBufferWithFade(b, 20), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  const std::vector<int16_t> both = Mix(1);
  EXPECT_EQ(both[0], 2 * samples[200]);
  // Resumed after its fade was ended, it is heard once.
  ASSERT_EQ(platform::StopSoundBufferWithFade(b, 20), DS_OK);
  ASSERT_EQ(platform::EndSoundBufferFade(b), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  const std::vector<int16_t> once = Mix(1);
  EXPECT_EQ(once[0], samples[202]);
  ASSERT_EQ(b->Stop(), DS_OK);
  Mix(882);

  // A sound that ends inside the fade ends its fade there; one not playing leaves nothing to hear.
  ASSERT_EQ(b->SetCurrentPosition((kFrames - 10) * 4), DS_OK);
  ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
  ASSERT_EQ(platform::StopSoundBufferWithFade(b, 20), DS_OK);
  const std::vector<int16_t> end = Mix(20);
  EXPECT_EQ(end[0], samples[2 * (kFrames - 10)]);
  EXPECT_EQ(end[2 * 9], samples[2 * (kFrames - 1)]);
  for (size_t i = 10; i < 20; ++i) EXPECT_EQ(end[2 * i], 0) << i;
  ASSERT_EQ(platform::StopSoundBufferWithFade(b, 20), DS_OK);
  const std::vector<int16_t> quiet = Mix(10);
  EXPECT_EQ(quiet, std::vector<int16_t>(20, 0));

  // Unheard (the null output catching up with the clock), a fade runs its course all the same: heard
  // afterwards, it has ended.
  ASSERT_EQ(b->SetCurrentPosition(0), DS_OK);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(platform::StopSoundBufferWithFade(b, 20), DS_OK);
  platform::MixAudioForTesting(nullptr, 500);
  platform::MixAudioForTesting(nullptr, 382);
  EXPECT_EQ(Mix(10), std::vector<int16_t>(20, 0));
  b->Release();
}

TEST_F(DirectSoundTest, LostBufferRefusesUntilRestored) {
  IDirectSoundBuffer* b = Make(Pcm(2, 44100, 16), 400);
  ASSERT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  platform::LoseSoundBuffersForTesting();
  DWORD status = 0;
  ASSERT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, DSBSTATUS_BUFFERLOST);
  void* p1 = nullptr;
  DWORD n1 = 0;
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(b->Lock(0, 4, &p1, &n1, nullptr, nullptr, 0), DSERR_BUFFERLOST);
  platform::InjectFailure("RestoreSoundBuffer", 1);
  EXPECT_EQ(b->Restore(), DSERR_BUFFERLOST);
  EXPECT_EQ(b->Restore(), DS_OK);
  EXPECT_EQ(b->Play(0, 0, 0), DS_OK);
  b->Release();
}

TEST_F(DirectSoundTest, InactiveWindowSilencesBuffersWithoutGlobalFocus) {
  IDirectSoundBuffer* local = Make(Pcm(1, 44100, 16), 8, DSBCAPS_CTRLVOLUME);
  IDirectSoundBuffer* global = Make(Pcm(1, 44100, 16), 8, DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS);
  Fill(local, {1000, 1000, 1000, 1000});
  Fill(global, {10, 10, 10, 10});
  local->Play(0, 0, DSBPLAY_LOOPING);
  global->Play(0, 0, DSBPLAY_LOOPING);
  EXPECT_EQ(Mix(1)[0], 1010);
  platform::SetSoundFocus(FakeWindow(0x100), false);
  EXPECT_EQ(Mix(1)[0], 10);
  // The silent buffer's cursor still ran.
  DWORD play = 0;
  local->GetCurrentPosition(&play, nullptr);
  EXPECT_EQ(play, 4u);
  platform::SetSoundFocus(FakeWindow(0x100), true);
  EXPECT_EQ(Mix(1)[0], 1010);
  local->Release();
  global->Release();
}

TEST_F(DirectSoundTest, PrimaryBufferAndCooperativeLevels) {
  DSBUFFERDESC desc{};
  desc.dwSize = DSBUFFERDESC_WIN32_SIZE;
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRLVOLUME;
  IDirectSoundBuffer* primary = nullptr;
  ASSERT_EQ(m_ds->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
  WAVEFORMATEX f = Pcm(2, 44100, 16);
  EXPECT_EQ(primary->SetFormat(&f), DS_OK);
  EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ASSERT_EQ(m_ds->SetCooperativeLevel(FakeWindow(0x100), DSSCL_NORMAL), DS_OK);
  EXPECT_EQ(primary->SetFormat(&f), DSERR_PRIOLEVELNEEDED);
  // The primary volume is the master volume of the mix.
  IDirectSoundBuffer* b = Make(Pcm(1, 44100, 16), 4);
  Fill(b, {20000, 20000});
  b->Play(0, 0, DSBPLAY_LOOPING);
  ASSERT_EQ(primary->SetVolume(-10000), DS_OK);
  EXPECT_EQ(Mix(1)[0], 0);
  b->Release();
  primary->Release();

  DSCAPS caps{};
  caps.dwSize = sizeof(caps);
  ASSERT_EQ(m_ds->GetCaps(&caps), DS_OK);
  EXPECT_TRUE(caps.dwFlags & DSCAPS_SECONDARY16BIT);
  EXPECT_EQ(caps.dwMaxHwMixingAllBuffers, 0u);
  caps.dwSize = 20;
  EXPECT_EQ(m_ds->GetCaps(&caps), DSERR_INVALIDPARAM);
}

TEST_F(DirectSoundTest, DeviceLifetimeAndComRules) {
  // CoCreateInstance needs COM on the thread; Initialize comes once, before anything else.
  void* object = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound, &object),
            CO_E_NOTINITIALIZED);
  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  ASSERT_EQ(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound, &object), S_OK);
  auto* ds = static_cast<IDirectSound*>(object);
  EXPECT_EQ(ds->SetCooperativeLevel(FakeWindow(1), DSSCL_NORMAL), DSERR_UNINITIALIZED);
  EXPECT_EQ(ds->Initialize(nullptr), DS_OK);
  EXPECT_EQ(ds->Initialize(nullptr), DSERR_ALREADYINITIALIZED);
  void* buffer = nullptr;
  EXPECT_EQ(ds->QueryInterface(IID_IDirectSoundBuffer, &buffer), E_NOINTERFACE);
  EXPECT_EQ(ds->Release(), 0u);
  CoUninitialize();

  // A buffer outliving its device answers every call with "uninitialised".
  IDirectSoundBuffer* b = Make(Pcm(2, 44100, 16), 400);
  m_ds->Release();
  m_ds = nullptr;
  EXPECT_EQ(b->Play(0, 0, 0), DSERR_UNINITIALIZED);
  EXPECT_EQ(b->Release(), 0u);
}

}  // namespace
