// Any bytes as a WAVE file: opening, seeking and reading (looping and not) must end and stay in bounds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "sound/audio_file.h"
#include "sound/sound_file.h"

using namespace VuskGameSDK4th::Base::Sound;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SetSoundFileOpener([data, size](const char*) { return std::make_unique<CMemorySoundFile>(data, size); });
  CAudioFile file;
  if (file.Open("fuzz.wav")) {
    std::vector<uint8_t> buffer(8192);
    bool end = false;
    file.GetLength();
    file.Read(buffer.data(), static_cast<uint32_t>(buffer.size()), false, end);
    file.SetCurrentPos(0.01);
    file.GetCurrentPos();
    file.Read(buffer.data(), static_cast<uint32_t>(buffer.size()), true, end);
    file.Read(buffer.data(), static_cast<uint32_t>(buffer.size()), true, end);
  }
  SetSoundFileOpener({});
  return 0;
}
