// Any bytes as a movie: opening it, building the graph into a renderer that copies frames as the texture
// renderer does, and the first second of playback on a virtual clock must end, stay in bounds and leave
// nothing of the graph streaming once it is released.
//
// What does not depend on the input lives from one input to the next, as the game keeps it from one movie to
// the next: the renderer and its texture (connected to each input's graph in turn), and a sound device that
// keeps the sound output open. Each input still gets a graph of its own, as each movie the game plays does.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/dshow/dshow.h"
#include "platform/dsound.h"
#include "platform/win_thread.h"
#include "platform/win_time.h"
#include "sound/multimedia/texture_renderer.h"

namespace {

class MemoryReader : public platform::IMovieReader {
 public:
  MemoryReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  size_t Read(void* buffer, size_t size) override {
    const size_t n = std::min(size, m_size - m_pos);
    if (n) std::memcpy(buffer, m_data + m_pos, n);
    m_pos += n;
    return n;
  }
  bool Seek(uint64_t position) override {
    if (position > m_size) return false;
    m_pos = static_cast<size_t>(position);
    return true;
  }
  uint64_t Size() override { return m_size; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// The textures keep their memory from one movie to the next of the same size. Frames are written as the texture
// renderer writes them into its A8R8G8B8 texture (straight from the decoded picture where the sample offers
// that, else from its bytes), but for each movie's first two frames, which are taken from the bytes as a
// texture that cannot take the picture straight takes every frame: the first into A1R5G5B5, the second into
// A8R8G8B8. So each movie also reaches the bytes, and both their copies, at its own width.
class CopyRenderer : public CBaseVideoRenderer {
 public:
  CopyRenderer() : CBaseVideoRenderer(CLSID{}, "fuzz", nullptr, nullptr) {}
  HRESULT CheckMediaType(const CMediaType* type) override {
    return *type->Subtype() == MEDIASUBTYPE_RGB24 && type->FormatLength() >= sizeof(VIDEOINFOHEADER) ? S_OK : E_FAIL;
  }
  HRESULT SetMediaType(const CMediaType* type) override {
    VIDEOINFOHEADER info;
    std::memcpy(&info, type->Format(), sizeof(info));
    m_width = info.bmiHeader.biWidth;
    m_height = info.bmiHeader.biHeight;
    m_frame = 0;
    return S_OK;
  }
  HRESULT DoRenderSample(IMediaSample* sample) override {
    // Made with the first frame of a new size: many movies declare a large picture and never deliver one.
    // Another size gets memory of its own exact size, so that a copy past its end still meets the guard; it
    // starts zero (untouched until written), and what the movie before left in it is never read.
    const size_t pixels = static_cast<size_t>(m_width) * m_height;
    if (m_pixels != pixels) {
      // Straight from calloc: a vector's element-by-element construction and destruction of a texture's
      // pixels was a good part of an input's time in the instrumented build.
      m_texture.reset();
      m_texture16.reset();
      m_texture.reset(static_cast<uint32_t*>(std::calloc(pixels ? pixels : 1, sizeof(uint32_t))));
      m_texture16.reset(static_cast<uint16_t*>(std::calloc(pixels ? pixels : 1, sizeof(uint16_t))));
      m_pixels = m_texture && m_texture16 ? pixels : 0;
      if (m_pixels != pixels) return S_OK;
    }
    const int frame = m_frame++;
    const int pitch = (m_width * 3 + 3) & ~3;
    if (frame == 1) {
      BYTE* bytes = nullptr;
      if (SUCCEEDED(sample->GetPointer(&bytes)))
        VuskGameSDK4th::Base::Multimedia::CopyFrameToTexture(
            bytes, static_cast<size_t>(sample->GetActualDataLength()), m_width, m_height, pitch, false,
            reinterpret_cast<uint8_t*>(m_texture.get()), m_width * 4, m_width, m_height, 21);
      return S_OK;
    }
    VuskGameSDK4th::Base::Multimedia::WriteSampleToTexture(
        sample, m_width, m_height, pitch, false,
        frame == 0 ? reinterpret_cast<uint8_t*>(m_texture16.get()) : reinterpret_cast<uint8_t*>(m_texture.get()),
        frame == 0 ? m_width * 2 : m_width * 4, m_width, m_height, frame == 0 ? 25 : 21);
    return S_OK;
  }

 private:
  int m_width = 0, m_height = 0;
  int m_frame = 0;  // of the movie
  struct Free {
    void operator()(void* p) const { std::free(p); }
  };
  size_t m_pixels = 0;
  std::unique_ptr<uint32_t[], Free> m_texture;
  std::unique_ptr<uint16_t[], Free> m_texture16;  // A1R5G5B5
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static platform::VirtualClock clock(1000);
  static const bool once = [] {
    platform::SetClockForTesting(&clock);
    platform::SetAudioOutputKind(platform::AudioOutputKind::Null);
    platform::SetMovieLogSink([](const char*) {});
    CoInitialize(nullptr);
    return true;
  }();
  // Never released: the sound output stays open between the inputs' graphs, whose sound devices come and go.
  static const LPDIRECTSOUND device = [] {
    LPDIRECTSOUND created = nullptr;
    DirectSoundCreate(nullptr, &created, nullptr);
    return created;
  }();
  (void)device;
  (void)once;
  static CopyRenderer* const renderer = new CopyRenderer();  // one reference kept for good
  platform::SetMovieOpener([data, size](const std::string&) { return std::make_unique<MemoryReader>(data, size); });
  IGraphBuilder* graph = nullptr;
  if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                              reinterpret_cast<void**>(&graph))))
    return 0;
  graph->AddFilter(renderer, u"TEXTURERENDERER");
  if (SUCCEEDED(graph->RenderFile(u"fuzz.mpg", nullptr))) {
    IMediaControl* control = nullptr;
    IMediaEvent* events = nullptr;
    graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&control));
    graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(&events));
    control->Run();
    OAFilterState running = State_Stopped;
    control->GetState(-1, &running);  // cued: the clock has started
    LONG code = 0;
    // Each step waits until the streaming thread has taken everything the clock made due, however long that
    // takes and no longer: a fixed wait of real time a step was most of an input's time (a millisecond a
    // step, ten steps) and still let a slow step be overtaken by the next. The bound only ends a hung graph.
    // A fifth of a second a step: every frame due is handed over at each step all the same, the sound's lead
    // (half a second) outlasts a step, and each step is a round trip to the streaming thread.
    for (int step = 0; step < 5; ++step) {
      clock.Advance(200);
      platform::WaitForMoviesToCatchUp(20000);
      if (events->WaitForCompletion(0, &code) == S_OK) break;
    }
    control->Stop();
    control->Release();
    events->Release();
  }
  graph->Release();
  // A graph that is gone has let its renderer go, whatever became of the movie: the next one connects it.
  if (renderer->IsConnected()) __builtin_trap();
  platform::SetMovieOpener({});
  return 0;
}
