#include "graphics/blit/pixel/pixel_format.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {
namespace {

// The running-sum fill: for each a, s walks a * b for b = 0..255 and the entry takes s / 255 (truncated).
constexpr std::array<uint8_t, 65536> BuildMulTable() {
  std::array<uint8_t, 65536> table{};
  for (unsigned a = 0; a < 256; ++a) {
    unsigned s = 0;
    for (unsigned b = 0; b < 256; ++b) {
      table[b * 256 + a] = static_cast<uint8_t>(s / 255);
      s += a;
    }
  }
  return table;
}

}  // namespace

alignas(64) constinit const std::array<uint8_t, 65536> MulTable = BuildMulTable();

void BuildBlendTables() {}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
