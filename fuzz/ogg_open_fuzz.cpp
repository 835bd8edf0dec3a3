// Any bytes as an Ogg Vorbis file: opening and decoding (looping and not) must end without a fault.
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
  if (file.Open("fuzz.ogg")) {
    std::vector<uint8_t> buffer(16384);
    bool end = false;
    file.GetLength();
    // Bounded: a damaged stream must end its reads, never spin.
    for (int i = 0; i < 64 && !end; ++i) file.Read(buffer.data(), static_cast<uint32_t>(buffer.size()), false, end);
    file.SetCurrentPos(0.05);
    file.Read(buffer.data(), static_cast<uint32_t>(buffer.size()), true, end);
    file.GetCurrentPos();
  }
  SetSoundFileOpener({});
  return 0;
}
