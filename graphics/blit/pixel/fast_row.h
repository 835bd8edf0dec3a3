#pragma once
// Whole-row routines for the format pairs that carry most of the traffic (picture uploads, 16-bit screens,
// sprite blending). Each gives exactly the bytes of the per-pixel walk it replaces and answers how many
// pixels it has done; the per-pixel walk finishes the rest. Pairs without one answer 0.

#include <cstdint>
#include <cstring>

#include "graphics/blit/pixel/pixel_format.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace VuskGameSDK4th::Base::Graphics::Graphics2D::fast_row {

// Convert-copy of n pixels in the plain mode.
template <int32_t D, int32_t S>
struct ConvertRow {
  static int32_t Run(uint8_t*, const uint8_t*, int32_t) { return 0; }
};

// Plain-mode blend (no planes, no key) of n pixels at a constant alpha of 1..255.
template <int32_t D, int32_t S>
struct BlendRow {
  static int32_t Run(uint8_t*, const uint8_t*, int32_t, uint8_t) { return 0; }
};

// Block routines read a group of source pixels before writing the group. That equals the per-pixel walk
// unless the destination overlaps source pixels still to be read, which a destination starting at or before
// the source and no wider a pixel cannot do.
inline bool BlockSafe(const uint8_t* d, const uint8_t* s, int32_t n, int bd, int bs) {
  const auto dp = reinterpret_cast<uintptr_t>(d), sp = reinterpret_cast<uintptr_t>(s);
  const uintptr_t dEnd = dp + static_cast<uintptr_t>(n) * bd, sEnd = sp + static_cast<uintptr_t>(n) * bs;
  return dEnd <= sp || sEnd <= dp || (dp <= sp && bd <= bs);
}

// R8G8B8 -> A8R8G8B8: four pixels from three 32-bit words.
template <>
struct ConvertRow<kFormatA8R8G8B8, kFormatR8G8B8> {
  static int32_t Run(uint8_t* d, const uint8_t* s, int32_t n) {
    if (!BlockSafe(d, s, n, 4, 3)) return 0;
    int32_t i = 0;
    for (; i + 4 <= n; i += 4, s += 12, d += 16) {
      uint32_t w[3];
      std::memcpy(w, s, 12);
      const uint32_t out[4] = {w[0] | 0xFF000000u, (w[0] >> 24) | (w[1] << 8) | 0xFF000000u,
                               (w[1] >> 16) | (w[2] << 16) | 0xFF000000u, (w[2] >> 8) | 0xFF000000u};
      std::memcpy(d, out, 16);
    }
    return i;
  }
};

#if defined(__SSE2__)

// X8R8G8B8 -> A8R8G8B8: the colour bytes as they are, alpha 255.
template <>
struct ConvertRow<kFormatA8R8G8B8, kFormatX8R8G8B8> {
  static int32_t Run(uint8_t* d, const uint8_t* s, int32_t n) {
    if (!BlockSafe(d, s, n, 4, 4)) return 0;
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    int32_t i = 0;
    for (; i + 16 <= n; i += 16, s += 64, d += 64) {
      // A prefetch never faults, so running ahead past the row's end is harmless.
      _mm_prefetch(reinterpret_cast<const char*>(s + 512), _MM_HINT_T0);
      const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
      const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
      const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 48));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(v0, alpha));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16), _mm_or_si128(v1, alpha));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 32), _mm_or_si128(v2, alpha));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 48), _mm_or_si128(v3, alpha));
    }
    for (; i + 4 <= n; i += 4, s += 16, d += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(v, alpha));
    }
    return i;
  }
};

// A8R8G8B8 (or X8R8G8B8) -> R5G6B5: the top 5, 6 and 5 bits of red, green and blue. Blue and red are put
// in place by one multiply-add (red * 2048 + blue); the result is biased by 0x8000 so that the signed
// saturating pack keeps all 16 bits, and the bias is taken off after packing.
inline __m128i To565Biased(__m128i v) {
  const __m128i rb = _mm_and_si128(_mm_srli_epi32(v, 3), _mm_set1_epi32(0x001F001F));
  const __m128i rb565 = _mm_madd_epi16(rb, _mm_set1_epi32(0x08000001));
  const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 5), _mm_set1_epi32(0x07E0));
  return _mm_sub_epi32(_mm_or_si128(rb565, g), _mm_set1_epi32(0x8000));
}

inline int32_t ConvertRowTo565Sse2(uint8_t* d, const uint8_t* s, int32_t n) {
  int32_t i = 0;
  for (; i + 8 <= n; i += 8, s += 32, d += 16) {
    const __m128i lo = To565Biased(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    const __m128i hi = To565Biased(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16)));
    const __m128i packed = _mm_xor_si128(_mm_packs_epi32(lo, hi), _mm_set1_epi16(static_cast<short>(0x8000)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), packed);
  }
  return i;
}

// The 256-bit twin, on processors that have such vectors (checked once at run time); 0 elsewhere.
bool HasWideVectors();
int32_t ConvertRowTo565Wide(uint8_t* d, const uint8_t* s, int32_t n);

template <int32_t S>
struct ConvertRowTo565 {
  static int32_t Run(uint8_t* d, const uint8_t* s, int32_t n) {
    if (!BlockSafe(d, s, n, 2, 4)) return 0;
    const int32_t wide = HasWideVectors() ? ConvertRowTo565Wide(d, s, n) : 0;
    return wide + ConvertRowTo565Sse2(d + 2 * wide, s + 4 * wide, n - wide);
  }
};
template <>
struct ConvertRow<kFormatR5G6B5, kFormatA8R8G8B8> : ConvertRowTo565<kFormatA8R8G8B8> {};
template <>
struct ConvertRow<kFormatR5G6B5, kFormatX8R8G8B8> : ConvertRowTo565<kFormatX8R8G8B8> {};

// floor(x / 255) for 16-bit lanes holding a product of two bytes (x <= 65025).
inline __m128i Div255(__m128i x) { return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7); }

// A8R8G8B8 onto X8R8G8B8. Per pixel, with c = floor(alpha * sA / 255):
//   the destination compares equal (same colour and sA = 255): unchanged;
//   otherwise each colour byte := floor((255 - c) * d / 255) + floor(c * s / 255), which is the source at
//   c = 255 and the destination at c = 0; the X byte becomes 0 only when c = 255 (a whole write).
template <bool kOpaqueConstant>
inline void BlendFourX8FromA8(uint8_t* d, const uint8_t* s, __m128i constAlpha) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i colourMask = _mm_set1_epi32(0x00FFFFFF);
  const __m128i alphaMask = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i sv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
  const __m128i srcAlpha = _mm_and_si128(sv, alphaMask);
  const int transparent = _mm_movemask_epi8(_mm_cmpeq_epi32(srcAlpha, zero));
  if (transparent == 0xFFFF) return;  // c = 0 everywhere: nothing changes
  const __m128i dv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  const __m128i opaque = _mm_cmpeq_epi32(srcAlpha, alphaMask);
  const __m128i dX = _mm_and_si128(dv, alphaMask);
  const __m128i sameColour = _mm_cmpeq_epi32(_mm_and_si128(_mm_xor_si128(sv, dv), colourMask), zero);
  if (kOpaqueConstant && _mm_movemask_epi8(opaque) == 0xFFFF) {
    // Whole writes (X byte 0), except where the pixel already has the colour and keeps its X byte.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_or_si128(_mm_and_si128(sv, colourMask), _mm_and_si128(sameColour, dX)));
    return;
  }
  const __m128i k255 = _mm_set1_epi16(255);
  const __m128i sLo = _mm_unpacklo_epi8(sv, zero), sHi = _mm_unpackhi_epi8(sv, zero);
  const __m128i dLo = _mm_unpacklo_epi8(dv, zero), dHi = _mm_unpackhi_epi8(dv, zero);
  // Each pixel's alpha spread over its four 16-bit lanes.
  __m128i aLo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sLo, 0xFF), 0xFF);
  __m128i aHi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(sHi, 0xFF), 0xFF);
  if (!kOpaqueConstant) {
    aLo = Div255(_mm_mullo_epi16(aLo, constAlpha));
    aHi = Div255(_mm_mullo_epi16(aHi, constAlpha));
  }
  const __m128i rLo = _mm_add_epi16(Div255(_mm_mullo_epi16(_mm_sub_epi16(k255, aLo), dLo)),
                                    Div255(_mm_mullo_epi16(aLo, sLo)));
  const __m128i rHi = _mm_add_epi16(Div255(_mm_mullo_epi16(_mm_sub_epi16(k255, aHi), dHi)),
                                    Div255(_mm_mullo_epi16(aHi, sHi)));
  const __m128i mixed = _mm_and_si128(_mm_packus_epi16(rLo, rHi), colourMask);
  if (kOpaqueConstant) {
    // At constant alpha 255 an equal pixel mixes to its own colour; only its X byte needs keeping. Any other
    // opaque source pixel is a whole write (X byte 0).
    const __m128i whole = _mm_andnot_si128(sameColour, opaque);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_or_si128(mixed, _mm_andnot_si128(whole, dX)));
  } else {
    // Below 255 the mix of an equal pixel can lose a unit, so equal pixels are kept whole.
    const __m128i equal = _mm_and_si128(opaque, sameColour);
    const __m128i blended = _mm_or_si128(mixed, dX);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     _mm_or_si128(_mm_and_si128(equal, dv), _mm_andnot_si128(equal, blended)));
  }
}

// The same blend eight pixels at a time with 256-bit vectors, on processors that have them; answers how many
// pixels it has done.
int32_t BlendRowX8FromA8Wide(uint8_t* d, const uint8_t* s, int32_t n, uint8_t alpha);

inline int32_t BlendRowX8FromA8Sse2(uint8_t* d, const uint8_t* s, int32_t n, uint8_t alpha) {
  const __m128i constAlpha = _mm_set1_epi16(alpha);
  int32_t i = 0;
  if (alpha == 255) {
    for (; i + 4 <= n; i += 4, s += 16, d += 16) BlendFourX8FromA8<true>(d, s, constAlpha);
  } else {
    for (; i + 4 <= n; i += 4, s += 16, d += 16) BlendFourX8FromA8<false>(d, s, constAlpha);
  }
  return i;
}

template <>
struct BlendRow<kFormatX8R8G8B8, kFormatA8R8G8B8> {
  static int32_t Run(uint8_t* d, const uint8_t* s, int32_t n, uint8_t alpha) {
    if (!BlockSafe(d, s, n, 4, 4)) return 0;
    const int32_t wide = HasWideVectors() ? BlendRowX8FromA8Wide(d, s, n, alpha) : 0;
    return wide + BlendRowX8FromA8Sse2(d + 4 * wide, s + 4 * wide, n - wide, alpha);
  }
};

#endif  // __SSE2__

// R8G8B8 -> A8R8G8B8 with each pixel's alpha from a plane of one byte a pixel, or 255 without a plane: the
// bytes of ConvertedCopy with the plane's byte put in as alpha. The 256-bit form takes 32 pixels a step on
// processors that have such vectors (0 elsewhere); the other, four pixels from three 32-bit words.
bool HasWideVectors();
int32_t ConvertRowFromR8G8B8WithPlaneWide(uint8_t* d, const uint8_t* s, const uint8_t* plane, int32_t n);

inline int32_t ConvertRowFromR8G8B8WithPlaneWords(uint8_t* d, const uint8_t* s, const uint8_t* plane, int32_t n) {
  int32_t i = 0;
  for (; i + 4 <= n; i += 4, s += 12, d += 16) {
    uint32_t w[3];
    std::memcpy(w, s, 12);
    uint32_t a[4] = {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u};
    if (plane != nullptr)
      for (int k = 0; k < 4; ++k) a[k] = static_cast<uint32_t>(plane[i + k]) << 24;
    const uint32_t out[4] = {(w[0] & 0xFFFFFFu) | a[0], (w[0] >> 24) | ((w[1] << 8) & 0xFFFFFFu) | a[1],
                             (w[1] >> 16) | ((w[2] << 16) & 0xFFFFFFu) | a[2], (w[2] >> 8) | a[3]};
    std::memcpy(d, out, 16);
  }
  return i;
}

/// As the per-pixel walk of the picture conversion (colour, then the plane's alpha) over n pixels; answers
/// how many it has done.
inline int32_t ConvertRowFromR8G8B8WithPlane(uint8_t* d, const uint8_t* s, const uint8_t* plane, int32_t n) {
  if (!BlockSafe(d, s, n, 4, 3) || (plane != nullptr && !BlockSafe(d, plane, n, 4, 1))) return 0;
  const int32_t wide = HasWideVectors() ? ConvertRowFromR8G8B8WithPlaneWide(d, s, plane, n) : 0;
  return wide + ConvertRowFromR8G8B8WithPlaneWords(d + 4 * wide, s + 3 * wide, plane ? plane + wide : nullptr,
                                                   n - wide);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D::fast_row
