// Sound output through SDL audio: the default device at the mixer's rate, fed from SDL's callback thread.

#include <SDL.h>

#include <atomic>
#include <mutex>
#include <string>

#include "platform/sdl/sdl_api.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/text_encoding.h"
#include "platform/win_debug.h"

namespace platform::sdl {
namespace {

// Serialises opening and closing of the device; never taken by the audio callback, so SDL can wait for its
// callback while this is held.
std::mutex g_deviceMutex;

void Callback(void* user, Uint8* stream, int len) {
  // S16LSB is the host order on every target we build for.
  static_cast<backend::AudioSource*>(user)->Pull(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(len) / 4);
}

class SdlAudio : public backend::AudioOutput {
 public:
  SdlAudio(SDL_AudioDeviceID id, uint32_t latency) : id_(id), latency_(latency) {}
  ~SdlAudio() override {
    // SDL waits for a running callback, which may be waiting for the mixer's lock: never called with it held.
    std::lock_guard<std::mutex> lock(g_deviceMutex);
    Sdl().SDL_CloseAudioDevice(id_);
    QuitSubsystem(SDL_INIT_AUDIO);
  }
  void Start() override { Sdl().SDL_PauseAudioDevice(id_, 0); }
  uint32_t LatencyFrames() const override { return latency_; }
  void Advance(backend::AudioSource&) override {}  // SDL's thread pulls on its own
  bool IsDevice() const override { return true; }

 private:
  SDL_AudioDeviceID id_;
  uint32_t latency_;
};

// Opens the default device, or gives null with the reason in *why.
std::unique_ptr<backend::AudioOutput> OpenDevice(backend::AudioSource& source, std::string* why) {
  std::lock_guard<std::mutex> lock(g_deviceMutex);
  // Without SDL's library there is no sound device: the caller plays into the null one.
  if (!BindSdl(why)) return nullptr;
  if (!StartAudioSubsystem()) {
    *why = Sdl().SDL_GetError();
    QuitSubsystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  SDL_AudioSpec want{};
  SDL_AudioSpec have{};
  want.freq = backend::kAudioRate;
  want.format = AUDIO_S16LSB;
  want.channels = 2;
  want.samples = 1024;
  want.callback = Callback;
  want.userdata = &source;
  const SDL_AudioDeviceID id = Sdl().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  if (id == 0) {
    *why = Sdl().SDL_GetError();
    QuitSubsystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  return std::make_unique<SdlAudio>(id, have.samples ? have.samples : 1024);
}

}  // namespace

std::unique_ptr<backend::AudioOutput> OpenAudio(backend::AudioSource& source) {
  std::string why;
  std::unique_ptr<backend::AudioOutput> device = OpenDevice(source, &why);
  // The game plays on without sound; the run log tells why, the first time only (a later open meets the same).
  static std::atomic<bool> told{false};
  if (!device && !told.exchange(true)) {
    const std::string notice =
        "The sound device could not be opened (" + (why.empty() ? std::string("no reason given") : why) +
        "), so the game plays without sound";
    platform::WriteNotice(Utf8ToSjis(notice).c_str());
  }
  return device;
}

}  // namespace platform::sdl
