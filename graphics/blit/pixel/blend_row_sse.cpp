// The SSE forms of the same-format blend routines, written with the 16-byte integer instructions that every
// 64-bit x86 processor has (so a processor that reports SSE without SSE2 cannot occur where this runs).
// They give exactly the bytes of their MMX twins: every
// byte or field is computed on its own, so two 8-byte steps can share one 16-byte register, and a single
// 8-byte step is done in the low half. Prefetches run 96 bytes ahead of the source, the destination and the
// plane. They ask for the ordinary cache levels, not the non-temporal one the first processors with SSE
// were given: the pictures blended here are drawn again at once, and a non-temporal hint nearly halves the
// speed on today's caches. A prefetch is only a hint and never faults, so running past the end of a buffer
// is harmless (the address is formed as an integer, never as an out-of-range pointer).
#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstring>

#include "graphics/blit/pixel/blend_row_routines.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {
namespace {

using namespace blend_row_detail;

inline void Prefetch(const void* p) {
  _mm_prefetch(reinterpret_cast<const char*>(reinterpret_cast<uintptr_t>(p) + 96), _MM_HINT_T0);
}

inline __m128i Load16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store16(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load8(const uint8_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline void Store8(uint8_t* p, __m128i v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
inline uint64_t Plane8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// (other - base) * weight >> 8 on eight words; the caller adds base back.
inline __m128i Delta(__m128i base, __m128i other, __m128i weight) {
  return _mm_srli_epi16(_mm_mullo_epi16(_mm_sub_epi16(other, base), weight), 8);
}

// Sixteen bytes moved from base towards other by their words' weights. The deltas are packed back to bytes
// (each is 0..255 after the shift) and added to base with a wrapping byte add, which keeps the low byte
// exactly as the word arithmetic does.
inline __m128i BlendBytes(__m128i base, __m128i other, __m128i weightLo, __m128i weightHi) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = Delta(_mm_unpacklo_epi8(base, zero), _mm_unpacklo_epi8(other, zero), weightLo);
  const __m128i hi = Delta(_mm_unpackhi_epi8(base, zero), _mm_unpackhi_epi8(other, zero), weightHi);
  return _mm_add_epi8(base, _mm_packus_epi16(lo, hi));
}

// Eight bytes in the low half.
inline __m128i BlendBytes8(__m128i base, __m128i other, __m128i weight) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = Delta(_mm_unpacklo_epi8(base, zero), _mm_unpacklo_epi8(other, zero), weight);
  return _mm_add_epi8(base, _mm_packus_epi16(lo, zero));
}

// 16-bit pixels, destination as base; see the MMX twin for the fields.
template <int kRedShift, int kGreenBits>
inline __m128i BlendFields(__m128i d, __m128i s, __m128i weight) {
  auto field = [&](int shift, short mask) {
    const __m128i m = _mm_set1_epi16(mask);
    const __m128i dc = _mm_and_si128(_mm_srli_epi16(d, shift), m);
    const __m128i sc = _mm_and_si128(_mm_srli_epi16(s, shift), m);
    return _mm_slli_epi16(_mm_and_si128(_mm_add_epi16(Delta(dc, sc, weight), dc), m), shift);
  };
  return _mm_or_si128(_mm_or_si128(field(kRedShift, 0x1F), field(5, (1 << kGreenBits) - 1)), field(0, 0x1F));
}

template <int32_t F>
struct Fields;
template <>
struct Fields<kFormatR5G6B5> {
  static __m128i Blend(__m128i d, __m128i s, __m128i w) { return BlendFields<11, 6>(d, s, w); }
};
template <>
struct Fields<kFormatX1R5G5B5> {
  static __m128i Blend(__m128i d, __m128i s, __m128i w) { return BlendFields<10, 5>(d, s, w); }
};

// Blocks of `blockBytes` bytes along a row: two at a time while two remain, then one; `two` and `one` do
// the work at a byte offset.
template <typename Two, typename One>
inline void WalkBlocks(int32_t blocks, int32_t blockBytes, const uint8_t* d, const uint8_t* s, Two two, One one) {
  int32_t b = 0;
  for (; b + 2 <= blocks; b += 2) {
    const int32_t at = b * blockBytes;
    two(at);
    Prefetch(d + at + 2 * blockBytes);
    Prefetch(s + at + 2 * blockBytes);
  }
  if (b < blocks) one(b * blockBytes);
}

void PlainR8G8B8(const BlitKernelArgs& a) {
  RectWalk r(a, 3, false);
  if (r.Empty()) return;
  const __m128i weight = _mm_set1_epi16(static_cast<short>(PlainWeight32(a.alpha)));
  const int32_t bytes = 3 * r.width;
  const int32_t blocks = bytes / 8;
  for (int32_t y = 0; y < r.height; ++y, r.NextRow()) {
    uint8_t* d = r.dst;
    const uint8_t* s = r.src;
    WalkBlocks(
        blocks, 8, d, s, [&](int32_t at) { Store16(d + at, BlendBytes(Load16(s + at), Load16(d + at), weight, weight)); },
        [&](int32_t at) { Store8(d + at, BlendBytes8(Load8(s + at), Load8(d + at), weight)); });
    PlainTail24(d, s, blocks * 8, bytes, a.alpha);
  }
}

void PlainX8R8G8B8(const BlitKernelArgs& a) {
  RectWalk r(a, 4, false);
  if (r.Empty()) return;
  const __m128i weight = _mm_set1_epi16(static_cast<short>(PlainWeight32(a.alpha)));
  const int32_t pairs = r.width / 2;
  for (int32_t y = 0; y < r.height; ++y, r.NextRow()) {
    uint8_t* d = r.dst;
    const uint8_t* s = r.src;
    int32_t b = 0;
    // Four registers a pass: the wide loop the 32-bit screens spend their time in.
    for (; b + 8 <= pairs; b += 8) {
      uint8_t* dp = d + 8 * b;
      const uint8_t* sp = s + 8 * b;
      const __m128i r0 = BlendBytes(Load16(sp), Load16(dp), weight, weight);
      const __m128i r1 = BlendBytes(Load16(sp + 16), Load16(dp + 16), weight, weight);
      const __m128i r2 = BlendBytes(Load16(sp + 32), Load16(dp + 32), weight, weight);
      const __m128i r3 = BlendBytes(Load16(sp + 48), Load16(dp + 48), weight, weight);
      Store16(dp, r0);
      Store16(dp + 16, r1);
      Store16(dp + 32, r2);
      Store16(dp + 48, r3);
      Prefetch(dp + 64);
      Prefetch(sp + 64);
    }
    WalkBlocks(
        pairs - b, 8, d + 8 * b, s + 8 * b,
        [&](int32_t at) {
          at += 8 * b;
          Store16(d + at, BlendBytes(Load16(s + at), Load16(d + at), weight, weight));
        },
        [&](int32_t at) {
          at += 8 * b;
          Store8(d + at, BlendBytes8(Load8(s + at), Load8(d + at), weight));
        });
    if (r.width & 1) {
      const int64_t last = 4 * static_cast<int64_t>(r.width - 1);
      BlendPixel<kFormatX8R8G8B8, kFormatX8R8G8B8>(d + last, s + last, static_cast<uint8_t>(a.alpha));
    }
  }
}

template <int32_t F>
void Plain16(const BlitKernelArgs& a) {
  RectWalk r(a, 2, false);
  if (r.Empty()) return;
  const __m128i weight = _mm_set1_epi16(static_cast<short>(PlainWeight16(a.alpha)));
  const int32_t blocks = r.width / 4;
  for (int32_t y = 0; y < r.height; ++y, r.NextRow()) {
    uint8_t* d = r.dst;
    const uint8_t* s = r.src;
    WalkBlocks(
        blocks, 8, d, s, [&](int32_t at) { Store16(d + at, Fields<F>::Blend(Load16(d + at), Load16(s + at), weight)); },
        [&](int32_t at) { Store8(d + at, Fields<F>::Blend(Load8(d + at), Load8(s + at), weight)); });
    for (int32_t i = blocks * 4; i < r.width; ++i) {
      BlendPixel<F, F>(d + 2 * i, s + 2 * i, static_cast<uint8_t>(a.alpha));
    }
  }
}

// The eight plane weights of a block as bytes in the low half: the unsigned saturating p - (255 - alpha).
inline __m128i PlaneWeights(uint64_t plane, __m128i complement) {
  return _mm_subs_epu8(_mm_cvtsi64_si128(static_cast<long long>(plane)), complement);
}

void PlaneR8G8B8(const BlitKernelArgs& a) {
  RectWalk r(a, 3, true);
  if (r.Empty()) return;
  const __m128i complement = _mm_set1_epi8(static_cast<char>(255 - a.alpha));
  const int32_t blocks = r.width / 8;
  for (int32_t y = 0; y < r.height; ++y, r.NextRow()) {
    for (int32_t b = 0; b < blocks; ++b) {
      const uint64_t plane = Plane8(r.plane + 8 * b);
      Prefetch(r.plane + 8 * b + 8);
      if (plane == 0) continue;
      uint8_t m[16];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(m), PlaneWeights(plane, complement));
      uint8_t* d = r.dst + 24 * b;
      const uint8_t* s = r.src + 24 * b;
      // Bytes 0-15 carry the weights of pixels 0,0,0,1,1,1,2,2 | 2,3,3,3,4,4,4,5; bytes 16-23 of 5,5,6,6,6,7,7,7.
      const __m128i w0 = _mm_setr_epi16(m[0], m[0], m[0], m[1], m[1], m[1], m[2], m[2]);
      const __m128i w1 = _mm_setr_epi16(m[2], m[3], m[3], m[3], m[4], m[4], m[4], m[5]);
      const __m128i w2 = _mm_setr_epi16(m[5], m[5], m[6], m[6], m[6], m[7], m[7], m[7]);
      Store16(d, BlendBytes(Load16(d), Load16(s), w0, w1));
      Store8(d + 16, BlendBytes8(Load8(d + 16), Load8(s + 16), w2));
      Prefetch(d + 24);
      Prefetch(s + 24);
    }
    PlaneTail<kFormatR8G8B8>(r.dst, r.src, r.plane, blocks * 8, r.width, a.alpha);
  }
}

void PlaneX8R8G8B8(const BlitKernelArgs& a) {
  RectWalk r(a, 4, true);
  if (r.Empty()) return;
  const __m128i complement = _mm_set1_epi8(static_cast<char>(255 - a.alpha));
  const __m128i zero = _mm_setzero_si128();
  const int32_t blocks = r.width / 8;
  for (int32_t y = 0; y < r.height; ++y, r.NextRow()) {
    for (int32_t b = 0; b < blocks; ++b) {
      const uint64_t plane = Plane8(r.plane + 8 * b);
      Prefetch(r.plane + 8 * b + 8);
      if (plane == 0) continue;
      // Each pixel's weight spread over its four words by word shuffles.
      const __m128i words = _mm_unpacklo_epi8(PlaneWeights(plane, complement), zero);  // m0..m7
      const __m128i low4 = _mm_unpacklo_epi16(words, words);                             // m0 m0 m1 m1 m2 m2 m3 m3
      const __m128i high4 = _mm_unpackhi_epi16(words, words);                            // m4 m4 ... m7 m7
      const __m128i w[4] = {_mm_unpacklo_epi32(low4, low4), _mm_unpackhi_epi32(low4, low4),
                            _mm_unpacklo_epi32(high4, high4), _mm_unpackhi_epi32(high4, high4)};
      uint8_t* d = r.dst + 32 * b;
      const uint8_t* s = r.src + 32 * b;
      for (int half = 0; half < 2; ++half) {
        // A pair of pixels whose plane bytes are both 0 keeps its bytes whether it is blended or not
        // (weight 0), so only a half whose four plane bytes are all 0 is skipped.
        if (((plane >> (32 * half)) & 0xFFFFFFFFu) == 0) continue;
        uint8_t* dp = d + 16 * half;
        Store16(dp, BlendBytes(Load16(dp), Load16(s + 16 * half), w[2 * half], w[2 * half + 1]));
      }
      Prefetch(d + 32);
      Prefetch(s + 32);
    }
    PlaneTail<kFormatX8R8G8B8>(r.dst, r.src, r.plane, blocks * 8, r.width, a.alpha);
  }
}

template <int32_t F>
void Plane16(const BlitKernelArgs& a) {
  RectWalk r(a, 2, true);
  if (r.Empty()) return;
  const __m128i complement = _mm_set1_epi8(static_cast<char>(255 - a.alpha));
  const __m128i zero = _mm_setzero_si128();
  const int32_t blocks = r.width / 8;
  for (int32_t y = 0; y < r.height; ++y, r.NextRow()) {
    for (int32_t b = 0; b < blocks; ++b) {
      const uint64_t plane = Plane8(r.plane + 8 * b);
      Prefetch(r.plane + 8 * b + 8);
      if (plane == 0) continue;
      const __m128i words = _mm_unpacklo_epi8(PlaneWeights(plane, complement), zero);
      const __m128i weight = _mm_sub_epi16(words, _mm_cmpgt_epi16(words, zero));  // m + 1 where m > 0
      uint8_t* d = r.dst + 16 * b;
      const __m128i dv = Load16(d);
      const __m128i blended = Fields<F>::Blend(dv, Load16(r.src + 16 * b), weight);
      // A step of four pixels whose plane bytes are all 0 is not touched at all: in X1R5G5B5 a rewritten
      // pixel loses bit 15, a skipped one keeps it.
      const __m128i keep = _mm_set_epi64x((plane >> 32) == 0 ? -1 : 0, (plane & 0xFFFFFFFFu) == 0 ? -1 : 0);
      Store16(d, _mm_or_si128(_mm_and_si128(keep, dv), _mm_andnot_si128(keep, blended)));
      Prefetch(d + 16);
      Prefetch(r.src + 16 * b + 16);
    }
    PlaneTail<F>(r.dst, r.src, r.plane, blocks * 8, r.width, a.alpha);
  }
}

}  // namespace

void BlendRectSse_R8G8B8(const BlitKernelArgs& a) { PlainR8G8B8(a); }
void BlendRectSse_X8R8G8B8(const BlitKernelArgs& a) { PlainX8R8G8B8(a); }
void BlendRectSse_R5G6B5(const BlitKernelArgs& a) { Plain16<kFormatR5G6B5>(a); }
void BlendRectSse_X1R5G5B5(const BlitKernelArgs& a) { Plain16<kFormatX1R5G5B5>(a); }
void BlendRectSsePlane_R8G8B8(const BlitKernelArgs& a) { PlaneR8G8B8(a); }
void BlendRectSsePlane_X8R8G8B8(const BlitKernelArgs& a) { PlaneX8R8G8B8(a); }
void BlendRectSsePlane_R5G6B5(const BlitKernelArgs& a) { Plane16<kFormatR5G6B5>(a); }
void BlendRectSsePlane_X1R5G5B5(const BlitKernelArgs& a) { Plane16<kFormatX1R5G5B5>(a); }

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
