#include "platform/d3d8/pixel_format.h"

#include <array>
#include <cstring>

namespace platform::d3d8 {
namespace {

// Widening of an n-bit field to 8 bits as the hardware samples it: round(v * 255 / max).
template <int Bits>
struct Widen {
  std::array<uint8_t, (1 << Bits)> table{};
  constexpr Widen() {
    constexpr int max = (1 << Bits) - 1;
    for (int v = 0; v <= max; ++v) table[v] = static_cast<uint8_t>((v * 255 * 2 + max) / (2 * max));
  }
};
constexpr Widen<5> kWiden5;
constexpr Widen<6> kWiden6;
constexpr Widen<4> kWiden4;
constexpr Widen<3> kWiden3;
constexpr Widen<2> kWiden2;

// Narrowing rounds to the nearest step, so widening and narrowing round-trip every stored value.
template <int Bits>
inline uint32_t Narrow(uint32_t v8) {
  constexpr uint32_t max = (1u << Bits) - 1;
  return (v8 * max + 127) / 255;
}

inline uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }

}  // namespace

int BytesPerPixel(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
      return 4;
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8R3G3B2:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
      return 2;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8:
      return 1;
    default:
      return 0;
  }
}

bool IsDepthFormat(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D16:
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D15S1:
    case D3DFMT_D32:
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
      return true;
    default:
      return false;
  }
}

uint32_t ReadPixel(D3DFORMAT format, const uint8_t* p) {
  uint32_t v = 0;
  switch (format) {
    case D3DFMT_A8R8G8B8:
      std::memcpy(&v, p, 4);
      return v;
    case D3DFMT_X8R8G8B8:
      std::memcpy(&v, p, 4);
      return v | 0xFF000000u;
    case D3DFMT_R8G8B8:
      return Argb(255, p[2], p[1], p[0]);
    case D3DFMT_A8:
      return static_cast<uint32_t>(p[0]) << 24;
    case D3DFMT_R3G3B2:
      v = p[0];
      return Argb(255, kWiden3.table[v >> 5], kWiden3.table[(v >> 2) & 7], kWiden2.table[v & 3]);
    default:
      break;
  }
  uint16_t w;
  std::memcpy(&w, p, 2);
  switch (format) {
    case D3DFMT_R5G6B5:
      return Argb(255, kWiden5.table[w >> 11], kWiden6.table[(w >> 5) & 63], kWiden5.table[w & 31]);
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      uint32_t a = (format == D3DFMT_X1R5G5B5 || (w & 0x8000)) ? 255 : 0;
      return Argb(a, kWiden5.table[(w >> 10) & 31], kWiden5.table[(w >> 5) & 31], kWiden5.table[w & 31]);
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
      uint32_t a = format == D3DFMT_X4R4G4B4 ? 255 : kWiden4.table[w >> 12];
      return Argb(a, kWiden4.table[(w >> 8) & 15], kWiden4.table[(w >> 4) & 15], kWiden4.table[w & 15]);
    }
    case D3DFMT_A8R3G3B2:
      return Argb(w >> 8, kWiden3.table[(w >> 5) & 7], kWiden3.table[(w >> 2) & 7], kWiden2.table[w & 3]);
    default:
      return 0;
  }
}

void WritePixel(D3DFORMAT format, uint8_t* p, uint32_t argb) {
  const uint32_t a = argb >> 24, r = (argb >> 16) & 255, g = (argb >> 8) & 255, b = argb & 255;
  uint16_t w = 0;
  switch (format) {
    case D3DFMT_A8R8G8B8:
      std::memcpy(p, &argb, 4);
      return;
    case D3DFMT_X8R8G8B8:
      argb |= 0xFF000000u;
      std::memcpy(p, &argb, 4);
      return;
    case D3DFMT_R8G8B8:
      p[0] = static_cast<uint8_t>(b);
      p[1] = static_cast<uint8_t>(g);
      p[2] = static_cast<uint8_t>(r);
      return;
    case D3DFMT_A8:
      p[0] = static_cast<uint8_t>(a);
      return;
    case D3DFMT_R3G3B2:
      p[0] = static_cast<uint8_t>(Narrow<3>(r) << 5 | Narrow<3>(g) << 2 | Narrow<2>(b));
      return;
    case D3DFMT_R5G6B5:
      w = static_cast<uint16_t>(Narrow<5>(r) << 11 | Narrow<6>(g) << 5 | Narrow<5>(b));
      break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      w = static_cast<uint16_t>((a >= 128 || format == D3DFMT_X1R5G5B5 ? 0x8000 : 0) | Narrow<5>(r) << 10 |
                                Narrow<5>(g) << 5 | Narrow<5>(b));
      break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      w = static_cast<uint16_t>((format == D3DFMT_X4R4G4B4 ? 15 : Narrow<4>(a)) << 12 | Narrow<4>(r) << 8 |
                                Narrow<4>(g) << 4 | Narrow<4>(b));
      break;
    case D3DFMT_A8R3G3B2:
      w = static_cast<uint16_t>(a << 8 | Narrow<3>(r) << 5 | Narrow<3>(g) << 2 | Narrow<2>(b));
      break;
    default:
      return;
  }
  std::memcpy(p, &w, 2);
}

void UnpackRow(D3DFORMAT format, const uint8_t* source, uint32_t* dest, int n) {
  if (format == D3DFMT_A8R8G8B8) {
    std::memcpy(dest, source, static_cast<size_t>(n) * 4);
    return;
  }
  if (format == D3DFMT_X8R8G8B8) {
    std::memcpy(dest, source, static_cast<size_t>(n) * 4);
    for (int i = 0; i < n; ++i) dest[i] |= 0xFF000000u;
    return;
  }
  const int bpp = BytesPerPixel(format);
  for (int i = 0; i < n; ++i) dest[i] = ReadPixel(format, source + i * bpp);
}

void PackRow(D3DFORMAT format, const uint32_t* source, uint8_t* dest, int n) {
  if (format == D3DFMT_A8R8G8B8) {
    std::memcpy(dest, source, static_cast<size_t>(n) * 4);
    return;
  }
  const int bpp = BytesPerPixel(format);
  for (int i = 0; i < n; ++i) WritePixel(format, dest + i * bpp, source[i]);
}

}  // namespace platform::d3d8
