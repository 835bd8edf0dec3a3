#include "graphics/graphics3d/format_bit_count.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

int GetFormatBitCount(D3DFORMAT format) {
  switch (format) {
    case 27: case 28: case 41: case 50: case 52:
      return 8;
    case 23: case 24: case 25: case 26: case 29: case 30: case 40: case 51: case 60: case 61: case 70: case 73:
    case 80: case 101:
      return 16;
    case 20:
      return 24;
    case 21: case 22: case 62: case 63: case 64: case 65: case 71: case 75: case 77: case 79: case 102:
      return 32;
    default:
      return 0;
  }
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
