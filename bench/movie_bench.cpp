// Movie playback: decoding a 640 x 480, 30 fps MPEG-1 movie through the filter graph and copying every frame
// into texture memory as the texture renderer does, as a share of one core (processor time over the movie's
// length; goal under 0.25), beside the ffmpeg command's own single-threaded decode of the same file to raw
// frames, timed the same way in the same run (goal: ours within 1.3 times of it).
// BM_MovieOpenFromPack/preloaded:<0|1>: the sample game's film opened from its pack (build/gamedir) through
// the engine's file layer, as the movie layer opens it, and started (Run returns at once; the streaming thread
// decodes the first frame and starts the clock): the calling thread's (the game thread's) share of the movie
// layer's open. With preloaded:1 the
// file pool has read the movie ahead, as the story's look-ahead asks it to. The texture creation of the
// engine's renderer is not in it (the renderer here writes to plain memory), and the sound track goes to the
// null output, as in the headless soak. Real time in milliseconds;
// "thread_cpu_ms" is the calling thread's own processor time.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "base/file/file_pool.h"
#include "platform/dshow/dshow.h"
#include "platform/dshow/testing/movie_writer.h"
#include "platform/dsound.h"
#include "platform/win_thread.h"
#include "platform/win_time.h"
#include "sound/multimedia/direct_show.h"
#include "sound/multimedia/texture_renderer.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 300;  // ten seconds
constexpr double kSeconds = kFrames / 30.0;

const std::filesystem::path& MovieFile() {
  static const std::filesystem::path path = [] {
    platform::testing::MovieSpec recipe;
    recipe.width = kWidth;
    recipe.height = kHeight;
    recipe.frames = kFrames;
    recipe.sound = false;
    const std::vector<uint8_t> bytes = platform::testing::MakeMovie(recipe);
    std::filesystem::path p = std::filesystem::temp_directory_path() / "movie_bench.mpg";
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p;
  }();
  return path;
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double ChildrenCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Takes the 24-bit frames and writes them into a texture-sized A8R8G8B8 block, as the texture renderer does.
class UploadRenderer : public CBaseVideoRenderer {
 public:
  UploadRenderer() : CBaseVideoRenderer(CLSID{}, "bench", nullptr, nullptr), m_texture(1024 * 512) {}
  HRESULT CheckMediaType(const CMediaType* type) override {
    return *type->Subtype() == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    VuskGameSDK4th::Base::Multimedia::CopyFrameToTexture(bytes, static_cast<size_t>(sample->GetActualDataLength()),
                                                         kWidth, kHeight, kWidth * 3, false,
                                                         reinterpret_cast<uint8_t*>(m_texture.data()), 1024 * 4,
                                                         kWidth, kHeight, 21);
    ++frames;
    return S_OK;
  }
  std::atomic<int> frames{0};

 private:
  std::vector<uint32_t> m_texture;
};

void BM_MovieDecodeAndUpload(benchmark::State& state) {
  const std::string file = MovieFile().string();
  platform::VirtualClock clock(1000);
  platform::SetClockForTesting(&clock);
  CoInitialize(nullptr);
  double cpu = 0.0;
  for (auto _ : state) {
    IGraphBuilder* graph = nullptr;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    auto* renderer = new UploadRenderer();
    graph->AddFilter(renderer, u"TEXTURERENDERER");
    const std::u16string wide(file.begin(), file.end());
    const double start = ProcessCpuSeconds();
    if (FAILED(graph->RenderFile(wide.c_str(), nullptr))) {
      state.SkipWithError("the movie cannot be played");
      graph->Release();
      renderer->Release();
      break;
    }
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    control->Run();
    OAFilterState running = State_Stopped;
    control->GetState(-1, &running);  // cued: the clock has started
    // Every frame is due at once: the streaming thread works without waiting, so processor time is its work.
    clock.Advance(static_cast<uint64_t>(kSeconds * 1000) + 1000);
    LONG code = 0;
    events->WaitForCompletion(-1, &code);
    cpu += ProcessCpuSeconds() - start;
    if (renderer->frames.load() < kFrames) state.SkipWithError("frames were lost");
    control->Release();
    events->Release();
    graph->Release();
    renderer->Release();
  }
  CoUninitialize();
  platform::SetClockForTesting(nullptr);
  state.counters["core_share"] = cpu / (kSeconds * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MovieDecodeAndUpload)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FfmpegCommandDecode(benchmark::State& state) {
  if (std::system("command -v ffmpeg > /dev/null 2>&1") != 0) {
    state.SkipWithError("the ffmpeg command is not installed (Debian package ffmpeg)");
    return;
  }
  const std::string raw = (std::filesystem::temp_directory_path() / "movie_bench_ref.raw").string();
  const std::string command = "ffmpeg -nostdin -v quiet -threads 1 -i '" + MovieFile().string() +
                              "' -f rawvideo -pix_fmt bgr24 -y '" + raw + "'";
  double cpu = 0.0;
  for (auto _ : state) {
    const double start = ChildrenCpuSeconds();
    if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    cpu += ChildrenCpuSeconds() - start;
  }
  std::filesystem::remove(raw);
  state.counters["core_share"] = cpu / (kSeconds * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_FfmpegCommandDecode)->Unit(benchmark::kMillisecond)->Iterations(3);

double ThreadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Counts the frames handed over; takes the film's 24-bit frames.
class CountingRenderer : public CBaseVideoRenderer {
 public:
  CountingRenderer() : CBaseVideoRenderer(CLSID{}, "bench", nullptr, nullptr) {}
  HRESULT CheckMediaType(const CMediaType* type) override {
    return *type->Subtype() == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
  }
  HRESULT DoRenderSample(IMediaSample*) override {
    ++frames;
    return S_OK;
  }
  std::atomic<int> frames{0};
};

void BM_MovieOpenFromPack(benchmark::State& state) {
  namespace file = VuskGameSDK4th::Base::File;
  const char* const kFilm = "mov\\film.mpg";
  const bool preloaded = state.range(0) != 0;
  std::error_code error;
  std::filesystem::current_path(SAMPLE_GAME_DIR, error);
  if (error || !std::filesystem::exists("mov.pak")) return state.SkipWithError("no built game folder");
  // No sound device, as in the headless soak: the sound track goes to the null output.
  platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
  // The engine's movie opener (packs, the file pool) is installed with the graph makers.
  VuskGameSDK4th::Base::Multimedia::CDirectShowManager::GetInstance();
  file::CFilePool& pool = file::CFilePool::GetInstance();
  CoInitialize(nullptr);
  double cpu = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    pool.Clear();
    if (preloaded) {
      pool.PreloadFile(kFilm);
      while (pool.GetLoadedCount() < 1) ::usleep(1000);
    }
    state.ResumeTiming();
    const double cpuStart = ThreadCpuMs();
    IGraphBuilder* graph = nullptr;
    CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                     reinterpret_cast<void**>(&graph));
    auto* renderer = new CountingRenderer();
    graph->AddFilter(renderer, u"TEXTURERENDERER");
    IBaseFilter* source = nullptr;
    IPin* pin = nullptr;
    if (FAILED(graph->AddSourceFilter(u"mov\\film.mpg", u"SOURCE", &source)) ||
        FAILED(source->FindPin(u"Output", &pin)) || FAILED(graph->Render(pin))) {
      state.SkipWithError("the film cannot be played");
      if (pin) pin->Release();
      if (source) source->Release();
      graph->Release();
      renderer->Release();
      break;
    }
    IMediaControl* control = nullptr;
    IMediaPosition* position = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&position));
    REFTIME duration = 0;
    if (SUCCEEDED(position->get_Duration(&duration))) position->put_StopTime(duration);
    control->Run();
    cpu += ThreadCpuMs() - cpuStart;
    state.PauseTiming();
    // The streaming thread cues the graph and hands the first frame over at its time.
    while (renderer->frames.load() < 1) std::this_thread::yield();
    control->Stop();
    control->Release();
    position->Release();
    pin->Release();
    source->Release();
    graph->Release();
    renderer->Release();
    state.ResumeTiming();
  }
  pool.Clear();
  CoUninitialize();
  state.counters["thread_cpu_ms"] = cpu / static_cast<double>(state.iterations());
}
BENCHMARK(BM_MovieOpenFromPack)->ArgName("preloaded")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
