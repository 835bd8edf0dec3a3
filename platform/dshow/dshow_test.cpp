// The filter graph over FFmpeg: movies made by the tests' own encoders, played on a virtual clock into a
// renderer that records what it is handed.

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/dshow/dshow.h"
#include "platform/dshow/ffmpeg_api.h"
#include "platform/dsound.h"
#include "platform/profile.h"
#include "platform/testing/audio_capture.h"
#include "platform/dshow/testing/movie_writer.h"
#include "platform/testing/wait_for.h"
#include "platform/win_thread.h"
#include "platform/win_time.h"

namespace {

using platform::testing::MovieSpec;
using platform::testing::WaitFor;

// While closed, reads wait for it to open.
class ReadGate {
 public:
  void Close() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
  }
  void Open() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_open = true;
    }
    m_opened.notify_all();
  }
  void Pass() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_opened.wait(lock, [this] { return m_open; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_opened;
  bool m_open = true;
};

class MemoryReader : public platform::IMovieReader {
 public:
  MemoryReader(const std::vector<uint8_t>* bytes, ReadGate* gate) : m_bytes(bytes), m_gate(gate) {}
  size_t Read(void* buffer, size_t size) override {
    m_gate->Pass();
    const size_t n = std::min(size, m_bytes->size() - m_pos);
    if (n) std::memcpy(buffer, m_bytes->data() + m_pos, n);
    m_pos += n;
    return n;
  }
  bool Seek(uint64_t position) override {
    if (position > m_bytes->size()) return false;
    m_pos = static_cast<size_t>(position);
    return true;
  }
  uint64_t Size() override { return m_bytes->size(); }

 private:
  const std::vector<uint8_t>* m_bytes;
  ReadGate* m_gate;
  size_t m_pos = 0;
};

// Takes RGB32 only and notes each frame's number and time.
class RecordingRenderer : public CBaseVideoRenderer {
 public:
  RecordingRenderer() : CBaseVideoRenderer(CLSID{}, "test", nullptr, nullptr) {}
  HRESULT CheckMediaType(const CMediaType* type) override {
    if (refuseAll) return E_FAIL;
    if (!(*type->FormatType() == FORMAT_VideoInfo) || !(*type->Subtype() == MEDIASUBTYPE_RGB32)) return E_FAIL;
    return S_OK;
  }
  HRESULT SetMediaType(const CMediaType* type) override {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->Format());
    width = info->bmiHeader.biWidth;
    height = info->bmiHeader.biHeight;
    return S_OK;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    BYTE* bytes = nullptr;
    sample->GetPointer(&bytes);
    const long pitch = width * 4;
    EXPECT_GE(sample->GetActualDataLength(), pitch * height);
    REFERENCE_TIME start = 0, end = 0;
    sample->GetTime(&start, &end);
    const int number = platform::testing::ReadFrameNumber(bytes + (height - 1) * pitch, -pitch, width, height);
    std::lock_guard<std::mutex> lock(mutex);
    frames.emplace_back(bytes, bytes + pitch * height);
    numbers.push_back(number);
    times.push_back(start);
    count = static_cast<int>(numbers.size());
    return S_OK;
  }
  std::mutex mutex;
  std::vector<int> numbers;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<REFERENCE_TIME> times;
  std::atomic<int> count{0};
  int width = 0, height = 0;
  bool refuseAll = false;
};

// Every picture of the movie as libavcodec decodes it on its own, converted by libswscale to bottom-up
// 32-bit BGRA: what the renderer must be handed.
std::vector<std::vector<uint8_t>> DecoderFrames(const std::vector<uint8_t>& movie) {
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("dshow_reference_" + std::to_string(::getpid()) + ".bin");
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(movie.data()),
                                              static_cast<std::streamsize>(movie.size()));
  std::vector<std::vector<uint8_t>> frames;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) == 0 &&
      avformat_find_stream_info(format, nullptr) >= 0) {
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecParameters* par = format->streams[index]->codecpar;
    AVCodecContext* decoder = avcodec_alloc_context3(avcodec_find_decoder(par->codec_id));
    avcodec_parameters_to_context(decoder, par);
    decoder->thread_count = 1;
    avcodec_open2(decoder, decoder->codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* sws = nullptr;
    auto take = [&] {
      while (avcodec_receive_frame(decoder, frame) == 0) {
        const int w = frame->width, h = frame->height;
        sws = sws_getCachedContext(sws, w, h, static_cast<AVPixelFormat>(frame->format), w, h, AV_PIX_FMT_BGRA,
                                   SWS_BILINEAR, nullptr, nullptr, nullptr);
        // Top row first into rows with room to spare (the converter writes whole blocks of pixels), then
        // bottom-up.
        const size_t row = static_cast<size_t>(w) * 4, padded = row + 256;
        std::vector<uint8_t> rows(padded * h);
        uint8_t* dst[4] = {rows.data(), nullptr, nullptr, nullptr};
        int stride[4] = {static_cast<int>(padded), 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, h, dst, stride);
        std::vector<uint8_t> out(row * h);
        for (size_t y = 0; y < static_cast<size_t>(h); ++y)
          std::memcpy(out.data() + (h - 1 - y) * row, rows.data() + y * padded, row);
        frames.push_back(std::move(out));
      }
    };
    while (av_read_frame(format, packet) == 0) {
      if (packet->stream_index == index) avcodec_send_packet(decoder, packet);
      av_packet_unref(packet);
      take();
    }
    avcodec_send_packet(decoder, nullptr);
    take();
    sws_freeContext(sws);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
  }
  avformat_close_input(&format);
  std::filesystem::remove(path);
  return frames;
}

class FilterGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetClockForTesting(&m_clock);
    platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
    platform::SetMovieOpener([this](const std::string& name) -> std::unique_ptr<platform::IMovieReader> {
      auto it = m_files.find(name);
      if (it == m_files.end()) return nullptr;
      return std::make_unique<MemoryReader>(&it->second, &m_gate);
    });
    platform::SetMovieLogSink([this](const char* line) { m_log.push_back(line); });
    CoInitialize(nullptr);
  }
  void TearDown() override {
    CoUninitialize();
    platform::SetMovieLogSink({});
    platform::SetMovieOpener({});
    platform::dshow::SetFfmpegLibrariesForTesting({});
    platform::SetClockForTesting(nullptr);
    platform::ResetProfile();
  }

  // Builds the graph as the engine does: renderer, source, render of the source's output.
  HRESULT Build(const std::string& name, RecordingRenderer** renderer, bool refuseAll = false) {
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&m_graph));
    if (FAILED(hr)) return hr;
    *renderer = new RecordingRenderer();
    (*renderer)->refuseAll = refuseAll;
    m_graph->AddFilter(*renderer, u"TEXTURERENDERER");
    (*renderer)->Release();  // the graph holds it
    std::u16string wide(name.begin(), name.end());
    IBaseFilter* source = nullptr;
    hr = m_graph->AddSourceFilter(wide.c_str(), u"SOURCE", &source);
    if (FAILED(hr)) return hr;
    IPin* pin = nullptr;
    hr = source->FindPin(u"Output", &pin);
    if (SUCCEEDED(hr)) {
      hr = m_graph->Render(pin);
      pin->Release();
    }
    source->Release();
    if (SUCCEEDED(hr)) {
      m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_control));
      m_graph->QueryInterface(IID_IMediaPosition, reinterpret_cast<void**>(&m_position));
      m_graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&m_event));
      m_graph->QueryInterface(IID_IBasicAudio, reinterpret_cast<void**>(&m_audio));
    }
    return hr;
  }
  void Close() {
    for (IUnknown* i : std::initializer_list<IUnknown*>{m_control, m_position, m_event, m_audio, m_graph})
      if (i) i->Release();
    m_control = nullptr;
    m_position = nullptr;
    m_event = nullptr;
    m_audio = nullptr;
    m_graph = nullptr;
  }

  // Advances the clock to `ms` after the start and waits until every frame due by then has been handed over.
  void PlayUntil(RecordingRenderer* r, uint64_t ms, int expected) {
    m_clock.Advance(ms - (m_clock.NowMs() - m_start));
    ASSERT_TRUE(WaitFor([&] { return r->count.load() >= expected; })) << "at " << ms << " ms";
    EXPECT_EQ(r->count.load(), expected) << "at " << ms << " ms";
  }

  // Steps the clock 10 ms at a time until the first frame has been handed over. Each step first gives a
  // frame already due a generous while to arrive: a streaming thread held up (a loaded machine, the
  // sanitisers) must not see the clock run on until the second and third frames fall due as well.
  void StepToFirstFrame(RecordingRenderer* r) {
    for (int i = 0; i < 100 && !WaitFor([&] { return r->count.load() >= 1; }, 200); ++i) m_clock.Advance(10);
  }

  // Runs and waits until the graph is cued, so that its clock starts now.
  void RunCued() {
    const HRESULT hr = m_control->Run();
    ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << hr;
    OAFilterState state = State_Stopped;
    ASSERT_EQ(m_control->GetState(-1, &state), S_OK);
    ASSERT_EQ(state, State_Running);
  }

  // Runs and steps the clock until the first frame has been handed over.
  void RunToFirstFrame(RecordingRenderer* r) {
    m_start = m_clock.NowMs();
    RunCued();
    StepToFirstFrame(r);
    ASSERT_EQ(r->count.load(), 1);
  }
  int LastNumber(RecordingRenderer* r) {
    std::lock_guard<std::mutex> lock(r->mutex);
    return r->numbers.empty() ? -1 : r->numbers.back();
  }

  platform::VirtualClock m_clock{1000};
  uint64_t m_start = 1000;
  ReadGate m_gate;
  std::map<std::string, std::vector<uint8_t>> m_files;
  std::vector<std::string> m_log;
  IGraphBuilder* m_graph = nullptr;
  IMediaControl* m_control = nullptr;
  IMediaPosition* m_position = nullptr;
  IMediaEvent* m_event = nullptr;
  IBasicAudio* m_audio = nullptr;
};

struct PlayCase {
  const char* name;
  MovieSpec::Container container;
  bool sound;
};

TEST_F(FilterGraphTest, PlaysEveryFrameInOrderAtItsTimeThenCompletes) {
  const PlayCase cases[] = {{"a.mpg", MovieSpec::MpegPs, true},
                            {"b.avi", MovieSpec::Avi, true},
                            {"c.mpg", MovieSpec::MpegPs, false}};
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    MovieSpec recipe;
    recipe.container = c.container;
    recipe.sound = c.sound;
    recipe.frames = 45;
    m_files[c.name] = platform::testing::MakeMovie(recipe);
    ASSERT_FALSE(m_files[c.name].empty());
    RecordingRenderer* r = nullptr;
    ASSERT_EQ(Build(c.name, &r), S_OK);
    LONG volume = 1;
    EXPECT_EQ(m_audio->get_Volume(&volume), c.sound ? S_OK : E_NOTIMPL);
    REFTIME duration = 0;
    ASSERT_EQ(m_position->get_Duration(&duration), S_OK);
    EXPECT_NEAR(duration, 1.5, 0.1);
    m_start = m_clock.NowMs();
    RunCued();
    // The first frame may lie a little after the start; step up to it.
    StepToFirstFrame(r);
    ASSERT_EQ(r->count.load(), 1);
    // Frame n is handed over once the clock reaches its time and not before.
    const double first = static_cast<double>(r->times[0]) / 1e7;
    for (int n = 1; n < recipe.frames; ++n) {
      const double at = first + n / 30.0;
      PlayUntil(r, static_cast<uint64_t>(std::floor(at * 1000.0)) - 1, n);
      PlayUntil(r, static_cast<uint64_t>(std::ceil(at * 1000.0)) + 1, n + 1);
    }
    {
      // Every frame in order, each exactly as the decoder gives it.
      const std::vector<std::vector<uint8_t>> reference = DecoderFrames(m_files[c.name]);
      ASSERT_EQ(reference.size(), static_cast<size_t>(recipe.frames));
      std::lock_guard<std::mutex> lock(r->mutex);
      for (int n = 0; n < recipe.frames; ++n) {
        EXPECT_EQ(r->numbers[n], n);
        EXPECT_TRUE(r->frames[n] == reference[n]) << "frame " << n;
      }
    }
    m_clock.Advance(1000);
    LONG code = 0;
    EXPECT_EQ(m_event->WaitForCompletion(20000, &code), S_OK);
    EXPECT_EQ(code, EC_COMPLETE);
    Close();
  }
  EXPECT_TRUE(m_log.empty());
}

TEST_F(FilterGraphTest, ACatchUpWithTheVirtualClockLeavesEveryFrameDueHandedOverAndNoLaterOne) {
  const PlayCase cases[] = {{"a.mpg", MovieSpec::MpegPs, true}, {"c.mpg", MovieSpec::MpegPs, false}};
  for (const PlayCase& c : cases) {
    SCOPED_TRACE(c.name);
    MovieSpec recipe;
    recipe.sound = c.sound;
    recipe.frames = 45;
    m_files[c.name] = platform::testing::MakeMovie(recipe);
    ASSERT_FALSE(m_files[c.name].empty());
    RecordingRenderer* r = nullptr;
    ASSERT_EQ(Build(c.name, &r), S_OK);
    m_start = m_clock.NowMs();
    RunCued();
    // Steps as a player's frames would be, none waited for but by the catch-up: after each, exactly the
    // frames whose times the clock has reached are shown (a step that lands within a millisecond of a
    // frame's time is not judged), and the end is reported once the clock passes it.
    double first = -1.0;
    LONG code = 0;
    for (uint64_t at = 110; at <= 1650; at += 110) {
      m_clock.Advance(110);
      ASSERT_TRUE(platform::WaitForMoviesToCatchUp(20000)) << "at " << at << " ms";
      const int shown = r->count.load();
      if (first < 0.0 && shown > 0) first = static_cast<double>(r->times[0]) / 1e7;
      if (first < 0.0) continue;
      const double since = static_cast<double>(at) / 1000.0 - first;
      const double frames = since * recipe.fps;
      if (std::abs(frames - std::round(frames)) * 1000.0 / recipe.fps < 1.0) continue;
      const int due = std::min(recipe.frames, static_cast<int>(std::floor(frames)) + 1);
      EXPECT_EQ(shown, due) << "at " << at << " ms";
    }
    EXPECT_GE(first, 0.0);
    EXPECT_EQ(m_event->WaitForCompletion(0, &code), S_OK);
    EXPECT_EQ(r->count.load(), recipe.frames);
    Close();
  }
  // With no graph left there is nothing to wait for.
  EXPECT_TRUE(platform::WaitForMoviesToCatchUp(0));
  EXPECT_TRUE(m_log.empty());
}

TEST_F(FilterGraphTest, AMovieThatCannotBePlayedFailsWithOneLine) {
  MovieSpec recipe;
  recipe.frames = 60;
  const std::vector<uint8_t> good = platform::testing::MakeMovie(recipe);
  ASSERT_FALSE(good.empty());
  m_files["garbage.mpg"] = std::vector<uint8_t>(4096, 0x5A);
  m_files["empty.mpg"] = {};
  struct Case {
    const char* name;
    HRESULT expected;
  } cases[] = {{"missing.mpg", VFW_E_NOT_FOUND}, {"garbage.mpg", VFW_E_UNKNOWN_FILE_TYPE},
               {"empty.mpg", VFW_E_UNKNOWN_FILE_TYPE}, {"http://example.invalid/a.mpg", VFW_E_NOT_FOUND}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_log.clear();
    RecordingRenderer* r = nullptr;
    EXPECT_EQ(Build(c.name, &r), c.expected);
    EXPECT_EQ(m_log.size(), 1u);
    Close();
  }
  // A renderer that takes none of the offered types leaves nothing to show the picture on.
  m_files["good.mpg"] = good;
  m_log.clear();
  RecordingRenderer* r = nullptr;
  EXPECT_TRUE(FAILED(Build("good.mpg", &r, true)));
  EXPECT_EQ(m_log.size(), 1u);
  Close();
}

// The picture an AVI file's headers declare (the main header's and the video stream format's), whatever its
// stream holds.
void DeclarePicture(std::vector<uint8_t>& avi, uint32_t width, uint32_t height) {
  auto put = [&](size_t at, uint32_t value) {
    ASSERT_LE(at + 4, avi.size());
    for (int i = 0; i < 4; ++i) avi[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  auto chunk = [&](const char* id) {
    const auto it = std::search(avi.begin(), avi.end(), id, id + 4);
    EXPECT_NE(it, avi.end()) << id;
    return static_cast<size_t>(it - avi.begin()) + 8;  // past the id and the size
  };
  const size_t main = chunk("avih"), format = chunk("strf");
  put(main + 32, width);
  put(main + 36, height);
  put(format + 4, width);  // BITMAPINFOHEADER
  put(format + 8, height);
}

// A movie whose picture no texture of the device can hold could never be shown: it is refused as a damaged
// one is, in one line that names its size, whether the stream's pictures are that large or only the file's
// header says so (then it is refused before anything is decoded). A picture the largest texture just holds
// plays.
TEST_F(FilterGraphTest, AMovieWhosePictureNoTextureHoldsIsRefusedWithOneLine) {
  MovieSpec recipe;  // 320 x 240
  recipe.frames = 10;
  struct Case {
    const char* name;
    MovieSpec::Container container;
    uint32_t textureWidth, textureHeight;
    uint32_t declaredWidth, declaredHeight;  // 0: as encoded
    const char* named;                       // in the line; nullptr: plays
  } cases[] = {{"just held", MovieSpec::MpegPs, 320, 240, 0, 0, nullptr},
               {"just held", MovieSpec::Avi, 320, 240, 0, 0, nullptr},
               {"too wide", MovieSpec::MpegPs, 319, 4096, 0, 0, "(320 x 240)"},
               {"too high", MovieSpec::Avi, 4096, 239, 0, 0, "(320 x 240)"},
               {"declared huge", MovieSpec::Avi, 4096, 4096, 8000, 6000, "(8000 x 6000)"},
               {"declared wide", MovieSpec::Avi, 4096, 4096, 30000, 16, "(30000 x 16)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recipe.container = c.container;
    std::vector<uint8_t> bytes = platform::testing::MakeMovie(recipe);
    ASSERT_FALSE(bytes.empty());
    if (c.declaredWidth) DeclarePicture(bytes, c.declaredWidth, c.declaredHeight);
    m_files["m"] = bytes;
    platform::GetProfile().maxTextureWidth = c.textureWidth;
    platform::GetProfile().maxTextureHeight = c.textureHeight;
    m_log.clear();
    RecordingRenderer* r = nullptr;
    if (!c.named) {
      ASSERT_EQ(Build("m", &r), S_OK);
      RunToFirstFrame(r);
      EXPECT_EQ(LastNumber(r), 0);
      EXPECT_TRUE(m_log.empty());
    } else {
      EXPECT_EQ(Build("m", &r), VFW_E_UNKNOWN_FILE_TYPE);
      ASSERT_EQ(m_log.size(), 1u);
      EXPECT_NE(m_log[0].find("\"m\" cannot be played"), std::string::npos) << m_log[0];
      EXPECT_NE(m_log[0].find(c.named), std::string::npos) << m_log[0];
    }
    Close();
  }
}

// A sound track whose header gives a rate no sound buffer plays is left out: the picture plays as a silent
// movie's does. A rate at the ends of the range plays with its sound.
TEST_F(FilterGraphTest, ASoundTrackAtARateNoBufferPlaysIsLeftOutAndThePicturePlays) {
  MovieSpec recipe;
  recipe.container = MovieSpec::Avi;
  recipe.sound = true;
  recipe.frames = 10;
  const std::vector<uint8_t> made = platform::testing::MakeMovie(recipe);
  ASSERT_FALSE(made.empty());
  const struct {
    uint32_t rate;
    bool sound;
  } cases[] = {{44100, true}, {DSBFREQUENCY_MAX, true}, {DSBFREQUENCY_MAX + 1, false}, {50332416, false},
               {DSBFREQUENCY_MIN - 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    std::vector<uint8_t> bytes = made;
    // The second stream format is the sound's WAVEFORMATEX: its rate and bytes a second.
    const char* id = "strf";
    auto it = std::search(bytes.begin(), bytes.end(), id, id + 4);
    ASSERT_NE(it, bytes.end());
    it = std::search(it + 4, bytes.end(), id, id + 4);
    ASSERT_NE(it, bytes.end());
    const size_t format = static_cast<size_t>(it - bytes.begin()) + 8;
    ASSERT_EQ(bytes[format], 1);  // PCM
    for (int i = 0; i < 4; ++i) {
      bytes[format + 4 + i] = static_cast<uint8_t>(c.rate >> (8 * i));
      bytes[format + 8 + i] = static_cast<uint8_t>((c.rate * 4) >> (8 * i));
    }
    m_files["m"] = bytes;
    m_log.clear();
    RecordingRenderer* r = nullptr;
    ASSERT_EQ(Build("m", &r), S_OK);
    LONG volume = 1;
    EXPECT_EQ(m_audio->get_Volume(&volume), c.sound ? S_OK : E_NOTIMPL);
    RunToFirstFrame(r);
    EXPECT_EQ(LastNumber(r), 0);
    EXPECT_TRUE(m_log.empty());
    Close();
  }
}

// A stream whose picture grows mid-way past twice its first size each way is damaged: the larger pictures
// are not decoded (each would only be shrunk into the picture the renderer took), the rest still plays. Here
// a small movie, a large one and the small one again, one after the other in one file.
TEST_F(FilterGraphTest, PicturesThatGrowFarPastTheMoviesOwnAreNotDecoded) {
  MovieSpec small, large;  // 320 x 240
  small.sound = large.sound = false;
  small.width = 64;
  small.height = 48;
  small.frames = large.frames = 10;
  const std::vector<uint8_t> first = platform::testing::MakeMovie(small), second = platform::testing::MakeMovie(large);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  std::vector<uint8_t>& bytes = m_files["grows.mpg"];
  for (const std::vector<uint8_t>* part : {&first, &second, &first})
    bytes.insert(bytes.end(), part->begin(), part->end());
  RecordingRenderer* r = nullptr;
  ASSERT_EQ(Build("grows.mpg", &r), S_OK);
  RunCued();
  LONG code = 0;
  for (int i = 0; i < 100 && m_event->WaitForCompletion(20, &code) != S_OK; ++i) m_clock.Advance(100);
  EXPECT_EQ(code, EC_COMPLETE);
  {
    std::lock_guard<std::mutex> lock(r->mutex);
    EXPECT_EQ(r->width, small.width);
    // Each part numbers its frames from 0: the small movie's two runs, and none of the large one's between.
    int runs = 0;
    for (size_t n = 0; n < r->numbers.size(); ++n) runs += n == 0 || r->numbers[n] <= r->numbers[n - 1];
    EXPECT_EQ(runs, 2);
    EXPECT_GE(r->numbers.size(), 2u * small.frames - 2);
  }
  Close();
  EXPECT_TRUE(m_log.empty());
}

// FFmpeg's libraries are bound with the first movie, not at the program's start: without them a movie fails
// as one that holds nothing playable, its line names what is missing, and once they can be loaded movies
// play again.
TEST_F(FilterGraphTest, WithoutFfmpegsLibrariesAMovieFailsLikeAnUnplayableOneUntilTheyAreThere) {
  MovieSpec recipe;
  recipe.frames = 10;
  m_files["good.mpg"] = platform::testing::MakeMovie(recipe);
  ASSERT_FALSE(m_files["good.mpg"].empty());
  const std::vector<std::string> usual = platform::dshow::FfmpegLibraryNames();
  std::vector<std::string> noCodecs = usual, wrongLibrary = usual;
  noCodecs[2] = "libavcodec.so.999";
  wrongLibrary[2] = "libz.so.1";  // loads, but holds none of the decoder's functions
  struct Case {
    const char* name;
    std::vector<std::string> files;
    const char* named;
  } cases[] = {{"a library missing", noCodecs, "libavcodec.so.999"},
               {"a function missing", wrongLibrary, "libz.so.1 has no function"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::dshow::SetFfmpegLibrariesForTesting(c.files);
    m_log.clear();
    RecordingRenderer* r = nullptr;
    EXPECT_EQ(Build("good.mpg", &r), VFW_E_UNKNOWN_FILE_TYPE);
    ASSERT_EQ(m_log.size(), 1u);
    EXPECT_NE(m_log[0].find("good.mpg"), std::string::npos) << m_log[0];
    EXPECT_NE(m_log[0].find(c.named), std::string::npos) << m_log[0];
    Close();
  }
  platform::dshow::SetFfmpegLibrariesForTesting({});
  m_log.clear();
  RecordingRenderer* r = nullptr;
  ASSERT_EQ(Build("good.mpg", &r), S_OK);
  RunToFirstFrame(r);
  EXPECT_EQ(LastNumber(r), 0);
  EXPECT_TRUE(m_log.empty());
  Close();
}

TEST_F(FilterGraphTest, ATruncatedOrDamagedMovieEndsCleanly) {
  MovieSpec recipe;
  recipe.frames = 60;
  for (auto container : {MovieSpec::MpegPs, MovieSpec::Avi}) {
    recipe.container = container;
    std::vector<uint8_t> bytes = platform::testing::MakeMovie(recipe);
    ASSERT_FALSE(bytes.empty());
    std::vector<uint8_t> damaged = bytes;
    for (size_t i = damaged.size() / 3; i < damaged.size(); i += 97) damaged[i] ^= 0xFF;
    bytes.resize(bytes.size() / 2);
    m_files["cut"] = bytes;
    m_files["damaged"] = damaged;
    for (const char* name : {"cut", "damaged"}) {
      SCOPED_TRACE(name);
      m_log.clear();
      RecordingRenderer* r = nullptr;
      const HRESULT hr = Build(name, &r);
      if (FAILED(hr)) {
        EXPECT_EQ(m_log.size(), 1u);
      } else {
        RunCued();
        LONG code = 0;
        for (int i = 0; i < 100 && m_event->WaitForCompletion(20, &code) != S_OK; ++i) m_clock.Advance(100);
        EXPECT_EQ(code, EC_COMPLETE);
      }
      Close();
    }
  }
}

TEST_F(FilterGraphTest, PauseHoldsTheClockAndTheStopTimeEndsPlayback) {
  for (bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "sound" : "silent");
    MovieSpec recipe;
    recipe.sound = sound;
    recipe.frames = 60;
    m_files["m.mpg"] = platform::testing::MakeMovie(recipe);
    RecordingRenderer* r = nullptr;
    ASSERT_EQ(Build("m.mpg", &r), S_OK);
    ASSERT_EQ(m_position->put_StopTime(1.0), S_OK);
    RunToFirstFrame(r);
    m_clock.Advance(300);
    ASSERT_TRUE(WaitFor([&] { return r->count.load() >= 10; }));
    ASSERT_EQ(m_control->Pause(), S_OK);
    OAFilterState state = State_Stopped;
    EXPECT_EQ(m_control->GetState(1, &state), S_OK);
    EXPECT_EQ(state, State_Paused);
    REFTIME before = 0, after = 0;
    m_position->get_CurrentPosition(&before);
    const int shown = r->count.load();
    m_clock.Advance(2000);
    m_position->get_CurrentPosition(&after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(r->count.load(), shown);
    // Resumed, it goes on from where it was and stops at the stop time: no frame from 1 s on.
    ASSERT_EQ(m_control->Run(), S_OK);
    LONG code = 0;
    for (int i = 0; i < 100 && m_event->WaitForCompletion(20, &code) != S_OK; ++i) m_clock.Advance(50);
    EXPECT_EQ(code, EC_COMPLETE);
    {
      std::lock_guard<std::mutex> lock(r->mutex);
      for (size_t i = 0; i < r->numbers.size(); ++i) EXPECT_EQ(r->numbers[i], static_cast<int>(i));
      EXPECT_LT(r->times.back(), 10000000);
      EXPECT_GE(r->numbers.back(), 25);
    }
    LONG event = 0;
    LONG_PTR p1 = 0, p2 = 0;
    EXPECT_EQ(m_event->GetEvent(&event, &p1, &p2, 0), S_OK);
    EXPECT_EQ(event, EC_COMPLETE);
    EXPECT_EQ(m_event->GetEvent(&event, &p1, &p2, 0), E_ABORT);
    Close();
  }
}

// Run returns while the streaming thread is still cueing the graph; the clock starts only once it is cued,
// so the time that passed before then is not played over.
TEST_F(FilterGraphTest, RunReturnsBeforeTheGraphIsCuedAndTheClockStartsOnceItIs) {
  for (bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "sound" : "silent");
    MovieSpec recipe;
    recipe.sound = sound;
    recipe.frames = 300;
    m_files["m.mpg"] = platform::testing::MakeMovie(recipe);
    RecordingRenderer* r = nullptr;
    ASSERT_EQ(Build("m.mpg", &r), S_OK);
    m_gate.Close();  // the streaming thread cannot read on
    EXPECT_EQ(m_control->Run(), S_FALSE);
    OAFilterState state = State_Stopped;
    EXPECT_EQ(m_control->GetState(0, &state), VFW_S_STATE_INTERMEDIATE);
    EXPECT_EQ(state, State_Running);
    m_clock.Advance(500);
    REFTIME position = -1;
    EXPECT_EQ(m_position->get_CurrentPosition(&position), S_OK);
    EXPECT_EQ(position, 0.0);
    EXPECT_EQ(r->count.load(), 0);
    m_gate.Open();
    ASSERT_EQ(m_control->GetState(-1, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    EXPECT_EQ(m_control->Run(), S_OK);
    StepToFirstFrame(r);
    EXPECT_EQ(r->count.load(), 1);
    EXPECT_EQ(LastNumber(r), 0);
    ASSERT_EQ(m_control->Stop(), S_OK);
    Close();
  }
}

TEST_F(FilterGraphTest, APositionSetBeforeRunStartsThere) {
  MovieSpec recipe;
  recipe.frames = 60;
  m_files["m.mpg"] = platform::testing::MakeMovie(recipe);
  RecordingRenderer* r = nullptr;
  ASSERT_EQ(Build("m.mpg", &r), S_OK);
  ASSERT_EQ(m_position->put_CurrentPosition(1.0), S_OK);
  RunToFirstFrame(r);
  EXPECT_NEAR(LastNumber(r), 30, 1);
  ASSERT_EQ(m_control->Stop(), S_OK);
  Close();
}

TEST_F(FilterGraphTest, VolumeAndBalanceReachTheMix) {
  MovieSpec recipe;
  recipe.frames = 60;
  recipe.amplitude = 16000;
  m_files["m.mpg"] = platform::testing::MakeMovie(recipe);
  RecordingRenderer* r = nullptr;
  ASSERT_EQ(Build("m.mpg", &r), S_OK);
  RunToFirstFrame(r);
  auto peaks = [&](LONG volume, LONG balance) {
    EXPECT_EQ(m_audio->put_Volume(volume), S_OK);
    EXPECT_EQ(m_audio->put_Balance(balance), S_OK);
    platform::testing::SetAudioCaptureForTesting(4410);
    m_clock.Advance(100);
    const std::vector<int16_t> mix = platform::testing::TakeAudioCaptureForTesting();
    int left = 0, right = 0;
    for (size_t i = 0; i + 1 < mix.size(); i += 2) {
      left = std::max(left, std::abs(static_cast<int>(mix[i])));
      right = std::max(right, std::abs(static_cast<int>(mix[i + 1])));
    }
    return std::make_pair(left, right);
  };
  const auto full = peaks(0, 0);
  EXPECT_GT(full.first, 8000);
  EXPECT_GT(full.second, 8000);
  const auto silent = peaks(-10000, 0);
  EXPECT_EQ(silent.first, 0);
  EXPECT_EQ(silent.second, 0);
  const auto right = peaks(0, 10000);
  EXPECT_EQ(right.first, 0);
  EXPECT_GT(right.second, 8000);
  LONG value = 0;
  EXPECT_EQ(m_audio->get_Balance(&value), S_OK);
  EXPECT_EQ(value, 10000);
  EXPECT_EQ(m_audio->put_Volume(1), E_INVALIDARG);
  platform::testing::SetAudioCaptureForTesting(0);
  Close();
}

// Closing from another thread while frames are being handed over: the graph's release waits for its
// streaming, which never outlives it (the thread goes on to stream the next graph).
TEST_F(FilterGraphTest, ReleasingAPlayingGraphWhileAFrameIsHandedOver) {
  MovieSpec recipe;
  recipe.frames = 30;
  recipe.sound = false;
  m_files["m.mpg"] = platform::testing::MakeMovie(recipe);
  for (int round = 0; round < 20; ++round) {
    RecordingRenderer* r = nullptr;
    ASSERT_EQ(Build("m.mpg", &r), S_OK);
    RunToFirstFrame(r);
    m_clock.Advance(static_cast<uint64_t>(round) * 20);
    Close();
  }
}

// A renderer that takes 24-bit frames: each picture written straight into its own 32-bit memory (at any
// width), and the frame's bytes, both compared with the libraries' own conversion.
class PictureRenderer : public CBaseVideoRenderer {
 public:
  PictureRenderer() : CBaseVideoRenderer(CLSID{}, "test", nullptr, nullptr) {}
  HRESULT CheckMediaType(const CMediaType* type) override {
    return *type->Subtype() == MEDIASUBTYPE_RGB24 ? S_OK : E_FAIL;
  }
  HRESULT SetMediaType(const CMediaType* type) override {
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->Format());
    width = info->bmiHeader.biWidth;
    height = info->bmiHeader.biHeight;
    return S_OK;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    // Written into a block wider and taller than the picture, filled with a marker beforehand.
    const LONG pitch = (width + 16) * 4;
    std::vector<uint8_t> block(static_cast<size_t>(pitch) * (height + 2), 0xA5);
    void* offered = nullptr;
    HRESULT written = E_NOINTERFACE;
    if (SUCCEEDED(sample->QueryInterface(IID_IMediaSamplePicture, &offered))) {
      auto* picture = static_cast<IMediaSamplePicture*>(offered);
      EXPECT_EQ(picture->WriteArgb(block.data(), pitch, width + 1, height), E_INVALIDARG);
      EXPECT_EQ(picture->WriteArgb(block.data(), width * 4 - 4, width, height), E_INVALIDARG);
      written = picture->WriteArgb(block.data(), pitch, width, height);
      picture->Release();
    }
    // The bytes, bottom row first, as 32-bit pixels top row first.
    BYTE* bytes = nullptr;
    EXPECT_EQ(sample->GetPointer(&bytes), S_OK);
    const int bytesPitch = (width * 3 + 3) & ~3;
    std::vector<uint8_t> fromBytes(static_cast<size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const uint8_t* s = bytes + static_cast<size_t>(height - 1 - y) * bytesPitch + x * 3;
        uint8_t* d = &fromBytes[(static_cast<size_t>(y) * width + x) * 4];
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 0xFF;
      }
    std::lock_guard<std::mutex> lock(mutex);
    results.push_back(written);
    blocks.push_back(std::move(block));
    viaBytes.push_back(std::move(fromBytes));
    count = static_cast<int>(results.size());
    return S_OK;
  }
  std::mutex mutex;
  std::vector<HRESULT> results;
  std::vector<std::vector<uint8_t>> blocks;
  std::vector<std::vector<uint8_t>> viaBytes;
  std::atomic<int> count{0};
  int width = 0, height = 0;
};

TEST_F(FilterGraphTest, FramesAreTheLibrariesOwnConversionAtAnyWidthAndWrittenStraightNothingBesideThem) {
  struct Case {
    MovieSpec::Container container;
    int width;
    HRESULT expected;  // S_OK: written straight (S_FALSE would leave the renderer to the bytes)
  } cases[] = {{MovieSpec::MpegPs, 320, S_OK}, {MovieSpec::Avi, 336, S_OK}, {MovieSpec::Avi, 328, S_OK}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    MovieSpec recipe;
    recipe.container = c.container;
    recipe.width = c.width;
    recipe.frames = 4;
    recipe.sound = false;
    m_files["p.mpg"] = platform::testing::MakeMovie(recipe);
    ASSERT_FALSE(m_files["p.mpg"].empty());
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                               reinterpret_cast<void**>(&m_graph)),
              S_OK);
    auto* r = new PictureRenderer();
    m_graph->AddFilter(r, nullptr);
    r->Release();
    ASSERT_EQ(m_graph->RenderFile(u"p.mpg", nullptr), S_OK);
    m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_control));
    RunCued();
    m_clock.Advance(1000);
    ASSERT_TRUE(WaitFor([&] { return r->count.load() >= recipe.frames; }));
    const std::vector<std::vector<uint8_t>> decoded = DecoderFrames(m_files["p.mpg"]);
    ASSERT_EQ(decoded.size(), static_cast<size_t>(recipe.frames));
    {  // the frames are read under the renderer's lock, which goes with the renderer when the graph closes
      std::lock_guard<std::mutex> lock(r->mutex);
      const size_t row = static_cast<size_t>(c.width) * 4, pitch = row + 64;
      for (int n = 0; n < recipe.frames; ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(r->results[n], c.expected);
        const std::vector<uint8_t>& block = r->blocks[n];
        // Against the libraries' own conversion (bottom-up rows) of the same picture: the bytes at any width,
        // the picture written straight where it was.
        int bytes = 0, picture = 0, beside = 0;
        for (size_t y = 0; y < static_cast<size_t>(recipe.height) + 2; ++y)
          for (size_t x = 0; x < pitch; ++x) {
            const uint8_t got = block[y * pitch + x];
            if (y >= static_cast<size_t>(recipe.height) || x >= row || c.expected != S_OK) {
              beside += got != 0xA5;
            } else {
              picture += got != decoded[n][(recipe.height - 1 - y) * row + x];
            }
            if (y < static_cast<size_t>(recipe.height) && x < row)
              bytes += r->viaBytes[n][y * row + x] != decoded[n][(recipe.height - 1 - y) * row + x];
          }
        EXPECT_EQ(bytes, 0);
        EXPECT_EQ(picture, 0);
        EXPECT_EQ(beside, 0);
      }
    }
    Close();
  }
}

// Movies playing at once stream on threads of their own: one held up in its reads holds up no other, a
// thread the first graph is done with streams the next, and one still busy is never handed on.
TEST_F(FilterGraphTest, GraphsPlayingAtOnceDoNotWaitForEachOther) {
  MovieSpec recipe;
  recipe.frames = 30;
  const std::vector<uint8_t> movie = platform::testing::MakeMovie(recipe);
  ASSERT_FALSE(movie.empty());
  ReadGate held;
  platform::SetMovieOpener([&](const std::string& name) -> std::unique_ptr<platform::IMovieReader> {
    return std::make_unique<MemoryReader>(&movie, name == "held.mpg" ? &held : &m_gate);
  });
  RecordingRenderer* first = nullptr;
  ASSERT_EQ(Build("held.mpg", &first), S_OK);
  IMediaControl* firstControl = m_control;
  IGraphBuilder* firstGraph = m_graph;
  for (IUnknown* i : std::initializer_list<IUnknown*>{m_position, m_event, m_audio}) i->Release();
  m_control = nullptr;
  m_graph = nullptr;
  held.Close();
  EXPECT_EQ(firstControl->Run(), S_FALSE);  // its streaming waits in a read

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    RecordingRenderer* r = nullptr;
    ASSERT_EQ(Build("free.mpg", &r), S_OK);
    RunToFirstFrame(r);
    EXPECT_EQ(LastNumber(r), 0);
    Close();
  }
  EXPECT_EQ(first->count.load(), 0);

  held.Open();
  OAFilterState state = State_Stopped;
  ASSERT_EQ(firstControl->GetState(-1, &state), S_OK);
  StepToFirstFrame(first);
  EXPECT_GE(first->count.load(), 1);
  firstControl->Release();
  firstGraph->Release();
}

}  // namespace
