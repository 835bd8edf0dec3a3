// The mixer with 16 playing streams, as a share of one core per second of sound, and the Ogg decoder
// against the Ogg Vorbis library's own file decoder called in the same process, both writing the raw
// 16-bit PCM to a file in 4 KiB pieces on one thread.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <vorbis/vorbisfile.h>

#include "base/file/file_impl.h"
#include "platform/dsound.h"
#include "platform/testing/hooks.h"
#include "platform/win_time.h"
#include "sound/audio_file.h"
#include "sound/direct_sound_manager.h"
#include "sound/wave_sound.h"
#include "sound/testing/ogg_fixture.h"

namespace {

constexpr size_t kSeconds = 10;
constexpr size_t kRate = 44100;

// 16 looping buffers of three seconds, like the rings of 16 playing streams, each at its own volume and
// pan. The clock stands still, so only the explicit mix runs.
void MixStreams(benchmark::State& state, WAVEFORMATEX format) {
  platform::VirtualClock clock(1000);
  platform::SetClockForTesting(&clock);
  platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
  IDirectSound* ds = nullptr;
  if (DirectSoundCreate(nullptr, &ds, nullptr) != DS_OK) {
    state.SkipWithError("no device");
    return;
  }
  ds->SetCooperativeLevel(reinterpret_cast<HWND>(1), DSSCL_PRIORITY);
  std::mt19937 random(7);
  std::vector<IDirectSoundBuffer*> buffers;
  for (int i = 0; i < 16; ++i) {
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = format.nAvgBytesPerSec * 3;
    desc.lpwfxFormat = &format;
    IDirectSoundBuffer* b = nullptr;
    ds->CreateSoundBuffer(&desc, &b, nullptr);
    void* p1 = nullptr;
    DWORD n1 = 0;
    b->Lock(0, desc.dwBufferBytes, &p1, &n1, nullptr, nullptr, 0);
    for (DWORD k = 0; k < n1; ++k) static_cast<uint8_t*>(p1)[k] = static_cast<uint8_t>(random());
    b->Unlock(p1, n1, nullptr, 0);
    b->SetVolume(-static_cast<LONG>(i * 150));
    b->SetPan(static_cast<LONG>(i * 1000) - 8000);
    b->Play(0, 0, DSBPLAY_LOOPING);
    buffers.push_back(b);
  }
  std::vector<int16_t> out(4096 * 2);
  for (auto _ : state) {
    for (size_t done = 0; done < kSeconds * kRate; done += 4096) platform::MixAudioForTesting(out.data(), 4096);
    benchmark::DoNotOptimize(out.data());
  }
  // Core time per second of sound: under 0.01 is the goal.
  state.counters["share_of_core"] =
      benchmark::Counter(static_cast<double>(kSeconds), benchmark::Counter::kIsIterationInvariantRate |
                                                            benchmark::Counter::kInvert);
  for (IDirectSoundBuffer* b : buffers) b->Release();
  ds->Release();
  platform::SetClockForTesting(nullptr);
}

void BM_Mix16Streams(benchmark::State& state) { MixStreams(state, {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0}); }
// The general path: other rate, 8-bit mono, interpolated.
void BM_Mix16StreamsConverted(benchmark::State& state) {
  MixStreams(state, {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0});
}
BENCHMARK(BM_Mix16Streams)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Mix16StreamsConverted)->Unit(benchmark::kMillisecond);

// A 60-second sweep, written once.
const std::filesystem::path& OggFile() {
  static const std::filesystem::path path = [] {
    std::filesystem::path p = std::filesystem::temp_directory_path() / "sound_bench_sweep.ogg";
    // The engine reads only inside its data folder: the temporary folder stands for the game's.
    VuskGameSDK4th::Base::File::SetDataRoot(p.parent_path().string());
    std::vector<uint8_t> bytes = soundtest::MakeOggSweep(60.0);
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }();
  return path;
}

void BM_DecodeOgg(benchmark::State& state) {
  const std::string name = OggFile().string();
  const std::string raw = (std::filesystem::temp_directory_path() / "sound_bench_ours.raw").string();
  std::vector<uint8_t> chunk(4096);
  for (auto _ : state) {
    VuskGameSDK4th::Base::Sound::CAudioFile file;
    if (!file.Open(name.c_str())) {
      state.SkipWithError("cannot open the fixture");
      return;
    }
    std::FILE* out = std::fopen(raw.c_str(), "wb");
    bool end = false;
    while (!end) {
      uint32_t n = file.Read(chunk.data(), static_cast<uint32_t>(chunk.size()), false, end);
      std::fwrite(chunk.data(), 1, n, out);
    }
    std::fclose(out);
  }
  std::filesystem::remove(raw);
}
BENCHMARK(BM_DecodeOgg)->Unit(benchmark::kMillisecond)->UseRealTime();

// Opening a streamed sound (a 60-second Ogg file, as the music is) on a device, and closing it again: what
// the game thread spends on a music open, file read and decoder set-up included.
void BM_OpenStreamedOgg(benchmark::State& state) {
  using namespace VuskGameSDK4th::Base::Sound;
  const std::string name = OggFile().string();
  platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
  const HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x5100));
  if (!CDirectSoundManager::GetInstance().Initialize(window, nullptr)) {
    state.SkipWithError("no device");
    return;
  }
  {
    CWaveSound sound(window);
    for (auto _ : state) {
      if (!sound.Open(name.c_str())) {
        state.SkipWithError("cannot open the fixture");
        break;
      }
      sound.Close();
    }
  }
  CDirectSoundManager::GetInstance().Finalize(window);
}
BENCHMARK(BM_OpenStreamedOgg)->Unit(benchmark::kMicrosecond);

// The decoder alone: open (read, header parse, set-up) and close.
void BM_OpenOggDecoder(benchmark::State& state) {
  const std::string name = OggFile().string();
  for (auto _ : state) {
    VuskGameSDK4th::Base::Sound::CAudioFile file;
    if (!file.Open(name.c_str())) {
      state.SkipWithError("cannot open the fixture");
      return;
    }
    benchmark::DoNotOptimize(file.GetLength());
  }
}
BENCHMARK(BM_OpenOggDecoder)->Unit(benchmark::kMicrosecond);

void BM_DecodeOggVorbisfile(benchmark::State& state) {
  const std::string name = OggFile().string();
  const std::string raw = (std::filesystem::temp_directory_path() / "sound_bench_ref.raw").string();
  std::vector<char> chunk(4096);
  for (auto _ : state) {
    OggVorbis_File vorbis;
    if (ov_fopen(name.c_str(), &vorbis) != 0) {
      state.SkipWithError("cannot open the fixture");
      return;
    }
    std::FILE* out = std::fopen(raw.c_str(), "wb");
    int section = 0;
    for (long n; (n = ov_read(&vorbis, chunk.data(), static_cast<int>(chunk.size()), 0, 2, 1, &section)) != 0;) {
      if (n > 0) std::fwrite(chunk.data(), 1, static_cast<size_t>(n), out);
      else if (n != OV_HOLE) break;
    }
    std::fclose(out);
    ov_clear(&vorbis);
  }
  std::filesystem::remove(raw);
}
BENCHMARK(BM_DecodeOggVorbisfile)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
