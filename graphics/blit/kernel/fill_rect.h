#pragma once
// Fill: a rectangle of pixel memory takes one colour, and a present alpha plane the colour's alpha (the
// pixels are then made opaque). The colour is the one source pixel of the description, in any of the ten
// formats; the source rectangle only sizes and places the area.

#include <cstdint>
#include <cstring>

#include "graphics/blit/pixel/blit_info.h"
#include "graphics/blit/pixel/pixel_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// False for a format outside the ten (A8 included) on either side, or for null destination or colour
// memory; true when done or when clipping leaves nothing.
bool FillRectDispatch(BlitInfo info);

// Sets only the alpha of the rectangle to the description's alpha value: the plane bytes where the surface
// has a plane (the pixels stay as they are), else the pixels' alpha field (the colour stays). False for a
// format outside the ten, for null pixel memory, and for a surface that keeps no alpha at all (no plane and
// a format without an alpha field); true when done or when clipping leaves nothing.
bool FillAlphaRectDispatch(BlitInfo info);

namespace fill_detail {

// One pixel of 1 to 4 bytes repeated over 128 bytes. 48 bytes hold a whole number of pixels of every size,
// so any run of pixels, started at any phase below 48, is a stretch of this buffer read from that phase.
struct PixelPattern {
  alignas(64) uint8_t bytes[128];

  PixelPattern(const uint8_t* pixel, int size) {
    for (int i = 0; i < 128; ++i) bytes[i] = pixel[i % size];
  }
};

// Writes n bytes of the pattern from d: wide aligned stores in the middle of the run.
void PatternRow(uint8_t* d, int64_t n, const PixelPattern& p);
// The two forms PatternRow chooses between: 32-byte stores on processors that have them (HasWidePatternRow;
// n must be at least 96), 16-byte stores everywhere else.
void PatternRowWide(uint8_t* d, int64_t n, const PixelPattern& p);
void PatternRowNarrow(uint8_t* d, int64_t n, const PixelPattern& p);
bool HasWidePatternRow();
// `rows` runs of rowBytes bytes, each starting `pitch` bytes after the one before.
void PatternRows(uint8_t* row, int64_t rowBytes, int32_t rows, int64_t pitch, const PixelPattern& p);

// Every pixel of a run := (pixel & keep) | value, for 2- and 4-byte pixels.
template <int kBytes>
inline void MaskedRow(uint8_t* d, int32_t n, uint32_t keep, uint32_t value) {
  static_assert(kBytes == 2 || kBytes == 4);
  int32_t i = 0;
#if defined(__SSE2__)
  const __m128i k = kBytes == 4 ? _mm_set1_epi32(static_cast<int>(keep)) : _mm_set1_epi16(static_cast<short>(keep));
  const __m128i v = kBytes == 4 ? _mm_set1_epi32(static_cast<int>(value)) : _mm_set1_epi16(static_cast<short>(value));
  constexpr int32_t kPerVector = 16 / kBytes;
  for (; i + kPerVector <= n; i += kPerVector, d += 16) {
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(_mm_and_si128(old, k), v));
  }
#endif
  for (; i < n; ++i, d += kBytes) {
    uint32_t old = 0;
    std::memcpy(&old, d, kBytes);
    const uint32_t now = (old & keep) | value;
    std::memcpy(d, &now, kBytes);
  }
}

}  // namespace fill_detail

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
