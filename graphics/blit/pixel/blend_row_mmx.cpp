// The MMX forms of the same-format blend routines: one 8-byte step at a time, four 16-bit words per step.
#include <mmintrin.h>

#include <cstring>

#include "graphics/blit/pixel/blend_row_routines.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {
namespace {

using namespace blend_row_detail;

inline __m64 Load8(const uint8_t* p) {
  __m64 v;
  std::memcpy(&v, p, 8);
  return v;
}
inline void Store8(uint8_t* p, __m64 v) { std::memcpy(p, &v, 8); }
inline uint64_t Plane8(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// base + ((other - base) * weight >> 8) on four words, kept to the low byte.
inline __m64 WordStepBytes(__m64 base, __m64 other, __m64 weight) {
  const __m64 t = _mm_srli_pi16(_mm_mullo_pi16(_mm_sub_pi16(other, base), weight), 8);
  return _mm_and_si64(_mm_add_pi16(t, base), _mm_set1_pi16(0xFF));
}

// Eight bytes: every byte moved from base towards other by its word's weight.
inline __m64 BlendBytes(__m64 base, __m64 other, __m64 weightLo, __m64 weightHi) {
  const __m64 zero = _mm_setzero_si64();
  const __m64 lo = WordStepBytes(_mm_unpacklo_pi8(base, zero), _mm_unpacklo_pi8(other, zero), weightLo);
  const __m64 hi = WordStepBytes(_mm_unpackhi_pi8(base, zero), _mm_unpackhi_pi8(other, zero), weightHi);
  return _mm_packs_pu16(lo, hi);
}

// Four 16-bit pixels, destination as base: each colour field moved towards the source by its word's weight.
// Only the three colour fields are rebuilt, so a bit outside them (X1R5G5B5 bit 15) ends up 0.
template <int kRedShift, int kGreenBits>
inline __m64 BlendFields(__m64 d, __m64 s, __m64 weight) {
  auto field = [&](int shift, short mask) {
    const __m64 m = _mm_set1_pi16(mask);
    const __m64 dc = _mm_and_si64(_mm_srli_pi16(d, shift), m);
    const __m64 sc = _mm_and_si64(_mm_srli_pi16(s, shift), m);
    const __m64 t = _mm_srli_pi16(_mm_mullo_pi16(_mm_sub_pi16(sc, dc), weight), 8);
    return _mm_slli_pi16(_mm_and_si64(_mm_add_pi16(t, dc), m), shift);
  };
  return _mm_or_si64(_mm_or_si64(field(kRedShift, 0x1F), field(5, (1 << kGreenBits) - 1)), field(0, 0x1F));
}

template <int32_t F>
struct Fields;
template <>
struct Fields<kFormatR5G6B5> {
  static __m64 Blend(__m64 d, __m64 s, __m64 w) { return BlendFields<11, 6>(d, s, w); }
};
template <>
struct Fields<kFormatX1R5G5B5> {
  static __m64 Blend(__m64 d, __m64 s, __m64 w) { return BlendFields<10, 5>(d, s, w); }
};

void PlainR8G8B8(const BlitKernelArgs& a) {
  RectWalk r(a, 3, false);
  if (r.Empty()) return;
  const __m64 weight = _mm_set1_pi16(static_cast<short>(PlainWeight32(a.alpha)));
  const int32_t bytes = 3 * r.width;
  const int32_t blockBytes = bytes / 8 * 8;
  for (int32_t y = 0; y < r.height; ++y, r.NextRow()) {
    for (int32_t i = 0; i < blockBytes; i += 8) {
      Store8(r.dst + i, BlendBytes(Load8(r.src + i), Load8(r.dst + i), weight, weight));
    }
    PlainTail24(r.dst, r.src, blockBytes, bytes, a.alpha);
  }
  _mm_empty();
}

void PlainX8R8G8B8(const BlitKernelArgs& a) {
  RectWalk r(a, 4, false);
  if (r.Empty()) return;
  const __m64 weight = _mm_set1_pi16(static_cast<short>(PlainWeight32(a.alpha)));
  const int32_t pairs = r.width / 2;
  for (int32_t y = 0; y < r.height; ++y, r.NextRow()) {
    for (int32_t i = 0; i < pairs; ++i) {
      Store8(r.dst + 8 * i, BlendBytes(Load8(r.src + 8 * i), Load8(r.dst + 8 * i), weight, weight));
    }
    if (r.width & 1) {
      const int64_t last = 4 * static_cast<int64_t>(r.width - 1);
      BlendPixel<kFormatX8R8G8B8, kFormatX8R8G8B8>(r.dst + last, r.src + last, static_cast<uint8_t>(a.alpha));
    }
  }
  _mm_empty();
}

template <int32_t F>
void Plain16(const BlitKernelArgs& a) {
  RectWalk r(a, 2, false);
  if (r.Empty()) return;
  const __m64 weight = _mm_set1_pi16(static_cast<short>(PlainWeight16(a.alpha)));
  const int32_t blocks = r.width / 4;
  for (int32_t y = 0; y < r.height; ++y, r.NextRow()) {
    for (int32_t i = 0; i < blocks; ++i) {
      Store8(r.dst + 8 * i, Fields<F>::Blend(Load8(r.dst + 8 * i), Load8(r.src + 8 * i), weight));
    }
    for (int32_t i = blocks * 4; i < r.width; ++i) {
      BlendPixel<F, F>(r.dst + 2 * i, r.src + 2 * i, static_cast<uint8_t>(a.alpha));
    }
  }
  _mm_empty();
}

// The per-pixel plane weights of a block: the unsigned saturating p - (255 - alpha).
inline __m64 PlaneWeights(uint64_t plane, int alpha) {
  __m64 p;
  std::memcpy(&p, &plane, 8);
  return _mm_subs_pu8(p, _mm_set1_pi8(static_cast<char>(255 - alpha)));
}

inline uint8_t ByteOf(__m64 v, int i) {
  uint8_t b[8];
  std::memcpy(b, &v, 8);
  return b[i];
}

void PlaneR8G8B8(const BlitKernelArgs& a) {
  RectWalk r(a, 3, true);
  if (r.Empty()) return;
  const int32_t blocks = r.width / 8;
  // Which pixel of the block each of the 24 bytes belongs to.
  static constexpr int kOwner[24] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6, 7, 7, 7};
  for (int32_t y = 0; y < r.height; ++y, r.NextRow()) {
    for (int32_t b = 0; b < blocks; ++b) {
      const uint64_t plane = Plane8(r.plane + 8 * b);
      if (plane == 0) continue;
      const __m64 m = PlaneWeights(plane, a.alpha);
      uint8_t* d = r.dst + 24 * b;
      const uint8_t* s = r.src + 24 * b;
      for (int step = 0; step < 3; ++step) {
        const int* o = kOwner + 8 * step;
        const __m64 lo = _mm_set_pi16(ByteOf(m, o[3]), ByteOf(m, o[2]), ByteOf(m, o[1]), ByteOf(m, o[0]));
        const __m64 hi = _mm_set_pi16(ByteOf(m, o[7]), ByteOf(m, o[6]), ByteOf(m, o[5]), ByteOf(m, o[4]));
        Store8(d + 8 * step, BlendBytes(Load8(d + 8 * step), Load8(s + 8 * step), lo, hi));
      }
    }
    PlaneTail<kFormatR8G8B8>(r.dst, r.src, r.plane, blocks * 8, r.width, a.alpha);
  }
  _mm_empty();
}

void PlaneX8R8G8B8(const BlitKernelArgs& a) {
  RectWalk r(a, 4, true);
  if (r.Empty()) return;
  const int32_t blocks = r.width / 8;
  for (int32_t y = 0; y < r.height; ++y, r.NextRow()) {
    for (int32_t b = 0; b < blocks; ++b) {
      const uint64_t plane = Plane8(r.plane + 8 * b);
      if (plane == 0) continue;
      const __m64 m = PlaneWeights(plane, a.alpha);
      for (int step = 0; step < 4; ++step) {
        if (((plane >> (16 * step)) & 0xFFFF) == 0) continue;
        uint8_t* d = r.dst + 32 * b + 8 * step;
        const uint8_t* s = r.src + 32 * b + 8 * step;
        const __m64 lo = _mm_set1_pi16(ByteOf(m, 2 * step));
        const __m64 hi = _mm_set1_pi16(ByteOf(m, 2 * step + 1));
        Store8(d, BlendBytes(Load8(d), Load8(s), lo, hi));
      }
    }
    PlaneTail<kFormatX8R8G8B8>(r.dst, r.src, r.plane, blocks * 8, r.width, a.alpha);
  }
  _mm_empty();
}

template <int32_t F>
void Plane16(const BlitKernelArgs& a) {
  RectWalk r(a, 2, true);
  if (r.Empty()) return;
  const int32_t blocks = r.width / 8;
  const __m64 zero = _mm_setzero_si64();
  for (int32_t y = 0; y < r.height; ++y, r.NextRow()) {
    for (int32_t b = 0; b < blocks; ++b) {
      const uint64_t plane = Plane8(r.plane + 8 * b);
      if (plane == 0) continue;
      const __m64 m = PlaneWeights(plane, a.alpha);
      for (int step = 0; step < 2; ++step) {
        if (((plane >> (32 * step)) & 0xFFFFFFFFu) == 0) continue;
        const __m64 words = step == 0 ? _mm_unpacklo_pi8(m, zero) : _mm_unpackhi_pi8(m, zero);
        // m + 1 where m > 0: the compare gives -1 there.
        const __m64 weight = _mm_sub_pi16(words, _mm_cmpgt_pi16(words, zero));
        uint8_t* d = r.dst + 16 * b + 8 * step;
        Store8(d, Fields<F>::Blend(Load8(d), Load8(r.src + 16 * b + 8 * step), weight));
      }
    }
    PlaneTail<F>(r.dst, r.src, r.plane, blocks * 8, r.width, a.alpha);
  }
  _mm_empty();
}

}  // namespace

void BlendRectMmx_R8G8B8(const BlitKernelArgs& a) { PlainR8G8B8(a); }
void BlendRectMmx_X8R8G8B8(const BlitKernelArgs& a) { PlainX8R8G8B8(a); }
void BlendRectMmx_R5G6B5(const BlitKernelArgs& a) { Plain16<kFormatR5G6B5>(a); }
void BlendRectMmx_X1R5G5B5(const BlitKernelArgs& a) { Plain16<kFormatX1R5G5B5>(a); }
void BlendRectMmxPlane_R8G8B8(const BlitKernelArgs& a) { PlaneR8G8B8(a); }
void BlendRectMmxPlane_X8R8G8B8(const BlitKernelArgs& a) { PlaneX8R8G8B8(a); }
void BlendRectMmxPlane_R5G6B5(const BlitKernelArgs& a) { Plane16<kFormatR5G6B5>(a); }
void BlendRectMmxPlane_X1R5G5B5(const BlitKernelArgs& a) { Plane16<kFormatX1R5G5B5>(a); }

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
