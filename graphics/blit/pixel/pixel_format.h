#pragma once
// The ten software pixel formats, their per-channel rules and the one-pixel converters between them.
//
// Every software transfer reads and writes pixels through these rules, so they are kept exactly as the
// original surfaces behave: a channel widens by a plain left shift (the low bits stay zero, no bit
// replication) and narrows by dropping its low bits. The one exception is the A4R4G4B4 alpha nibble,
// which widens to n * 16 + 15 (0 stays 0).

#include <array>
#include <cstdint>
#include <cstring>

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// Direct3D 8 format codes. A8 (28) exists only to be refused: no converter or dispatcher serves it.
inline constexpr int32_t kFormatR8G8B8 = 20;
inline constexpr int32_t kFormatA8R8G8B8 = 21;
inline constexpr int32_t kFormatX8R8G8B8 = 22;
inline constexpr int32_t kFormatR5G6B5 = 23;
inline constexpr int32_t kFormatX1R5G5B5 = 24;
inline constexpr int32_t kFormatA1R5G5B5 = 25;
inline constexpr int32_t kFormatA4R4G4B4 = 26;
inline constexpr int32_t kFormatR3G3B2 = 27;
inline constexpr int32_t kFormatA8 = 28;
inline constexpr int32_t kFormatA8R3G3B2 = 29;
inline constexpr int32_t kFormatX4R4G4B4 = 30;

// One pixel read as four 8-bit values. Formats without alpha read 255.
struct PixelChannels {
  uint8_t r;
  uint8_t g;
  uint8_t b;
  uint8_t a;
};

namespace pixel_detail {
inline uint16_t Load16(const void* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);  // pixels are little-endian words, not necessarily aligned
  return v;
}
inline void Store16(void* p, uint16_t v) { std::memcpy(p, &v, 2); }
inline uint8_t Byte(const void* p, int i) { return static_cast<const uint8_t*>(p)[i]; }
inline void SetByte(void* p, int i, uint8_t v) { static_cast<uint8_t*>(p)[i] = v; }
// A single 16-bit field: v keeps its top `bits` bits, which land at `shift`; every other bit stays.
template <int kShift, int kBits>
inline void SetField16(void* p, uint8_t v) {
  constexpr uint16_t mask = static_cast<uint16_t>(((1u << kBits) - 1u) << kShift);
  const uint16_t field = static_cast<uint16_t>((static_cast<unsigned>(v) >> (8 - kBits)) << kShift);
  Store16(p, static_cast<uint16_t>((Load16(p) & ~mask) | field));
}
}  // namespace pixel_detail

// Per-format rules. Each specialisation gives:
//   kBytes, kHasAlpha;
//   Read(p)              -> the pixel's four 8-bit channels;
//   Write(p, c)          -> full write of the whole pixel (alpha field := c.a, unused bits to their fixed value);
//   WritePartial(p, c)   -> replaces the colour fields and, where there is one, the alpha field, keeping
//                           X8R8G8B8 byte 3 and the X4R4G4B4 top nibble; X1R5G5B5 bit 15 becomes 0;
//   SetAlpha(p, a)       -> the alpha field only (nothing for a format without one).
template <int32_t F>
struct PixelLayout;

template <>
struct PixelLayout<kFormatR8G8B8> {
  static constexpr int kBytes = 3;
  static constexpr bool kHasAlpha = false;
  static PixelChannels Read(const void* p) {
    using namespace pixel_detail;
    return {Byte(p, 2), Byte(p, 1), Byte(p, 0), 255};
  }
  static void Write(void* p, PixelChannels c) {
    using namespace pixel_detail;
    SetByte(p, 0, c.b);
    SetByte(p, 1, c.g);
    SetByte(p, 2, c.r);
  }
  static void WritePartial(void* p, PixelChannels c) { Write(p, c); }
  static void SetAlpha(void*, uint8_t) {}
};

template <>
struct PixelLayout<kFormatA8R8G8B8> {
  static constexpr int kBytes = 4;
  static constexpr bool kHasAlpha = true;
  static PixelChannels Read(const void* p) {
    using namespace pixel_detail;
    return {Byte(p, 2), Byte(p, 1), Byte(p, 0), Byte(p, 3)};
  }
  static void Write(void* p, PixelChannels c) {
    const uint32_t v = static_cast<uint32_t>(c.b) | static_cast<uint32_t>(c.g) << 8 |
                       static_cast<uint32_t>(c.r) << 16 | static_cast<uint32_t>(c.a) << 24;
    std::memcpy(p, &v, 4);
  }
  static void WritePartial(void* p, PixelChannels c) { Write(p, c); }
  static void SetAlpha(void* p, uint8_t a) { pixel_detail::SetByte(p, 3, a); }
};

template <>
struct PixelLayout<kFormatX8R8G8B8> {
  static constexpr int kBytes = 4;
  static constexpr bool kHasAlpha = false;
  static PixelChannels Read(const void* p) {
    using namespace pixel_detail;
    return {Byte(p, 2), Byte(p, 1), Byte(p, 0), 255};
  }
  // The X byte is written 0, never 255.
  static void Write(void* p, PixelChannels c) {
    const uint32_t v = static_cast<uint32_t>(c.b) | static_cast<uint32_t>(c.g) << 8 | static_cast<uint32_t>(c.r) << 16;
    std::memcpy(p, &v, 4);
  }
  static void WritePartial(void* p, PixelChannels c) { PixelLayout<kFormatR8G8B8>::Write(p, c); }
  static void SetAlpha(void*, uint8_t) {}
};

template <>
struct PixelLayout<kFormatR5G6B5> {
  static constexpr int kBytes = 2;
  static constexpr bool kHasAlpha = false;
  static PixelChannels Read(const void* p) {
    const unsigned v = pixel_detail::Load16(p);
    return {static_cast<uint8_t>((v >> 8) & 0xF8), static_cast<uint8_t>((v >> 3) & 0xFC),
            static_cast<uint8_t>((v << 3) & 0xF8), 255};
  }
  static void Write(void* p, PixelChannels c) {
    pixel_detail::Store16(p, static_cast<uint16_t>((c.r & 0xF8u) << 8 | (c.g & 0xFCu) << 3 | c.b >> 3));
  }
  static void WritePartial(void* p, PixelChannels c) { Write(p, c); }
  static void SetAlpha(void*, uint8_t) {}
};

template <>
struct PixelLayout<kFormatX1R5G5B5> {
  static constexpr int kBytes = 2;
  static constexpr bool kHasAlpha = false;
  static PixelChannels Read(const void* p) {
    const unsigned v = pixel_detail::Load16(p);
    return {static_cast<uint8_t>((v >> 7) & 0xF8), static_cast<uint8_t>((v >> 2) & 0xF8),
            static_cast<uint8_t>((v << 3) & 0xF8), 255};
  }
  static void Write(void* p, PixelChannels c) {
    pixel_detail::Store16(p, static_cast<uint16_t>((c.r & 0xF8u) << 7 | (c.g & 0xF8u) << 2 | c.b >> 3));
  }
  static void WritePartial(void* p, PixelChannels c) { Write(p, c); }
  static void SetAlpha(void*, uint8_t) {}
};

template <>
struct PixelLayout<kFormatA1R5G5B5> {
  static constexpr int kBytes = 2;
  static constexpr bool kHasAlpha = true;
  static PixelChannels Read(const void* p) {
    const unsigned v = pixel_detail::Load16(p);
    return {static_cast<uint8_t>((v >> 7) & 0xF8), static_cast<uint8_t>((v >> 2) & 0xF8),
            static_cast<uint8_t>((v << 3) & 0xF8), static_cast<uint8_t>((v & 0x8000) ? 255 : 0)};
  }
  // Any alpha from 1 to 255 gives an opaque pixel.
  static void Write(void* p, PixelChannels c) {
    pixel_detail::Store16(p, static_cast<uint16_t>((c.a != 0 ? 0x8000u : 0u) | (c.r & 0xF8u) << 7 |
                                                   (c.g & 0xF8u) << 2 | c.b >> 3));
  }
  static void WritePartial(void* p, PixelChannels c) { Write(p, c); }
  static void SetAlpha(void* p, uint8_t a) {
    const uint16_t v = pixel_detail::Load16(p);
    pixel_detail::Store16(p, static_cast<uint16_t>(a != 0 ? (v | 0x8000u) : (v & 0x7FFFu)));
  }
};

template <>
struct PixelLayout<kFormatA4R4G4B4> {
  static constexpr int kBytes = 2;
  static constexpr bool kHasAlpha = true;
  static uint8_t ReadAlpha(unsigned v) {
    const unsigned n = v >> 12;
    return static_cast<uint8_t>(n == 0 ? 0 : n * 16 + 15);
  }
  static PixelChannels Read(const void* p) {
    const unsigned v = pixel_detail::Load16(p);
    return {static_cast<uint8_t>((v >> 4) & 0xF0), static_cast<uint8_t>(v & 0xF0),
            static_cast<uint8_t>((v << 4) & 0xF0), ReadAlpha(v)};
  }
  static void Write(void* p, PixelChannels c) {
    pixel_detail::Store16(
        p, static_cast<uint16_t>((c.a >> 4) << 12 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4));
  }
  static void WritePartial(void* p, PixelChannels c) { Write(p, c); }
  static void SetAlpha(void* p, uint8_t a) { pixel_detail::SetField16<12, 4>(p, a); }
};

template <>
struct PixelLayout<kFormatR3G3B2> {
  static constexpr int kBytes = 1;
  static constexpr bool kHasAlpha = false;
  static PixelChannels ReadByte(unsigned v) {
    return {static_cast<uint8_t>(v & 0xE0), static_cast<uint8_t>((v << 3) & 0xE0),
            static_cast<uint8_t>((v << 6) & 0xC0), 255};
  }
  static uint8_t WriteByte(PixelChannels c) {
    return static_cast<uint8_t>((c.r & 0xE0u) | (c.g >> 5) << 2 | c.b >> 6);
  }
  static PixelChannels Read(const void* p) { return ReadByte(pixel_detail::Byte(p, 0)); }
  static void Write(void* p, PixelChannels c) { pixel_detail::SetByte(p, 0, WriteByte(c)); }
  static void WritePartial(void* p, PixelChannels c) { Write(p, c); }
  static void SetAlpha(void*, uint8_t) {}
};

template <>
struct PixelLayout<kFormatA8R3G3B2> {
  static constexpr int kBytes = 2;
  static constexpr bool kHasAlpha = true;
  static PixelChannels Read(const void* p) {
    PixelChannels c = PixelLayout<kFormatR3G3B2>::ReadByte(pixel_detail::Byte(p, 0));
    c.a = pixel_detail::Byte(p, 1);
    return c;
  }
  static void Write(void* p, PixelChannels c) {
    pixel_detail::SetByte(p, 0, PixelLayout<kFormatR3G3B2>::WriteByte(c));
    pixel_detail::SetByte(p, 1, c.a);
  }
  static void WritePartial(void* p, PixelChannels c) { Write(p, c); }
  static void SetAlpha(void* p, uint8_t a) { pixel_detail::SetByte(p, 1, a); }
};

template <>
struct PixelLayout<kFormatX4R4G4B4> {
  static constexpr int kBytes = 2;
  static constexpr bool kHasAlpha = false;
  static PixelChannels Read(const void* p) {
    PixelChannels c = PixelLayout<kFormatA4R4G4B4>::Read(p);
    c.a = 255;
    return c;
  }
  // The X nibble is written all ones (0xF), not 0: that is what the original surfaces hold.
  static void Write(void* p, PixelChannels c) {
    pixel_detail::Store16(p, static_cast<uint16_t>(0xF000u | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4));
  }
  static void WritePartial(void* p, PixelChannels c) {
    const uint16_t keep = pixel_detail::Load16(p) & 0xF000u;
    pixel_detail::Store16(p, static_cast<uint16_t>(keep | (c.r >> 4) << 8 | (c.g >> 4) << 4 | c.b >> 4));
  }
  static void SetAlpha(void*, uint8_t) {}
};

// The one definition behind every ConvertPixel_<D>_<S>: read S, full write of D.
template <int32_t D, int32_t S>
inline void* ConvertPixel(void* dst, const void* src) {
  PixelLayout<D>::Write(dst, PixelLayout<S>::Read(src));
  return dst;
}

// The 64 named converters, destination first. A member also serves the sources that share its bits
// (an X8R8G8B8 source through the R8G8B8 reader, an A8R3G3B2 source through the R3G3B2 reader, ...).
#define ENGINE_PIXEL_CONVERTERS(X)                                                                          \
  X(R8G8B8, R5G6B5) X(R8G8B8, X1R5G5B5) X(R8G8B8, A1R5G5B5) X(R8G8B8, A4R4G4B4) X(R8G8B8, R3G3B2)           \
  X(A8R8G8B8, R8G8B8) X(A8R8G8B8, R5G6B5) X(A8R8G8B8, X1R5G5B5) X(A8R8G8B8, A1R5G5B5)                        \
  X(A8R8G8B8, A4R4G4B4) X(A8R8G8B8, R3G3B2) X(A8R8G8B8, A8R3G3B2) X(A8R8G8B8, X4R4G4B4)                      \
  X(X8R8G8B8, R8G8B8) X(X8R8G8B8, R5G6B5) X(X8R8G8B8, X1R5G5B5) X(X8R8G8B8, A1R5G5B5)                        \
  X(X8R8G8B8, R3G3B2) X(X8R8G8B8, A4R4G4B4)                                                                 \
  X(R5G6B5, R8G8B8) X(R5G6B5, X1R5G5B5) X(R5G6B5, A1R5G5B5) X(R5G6B5, A4R4G4B4) X(R5G6B5, R3G3B2)           \
  X(X1R5G5B5, R8G8B8) X(X1R5G5B5, R5G6B5) X(X1R5G5B5, A1R5G5B5) X(X1R5G5B5, A4R4G4B4)                        \
  X(X1R5G5B5, R3G3B2)                                                                                       \
  X(A1R5G5B5, R8G8B8) X(A1R5G5B5, A8R8G8B8) X(A1R5G5B5, R5G6B5) X(A1R5G5B5, X1R5G5B5)                        \
  X(A1R5G5B5, A4R4G4B4) X(A1R5G5B5, R3G3B2) X(A1R5G5B5, A8R3G3B2) X(A1R5G5B5, X4R4G4B4)                      \
  X(A4R4G4B4, A8R8G8B8) X(A4R4G4B4, R8G8B8) X(A4R4G4B4, R5G6B5) X(A4R4G4B4, X1R5G5B5)                        \
  X(A4R4G4B4, A1R5G5B5) X(A4R4G4B4, R3G3B2) X(A4R4G4B4, A8R3G3B2) X(A4R4G4B4, X4R4G4B4)                      \
  X(R3G3B2, R8G8B8) X(R3G3B2, R5G6B5) X(R3G3B2, X1R5G5B5) X(R3G3B2, A1R5G5B5) X(R3G3B2, A4R4G4B4)           \
  X(A8R3G3B2, R8G8B8) X(A8R3G3B2, A8R8G8B8) X(A8R3G3B2, R5G6B5) X(A8R3G3B2, X1R5G5B5)                        \
  X(A8R3G3B2, A1R5G5B5) X(A8R3G3B2, A4R4G4B4) X(A8R3G3B2, R3G3B2) X(A8R3G3B2, X4R4G4B4)                      \
  X(X4R4G4B4, R8G8B8) X(X4R4G4B4, R5G6B5) X(X4R4G4B4, X1R5G5B5) X(X4R4G4B4, A1R5G5B5)                        \
  X(X4R4G4B4, A4R4G4B4) X(X4R4G4B4, R3G3B2)

#define ENGINE_DECLARE_CONVERTER(D, S)                           \
  inline void* ConvertPixel_##D##_##S(void* dst, const void* src) { \
    return ConvertPixel<kFormat##D, kFormat##S>(dst, src);          \
  }
ENGINE_PIXEL_CONVERTERS(ENGINE_DECLARE_CONVERTER)
#undef ENGINE_DECLARE_CONVERTER

// Channel accessors of the 16-bit formats. A single-channel setter replaces only its own field and keeps
// every other bit, bit 15 included (an A1R5G5B5 pixel keeps its alpha through a colour setter).
inline void PixelSetR_R5G6B5(void* p, uint8_t v) { pixel_detail::SetField16<11, 5>(p, v); }
inline void PixelSetG_R5G6B5(void* p, uint8_t v) { pixel_detail::SetField16<5, 6>(p, v); }
inline void PixelSetB_R5G6B5(void* p, uint8_t v) { pixel_detail::SetField16<0, 5>(p, v); }
inline void PixelSetRGB_R5G6B5(void* p, uint8_t r, uint8_t g, uint8_t b) {
  PixelLayout<kFormatR5G6B5>::Write(p, {r, g, b, 255});
}
inline void PixelSetR_X1R5G5B5(void* p, uint8_t v) { pixel_detail::SetField16<10, 5>(p, v); }
inline void PixelSetG_X1R5G5B5(void* p, uint8_t v) { pixel_detail::SetField16<5, 5>(p, v); }
inline void PixelSetRGB_X1R5G5B5(void* p, uint8_t r, uint8_t g, uint8_t b) {
  PixelLayout<kFormatX1R5G5B5>::Write(p, {r, g, b, 255});
}
inline void PixelSetA_A1R5G5B5(void* p, uint8_t a) { PixelLayout<kFormatA1R5G5B5>::SetAlpha(p, a); }
inline void PixelSetARGB_A1R5G5B5(void* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  PixelLayout<kFormatA1R5G5B5>::Write(p, {r, g, b, a});
}
inline void PixelSetR_A4R4G4B4(void* p, uint8_t v) { pixel_detail::SetField16<8, 4>(p, v); }
inline void PixelSetG_A4R4G4B4(void* p, uint8_t v) { pixel_detail::SetField16<4, 4>(p, v); }
inline void PixelSetB_A4R4G4B4(void* p, uint8_t v) { pixel_detail::SetField16<0, 4>(p, v); }
inline void PixelSetA_A4R4G4B4(void* p, uint8_t a) { pixel_detail::SetField16<12, 4>(p, a); }
inline void PixelSetARGB_A4R4G4B4(void* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  PixelLayout<kFormatA4R4G4B4>::Write(p, {r, g, b, a});
}
inline void PixelSetRGB_X4R4G4B4(void* p, uint8_t r, uint8_t g, uint8_t b) {
  PixelLayout<kFormatX4R4G4B4>::Write(p, {r, g, b, 255});
}
inline uint8_t PixelGetA_A4R4G4B4(const void* p) {
  return PixelLayout<kFormatA4R4G4B4>::ReadAlpha(pixel_detail::Load16(p));
}
inline void PixelSetR_A8R3G3B2(void* p, uint8_t v) { pixel_detail::SetField16<5, 3>(p, v); }
inline void PixelSetG_A8R3G3B2(void* p, uint8_t v) { pixel_detail::SetField16<2, 3>(p, v); }
inline void PixelSetB_A8R3G3B2(void* p, uint8_t v) { pixel_detail::SetField16<0, 2>(p, v); }
inline void PixelSetA_A8R3G3B2(void* p, uint8_t a) { pixel_detail::SetByte(p, 1, a); }
inline void PixelSetARGB_A8R3G3B2(void* p, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  PixelLayout<kFormatA8R3G3B2>::Write(p, {r, g, b, a});
}

// The alpha multiply table: entry b * 256 + a holds floor(a * b / 255). It is built at compile time, so it
// is complete before any static constructor or thread can read it.
extern const std::array<uint8_t, 65536> MulTable;

// floor(a * b / 255), never rounded; symmetric.
inline uint8_t MulAlpha(uint8_t a, uint8_t b) { return MulTable[static_cast<unsigned>(b) << 8 | a]; }

// The table entry at an index the caller built as x * 256 + y (floor(x * y / 255)); 65535 - y gives 255 - y.
inline uint8_t MulTableLookup(uint16_t index) { return MulTable[index]; }

// The start-up step that readies the multiply table. The table is built at compile time and kept read-only,
// so there is nothing left to fill: start-up still calls this at its documented place, and the call is safe
// any number of times, from any thread, before or after other code has read the table.
void BuildBlendTables();

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
