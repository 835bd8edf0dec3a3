#include "platform/testing/audio_capture.h"

#include <algorithm>
#include <mutex>

#include "platform/dsound.h"

namespace platform::testing {
namespace {

struct Capture {
  std::mutex mutex;  // taken inside the mixer's lock, never the other way round
  size_t maxSamples = 0;
  std::vector<int16_t> samples;
};

Capture& TheCapture() {
  static Capture capture;
  return capture;
}

void Keep(const int16_t* mixed, size_t frames) {
  Capture& capture = TheCapture();
  std::lock_guard<std::mutex> lock(capture.mutex);
  if (capture.samples.size() >= capture.maxSamples) return;
  const size_t room = capture.maxSamples - capture.samples.size();
  capture.samples.insert(capture.samples.end(), mixed, mixed + std::min(room, frames * 2));
}

}  // namespace

void SetAudioCaptureForTesting(size_t maxFrames) {
  PumpAudioOutput();
  {
    Capture& capture = TheCapture();
    std::lock_guard<std::mutex> lock(capture.mutex);
    capture.maxSamples = maxFrames * 2;
    capture.samples.clear();
  }
  SetAudioMixObserver(maxFrames > 0 ? AudioMixObserver(&Keep) : AudioMixObserver());
}

std::vector<int16_t> TakeAudioCaptureForTesting() {
  PumpAudioOutput();
  Capture& capture = TheCapture();
  std::lock_guard<std::mutex> lock(capture.mutex);
  std::vector<int16_t> out;
  out.swap(capture.samples);
  return out;
}

}  // namespace platform::testing
