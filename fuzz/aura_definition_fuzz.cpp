// The aura layer's definition files (forged text through the whole reader; without a device every strip's
// texture is refused, which the reader must take as well) and the flame generator on forged strip sizes,
// phases, intensities, schemes and formats.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adventure/talk_cg_image_aura.h"
#include "fuzz/fuzz_file.h"

using namespace VuskGameSDK4th::GameLibrary;

namespace {

int32_t Take(const uint8_t*& data, size_t& size) {
  int32_t v = 0;
  const size_t n = size < 4 ? size : 4;
  std::memcpy(&v, data, n);
  data += n;
  size -= n;
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  ++data, --size;
  if ((mode & 1) == 0) {
    static const std::string path = fuzzfile::ProcessPath("aura_definition_fuzz", ".txt");
    if (!fuzzfile::Write(path, data, size)) return 0;
    CAura aura;
    aura.Load(path, mode >> 1);
    aura.Draw();
    return 0;
  }
  // Strips of up to 64 x 64 pixels with a pitch of at least their width, in whole pixels as a texture lock
  // gives it (rows of a locked texture start on a pixel boundary).
  const int width = static_cast<int>(static_cast<uint32_t>(Take(data, size)) % 65);
  const int height = static_cast<int>(static_cast<uint32_t>(Take(data, size)) % 65);
  const int phase = Take(data, size), intensity = Take(data, size), scheme = Take(data, size);
  const int format = (mode & 2) ? 26 : 21;
  const int bpp = format == 21 ? 4 : 2;
  const int32_t pitch = (width + static_cast<int32_t>(mode >> 4)) * bpp;
  std::vector<uint8_t> pixels(static_cast<size_t>(pitch) * static_cast<size_t>(height) + 1);
  const size_t fill = size < pixels.size() ? size : pixels.size();
  if (fill != 0) std::memcpy(pixels.data(), data, fill);
  VuskGameSDK4th::Base::Math::CRandom random;
  random.Seed(static_cast<uint32_t>(phase));
  GenerateFlames(pixels.data(), pitch, width, height, format, phase, intensity, scheme, random);
  return 0;
}
