// Movie playback: decoding a 640 x 480, 30 fps MPEG-1 movie through the filter graph and writing every frame into
// texture memory as the texture renderer does (the decoded picture converted straight into it), as a share of one core
// (processor time over the movie's length; goal under 0.25), beside the same work done straight with the libraries in
// the same process: libavformat reads the file, libavcodec decodes it on one thread and libswscale converts every frame
// into the same texture-sized A8R8G8B8 block, timed the same way in the same run (goal: ours within 1.3 times).
// BM_MovieOpenFromPack/preloaded:<0|1>: the sample game's film opened from its pack (build/gamedir) through
// the engine's file layer, as the movie layer opens it, and started (Run returns at once; the streaming thread
// decodes the first frame and starts the clock): the calling thread's (the game thread's) share of the movie
// layer's open. With preloaded:1 the
// file pool has read the movie ahead, as the story's look-ahead asks it to. The texture creation of the
// engine's renderer is not in it (the renderer here writes to plain memory), and the sound track goes to the
// null output, as in the headless soak. Real time in milliseconds;
// "thread_cpu_ms" is the calling thread's own processor time.

#include <benchmark/benchmark.h>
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

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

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

// Takes the 24-bit frames and writes them into a texture-sized A8R8G8B8 block, as the texture renderer does.
class UploadRenderer : public CBaseVideoRenderer {
 public:
  UploadRenderer() : CBaseVideoRenderer(CLSID{}, "bench", nullptr, nullptr), m_texture(1024 * 512) {}
  HRESULT CheckMediaType(const CMediaType* type) override {
    return *type->Subtype() == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    if (VuskGameSDK4th::Base::Multimedia::WriteSampleToTexture(sample, kWidth, kHeight, kWidth * 3, false,
                                                               reinterpret_cast<uint8_t*>(m_texture.data()),
                                                               1024 * 4, kWidth, kHeight, 21))
      ++frames;
    return S_OK;
  }
  std::atomic<int> frames{0};

 private:
  std::vector<uint32_t> m_texture;
};

// One play of the movie through the filter graph into the upload renderer; the processor time of the whole
// process from the opening of the file to the end of playback is added to *cpu. Null when it played
// every frame, else what went wrong.
const char* PlayThroughGraph(platform::VirtualClock& clock, const std::string& file, double* cpu) {
  IGraphBuilder* graph = nullptr;
  CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                   reinterpret_cast<void**>(&graph));
  auto* renderer = new UploadRenderer();
  graph->AddFilter(renderer, u"TEXTURERENDERER");
  const std::u16string wide(file.begin(), file.end());
  const double start = ProcessCpuSeconds();
  if (FAILED(graph->RenderFile(wide.c_str(), nullptr))) {
    graph->Release();
    renderer->Release();
    return "the movie cannot be played";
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
  *cpu += ProcessCpuSeconds() - start;
  const bool whole = renderer->frames.load() >= kFrames;
  control->Release();
  events->Release();
  graph->Release();
  renderer->Release();
  return whole ? nullptr : "frames were lost";
}

// The peer's play: demux, decode (one thread, as the engine's decoder runs) and convert each frame into the
// texture block with the libraries themselves, no filter graph, no process of its own.
const char* PlayWithLibraries(const std::string& file, std::vector<uint32_t>& texture, double* cpu) {
  const double start = ProcessCpuSeconds();
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, file.c_str(), nullptr, nullptr) != 0 ||
      avformat_find_stream_info(format, nullptr) < 0) {
    avformat_close_input(&format);
    return "the movie cannot be opened";
  }
  const int stream = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  const AVCodec* codec = stream >= 0 ? avcodec_find_decoder(format->streams[stream]->codecpar->codec_id) : nullptr;
  AVCodecContext* decoder = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
  if (decoder == nullptr || avcodec_parameters_to_context(decoder, format->streams[stream]->codecpar) < 0) {
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return "no decoder";
  }
  decoder->thread_count = 1;
  avcodec_open2(decoder, codec, nullptr);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  int frames = 0;
  uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(texture.data()), nullptr, nullptr, nullptr};
  const int pitches[4] = {1024 * 4, 0, 0, 0};
  auto receive = [&] {
    while (avcodec_receive_frame(decoder, frame) == 0) {
      sws = sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                 frame->width, frame->height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr,
                                 nullptr);
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, pitches);
      ++frames;
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream && avcodec_send_packet(decoder, packet) == 0) receive();
    av_packet_unref(packet);
  }
  avcodec_send_packet(decoder, nullptr);
  receive();
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&decoder);
  avformat_close_input(&format);
  *cpu += ProcessCpuSeconds() - start;
  benchmark::DoNotOptimize(texture.data());
  return frames >= kFrames ? nullptr : "frames were lost";
}

// Each side plays the movie once untimed before its timed plays: the libraries' one-time set-up (the
// decoder's and the converter's tables) falls on neither, whichever side runs first.
void BM_MovieDecodeAndUpload(benchmark::State& state) {
  const std::string file = MovieFile().string();
  platform::VirtualClock clock(1000);
  platform::SetClockForTesting(&clock);
  CoInitialize(nullptr);
  double warmUp = 0.0, cpu = 0.0;
  const char* error = PlayThroughGraph(clock, file, &warmUp);
  for (auto _ : state) {
    if (error != nullptr || (error = PlayThroughGraph(clock, file, &cpu)) != nullptr) {
      state.SkipWithError(error);
      break;
    }
  }
  CoUninitialize();
  platform::SetClockForTesting(nullptr);
  state.counters["core_share"] = cpu / (kSeconds * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MovieDecodeAndUpload)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LibrariesDecodeAndConvert(benchmark::State& state) {
  const std::string file = MovieFile().string();
  std::vector<uint32_t> texture(1024 * 512);
  double warmUp = 0.0, cpu = 0.0;
  const char* error = PlayWithLibraries(file, texture, &warmUp);
  for (auto _ : state) {
    if (error != nullptr || (error = PlayWithLibraries(file, texture, &cpu)) != nullptr) {
      state.SkipWithError(error);
      break;
    }
  }
  state.counters["core_share"] = cpu / (kSeconds * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_LibrariesDecodeAndConvert)->Unit(benchmark::kMillisecond)->Iterations(10);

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
