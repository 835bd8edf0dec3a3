// The 256-bit twins of the SSE2 row routines, compiled for processors with AVX2 and chosen at run time.
#include "graphics/blit/pixel/fast_row.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ENGINE_WIDE_VECTORS 1
#endif

namespace VuskGameSDK4th::Base::Graphics::Graphics2D::fast_row {

#if defined(ENGINE_WIDE_VECTORS)

bool HasWideVectors() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

namespace {

__attribute__((target("avx2"))) inline __m256i Div255Wide(__m256i x) {
  return _mm256_srli_epi16(_mm256_mulhi_epu16(x, _mm256_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Eight pixels of the A8R8G8B8-onto-X8R8G8B8 blend; the rules are those of BlendFourX8FromA8.
template <bool kOpaqueConstant>
__attribute__((target("avx2"))) inline void BlendEight(uint8_t* d, const uint8_t* s, __m256i constAlpha) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i colourMask = _mm256_set1_epi32(0x00FFFFFF);
  const __m256i alphaMask = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i sv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
  const __m256i srcAlpha = _mm256_and_si256(sv, alphaMask);
  if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(srcAlpha, zero)) == -1) return;
  const __m256i dv = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d));
  const __m256i opaque = _mm256_cmpeq_epi32(srcAlpha, alphaMask);
  const __m256i dX = _mm256_and_si256(dv, alphaMask);
  const __m256i sameColour = _mm256_cmpeq_epi32(_mm256_and_si256(_mm256_xor_si256(sv, dv), colourMask), zero);
  if (kOpaqueConstant && _mm256_movemask_epi8(opaque) == -1) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_or_si256(_mm256_and_si256(sv, colourMask), _mm256_and_si256(sameColour, dX)));
    return;
  }
  const __m256i k255 = _mm256_set1_epi16(255);
  // Unpacking and packing work within each 128-bit half alike, so every pixel comes back to its place.
  const __m256i sLo = _mm256_unpacklo_epi8(sv, zero), sHi = _mm256_unpackhi_epi8(sv, zero);
  const __m256i dLo = _mm256_unpacklo_epi8(dv, zero), dHi = _mm256_unpackhi_epi8(dv, zero);
  __m256i aLo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sLo, 0xFF), 0xFF);
  __m256i aHi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(sHi, 0xFF), 0xFF);
  if (!kOpaqueConstant) {
    aLo = Div255Wide(_mm256_mullo_epi16(aLo, constAlpha));
    aHi = Div255Wide(_mm256_mullo_epi16(aHi, constAlpha));
  }
  const __m256i rLo = _mm256_add_epi16(Div255Wide(_mm256_mullo_epi16(_mm256_sub_epi16(k255, aLo), dLo)),
                                       Div255Wide(_mm256_mullo_epi16(aLo, sLo)));
  const __m256i rHi = _mm256_add_epi16(Div255Wide(_mm256_mullo_epi16(_mm256_sub_epi16(k255, aHi), dHi)),
                                       Div255Wide(_mm256_mullo_epi16(aHi, sHi)));
  const __m256i mixed = _mm256_and_si256(_mm256_packus_epi16(rLo, rHi), colourMask);
  if (kOpaqueConstant) {
    const __m256i whole = _mm256_andnot_si256(sameColour, opaque);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_or_si256(mixed, _mm256_andnot_si256(whole, dX)));
  } else {
    const __m256i equal = _mm256_and_si256(opaque, sameColour);
    const __m256i blended = _mm256_or_si256(mixed, dX);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_or_si256(_mm256_and_si256(equal, dv), _mm256_andnot_si256(equal, blended)));
  }
}

}  // namespace

// Sixteen pixels a step; the biased pack of the SSE2 routine, whose 128-bit halves are put back in order.
__attribute__((target("avx2"))) int32_t ConvertRowTo565Wide(uint8_t* d, const uint8_t* s, int32_t n) {
  const __m256i rbMask = _mm256_set1_epi32(0x001F001F);
  const __m256i rbScale = _mm256_set1_epi32(0x08000001);
  const __m256i gMask = _mm256_set1_epi32(0x07E0);
  const __m256i bias = _mm256_set1_epi32(0x8000);
  auto biased = [&](__m256i v) __attribute__((target("avx2"))) {
    const __m256i rb = _mm256_madd_epi16(_mm256_and_si256(_mm256_srli_epi32(v, 3), rbMask), rbScale);
    const __m256i g = _mm256_and_si256(_mm256_srli_epi32(v, 5), gMask);
    return _mm256_sub_epi32(_mm256_or_si256(rb, g), bias);
  };
  int32_t i = 0;
  for (; i + 16 <= n; i += 16, s += 64, d += 32) {
    const __m256i lo = biased(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s)));
    const __m256i hi = biased(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + 32)));
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(lo, hi), 0xD8);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d),
                        _mm256_xor_si256(packed, _mm256_set1_epi16(static_cast<short>(0x8000))));
  }
  return i;
}

__attribute__((target("avx2"))) int32_t BlendRowX8FromA8Wide(uint8_t* d, const uint8_t* s, int32_t n,
                                                                uint8_t alpha) {
  const __m256i constAlpha = _mm256_set1_epi16(alpha);
  int32_t i = 0;
  if (alpha == 255) {
    for (; i + 8 <= n; i += 8, s += 32, d += 32) BlendEight<true>(d, s, constAlpha);
  } else {
    for (; i + 8 <= n; i += 8, s += 32, d += 32) BlendEight<false>(d, s, constAlpha);
  }
  return i;
}

// Eight pixels a vector, from 24 bytes loaded as two overlapping 16-byte halves (at the group's start and 8
// bytes on): the low half spreads its first 12 bytes, the high half its last 12, so no load leaves the
// group's own bytes and the steps run to the row's last whole group of eight.
__attribute__((target("avx2"))) int32_t ConvertRowFromR8G8B8WithPlaneWide(uint8_t* d, const uint8_t* s,
                                                                         const uint8_t* plane, int32_t n) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,  //
                                          4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  auto eight = [&](uint8_t* to, const uint8_t* from, const uint8_t* alphas) __attribute__((target("avx2"))) {
    const __m256i v = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 8)), 1);
    const __m256i alpha =
        alphas == nullptr
            ? opaque
            : _mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alphas))), 24);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_or_si256(_mm256_shuffle_epi8(v, spread), alpha));
  };
  int32_t i = 0;
  for (; i + 32 <= n; i += 32) {
    for (int k = 0; k < 32; k += 8) eight(d + 4 * (i + k), s + 3 * (i + k), plane ? plane + i + k : nullptr);
  }
  for (; i + 8 <= n; i += 8) eight(d + 4 * i, s + 3 * i, plane ? plane + i : nullptr);
  return i;
}

#else

bool HasWideVectors() { return false; }
int32_t ConvertRowFromR8G8B8WithPlaneWide(uint8_t*, const uint8_t*, const uint8_t*, int32_t) { return 0; }
int32_t ConvertRowTo565Wide(uint8_t*, const uint8_t*, int32_t) { return 0; }
int32_t BlendRowX8FromA8Wide(uint8_t*, const uint8_t*, int32_t, uint8_t) { return 0; }

#endif

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D::fast_row
