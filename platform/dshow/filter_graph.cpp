// The filter graph: one source (a movie file read through the movie opener and demuxed), the first video
// stream decoded and converted into the renderer's agreed type, the first audio stream decoded and resampled
// into a DirectSound buffer, and one streaming thread that hands frames over at their times.
//
// Locks: m_mutex guards the graph's state, clock and events; the streaming thread holds it only for short
// book-keeping (never while it demuxes, decodes or calls the renderer), and DirectSound's own lock is the
// only one taken inside it. Stop waits, without the lock, until no frame is being handed over.

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/dshow/dshow.h"
#include "platform/dshow/ffmpeg_api.h"
#include "platform/dshow/movie_internal.h"
#include "platform/dsound.h"
#include "platform/profile.h"
#include "platform/win_time.h"

namespace platform::dshow {
namespace {

constexpr int kOutputRate = 44100;
constexpr int kOutputBytesPerFrame = 4;                   // 16-bit stereo
constexpr uint32_t kRingFrames = kOutputRate * 2;         // two seconds of sound in the buffer
constexpr uint32_t kLeadFrames = kOutputRate / 2;         // kept written ahead of the play cursor
constexpr uint32_t kGuardFrames = kOutputRate / 20;       // silence after the written end
constexpr size_t kMaxQueuedPackets = 4096;                // beyond it the sound track is given up
constexpr int kMaxPrerollPackets = 4096;
constexpr int kMaxSide = 8192;  // however large the device's textures may be
constexpr int kIoBufferSize = 32768;

// A sound track at a rate no sound buffer plays (a damaged header says tens of megahertz) is left out, as a
// sound the output cannot take: converting from it would first build a filter of that many phases, which
// takes the better part of a minute.
bool PlayableRate(int rate) {
  return rate >= static_cast<int>(DSBFREQUENCY_MIN) && rate <= static_cast<int>(DSBFREQUENCY_MAX);
}

// ---- source filter --------------------------------------------------------------------------------------

// The largest picture a movie may have: no texture the device makes holds a larger one, so it could never be
// shown. The decoders are held to pictures no larger, the ones that look into the movie while it is opened
// included, so that a movie declaring an enormous picture is refused before anything is made that size.
struct PictureBound {
  int width, height;
  bool Holds(int w, int h) const { return w > 0 && h > 0 && w <= width && h <= height; }
};

// The pixels a decoder may make for pictures up to width x height: its rows are aligned and padded past the
// picture's own, by less than 128 pixels each way.
int64_t DecoderPixels(int width, int height) {
  return (static_cast<int64_t>(width) + 128) * (static_cast<int64_t>(height) + 128);
}

PictureBound LargestPicture() {
  const Profile& profile = GetProfile();
  return {static_cast<int>(std::min<uint32_t>(profile.maxTextureWidth, kMaxSide)),
          static_cast<int>(std::min<uint32_t>(profile.maxTextureHeight, kMaxSide))};
}

std::string PictureSize(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// Reads the movie through the opener's reader; FFmpeg never sees a name.
class SourceFilter;

class OutputPin : public IPin {
 public:
  explicit OutputPin(SourceFilter* owner) : m_owner(owner) {}
  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  SourceFilter* Owner() const { return m_owner; }

 private:
  SourceFilter* m_owner;
};

class SourceFilter : public IBaseFilter {
 public:
  SourceFilter() : m_pin(this) {}

  // On a failure, *why may say what the movie holds that cannot be played (left alone when it holds nothing).
  HRESULT Open(std::unique_ptr<IMovieReader> reader, const std::string& name, std::string* why) {
    m_reader = std::move(reader);
    m_name = name;
    auto* buffer = static_cast<unsigned char*>(Ffmpeg().av_malloc(kIoBufferSize));
    if (!buffer) return E_OUTOFMEMORY;
    m_io = Ffmpeg().avio_alloc_context(buffer, kIoBufferSize, 0, this, &SourceFilter::ReadPacket, nullptr,
                              &SourceFilter::SeekPacket);
    if (!m_io) {
      Ffmpeg().av_free(buffer);
      return E_OUTOFMEMORY;
    }
    m_format = Ffmpeg().avformat_alloc_context();
    if (!m_format) return E_OUTOFMEMORY;
    m_format->pb = m_io;
    m_format->flags |= AVFMT_FLAG_CUSTOM_IO;
    // A demuxer that would open further files or URLs by itself (play lists, segment lists) is refused them.
    m_format->io_open = &SourceFilter::RefuseOpen;
    AVDictionary* options = nullptr;
    Ffmpeg().av_dict_set(&options, "protocol_whitelist", "none", 0);
    int result = Ffmpeg().avformat_open_input(&m_format, "", nullptr, &options);
    Ffmpeg().av_dict_free(&options);
    if (result < 0) {
      m_format = nullptr;  // freed by the failed open
      return VFW_E_UNKNOWN_FILE_TYPE;
    }
    const PictureBound bound = LargestPicture();
    // The picture a header declares is refused before anything decodes it.
    if (!FitsPicture(bound, why)) return VFW_E_UNKNOWN_FILE_TYPE;
    // One set of options for each stream known yet (those found later get none): a single thread, as
    // without options.
    const std::string pixels = std::to_string(DecoderPixels(bound.width, bound.height));
    std::vector<AVDictionary*> decoderOptions(m_format->nb_streams, nullptr);
    for (AVDictionary*& each : decoderOptions) {
      Ffmpeg().av_dict_set(&each, "threads", "1", 0);
      Ffmpeg().av_dict_set(&each, "max_pixels", pixels.c_str(), 0);
    }
    result = Ffmpeg().avformat_find_stream_info(m_format, decoderOptions.empty() ? nullptr : decoderOptions.data());
    for (AVDictionary*& each : decoderOptions) Ffmpeg().av_dict_free(&each);
    if (result < 0) return VFW_E_UNKNOWN_FILE_TYPE;
    if (!FitsPicture(bound, why)) return VFW_E_UNKNOWN_FILE_TYPE;
    m_video = Ffmpeg().av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m_audio = Ffmpeg().av_find_best_stream(m_format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_video < 0 && m_audio < 0) return VFW_E_UNKNOWN_FILE_TYPE;
    return S_OK;
  }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IBaseFilter) {
      *object = static_cast<IBaseFilter*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return m_refs.fetch_add(1) + 1; }
  ULONG Release() override {
    const ULONG left = m_refs.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }
  HRESULT FindPin(LPCWSTR id, IPin** pin) override {
    if (!pin) return E_POINTER;
    *pin = nullptr;
    if (!id || WideToAnsi(id) != "Output") return VFW_E_NOT_FOUND;
    *pin = &m_pin;
    AddRef();
    return S_OK;
  }
  HRESULT GetClassID(CLSID* clsid) override {
    if (!clsid) return E_POINTER;
    *clsid = CLSID{};
    return S_OK;
  }

  AVFormatContext* Format() const { return m_format; }
  int VideoStream() const { return m_video; }
  int AudioStream() const { return m_audio; }
  const std::string& Name() const { return m_name; }
  bool IsConnected() const { return m_connected; }
  void SetConnected() { m_connected = true; }

 private:
  ~SourceFilter() {
    if (m_format) Ffmpeg().avformat_close_input(&m_format);
    if (m_io) {
      Ffmpeg().av_freep(&m_io->buffer);
      Ffmpeg().avio_context_free(&m_io);
    }
  }

  // False, with the reason in *why, when the movie's picture (its best video stream's, as far as it is known
  // yet) is larger than the bound. A picture of no size yet is left to the decoders.
  bool FitsPicture(const PictureBound& bound, std::string* why) const {
    const int video = Ffmpeg().av_find_best_stream(m_format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0) return true;
    const AVCodecParameters* par = m_format->streams[video]->codecpar;
    if (par->width <= 0 || par->height <= 0 || bound.Holds(par->width, par->height)) return true;
    if (why)
      *why = "its picture (" + PictureSize(par->width, par->height) + ") is larger than the largest texture (" +
             PictureSize(bound.width, bound.height) + ")";
    return false;
  }

  static int ReadPacket(void* opaque, uint8_t* buffer, int size) {
    auto* self = static_cast<SourceFilter*>(opaque);
    if (size <= 0) return 0;
    const size_t got = self->m_reader->Read(buffer, static_cast<size_t>(size));
    return got == 0 ? AVERROR_EOF : static_cast<int>(std::min<size_t>(got, static_cast<size_t>(size)));
  }
  static int64_t SeekPacket(void* opaque, int64_t offset, int whence) {
    auto* self = static_cast<SourceFilter*>(opaque);
    const uint64_t size = self->m_reader->Size();
    if (whence & AVSEEK_SIZE) return static_cast<int64_t>(size);
    whence &= ~AVSEEK_FORCE;
    int64_t target = offset;
    if (whence == SEEK_END) {
      target = static_cast<int64_t>(size) + offset;
    } else if (whence == SEEK_CUR) {
      return AVERROR(EINVAL);  // FFmpeg keeps the position itself and only asks for SEEK_SET and SEEK_END
    } else if (whence != SEEK_SET) {
      return AVERROR(EINVAL);
    }
    if (target < 0 || !self->m_reader->Seek(static_cast<uint64_t>(target))) return AVERROR(EIO);
    return target;
  }
  static int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
  }

  std::atomic<ULONG> m_refs{1};
  OutputPin m_pin;
  std::unique_ptr<IMovieReader> m_reader;
  std::string m_name;
  AVIOContext* m_io = nullptr;
  AVFormatContext* m_format = nullptr;
  int m_video = -1;
  int m_audio = -1;
  bool m_connected = false;
};

HRESULT OutputPin::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IPin) {
    *object = static_cast<IPin*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}
ULONG OutputPin::AddRef() { return m_owner->AddRef(); }
ULONG OutputPin::Release() { return m_owner->Release(); }

// One picture converter, kept for as long as the pictures and what they become stay the same. libswscale's
// own cache compares what the converter holds after its set-up, which it rewrites for many pictures (odd
// widths, full-range, unsubsampled, paletted, grey and packed RGB sources among them): asked again for the
// same conversion, it made the converter anew at every frame.
struct Converter {
  SwsContext* context = nullptr;
  int sourceWidth = 0, sourceHeight = 0, width = 0, height = 0;
  AVPixelFormat sourceFormat = AV_PIX_FMT_NONE, format = AV_PIX_FMT_NONE;

  // The converter for these pictures, made when there is none for them yet; null when they cannot be.
  SwsContext* For(int fromWidth, int fromHeight, AVPixelFormat fromFormat, int toWidth, int toHeight,
                  AVPixelFormat toFormat) {
    if (context && fromWidth == sourceWidth && fromHeight == sourceHeight && fromFormat == sourceFormat &&
        toWidth == width && toHeight == height && toFormat == format)
      return context;
    Free();
    context = Ffmpeg().sws_getCachedContext(nullptr, fromWidth, fromHeight, fromFormat, toWidth, toHeight, toFormat,
                                            SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!context) return nullptr;
    sourceWidth = fromWidth;
    sourceHeight = fromHeight;
    sourceFormat = fromFormat;
    width = toWidth;
    height = toHeight;
    format = toFormat;
    return context;
  }
  void Free() {
    if (context) Ffmpeg().sws_freeContext(context);
    context = nullptr;
  }
};

// ---- media sample ---------------------------------------------------------------------------------------

// One frame, handed to the renderer for the length of one DoRenderSample; the graph owns it. It keeps the
// decoded picture and converts it only as the renderer reads it: into the agreed type's bytes (bottom row
// first) at the first GetPointer, or straight into the renderer's memory through WriteArgb, so a renderer
// that takes the picture that way costs one conversion (and a copy of its rows where the width is not whole
// blocks) and no pass over the frame to widen its pixels.
class MediaSample : public IMediaSample, public IMediaSamplePicture {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
      *object = static_cast<IMediaSample*>(this);
      return S_OK;
    }
    if (riid == IID_IMediaSamplePicture) {
      *object = static_cast<IMediaSamplePicture*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT GetPointer(BYTE** buffer) override {
    if (!buffer) return E_POINTER;
    // Left unwritten when made: a successful conversion writes every byte (whole rows, padding included).
    if (m_bytesSize != m_size) {
      m_bytes.reset();
      m_bytes.reset(new BYTE[m_size]);
      m_bytesSize = m_size;
    }
    *buffer = m_bytes.get();
    if (m_converted) return S_OK;
    if (!m_picture || !m_toBytes.context) return E_FAIL;
    const auto convert = [&](uint8_t* top, int step) {
      uint8_t* dst[4] = {top, nullptr, nullptr, nullptr};
      int dstStride[4] = {step, 0, 0, 0};
      return Ffmpeg().sws_scale(m_toBytes.context, m_picture->data, m_picture->linesize, 0, m_picture->height, dst,
                                dstStride) > 0;
    };
    const size_t row = static_cast<size_t>(m_pitch);
    if (WholeBlocks()) {
      // Straight into the bytes, the bottom row first.
      if (!convert(m_bytes.get() + static_cast<size_t>(m_height - 1) * row, -m_pitch)) return E_FAIL;
    } else {
      // Rows with room for the converter's last block, top row first so that no row runs into one already
      // written, then into the bytes.
      const size_t padded = row + kBlockPixels * 4 + 64;
      if (m_rows.size() < padded * static_cast<size_t>(m_height)) m_rows.resize(padded * static_cast<size_t>(m_height));
      if (!convert(m_rows.data(), static_cast<int>(padded))) return E_FAIL;
      for (size_t y = 0; y < static_cast<size_t>(m_height); ++y)
        std::memcpy(m_bytes.get() + (static_cast<size_t>(m_height) - 1 - y) * row, m_rows.data() + y * padded, row);
    }
    m_converted = true;
    return S_OK;
  }
  LONG GetSize() override { return static_cast<LONG>(m_size); }
  LONG GetActualDataLength() override { return static_cast<LONG>(m_size); }
  HRESULT GetTime(REFERENCE_TIME* s, REFERENCE_TIME* e) override {
    if (!s || !e) return E_POINTER;
    *s = start;
    *e = end;
    return S_OK;
  }

  HRESULT WriteArgb(BYTE* bits, LONG pitch, LONG width, LONG height) override {
    if (!bits) return E_POINTER;
    if (width != m_width || height != m_height || pitch < width * 4) return E_INVALIDARG;
    if (!m_picture) return S_FALSE;
    SwsContext* toArgb = m_toArgb.For(m_picture->width, m_picture->height,
                                      static_cast<AVPixelFormat>(m_picture->format), m_width, m_height,
                                      AV_PIX_FMT_BGRA);
    if (!toArgb) return S_FALSE;
    const auto convert = [&](uint8_t* top, size_t step) {
      uint8_t* dst[4] = {top, nullptr, nullptr, nullptr};
      int dstStride[4] = {static_cast<int>(step), 0, 0, 0};
      return Ffmpeg().sws_scale(toArgb, m_picture->data, m_picture->linesize, 0, m_picture->height, dst,
                                dstStride) > 0;
    };
    if (WholeBlocks()) return convert(bits, static_cast<size_t>(pitch)) ? S_OK : S_FALSE;
    // Another width: into rows with room for the converter's last block, then row by row into the memory
    // (still one conversion, where the bytes would take a second pass over the frame to widen each pixel).
    const size_t row = static_cast<size_t>(m_width) * 4;
    const size_t padded = row + kBlockPixels * 4 + 64;
    if (m_rows.size() < padded * static_cast<size_t>(m_height)) m_rows.resize(padded * static_cast<size_t>(m_height));
    if (!convert(m_rows.data(), padded)) return S_FALSE;
    for (size_t y = 0; y < static_cast<size_t>(m_height); ++y)
      std::memcpy(bits + y * static_cast<size_t>(pitch), m_rows.data() + y * padded, row);
    return S_OK;
  }

  // The agreed type: its size and bytes per row (bottom-up rows), and the pixel format of GetPointer's bytes.
  void SetType(int width, int height, int pitch, AVPixelFormat format) {
    m_width = width;
    m_height = height;
    m_pitch = pitch;
    m_format = format;
    m_size = static_cast<size_t>(pitch) * static_cast<size_t>(height);
  }

  // Takes the decoded frame's picture (the frame is left empty); false, keeping none, when it cannot be
  // converted into the agreed type.
  bool Take(AVFrame* decoded) {
    if (!m_toBytes.For(decoded->width, decoded->height, static_cast<AVPixelFormat>(decoded->format), m_width,
                       m_height, m_format))
      return false;
    if (!m_picture) m_picture = Ffmpeg().av_frame_alloc();
    if (!m_picture) return false;
    Ffmpeg().av_frame_unref(m_picture);
    Ffmpeg().av_frame_move_ref(m_picture, decoded);
    m_converted = false;
    return true;
  }

  // Lets go of the picture and the converters (before the streams close).
  void Close() {
    if (m_picture) Ffmpeg().av_frame_free(&m_picture);
    m_toBytes.Free();
    m_toArgb.Free();
    m_converted = false;
  }

  REFERENCE_TIME start = 0;
  REFERENCE_TIME end = 0;

 private:
  // libswscale's vector converters write a row in whole blocks of up to 16 pixels: a row of another width
  // is overrun by up to a block's worth, into the next row or past the end of the memory.
  static constexpr size_t kBlockPixels = 16;
  bool WholeBlocks() const { return m_width % kBlockPixels == 0; }

  int m_width = 0, m_height = 0, m_pitch = 0;
  AVPixelFormat m_format = AV_PIX_FMT_NONE;
  size_t m_size = 0;
  std::unique_ptr<BYTE[]> m_bytes;  // made at the first GetPointer, on the streaming thread
  size_t m_bytesSize = 0;
  std::vector<uint8_t> m_rows;  // a picture of another width than whole blocks, converted with room to spare
  AVFrame* m_picture = nullptr;
  bool m_converted = false;  // m_bytes hold m_picture
  Converter m_toBytes;
  Converter m_toArgb;
};

// ---- the graph -------------------------------------------------------------------------------------------

struct PacketQueue {
  std::deque<AVPacket*> packets;
  ~PacketQueue() { Clear(); }
  void Clear() {
    for (AVPacket* p : packets) Ffmpeg().av_packet_free(&p);
    packets.clear();
  }
};

// Every graph alive, for WaitForMoviesToCatchUp.
std::mutex g_graphsMutex;
std::vector<FilterGraph*> g_graphs;

// The threads that stream graphs. A thread whose graph has finished with it waits for the next graph instead
// of ending: a game plays its movies one after another, and a thread's start and end cost more than
// opening a short movie does. There are never more of them than graphs ever streamed at once.
class StreamingThreads {
 public:
  // One job (a graph's streaming) at a time, numbered.
  struct Worker {
    std::mutex mutex;
    std::condition_variable changed;
    std::function<void()> job;
    uint64_t started = 0;   // jobs handed over
    uint64_t finished = 0;  // jobs that have returned
    std::thread::id id;
  };
  struct Ticket {
    Worker* worker = nullptr;
    uint64_t number = 0;
  };

  // Runs `job` on a waiting thread, or on a new one when every thread is busy.
  static Ticket Start(std::function<void()> job) {
    Worker* worker = nullptr;
    {
      std::lock_guard<std::mutex> lock(Mutex());
      if (!Idle().empty()) {
        worker = Idle().back();
        Idle().pop_back();
      }
    }
    if (!worker) {
      worker = new Worker();  // kept for good, as its thread is: a thread of the pool never ends
      std::lock_guard<std::mutex> lock(worker->mutex);
      std::thread thread([worker] { Serve(worker); });
      worker->id = thread.get_id();
      thread.detach();
    }
    std::lock_guard<std::mutex> lock(worker->mutex);
    worker->job = std::move(job);
    const Ticket ticket{worker, ++worker->started};
    worker->changed.notify_all();
    return ticket;
  }

  // Until the ticket's job has returned.
  static void Wait(const Ticket& ticket) {
    std::unique_lock<std::mutex> lock(ticket.worker->mutex);
    ticket.worker->changed.wait(lock, [&] { return ticket.worker->finished >= ticket.number; });
  }

 private:
  static std::mutex& Mutex() {
    static auto* mutex = new std::mutex();
    return *mutex;
  }
  static std::vector<Worker*>& Idle() {
    static auto* idle = new std::vector<Worker*>();
    return *idle;
  }

  static void Serve(Worker* worker) {
    std::unique_lock<std::mutex> lock(worker->mutex);
    while (true) {
      worker->changed.wait(lock, [&] { return worker->started > worker->finished; });
      std::function<void()> job = std::move(worker->job);
      worker->job = nullptr;
      lock.unlock();
      job();
      job = nullptr;  // nothing of the graph is held past its end
      lock.lock();
      ++worker->finished;
      worker->changed.notify_all();
      lock.unlock();
      {
        std::lock_guard<std::mutex> idle(Mutex());
        Idle().push_back(worker);
      }
      lock.lock();
    }
  }
};

}  // namespace

class FilterGraph : public IGraphBuilder,
                    public IMediaControl,
                    public IMediaEvent,
                    public IMediaPosition,
                    public IBasicAudio {
 public:
  FilterGraph() {
    std::lock_guard<std::mutex> lock(g_graphsMutex);
    g_graphs.push_back(this);
  }

  // Until `deadline` (real time): the streaming thread has done everything due by the clock's `now` and
  // waits again, or there is none. Wakes the thread, which may be sleeping through a virtual clock's step.
  bool WaitCaughtUp(uint64_t now, std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.notify_all();
    return m_idle.wait_until(lock, deadline, [&] {
      return m_quit || !m_streaming.worker || (m_waitingForClock && m_seenAt >= now);
    });
  }

  // ---- IUnknown ----
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IGraphBuilder)
      *object = static_cast<IGraphBuilder*>(this);
    else if (riid == IID_IMediaControl)
      *object = static_cast<IMediaControl*>(this);
    else if (riid == IID_IMediaEvent)
      *object = static_cast<IMediaEvent*>(this);
    else if (riid == IID_IMediaPosition)
      *object = static_cast<IMediaPosition*>(this);
    else if (riid == IID_IBasicAudio)
      *object = static_cast<IBasicAudio*>(this);
    else {
      *object = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return m_refs.fetch_add(1) + 1; }
  ULONG Release() override {
    const ULONG left = m_refs.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

  // ---- IGraphBuilder ----
  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR) override {
    if (!filter) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    filter->AddRef();
    m_filters.push_back(filter);
    return S_OK;
  }

  HRESULT AddSourceFilter(LPCWSTR file, LPCWSTR name, IBaseFilter** filter) override {
    if (!file || !filter) return E_POINTER;
    *filter = nullptr;
    const std::string ansi = WideToAnsi(file);
    std::unique_ptr<IMovieReader> reader = OpenMovie(ansi);
    if (!reader) {
      LogMovie("movie \"" + ansi + "\" cannot be opened");
      return VFW_E_NOT_FOUND;
    }
    // FFmpeg's libraries are bound with the first movie; without them every movie fails as one that holds
    // nothing playable does, with the reason in its line.
    std::string missing;
    if (!BindFfmpeg(&missing)) {
      LogMovie("movie \"" + ansi + "\" cannot be played: FFmpeg's libraries are not usable (" + missing + ")");
      return VFW_E_UNKNOWN_FILE_TYPE;
    }
    auto* source = new SourceFilter();
    std::string why;
    const HRESULT hr = source->Open(std::move(reader), ansi, &why);
    if (FAILED(hr)) {
      LogMovie("movie \"" + ansi +
               (why.empty() ? "\" holds nothing that can be played" : "\" cannot be played: " + why));
      source->Release();
      return hr;
    }
    AddFilter(source, name);
    *filter = source;  // the creation's reference goes to the caller
    return S_OK;
  }

  HRESULT Render(IPin* pin) override {
    auto* output = dynamic_cast<OutputPin*>(pin);
    if (!output) return E_INVALIDARG;
    SourceFilter* source = output->Owner();
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_source || source->IsConnected()) return VFW_E_CANNOT_RENDER;
    std::vector<CBaseVideoRenderer*> renderers;
    for (IBaseFilter* f : m_filters)
      if (auto* r = dynamic_cast<CBaseVideoRenderer*>(f); r && !r->IsConnected()) renderers.push_back(r);
    lock.unlock();

    const HRESULT hr = Connect(source, renderers);
    if (FAILED(hr)) {
      LogMovie("movie \"" + source->Name() + "\" cannot be played");
      CloseStreams();
      return hr;
    }
    lock.lock();
    source->AddRef();
    m_source = source;
    source->SetConnected();
    return S_OK;
  }

  HRESULT RenderFile(LPCWSTR file, LPCWSTR) override {
    IBaseFilter* source = nullptr;
    HRESULT hr = AddSourceFilter(file, nullptr, &source);
    if (FAILED(hr)) return hr;
    IPin* pin = nullptr;
    hr = source->FindPin(u"Output", &pin);
    if (SUCCEEDED(hr)) {
      hr = Render(pin);
      pin->Release();
    }
    source->Release();
    return hr;
  }

  // ---- IMediaControl ----
  // Neither waits for the graph to be cued: S_FALSE while the streaming thread is still cueing it, and the
  // clock starts once it is.
  HRESULT Run() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!StartStreamingLocked()) return VFW_E_NOT_CONNECTED;
    if (m_state != State_Running) {
      m_state = State_Running;
      if (m_cued) StartClockLocked();
      m_wake.notify_all();
    }
    return m_cued ? S_OK : S_FALSE;
  }

  HRESULT Pause() override {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!StartStreamingLocked()) return VFW_E_NOT_CONNECTED;
    if (m_state == State_Running && m_cued) FreezeClockLocked();
    m_state = State_Paused;
    m_wake.notify_all();
    return m_cued ? S_OK : S_FALSE;
  }

  HRESULT Stop() override {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_state == State_Running) FreezeClockLocked();
    m_state = State_Stopped;
    m_wake.notify_all();
    // No frame reaches the renderer once Stop has returned.
    m_idle.wait(lock, [this] { return !m_delivering || std::this_thread::get_id() == m_streamingId; });
    return S_OK;
  }

  HRESULT GetState(LONG msTimeout, OAFilterState* state) override {
    if (!state) return E_POINTER;
    std::unique_lock<std::mutex> lock(m_mutex);
    // Running or paused, the graph is there once it is cued.
    if (m_state != State_Stopped && !m_cued) WaitRealLocked(m_idle, lock, msTimeout, [this] { return m_cued; });
    *state = m_state;
    return m_state != State_Stopped && !m_cued ? VFW_S_STATE_INTERMEDIATE : S_OK;
  }

  // ---- IMediaEvent ----
  HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG msTimeout) override {
    if (!code || !param1 || !param2) return E_POINTER;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!WaitRealLocked(m_posted, lock, msTimeout, [this] { return !m_events.empty(); })) return E_ABORT;
    *code = m_events.front();
    *param1 = *param2 = 0;
    m_events.pop_front();
    return S_OK;
  }
  HRESULT WaitForCompletion(LONG msTimeout, LONG* code) override {
    if (!code) return E_POINTER;
    *code = 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!WaitRealLocked(m_posted, lock, msTimeout, [this] { return m_completed; })) return E_ABORT;
    *code = EC_COMPLETE;
    return S_OK;
  }
  HRESULT FreeEventParams(LONG, LONG_PTR, LONG_PTR) override { return S_OK; }

  // ---- IMediaPosition ----
  HRESULT get_Duration(REFTIME* length) override {
    if (!length) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_source || m_duration <= 0.0) return E_FAIL;
    *length = m_duration;
    return S_OK;
  }
  HRESULT put_CurrentPosition(REFTIME time) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_source) return VFW_E_NOT_CONNECTED;
    m_seekTo = std::max(0.0, time);
    m_seekPending = true;
    m_frozen = m_seekTo;
    m_sysBase = m_seekTo;
    m_sysWall = MonotonicNow();
    m_completed = false;
    m_wake.notify_all();
    // The new position holds once the streaming thread has taken it (it is not running ahead of a lock).
    if (m_streaming.worker) m_idle.wait(lock, [this] { return !m_seekPending || m_quit; });
    return S_OK;
  }
  HRESULT get_CurrentPosition(REFTIME* time) override {
    if (!time) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    *time = ClockLocked();
    return S_OK;
  }
  HRESULT get_StopTime(REFTIME* time) override {
    if (!time) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    *time = m_stopTime;
    return S_OK;
  }
  HRESULT put_StopTime(REFTIME time) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_stopTime = time;
    m_wake.notify_all();
    return S_OK;
  }

  // ---- IBasicAudio ----
  HRESULT put_Volume(LONG volume) override {
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_buffer) return E_NOTIMPL;
    const HRESULT hr = m_buffer->SetVolume(volume);
    if (SUCCEEDED(hr)) m_volume = volume;
    return hr;
  }
  HRESULT get_Volume(LONG* volume) override {
    if (!volume) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_buffer) return E_NOTIMPL;
    *volume = m_volume;
    return S_OK;
  }
  HRESULT put_Balance(LONG balance) override {
    if (balance < DSBPAN_LEFT || balance > DSBPAN_RIGHT) return E_INVALIDARG;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_buffer) return E_NOTIMPL;
    const HRESULT hr = m_buffer->SetPan(balance);
    if (SUCCEEDED(hr)) m_balance = balance;
    return hr;
  }
  HRESULT get_Balance(LONG* balance) override {
    if (!balance) return E_POINTER;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_buffer) return E_NOTIMPL;
    *balance = m_balance;
    return S_OK;
  }

 private:
  ~FilterGraph() {
    {
      std::lock_guard<std::mutex> lock(g_graphsMutex);
      g_graphs.erase(std::find(g_graphs.begin(), g_graphs.end(), this));
    }
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_quit = true;
      m_wake.notify_all();
      m_idle.notify_all();
      m_posted.notify_all();
    }
    // The streaming never outlives the graph (its thread goes on to wait for another graph).
    if (m_streaming.worker) StreamingThreads::Wait(m_streaming);
    CloseStreams();
    if (m_source) m_source->Release();
    for (IBaseFilter* f : m_filters) f->Release();
  }

  static uint64_t MonotonicNow() { return static_cast<uint64_t>(timeGetTime()); }

  template <class Pred>
  bool WaitRealLocked(std::condition_variable& signal, std::unique_lock<std::mutex>& lock, LONG msTimeout,
                      Pred pred) {
    if (msTimeout < 0) {
      signal.wait(lock, [&] { return pred() || m_quit; });
      return pred();
    }
    // No wait at all (a poll) asks the condition and nothing else.
    if (msTimeout == 0) return pred();
    return signal.wait_for(lock, std::chrono::milliseconds(msTimeout), pred);
  }

  // ---- building ----

  HRESULT Connect(SourceFilter* source, const std::vector<CBaseVideoRenderer*>& renderers) {
    AVFormatContext* format = source->Format();
    m_format = format;
    m_origin = format->start_time != AV_NOPTS_VALUE ? static_cast<double>(format->start_time) / AV_TIME_BASE : 0.0;
    bool any = false;
    if (source->VideoStream() >= 0 && !renderers.empty()) {
      const HRESULT hr = OpenVideo(format->streams[source->VideoStream()], renderers);
      if (FAILED(hr)) return hr;
      any = true;
    }
    if (source->AudioStream() >= 0 && OpenAudio(format->streams[source->AudioStream()])) any = true;
    if (!any) return VFW_E_CANNOT_RENDER;
    double duration = 0.0;
    if (format->duration > 0) duration = static_cast<double>(format->duration) / AV_TIME_BASE;
    for (AVStream* s : {m_videoStream, m_audioStream}) {
      if (s && s->duration > 0 && s->time_base.den > 0)
        duration = std::max(duration, static_cast<double>(s->duration) * av_q2d(s->time_base));
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    m_duration = duration;
    // Unknown length: nothing stops the movie before its end.
    m_stopTime = duration > 0.0 ? duration : std::numeric_limits<double>::max();
    return S_OK;
  }

  HRESULT OpenVideo(AVStream* stream, const std::vector<CBaseVideoRenderer*>& renderers) {
    const AVCodecParameters* par = stream->codecpar;
    const PictureBound bound = LargestPicture();
    if (!bound.Holds(par->width, par->height)) return VFW_E_CANNOT_RENDER;
    const AVCodec* codec = Ffmpeg().avcodec_find_decoder(par->codec_id);
    if (!codec) return VFW_E_CANNOT_RENDER;
    m_video = Ffmpeg().avcodec_alloc_context3(codec);
    if (!m_video || Ffmpeg().avcodec_parameters_to_context(m_video, par) < 0) return VFW_E_CANNOT_RENDER;
    m_video->thread_count = 1;
    // A stream whose picture grows past twice this one's each way is damaged: a frame that large is not
    // decoded (it would only be shrunk into the renderer's picture), so no decoder remakes itself that large.
    m_video->max_pixels =
        std::min(DecoderPixels(bound.width, bound.height), DecoderPixels(2 * par->width, 2 * par->height));
    m_video->pkt_timebase = stream->time_base;
    if (Ffmpeg().avcodec_open2(m_video, codec, nullptr) < 0) return VFW_E_CANNOT_RENDER;

    struct Offer {
      GUID subtype;
      WORD bits;
      AVPixelFormat format;
    };
    const Offer offers[] = {{MEDIASUBTYPE_RGB32, 32, AV_PIX_FMT_BGRA},
                            {MEDIASUBTYPE_RGB24, 24, AV_PIX_FMT_BGR24},
                            {MEDIASUBTYPE_RGB555, 16, AV_PIX_FMT_RGB555LE}};
    const int width = par->width, height = par->height;
    double fps = av_q2d(stream->avg_frame_rate);
    if (!(fps > 0.0)) fps = av_q2d(stream->r_frame_rate);
    for (CBaseVideoRenderer* renderer : renderers) {
      for (const Offer& offer : offers) {
        const int pitch = (width * offer.bits / 8 + 3) & ~3;
        VIDEOINFOHEADER info{};
        info.rcSource = {0, 0, width, height};
        info.rcTarget = info.rcSource;
        info.AvgTimePerFrame = fps > 0.0 ? static_cast<REFERENCE_TIME>(1e7 / fps) : 0;
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = offer.bits;
        info.bmiHeader.biSizeImage = static_cast<DWORD>(pitch) * static_cast<DWORD>(height);
        CMediaType type;
        type.majortype = MEDIATYPE_Video;
        type.subtype = offer.subtype;
        type.bFixedSizeSamples = TRUE;
        type.lSampleSize = info.bmiHeader.biSizeImage;
        type.formattype = FORMAT_VideoInfo;
        type.SetFormat(&info, sizeof(info));
        if (renderer->CheckMediaType(&type) != S_OK) continue;
        if (FAILED(renderer->SetMediaType(&type))) continue;
        renderer->m_type = type;
        renderer->m_connected = true;
        renderer->AddRef();
        m_renderer = renderer;
        m_videoStream = stream;
        m_sample.SetType(width, height, pitch, offer.format);
        m_frameTime = fps > 0.0 ? 1.0 / fps : 0.0;
        return S_OK;
      }
    }
    return VFW_E_TYPE_NOT_ACCEPTED;
  }

  bool OpenAudio(AVStream* stream) {
    const AVCodecParameters* par = stream->codecpar;
    const AVCodec* codec = Ffmpeg().avcodec_find_decoder(par->codec_id);
    if (!codec || !PlayableRate(par->sample_rate)) return false;
    m_audio = Ffmpeg().avcodec_alloc_context3(codec);
    if (!m_audio || Ffmpeg().avcodec_parameters_to_context(m_audio, par) < 0) return CloseAudioDecoder();
    m_audio->thread_count = 1;
    m_audio->pkt_timebase = stream->time_base;
    if (Ffmpeg().avcodec_open2(m_audio, codec, nullptr) < 0) return CloseAudioDecoder();

    if (DirectSoundCreate(nullptr, &m_sound, nullptr) != DS_OK) return CloseAudioDecoder();
    WAVEFORMATEX wave{};
    wave.wFormatTag = WAVE_FORMAT_PCM;
    wave.nChannels = 2;
    wave.nSamplesPerSec = kOutputRate;
    wave.wBitsPerSample = 16;
    wave.nBlockAlign = kOutputBytesPerFrame;
    wave.nAvgBytesPerSec = kOutputRate * kOutputBytesPerFrame;
    DSBUFFERDESC desc{};
    desc.dwSize = sizeof(desc);
    desc.dwFlags = DSBCAPS_GETCURRENTPOSITION2 | DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN | DSBCAPS_GLOBALFOCUS;
    desc.dwBufferBytes = kRingFrames * kOutputBytesPerFrame;
    desc.lpwfxFormat = &wave;
    if (m_sound->CreateSoundBuffer(&desc, &m_buffer, nullptr) != DS_OK) {
      m_buffer = nullptr;
      return CloseAudioDecoder();
    }
    m_audioStream = stream;
    return true;
  }

  bool CloseAudioDecoder() {
    if (m_audio) Ffmpeg().avcodec_free_context(&m_audio);
    if (m_buffer) m_buffer->Release();
    m_buffer = nullptr;
    if (m_sound) m_sound->Release();
    m_sound = nullptr;
    m_audioStream = nullptr;
    return false;
  }

  void CloseStreams() {
    if (m_renderer) {
      m_renderer->m_connected = false;
      m_renderer->Release();
      m_renderer = nullptr;
    }
    if (m_video) Ffmpeg().avcodec_free_context(&m_video);
    CloseAudioDecoder();
    m_sample.Close();
    if (m_swr) Ffmpeg().swr_free(&m_swr);
    // A graph that never had a source may live where FFmpeg was never bound.
    if (FfmpegBound()) Ffmpeg().av_channel_layout_uninit(&m_swrLayout);
    if (m_frame) Ffmpeg().av_frame_free(&m_frame);
    if (m_packet) Ffmpeg().av_packet_free(&m_packet);
    m_videoQueue.Clear();
    m_audioQueue.Clear();
    m_videoStream = nullptr;
  }

  // ---- state changes ----

  // Starts the streaming thread, which cues the graph: the first frame and the sound's lead in hand, so the
  // clock starts with everything it needs. False when nothing was connected.
  bool StartStreamingLocked() {
    if (!m_source) return false;
    if (!m_streaming.worker) {
      m_frame = Ffmpeg().av_frame_alloc();
      m_packet = Ffmpeg().av_packet_alloc();
      m_streaming = StreamingThreads::Start([this] { StreamingThread(); });
      m_streamingId = m_streaming.worker->id;
    }
    return true;
  }

  void StartClockLocked() {
    m_sysBase = m_frozen;
    m_sysWall = MonotonicNow();
    if (m_buffer && m_audioClock && !m_starved) m_buffer->Play(0, 0, DSBPLAY_LOOPING);
  }

  void FreezeClockLocked() {
    m_frozen = ClockLocked();
    if (m_buffer) m_buffer->Stop();
  }

  // Stream time in seconds: the sound's play cursor while the sound track plays, timeGetTime's clock
  // otherwise; frozen unless running.
  double ClockLocked() {
    if (m_state != State_Running || m_completed || !m_cued) return m_frozen;
    if (m_audioClock) {
      DWORD play = 0;
      if (m_buffer->GetCurrentPosition(&play, nullptr) == DS_OK) {
        const uint32_t cursor = play / kOutputBytesPerFrame;
        m_played += (cursor + kRingFrames - m_lastCursor) % kRingFrames;
        m_lastCursor = cursor;
      }
      if (m_played >= m_written) {
        m_played = m_written;
        m_buffer->Stop();
        m_buffer->SetCurrentPosition(static_cast<DWORD>((m_written % kRingFrames) * kOutputBytesPerFrame));
        m_lastCursor = static_cast<uint32_t>(m_written % kRingFrames);
        if (m_audioEnded) {
          // The sound track is over: the picture goes on by the system clock from where the sound stopped.
          m_audioClock = false;
          m_sysBase = m_audioBase + static_cast<double>(m_written) / kOutputRate;
          m_sysWall = MonotonicNow();
          return m_sysBase;
        }
        m_starved = true;  // the picture waits for the sound until more is written
      }
      return m_audioBase + static_cast<double>(m_played) / kOutputRate;
    }
    return m_sysBase + static_cast<double>(MonotonicNow() - m_sysWall) / 1000.0;
  }

  // Where playback ends. A stop time at the movie's length (or beyond) means its end, wherever the streams
  // really end: a container's length is an estimate, and the last frame must not be lost to it.
  double StopLocked() const {
    if (m_duration > 0.0 && m_stopTime >= m_duration) return std::numeric_limits<double>::max();
    return m_stopTime;
  }

  // ---- the streaming thread ----

  void StreamingThread() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ResetPlaybackLocked(0.0);
    lock.unlock();
    int prerollPackets = 0;
    bool prerolled = false;
    while (true) {
      lock.lock();
      if (m_quit) break;
      if (m_seekPending) {
        const double target = m_seekTo;
        lock.unlock();
        SeekTo(target);
        lock.lock();
        m_seekPending = false;
        m_idle.notify_all();
      }
      lock.unlock();

      // Demux and decode ahead: the next picture and the sound's lead.
      bool progressed = true;
      while (progressed && !prerolled && prerollPackets < kMaxPrerollPackets) {
        progressed = FillAhead(&prerollPackets);
        if (!NeedsMore()) break;
      }
      if (prerolled) FillAhead(nullptr);
      lock.lock();
      // Everything below sees the clock at this time or later.
      const uint64_t seenAt = MonotonicNow();
      if (!prerolled) {
        prerolled = true;
        m_cued = true;
        if (m_state == State_Running) StartClockLocked();
        m_idle.notify_all();
      }
      if (m_starved && m_written > m_played && m_state == State_Running) {
        m_starved = false;
        m_buffer->Play(0, 0, DSBPLAY_LOOPING);
      }
      double waitSeconds = 0.01;
      if (m_state == State_Running && !m_completed) {
        const double now = ClockLocked();
        const double stop = StopLocked();
        if (m_haveFrame && m_framePts < stop && m_framePts <= now) {
          m_delivering = true;
          lock.unlock();
          m_renderer->DoRenderSample(&m_sample);
          lock.lock();
          m_haveFrame = false;
          m_delivering = false;
          m_idle.notify_all();
          lock.unlock();
          continue;  // the next frame may be due already
        }
        if (m_haveFrame && m_framePts < stop) waitSeconds = std::min(waitSeconds, m_framePts - now);
        const bool videoDone = !m_renderer || (!m_haveFrame && m_videoEnded) || (m_haveFrame && m_framePts >= stop);
        const bool audioDone = !m_audioClock;
        if (now >= stop || (videoDone && audioDone && m_audioEnded)) {
          if (m_renderer) {
            // The renderer hears of the end before anyone waiting for the completion does.
            m_delivering = true;
            lock.unlock();
            m_renderer->EndOfStream();
            lock.lock();
            m_delivering = false;
            m_idle.notify_all();
            if (m_quit || m_seekPending || m_state != State_Running) {
              lock.unlock();
              continue;
            }
          }
          m_frozen = std::min(now, std::max(stop, 0.0));
          m_completed = true;
          if (m_buffer) m_buffer->Stop();
          m_events.push_back(EC_COMPLETE);
          m_idle.notify_all();
          m_posted.notify_all();
          lock.unlock();
          continue;
        }
      }
      const auto wait = std::chrono::microseconds(static_cast<int64_t>(std::clamp(waitSeconds, 0.001, 0.01) * 1e6));
      m_waitingForClock = true;
      m_seenAt = seenAt;
      m_idle.notify_all();
      m_wake.wait_for(lock, wait);
      m_waitingForClock = false;
      lock.unlock();
    }
    m_idle.notify_all();
  }

  bool NeedsMore() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_quit) return false;
    const bool needPicture = m_renderer && !m_haveFrame && !m_videoEnded;
    const bool needSound = m_buffer && !m_audioEnded && m_written - m_played < kLeadFrames;
    return needPicture || needSound;
  }

  // One step of work: decode the next picture if none is waiting, then top up the sound. False when there is
  // nothing more to do now.
  bool FillAhead(int* packetsRead) {
    bool worked = false;
    if (m_renderer) {
      bool need;
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        need = !m_haveFrame && !m_videoEnded;
      }
      if (need) {
        DecodePicture(packetsRead);
        worked = true;
      }
    }
    if (m_buffer) worked = FillSound(packetsRead) || worked;
    return worked;
  }

  // Reads one packet into its stream's queue; false at the end of the file (or a read error).
  bool ReadPacket(int* packetsRead) {
    if (m_eof) return false;
    if (m_videoQueue.packets.size() + m_audioQueue.packets.size() >= kMaxQueuedPackets) {
      // The streams are interleaved too far apart to keep both: the sound track is given up.
      std::lock_guard<std::mutex> lock(m_mutex);
      m_audioQueue.Clear();
      m_audioEnded = true;
    }
    const int result = Ffmpeg().av_read_frame(m_format, m_packet);
    if (packetsRead) ++*packetsRead;
    if (result < 0) {
      m_eof = true;
      return false;
    }
    PacketQueue* queue = nullptr;
    if (m_videoStream && m_packet->stream_index == m_videoStream->index) queue = &m_videoQueue;
    if (m_audioStream && m_packet->stream_index == m_audioStream->index && !m_audioEnded) queue = &m_audioQueue;
    if (queue) {
      queue->packets.push_back(Ffmpeg().av_packet_clone(m_packet));
      if (!queue->packets.back()) queue->packets.pop_back();
    }
    Ffmpeg().av_packet_unref(m_packet);
    return true;
  }

  // Decodes until a picture is ready (converted into the sample) or the stream ends.
  void DecodePicture(int* packetsRead) {
    while (true) {
      const int got = Ffmpeg().avcodec_receive_frame(m_video, m_frame);
      if (got == 0) {
        const bool kept = TakePicture();
        Ffmpeg().av_frame_unref(m_frame);
        if (kept) return;
        continue;
      }
      if (got == AVERROR_EOF) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_videoEnded = true;
        return;
      }
      // EAGAIN, or an error on a damaged stream: feed the next packet.
      if (m_videoQueue.packets.empty() && !ReadPacket(packetsRead) && m_videoQueue.packets.empty()) {
        if (!m_videoFlushed) {
          m_videoFlushed = true;
          Ffmpeg().avcodec_send_packet(m_video, nullptr);
          continue;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_videoEnded = true;
        return;
      }
      if (m_videoQueue.packets.empty()) continue;
      AVPacket* packet = m_videoQueue.packets.front();
      m_videoQueue.packets.pop_front();
      Ffmpeg().avcodec_send_packet(m_video, packet);
      Ffmpeg().av_packet_free(&packet);
    }
  }

  // Hands the decoded frame's picture to the sample, which converts it as the renderer reads it; false when
  // it lies before the position asked for or cannot be converted.
  bool TakePicture() {
    const int64_t ts = m_frame->best_effort_timestamp;
    double pts = ts != AV_NOPTS_VALUE ? static_cast<double>(ts) * av_q2d(m_videoStream->time_base) - m_origin
                                      : m_lastPts + m_frameTime;
    if (m_frame->width <= 0 || m_frame->height <= 0 || m_frame->format < 0) return false;
    m_lastPts = pts;
    if (pts + m_frameTime * 0.5 < m_skipBefore) return false;
    if (!m_sample.Take(m_frame)) return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_haveFrame = true;
    m_framePts = pts;
    m_sample.start = static_cast<REFERENCE_TIME>(pts * 1e7);
    m_sample.end = m_sample.start + static_cast<REFERENCE_TIME>(m_frameTime * 1e7);
    return true;
  }

  // Tops the sound buffer up to its lead ahead of the play cursor. True when anything was decoded.
  bool FillSound(int* packetsRead) {
    bool worked = false;
    while (true) {
      {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_audioEnded) return worked;
        ClockLocked();
        if (!m_pending.empty()) WritePendingLocked();
        if (!m_pending.empty() || m_written - m_played >= kLeadFrames) return worked;
      }
      worked = true;
      if (!DecodeSound(packetsRead)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_audioEnded = true;
        return worked;
      }
    }
  }

  // Decodes one block of sound into m_pending; false at the end of the stream.
  bool DecodeSound(int* packetsRead) {
    while (true) {
      const int got = Ffmpeg().avcodec_receive_frame(m_audio, m_frame);
      if (got == 0) {
        AppendSound();
        Ffmpeg().av_frame_unref(m_frame);
        return true;
      }
      if (got == AVERROR_EOF) return false;
      if (m_audioQueue.packets.empty() && !ReadPacket(packetsRead) && m_audioQueue.packets.empty()) {
        if (m_audioEnded) return false;
        if (!m_audioFlushed) {
          m_audioFlushed = true;
          Ffmpeg().avcodec_send_packet(m_audio, nullptr);
          continue;
        }
        return false;
      }
      if (m_audioQueue.packets.empty()) {
        if (m_audioEnded) return false;
        continue;
      }
      AVPacket* packet = m_audioQueue.packets.front();
      m_audioQueue.packets.pop_front();
      Ffmpeg().avcodec_send_packet(m_audio, packet);
      Ffmpeg().av_packet_free(&packet);
    }
  }

  void AppendSound() {
    if (m_frame->nb_samples <= 0 || !PlayableRate(m_frame->sample_rate)) return;
    if (!m_swr || m_frame->sample_rate != m_swrRate || m_frame->format != m_swrFormat ||
        Ffmpeg().av_channel_layout_compare(&m_frame->ch_layout, &m_swrLayout) != 0) {
      if (m_swr) Ffmpeg().swr_free(&m_swr);
      AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
      AVChannelLayout in{};
      if (m_frame->ch_layout.nb_channels <= 0) return;
      if (m_frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        Ffmpeg().av_channel_layout_default(&in, m_frame->ch_layout.nb_channels);
      else if (Ffmpeg().av_channel_layout_copy(&in, &m_frame->ch_layout) < 0)
        return;
      const int r = Ffmpeg().swr_alloc_set_opts2(&m_swr, &stereo, AV_SAMPLE_FMT_S16, kOutputRate, &in,
                                        static_cast<AVSampleFormat>(m_frame->format), m_frame->sample_rate, 0, nullptr);
      Ffmpeg().av_channel_layout_uninit(&in);
      if (r < 0 || Ffmpeg().swr_init(m_swr) < 0) {
        if (m_swr) Ffmpeg().swr_free(&m_swr);
        return;
      }
      Ffmpeg().av_channel_layout_uninit(&m_swrLayout);
      Ffmpeg().av_channel_layout_copy(&m_swrLayout, &m_frame->ch_layout);
      m_swrRate = m_frame->sample_rate;
      m_swrFormat = m_frame->format;
    }
    const int capacity = Ffmpeg().swr_get_out_samples(m_swr, m_frame->nb_samples);
    if (capacity <= 0) return;
    // Converted into a buffer kept from block to block; [first, last) is the sound to keep.
    if (m_converted.size() < static_cast<size_t>(capacity) * 2) m_converted.resize(static_cast<size_t>(capacity) * 2);
    uint8_t* outPlanes[1] = {reinterpret_cast<uint8_t*>(m_converted.data())};
    const int made = Ffmpeg().swr_convert(m_swr, outPlanes, capacity, const_cast<const uint8_t**>(m_frame->extended_data),
                                 m_frame->nb_samples);
    if (made <= 0) return;
    size_t first = 0;
    size_t last = static_cast<size_t>(made) * 2;

    const int64_t ts = m_frame->best_effort_timestamp;
    const double pts = ts != AV_NOPTS_VALUE ? static_cast<double>(ts) * av_q2d(m_audioStream->time_base) - m_origin
                                            : -1.0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_audioStarted) {
      // The first sound after the start or a seek: silence up to its time, or its head cut off before it.
      m_audioStarted = true;
      if (pts >= 0.0) {
        const double gap = pts - m_audioBase;
        if (gap > 0.0 && gap < 5.0) m_pending.assign(static_cast<size_t>(gap * kOutputRate) * 2, 0);
        if (gap < 0.0) first = std::min(last, static_cast<size_t>(-gap * kOutputRate) * 2);
      }
    }
    // Nothing past the stop time is written.
    const double writtenEnd = m_audioBase + static_cast<double>(m_written + m_pending.size() / 2) / kOutputRate;
    const double room = StopLocked() - writtenEnd;
    if (room <= 0.0) {
      m_audioEnded = true;
      return;
    }
    if (room < static_cast<double>((last - first) / 2) / kOutputRate)
      last = first + static_cast<size_t>(room * kOutputRate) * 2;
    m_pending.insert(m_pending.end(), m_converted.begin() + static_cast<std::ptrdiff_t>(first),
                     m_converted.begin() + static_cast<std::ptrdiff_t>(last));
  }

  // Copies as much pending sound into the ring as its free space allows, with silence after it.
  void WritePendingLocked() {
    const uint64_t inRing = m_written - m_played;
    if (inRing + kGuardFrames >= kRingFrames) return;
    const uint64_t room = std::min<uint64_t>(kRingFrames - kGuardFrames - inRing, kLeadFrames * 2);
    const size_t frames = static_cast<size_t>(std::min<uint64_t>(room, m_pending.size() / 2));
    if (frames == 0) return;
    WriteRingLocked(m_pending.data(), frames, m_written);
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(frames * 2));
    m_written += frames;
    static constexpr int16_t kSilence[kGuardFrames * 2] = {};
    WriteRingLocked(kSilence, kGuardFrames, m_written);
  }

  void WriteRingLocked(const int16_t* samples, size_t frames, uint64_t at) {
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    const DWORD offset = static_cast<DWORD>((at % kRingFrames) * kOutputBytesPerFrame);
    const DWORD bytes = static_cast<DWORD>(frames * kOutputBytesPerFrame);
    if (m_buffer->Lock(offset, bytes, &p1, &n1, &p2, &n2, 0) != DS_OK) return;
    m_ringWritten = true;
    std::memcpy(p1, samples, n1);
    if (p2) std::memcpy(p2, reinterpret_cast<const uint8_t*>(samples) + n1, n2);
    m_buffer->Unlock(p1, n1, p2, n2);
  }

  // The whole ring silent, zeroed in place (a ring-sized buffer of silence cost an allocation and a fill of
  // two seconds of sound on every open and seek). A ring not written since it was made or silenced is
  // silent already: a new buffer holds zero bytes, and is not even paged in before its first write.
  void SilenceRingLocked() {
    if (!m_ringWritten) return;
    m_ringWritten = false;
    void* p1 = nullptr;
    void* p2 = nullptr;
    DWORD n1 = 0, n2 = 0;
    if (m_buffer->Lock(0, kRingFrames * kOutputBytesPerFrame, &p1, &n1, &p2, &n2, 0) != DS_OK) return;
    std::memset(p1, 0, n1);
    if (p2) std::memset(p2, 0, n2);
    m_buffer->Unlock(p1, n1, p2, n2);
  }

  // Everything decoded ahead is dropped; playback picks up at `position` (seconds of stream time).
  void ResetPlaybackLocked(double position) {
    m_haveFrame = false;
    m_videoEnded = false;
    m_videoFlushed = false;
    m_audioFlushed = false;
    m_eof = false;
    m_skipBefore = position;
    m_lastPts = position;
    m_pending.clear();
    m_audioStarted = false;
    m_audioEnded = m_buffer == nullptr;
    m_audioClock = m_buffer != nullptr;
    m_starved = false;
    m_audioBase = position;
    m_played = m_written = 0;
    m_lastCursor = 0;
    if (m_buffer) {
      m_buffer->Stop();
      m_buffer->SetCurrentPosition(0);
      SilenceRingLocked();
    }
    m_frozen = position;
    m_sysBase = position;
    m_sysWall = MonotonicNow();
  }

  void SeekTo(double target) {
    const int64_t ts = static_cast<int64_t>((target + m_origin) * AV_TIME_BASE);
    Ffmpeg().avformat_seek_file(m_format, -1, INT64_MIN, ts, ts, 0);
    m_videoQueue.Clear();
    m_audioQueue.Clear();
    if (m_video) Ffmpeg().avcodec_flush_buffers(m_video);
    if (m_audio) Ffmpeg().avcodec_flush_buffers(m_audio);
    if (m_swr) Ffmpeg().swr_free(&m_swr);
    std::lock_guard<std::mutex> lock(m_mutex);
    const bool running = m_state == State_Running;
    ResetPlaybackLocked(target);
    m_starved = running && m_buffer != nullptr;  // the sound restarts once its lead is written again
  }

  std::atomic<ULONG> m_refs{1};
  std::mutex m_mutex;
  std::condition_variable m_wake;  // to the streaming thread
  std::condition_variable m_idle;  // from it: cued, frame handed over, seek taken, event posted
  // From it: an event posted. Apart from m_idle, so that a thread waiting for the end of playback is not
  // woken at every frame handed over.
  std::condition_variable m_posted;
  StreamingThreads::Ticket m_streaming;  // no worker until the graph first runs or pauses
  std::thread::id m_streamingId;
  bool m_quit = false;
  bool m_waitingForClock = false;  // the streaming thread sleeps with nothing due by m_seenAt
  uint64_t m_seenAt = 0;
  bool m_cued = false;
  bool m_delivering = false;
  OAFilterState m_state = State_Stopped;
  std::vector<IBaseFilter*> m_filters;
  SourceFilter* m_source = nullptr;
  std::deque<LONG> m_events;
  bool m_completed = false;
  double m_duration = 0.0;
  double m_stopTime = 0.0;
  bool m_seekPending = false;
  double m_seekTo = 0.0;

  // Clock.
  double m_frozen = 0.0;
  double m_sysBase = 0.0;
  uint64_t m_sysWall = 0;
  bool m_audioClock = false;
  double m_audioBase = 0.0;
  uint64_t m_played = 0;
  uint64_t m_written = 0;
  uint32_t m_lastCursor = 0;
  bool m_starved = false;
  bool m_ringWritten = false;  // the sound ring holds something other than silence

  // Decoding (the streaming thread's, after Render).
  AVFormatContext* m_format = nullptr;
  double m_origin = 0.0;
  AVFrame* m_frame = nullptr;
  AVPacket* m_packet = nullptr;
  bool m_eof = false;
  PacketQueue m_videoQueue;
  PacketQueue m_audioQueue;

  AVStream* m_videoStream = nullptr;
  AVCodecContext* m_video = nullptr;
  CBaseVideoRenderer* m_renderer = nullptr;
  double m_frameTime = 0.0;
  double m_lastPts = 0.0;
  double m_skipBefore = 0.0;
  bool m_videoFlushed = false;
  bool m_videoEnded = false;
  bool m_haveFrame = false;
  double m_framePts = 0.0;
  MediaSample m_sample;  // the streaming thread's, after Render

  AVStream* m_audioStream = nullptr;
  AVCodecContext* m_audio = nullptr;
  LPDIRECTSOUND m_sound = nullptr;
  LPDIRECTSOUNDBUFFER m_buffer = nullptr;
  LONG m_volume = 0;
  LONG m_balance = 0;
  SwrContext* m_swr = nullptr;
  AVChannelLayout m_swrLayout{};
  int m_swrRate = 0;
  int m_swrFormat = -1;
  bool m_audioFlushed = false;
  bool m_audioEnded = true;
  bool m_audioStarted = false;
  std::vector<int16_t> m_pending;
  std::vector<int16_t> m_converted;  // one block of sound as the resampler made it
};

HRESULT CreateFilterGraphObject(REFIID riid, void** object) {
  auto* graph = new FilterGraph();
  const HRESULT hr = graph->QueryInterface(riid, object);
  graph->Release();
  return hr;
}

}  // namespace platform::dshow

namespace platform {

bool WaitForMoviesToCatchUp(uint32_t msTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(msTimeout);
  const uint64_t now = timeGetTime();
  std::lock_guard<std::mutex> lock(dshow::g_graphsMutex);
  bool all = true;
  for (dshow::FilterGraph* graph : dshow::g_graphs) all = graph->WaitCaughtUp(now, deadline) && all;
  return all;
}

}  // namespace platform
