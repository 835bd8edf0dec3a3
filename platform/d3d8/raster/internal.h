#pragma once
// What the files of the software rasteriser (see platform/d3d8/rasterizer.h) share: the draw's pipeline, the
// triangles and spans, the texel and blend steps more than one of them takes, and each file's entry points.
// Only the files of this folder include it.

#include <emmintrin.h>
#include <immintrin.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/d3d8/pixel_format.h"
#include "platform/d3d8/rasterizer.h"
#include "platform/d3d8/raster_paths.h"

namespace platform::d3d8::raster_detail {

// Set by tests that compare the specialised loops with the general ones they stand for.
extern std::atomic<RasterPaths> rasterPaths;

inline bool GeneralPathsOnly() { return rasterPaths.load(std::memory_order_relaxed) == RasterPaths::kGeneral; }
// Whether the processor (and the system) runs AVX2, and AVX-512 with its byte and word forms.
inline bool ProcessorRunsWide() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}
inline bool ProcessorRunsWide512() {
  static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return available;
}
// AVX2 where the processor has it; its loops compute what the baseline ones do.
inline bool WidePaths() {
  const RasterPaths paths = rasterPaths.load(std::memory_order_relaxed);
  return ProcessorRunsWide() && (paths == RasterPaths::kAll || paths == RasterPaths::kWide256);
}

// AVX-512 for the loops that have it, under the same conditions.
inline bool Wide512Paths() {
  return ProcessorRunsWide512() && WidePaths() && rasterPaths.load(std::memory_order_relaxed) == RasterPaths::kAll;
}

constexpr int kSpan = 64;           // pixels shaded together
constexpr int kSubPixel = 256;      // vertex positions snap to 1/256 pixel
constexpr double kGuard = 2097152;  // beyond this many pixels coverage is clipped first (int64 headroom)

inline int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
  return a >= 0 ? a / b : -((-a + b - 1) / b);
}
inline int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// v / 255 rounded to nearest, for any sum of two 8-bit products.
inline uint32_t Div255(uint32_t v) { return (2 * v + 255) / 510; }

inline uint32_t Channel(uint32_t c, int shift) { return (c >> shift) & 255; }
inline uint32_t Pack(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return a << 24 | r << 16 | g << 8 | b; }
inline uint32_t ToByte(float f) {
  if (!(f > 0.0f)) return 0;  // also NaN
  if (f >= 1.0f) return 255;
  return static_cast<uint32_t>(f * 255.0f + 0.5f);
}

struct Sampler {
  const TextureView* texture = nullptr;
  DWORD addressU = D3DTADDRESS_WRAP;
  DWORD addressV = D3DTADDRESS_WRAP;
  bool linear = false;
  uint32_t border = 0;
  // Whether the specialised loops may stand in for the general ones (always, but for tests comparing them).
  bool shortcuts = true;
};

// Two linear steps with 8-bit weights, each rounded back to 8 bits, as filtering hardware does: first
// down each column, v = (c_top*(256-wy) + c_bottom*wy + 128) >> 8, then across, (v0*(256-wx) + v1*wx +
// 128) >> 8. Every partial sum fits 16 bits.
struct Broadcast {
  alignas(16) __m128i weight[257];  // w in every 16-bit lane
  alignas(16) __m128i pair[257];    // 256 - w in the low four lanes, w in the high four
  Broadcast() {
    for (int w = 0; w <= 256; ++w) weight[w] = _mm_set1_epi16(static_cast<short>(w));
    for (int w = 0; w <= 256; ++w) {
      const short a = static_cast<short>(256 - w), b = static_cast<short>(w);
      pair[w] = _mm_set_epi16(b, b, b, b, a, a, a, a);
    }
  }
};
inline const Broadcast kBroadcast;

// top: the two texels (x, x+1) of row y as 16-bit lanes, bottom: those of row y + 1.
inline uint32_t BilerpLanes(__m128i top, __m128i bottom, uint32_t wx, uint32_t wy) {
  const __m128i round = _mm_set1_epi16(128);
  const __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(top, kBroadcast.weight[256 - wy]),
                                                               _mm_mullo_epi16(bottom, kBroadcast.weight[wy])),
                                                 round),
                                   8);
  const __m128i h = _mm_mullo_epi16(v, kBroadcast.pair[wx]);
  const __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(h, _mm_srli_si128(h, 8)), round), 8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r)));
}

inline uint32_t Bilerp(uint32_t c00, uint32_t c10, uint32_t c01, uint32_t c11, uint32_t wx, uint32_t wy) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i top = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(c10), static_cast<int>(c00)), zero);
  const __m128i bottom = _mm_unpacklo_epi8(_mm_set_epi32(0, 0, static_cast<int>(c11), static_cast<int>(c01)), zero);
  return BilerpLanes(top, bottom, wx, wy);
}

// Texel index addressing for the 32-bit fast paths (clamp and wrap only).
struct Axis {
  int size;
  bool wrap;
  bool pow2;
  inline int operator()(int i) const {
    if (!wrap) return i < 0 ? 0 : i >= size ? size - 1 : i;
    if (pow2) return i & (size - 1);
    i %= size;
    return i < 0 ? i + size : i;
  }
};

// A texel coordinate split four lanes at a time, as the filtered samplers split it: not a number counts as
// 0, the value is clamped far out, the index is its floor and the weight of the next texel its fraction in
// 256ths, a weight rounding up to 256 carried into the index.
// Sane: every lane is known to be a number within the clamp, which then changes nothing.
template <bool Sane = false>
inline void SplitTexelLanes(__m128 x, __m128i& index, __m128i& weight) {
  if (!Sane) {
    x = _mm_andnot_ps(_mm_cmpunord_ps(x, x), x);
    x = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-1.0e8f)), _mm_set1_ps(1.0e8f));
  }
  __m128i whole = _mm_cvttps_epi32(x);
  whole = _mm_add_epi32(whole, _mm_castps_si128(_mm_cmplt_ps(x, _mm_cvtepi32_ps(whole))));
  weight = _mm_cvttps_epi32(
      _mm_add_ps(_mm_mul_ps(_mm_sub_ps(x, _mm_cvtepi32_ps(whole)), _mm_set1_ps(256.0f)), _mm_set1_ps(0.5f)));
  const __m128i carry = _mm_cmpgt_epi32(weight, _mm_set1_epi32(255));
  weight = _mm_andnot_si128(carry, weight);
  index = _mm_sub_epi32(whole, carry);
}

// Clamp or power-of-two wrap of four texel indices in registers; any other wrap through Axis, lane by lane.
inline __m128i AddressLanes(const Axis& a, __m128i i) {
  if (a.wrap) {
    if (a.pow2) return _mm_and_si128(i, _mm_set1_epi32(a.size - 1));
    alignas(16) int lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), i);
    for (int& v : lanes) v = a(v);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(lanes));
  }
  const __m128i zero = _mm_setzero_si128(), top = _mm_set1_epi32(a.size - 1);
  i = _mm_andnot_si128(_mm_cmplt_epi32(i, zero), i);
  const __m128i over = _mm_cmpgt_epi32(i, top);
  return _mm_or_si128(_mm_and_si128(over, top), _mm_andnot_si128(over, i));
}

inline bool FastAddress(DWORD mode) { return mode == D3DTADDRESS_CLAMP || mode == D3DTADDRESS_WRAP; }
inline bool Format32(D3DFORMAT f) { return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8; }

// u, v are normalised coordinates; point sampling takes texel floor(u*W), linear filtering weights the
// four texels around u*W - 0.5 with 8-bit fractions.
void SampleSpan(const Sampler& s, const float* u, const float* v, int n, uint32_t* out);

inline uint32_t Factor(DWORD f, uint32_t sc, uint32_t sa, uint32_t dc, uint32_t da, bool alphaChannel) {
  switch (f) {
    case D3DBLEND_ZERO: return 0;
    case D3DBLEND_ONE: return 255;
    case D3DBLEND_SRCCOLOR: return sc;
    case D3DBLEND_INVSRCCOLOR: return 255 - sc;
    case D3DBLEND_SRCALPHA: return sa;
    case D3DBLEND_INVSRCALPHA: return 255 - sa;
    case D3DBLEND_DESTALPHA: return da;
    case D3DBLEND_INVDESTALPHA: return 255 - da;
    case D3DBLEND_DESTCOLOR: return dc;
    case D3DBLEND_INVDESTCOLOR: return 255 - dc;
    case D3DBLEND_SRCALPHASAT: return alphaChannel ? 255 : std::min(sa, 255 - da);
    default: return 255;
  }
}

inline uint32_t BlendPixel(DWORD src, DWORD dst, uint32_t s, uint32_t d) {
  // BOTHSRCALPHA and BOTHINVSRCALPHA set both factors from the source factor alone.
  if (src == D3DBLEND_BOTHSRCALPHA) {
    src = D3DBLEND_SRCALPHA;
    dst = D3DBLEND_INVSRCALPHA;
  } else if (src == D3DBLEND_BOTHINVSRCALPHA) {
    src = D3DBLEND_INVSRCALPHA;
    dst = D3DBLEND_SRCALPHA;
  }
  const uint32_t sa = s >> 24, da = d >> 24;
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const bool alpha = shift == 24;
    const uint32_t sc = Channel(s, shift), dc = Channel(d, shift);
    const uint32_t v = sc * Factor(src, sc, sa, dc, da, alpha) + dc * Factor(dst, sc, sa, dc, da, alpha);
    out |= std::min<uint32_t>(255, Div255(v)) << shift;
  }
  return out;
}

// ((x + 128) * 257) >> 16 is x / 255 rounded for every x up to 255 * 255.
inline __m128i Div255Epu16(__m128i x) {
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

// Lane traits: what the span loops written once for any register width (span_loops.inc, tap_sum_loops.inc)
// do with a register of L::kPixels 32-bit pixels (Int) or of as many floats (Float). Each operation is the
// one instruction, or the few, that the loops written for that width used; Widen and Narrow keep to each
// 128-bit lane, so that pixels come out where they went in.
#define RASTER_OP __attribute__((always_inline)) static inline
#define RASTER_OP_AVX2 __attribute__((always_inline, target("avx2"))) static inline
// A loop of those files: inlined into the entry point that runs it, encoded as that entry point is.
#define RASTER_LOOP __attribute__((always_inline)) inline

// SSE2: four pixels a register.
struct Lanes128 {
  using Int = __m128i;
  using Float = __m128;
  static constexpr int kPixels = 4;
  RASTER_OP Int Load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
  RASTER_OP void Store(void* p, Int v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
  RASTER_OP void StoreAligned(uint32_t* p, Int v) { _mm_store_si128(reinterpret_cast<__m128i*>(p), v); }
  RASTER_OP Int Set32(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  RASTER_OP Int Set16(int v) { return _mm_set1_epi16(static_cast<short>(v)); }
  RASTER_OP Int Or(Int a, Int b) { return _mm_or_si128(a, b); }
  // Bytes to 16-bit lanes: the low (half 0) or the high (half 1) eight bytes of each 128-bit lane.
  RASTER_OP Int Widen(Int v, int half) {
    return half ? _mm_unpackhi_epi8(v, _mm_setzero_si128()) : _mm_unpacklo_epi8(v, _mm_setzero_si128());
  }
  // Widen's halves back to bytes, saturated.
  RASTER_OP Int Narrow(Int lo, Int hi) { return _mm_packus_epi16(lo, hi); }
  RASTER_OP Int Add16(Int a, Int b) { return _mm_add_epi16(a, b); }
  RASTER_OP Int Sub16(Int a, Int b) { return _mm_sub_epi16(a, b); }
  RASTER_OP Int Mul16(Int a, Int b) { return _mm_mullo_epi16(a, b); }
  RASTER_OP Int Div255(Int x) { return Div255Epu16(x); }
  // Each widened pixel's alpha in all four of its 16-bit lanes.
  RASTER_OP Int Alpha16(Int v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); }
  RASTER_OP Int AddSaturate8(Int a, Int b) { return _mm_adds_epu8(a, b); }
  template <int Bits>
  RASTER_OP Int ShiftRight16(Int v) { return _mm_srli_epi16(v, Bits); }
  template <int Bits>
  RASTER_OP Int ShiftLeft32(Int v) { return _mm_slli_epi32(v, Bits); }
  // Byte C of each pixel (0 blue, 1 green, 2 red, 3 alpha) alone in its lane.
  template <int C>
  RASTER_OP Int Byte(Int v) {
    if (C == 3) return _mm_srli_epi32(v, 24);
    return _mm_and_si128(_mm_srli_epi32(v, 8 * C), _mm_set1_epi32(255));
  }
  // Each 128-bit lane from lanes[k] (one here).
  RASTER_OP Int Join(const __m128i* lanes) { return lanes[0]; }
  // The low eight bytes of each lanes[k] (two pixels) as 16-bit lanes, lane k of the register.
  RASTER_OP Int WidenPairs(const __m128i* lanes) { return _mm_unpacklo_epi8(lanes[0], _mm_setzero_si128()); }
  RASTER_OP Int UnpackLo64(Int a, Int b) { return _mm_unpacklo_epi64(a, b); }
  RASTER_OP Int UnpackHi64(Int a, Int b) { return _mm_unpackhi_epi64(a, b); }
  // The low two pixels of each 128-bit lane, lane after lane.
  RASTER_OP void StorePairs(uint32_t* p, Int v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), v); }
  RASTER_OP Float LoadFloat(const float* p) { return _mm_loadu_ps(p); }
  RASTER_OP Float SetFloat(float v) { return _mm_set1_ps(v); }
  RASTER_OP Float ZeroFloat() { return _mm_setzero_ps(); }
  RASTER_OP Float ToFloat(Int v) { return _mm_cvtepi32_ps(v); }
  RASTER_OP Int Truncate(Float v) { return _mm_cvttps_epi32(v); }
  RASTER_OP Float Add(Float a, Float b) { return _mm_add_ps(a, b); }
  RASTER_OP Float Mul(Float a, Float b) { return _mm_mul_ps(a, b); }
  RASTER_OP Float Min(Float a, Float b) { return _mm_min_ps(a, b); }
  RASTER_OP Float Max(Float a, Float b) { return _mm_max_ps(a, b); }
};

// AVX2: eight pixels a register, the same operations on each 128-bit lane.
struct Lanes256 {
  using Int = __m256i;
  using Float = __m256;
  static constexpr int kPixels = 8;
  RASTER_OP_AVX2 Int Load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
  RASTER_OP_AVX2 void Store(void* p, Int v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
  RASTER_OP_AVX2 void StoreAligned(uint32_t* p, Int v) { _mm256_store_si256(reinterpret_cast<__m256i*>(p), v); }
  RASTER_OP_AVX2 Int Set32(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  RASTER_OP_AVX2 Int Set16(int v) { return _mm256_set1_epi16(static_cast<short>(v)); }
  RASTER_OP_AVX2 Int Or(Int a, Int b) { return _mm256_or_si256(a, b); }
  RASTER_OP_AVX2 Int Widen(Int v, int half) {
    return half ? _mm256_unpackhi_epi8(v, _mm256_setzero_si256()) : _mm256_unpacklo_epi8(v, _mm256_setzero_si256());
  }
  RASTER_OP_AVX2 Int Narrow(Int lo, Int hi) { return _mm256_packus_epi16(lo, hi); }
  RASTER_OP_AVX2 Int Add16(Int a, Int b) { return _mm256_add_epi16(a, b); }
  RASTER_OP_AVX2 Int Sub16(Int a, Int b) { return _mm256_sub_epi16(a, b); }
  RASTER_OP_AVX2 Int Mul16(Int a, Int b) { return _mm256_mullo_epi16(a, b); }
  RASTER_OP_AVX2 Int Div255(Int x) {
    return _mm256_mulhi_epu16(_mm256_add_epi16(x, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
  }
  RASTER_OP_AVX2 Int Alpha16(Int v) {
    return _mm256_shuffle_epi8(v, _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15,  //
                                                   6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15));
  }
  RASTER_OP_AVX2 Int AddSaturate8(Int a, Int b) { return _mm256_adds_epu8(a, b); }
  template <int Bits>
  RASTER_OP_AVX2 Int ShiftRight16(Int v) { return _mm256_srli_epi16(v, Bits); }
  template <int Bits>
  RASTER_OP_AVX2 Int ShiftLeft32(Int v) { return _mm256_slli_epi32(v, Bits); }
  template <int Bits>
  RASTER_OP_AVX2 Int ShiftLeft16(Int v) { return _mm256_slli_epi16(v, Bits); }
  template <int Bits>
  RASTER_OP_AVX2 Int ShiftRight32(Int v) { return _mm256_srli_epi32(v, Bits); }
  RASTER_OP_AVX2 Int And(Int a, Int b) { return _mm256_and_si256(a, b); }
  RASTER_OP_AVX2 Int Add32(Int a, Int b) { return _mm256_add_epi32(a, b); }
  RASTER_OP_AVX2 Int Mul32(Int a, Int b) { return _mm256_mullo_epi32(a, b); }
  RASTER_OP_AVX2 Int LaneNumbers() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
  // Pixel index[k] (0 .. 15) of the sixteen in lo, then hi, into lane k.
  RASTER_OP_AVX2 Int Permute2(Int lo, Int hi, Int index) {
    const Int fromHi = _mm256_cmpgt_epi32(index, _mm256_set1_epi32(7));
    return _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, index), _mm256_permutevar8x32_epi32(hi, index), fromHi);
  }
  // A byte (0 .. 255) at the bottom of each pixel's lane into all four 16-bit lanes that Widen(v, half) gives
  // that pixel.
  RASTER_OP_AVX2 Int Spread16(Int v, int half) {
    const char z = -128;
    return half ? _mm256_shuffle_epi8(v, _mm256_setr_epi8(8, z, 8, z, 8, z, 8, z, 12, z, 12, z, 12, z, 12, z,  //
                                                          8, z, 8, z, 8, z, 8, z, 12, z, 12, z, 12, z, 12, z))
                : _mm256_shuffle_epi8(v, _mm256_setr_epi8(0, z, 0, z, 0, z, 0, z, 4, z, 4, z, 4, z, 4, z,  //
                                                          0, z, 0, z, 0, z, 0, z, 4, z, 4, z, 4, z, 4, z));
  }
  // One shuffle takes byte C of every pixel to the bottom of its lane, the rest zero.
  template <int C>
  RASTER_OP_AVX2 Int Byte(Int v) {
    if (C == 3) return _mm256_srli_epi32(v, 24);
    const char z = -128;
    return _mm256_shuffle_epi8(v, _mm256_setr_epi8(C, z, z, z, 4 + C, z, z, z, 8 + C, z, z, z, 12 + C, z, z, z,  //
                                                   C, z, z, z, 4 + C, z, z, z, 8 + C, z, z, z, 12 + C, z, z, z));
  }
  RASTER_OP_AVX2 Int Join(const __m128i* lanes) {
    return _mm256_inserti128_si256(_mm256_castsi128_si256(lanes[0]), lanes[1], 1);
  }
  RASTER_OP_AVX2 Int WidenPairs(const __m128i* lanes) { return _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(lanes[0], lanes[1])); }
  RASTER_OP_AVX2 Int UnpackLo64(Int a, Int b) { return _mm256_unpacklo_epi64(a, b); }
  RASTER_OP_AVX2 Int UnpackHi64(Int a, Int b) { return _mm256_unpackhi_epi64(a, b); }
  RASTER_OP_AVX2 void StorePairs(uint32_t* p, Int v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), _mm256_castsi256_si128(_mm256_permute4x64_epi64(v, 0x08)));
  }
  RASTER_OP_AVX2 Float LoadFloat(const float* p) { return _mm256_loadu_ps(p); }
  RASTER_OP_AVX2 Float SetFloat(float v) { return _mm256_set1_ps(v); }
  RASTER_OP_AVX2 Float ZeroFloat() { return _mm256_setzero_ps(); }
  RASTER_OP_AVX2 Float ToFloat(Int v) { return _mm256_cvtepi32_ps(v); }
  RASTER_OP_AVX2 Int Truncate(Float v) { return _mm256_cvttps_epi32(v); }
  RASTER_OP_AVX2 Float Add(Float a, Float b) { return _mm256_add_ps(a, b); }
  RASTER_OP_AVX2 Float Mul(Float a, Float b) { return _mm256_mul_ps(a, b); }
  RASTER_OP_AVX2 Float Min(Float a, Float b) { return _mm256_min_ps(a, b); }
  RASTER_OP_AVX2 Float Max(Float a, Float b) { return _mm256_max_ps(a, b); }
  // No masks: a loop over Lanes256 reads and writes whole registers.
  struct Lanes {};
  RASTER_OP_AVX2 Lanes FirstLanes(int) { return {}; }
  RASTER_OP_AVX2 Int LoadLanes(Lanes, const uint32_t* p) { return Load(p); }
  RASTER_OP_AVX2 Float LoadFloatLanes(Lanes, const float* p) { return LoadFloat(p); }
  RASTER_OP_AVX2 void StoreLanes(Lanes, uint32_t* p, Int v) { Store(p, v); }
};

// Code between these two is encoded for AVX-512 (with its byte and word forms): the loops written for any
// width, included there once more, in namespace avx512, run on Lanes512. AVX-512 brings fused multiply-add
// with it, which the compiler may form from a product and a sum; that rounds once where the other widths
// round twice, so it is kept off. (GCC 12's own AVX-512 headers start some registers undefined on purpose,
// which its uninitialised-value warnings take for a fault.)
#if defined(__clang__)
#define RASTER_AVX512_BEGIN                                                                             \
  _Pragma("clang attribute push(__attribute__((target(\"avx512f,avx512bw\"))), apply_to = function)") \
      _Pragma("clang fp contract(off)")
#define RASTER_AVX512_END _Pragma("clang fp contract(on)") _Pragma("clang attribute pop")
#else
#define RASTER_AVX512_BEGIN                                                                                      \
  _Pragma("GCC push_options") _Pragma("GCC target(\"avx512f,avx512bw\")") _Pragma("GCC optimize(\"fp-contract=off\")") \
      _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")                         \
          _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define RASTER_AVX512_END _Pragma("GCC diagnostic pop") _Pragma("GCC pop_options")
#endif

namespace avx512 {
RASTER_AVX512_BEGIN

// AVX-512: sixteen pixels a register, the same operations on each 128-bit lane; a loop's last lanes past a
// span's end masked off, so that nothing is read or written past it.
struct Lanes512 {
  using Int = __m512i;
  using Float = __m512;
  using Lanes = __mmask16;
  static constexpr int kPixels = 16;
  RASTER_OP Lanes FirstLanes(int m) {
    return m >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << m) - 1);
  }
  RASTER_OP Int Load(const void* p) { return _mm512_loadu_si512(p); }
  RASTER_OP void Store(void* p, Int v) { _mm512_storeu_si512(p, v); }
  RASTER_OP Int LoadLanes(Lanes lanes, const uint32_t* p) { return _mm512_maskz_loadu_epi32(lanes, p); }
  RASTER_OP Float LoadFloatLanes(Lanes lanes, const float* p) { return _mm512_maskz_loadu_ps(lanes, p); }
  RASTER_OP void StoreLanes(Lanes lanes, uint32_t* p, Int v) { _mm512_mask_storeu_epi32(p, lanes, v); }
  RASTER_OP Int Set32(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
  RASTER_OP Int Set16(int v) { return _mm512_set1_epi16(static_cast<short>(v)); }
  RASTER_OP Int Or(Int a, Int b) { return _mm512_or_si512(a, b); }
  RASTER_OP Int And(Int a, Int b) { return _mm512_and_si512(a, b); }
  RASTER_OP Int Add32(Int a, Int b) { return _mm512_add_epi32(a, b); }
  RASTER_OP Int Mul32(Int a, Int b) { return _mm512_mullo_epi32(a, b); }
  RASTER_OP Int LaneNumbers() { return _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15); }
  RASTER_OP Int Widen(Int v, int half) {
    return half ? _mm512_unpackhi_epi8(v, _mm512_setzero_si512()) : _mm512_unpacklo_epi8(v, _mm512_setzero_si512());
  }
  RASTER_OP Int Narrow(Int lo, Int hi) { return _mm512_packus_epi16(lo, hi); }
  RASTER_OP Int Add16(Int a, Int b) { return _mm512_add_epi16(a, b); }
  RASTER_OP Int Sub16(Int a, Int b) { return _mm512_sub_epi16(a, b); }
  RASTER_OP Int Mul16(Int a, Int b) { return _mm512_mullo_epi16(a, b); }
  RASTER_OP Int Div255(Int x) {
    return _mm512_mulhi_epu16(_mm512_add_epi16(x, _mm512_set1_epi16(128)), _mm512_set1_epi16(257));
  }
  RASTER_OP Int Alpha16(Int v) {
    return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(_mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15)));
  }
  RASTER_OP Int AddSaturate8(Int a, Int b) { return _mm512_adds_epu8(a, b); }
  template <int Bits>
  RASTER_OP Int ShiftRight16(Int v) { return _mm512_srli_epi16(v, Bits); }
  template <int Bits>
  RASTER_OP Int ShiftLeft16(Int v) { return _mm512_slli_epi16(v, Bits); }
  template <int Bits>
  RASTER_OP Int ShiftLeft32(Int v) { return _mm512_slli_epi32(v, Bits); }
  template <int Bits>
  RASTER_OP Int ShiftRight32(Int v) { return _mm512_srli_epi32(v, Bits); }
  RASTER_OP Int Permute2(Int lo, Int hi, Int index) { return _mm512_permutex2var_epi32(lo, index, hi); }
  RASTER_OP Int Spread16(Int v, int half) {
    const char z = -128;
    return _mm512_shuffle_epi8(v, _mm512_broadcast_i32x4(half ? _mm_setr_epi8(8, z, 8, z, 8, z, 8, z, 12, z, 12, z, 12, z, 12, z)
                                                             : _mm_setr_epi8(0, z, 0, z, 0, z, 0, z, 4, z, 4, z, 4, z, 4, z)));
  }
  template <int C>
  RASTER_OP Int Byte(Int v) {
    if (C == 3) return _mm512_srli_epi32(v, 24);
    const char z = -128;
    return _mm512_shuffle_epi8(
        v, _mm512_broadcast_i32x4(_mm_setr_epi8(C, z, z, z, 4 + C, z, z, z, 8 + C, z, z, z, 12 + C, z, z, z)));
  }
  RASTER_OP Float SetFloat(float v) { return _mm512_set1_ps(v); }
  RASTER_OP Float ZeroFloat() { return _mm512_setzero_ps(); }
  RASTER_OP Float ToFloat(Int v) { return _mm512_cvtepi32_ps(v); }
  RASTER_OP Int Truncate(Float v) { return _mm512_cvttps_epi32(v); }
  RASTER_OP Float Add(Float a, Float b) { return _mm512_add_ps(a, b); }
  RASTER_OP Float Mul(Float a, Float b) { return _mm512_mul_ps(a, b); }
  RASTER_OP Float Min(Float a, Float b) { return _mm512_min_ps(a, b); }
  RASTER_OP Float Max(Float a, Float b) { return _mm512_max_ps(a, b); }
};

RASTER_AVX512_END
}  // namespace avx512

// Code between these two is encoded for AVX2: the loops written for any width, included there once more, in
// namespace avx2, run on Lanes256.
#if defined(__clang__)
#define RASTER_AVX2_BEGIN _Pragma("clang attribute push(__attribute__((target(\"avx2\"))), apply_to = function)")
#define RASTER_AVX2_END _Pragma("clang attribute pop")
#else
#define RASTER_AVX2_BEGIN _Pragma("GCC push_options") _Pragma("GCC target(\"avx2\")")
#define RASTER_AVX2_END _Pragma("GCC pop_options")
#endif

// Additive blends: destination factor ONE, source factor ONE, SRCCOLOR or SRCALPHA (the glows and
// particles). BlendPixel computes min(255, (s*f + d*255) / 255 rounded) per channel; d*255 is a whole
// multiple of 255, so that is d plus s*f/255 rounded, saturated: a rounded product and a saturating add.
enum class AddFactor { kNone, kOne, kSrcColor, kSrcAlpha };

#include "platform/d3d8/raster/span_loops.inc"

namespace avx2 {
RASTER_AVX2_BEGIN
#include "platform/d3d8/raster/span_loops.inc"
RASTER_AVX2_END
}  // namespace avx2

// SRCALPHA / INVSRCALPHA of four 32-bit pixels.
__attribute__((always_inline)) inline __m128i BlendAlpha4(__m128i s, __m128i d, bool opaqueTarget) {
  return BlendAlphaPixels<Lanes128>(s, d, Lanes128::Set32(opaqueTarget ? 0xFF000000u : 0u));
}

// SRCALPHA / INVSRCALPHA of n 32-bit pixels: four at a time, then the last few one by one.
__attribute__((always_inline)) inline void BlendAlphaSpan32(const uint32_t* src, uint32_t* dst, int n,
                                                            bool opaqueTarget) {
  int i = BlendAlphaLoop<Lanes128>(src, dst, n, opaqueTarget);
  for (; i < n; ++i) {
    uint32_t s = src[i], d = dst[i], a = s >> 24, out = 0;
    for (int shift = 0; shift < 32; shift += 8)
      out |= Div255(Channel(s, shift) * a + Channel(d, shift) * (255 - a)) << shift;
    dst[i] = opaqueTarget ? out | 0xFF000000u : out;
  }
}

// BlendAlphaSpan32 eight pixels at a time; the last few by its own steps, inlined so that they too are
// encoded for AVX (see BlendAddSpan32Wide).
__attribute__((target("avx2"))) void BlendAlphaSpan32Wide(const uint32_t* src, uint32_t* dst, int n,
                                                          bool opaqueTarget);

AddFactor AdditiveFactor(const RasterState& st);

// An additive blend of n 32-bit pixels onto dst; false when the draw's blend is not one of them (or the
// general loops are asked for).
bool BlendAddSpan(AddFactor f, bool wide, const uint32_t* src, uint32_t* dst, int n, bool opaqueTarget);

struct Edge {
  int64_t dx, dy, xa, ya;  // in 1/256 pixel
  bool inclusive;          // top or left edge: pixels exactly on it are drawn
};

struct Plane {
  double base, ddx, ddy;  // value at (refX, refY) and its slopes per pixel
};

struct Triangle {
  Edge edges[3];
  int yMin, yMax, xMin, xMax;  // pixel bounds already inside the scissor
  // The two triangles of an axis-aligned rectangle with one set of planes, drawn as one: every row of
  // the bounds is covered whole, so each row is a single span.
  bool rect = false;
  double refX, refY;
  bool affine;
  bool constantDiffuse;
  uint32_t diffuse;
  // Planes a draw does not read are never set up; zero rather than whatever the stack held.
  Plane rhw{};
  Plane attr[kAttrCount]{};
};

// std::llround without the library call, for the fixed-point steps of a span (several calls a span and
// tap); values too large for them, or not numbers, give 0, which no span takes as inside a texture.
inline int64_t RoundToInt64(double x) {
  if (!(std::fabs(x) < 4.0e15)) return 0;
  const int64_t whole = static_cast<int64_t>(x);
  const double rest = x - static_cast<double>(whole);  // exact below 2^52
  return whole + (rest >= 0.5) - (rest <= -0.5);
}

// Where a texture has texels with alpha, row by row, inside a box of it: a draw of a mostly clear picture
// blown up many times (a speck of sand twenty times its size) spends most of its pixels blending nothing
// onto the target. Worked out once a draw, over the texels its coordinates reach.
struct AlphaRows {
  int left = 0, top = 0, right = -1, bottom = -1;  // the box, inclusive
  // Per row of the box: the first and the last column with alpha (first > last: none).
  std::vector<int> first, last;
  // Most of the box lies between its rows' first and last columns with alpha: a span of a few pixels then
  // seldom samples none, and is drawn without asking.
  bool dense = false;
};

// The texels with alpha among the rows r0..r1 of the box (both inside it): the columns lo..hi that any of
// them has alpha in, and the first and last of them that has any (rowLo -1: none has).
struct AlphaExtent {
  int lo, hi, rowLo, rowHi;
};
inline AlphaExtent AlphaExtentOfRows(const AlphaRows& rows, int64_t r0, int64_t r1) {
  AlphaExtent e{rows.right + 1, rows.left - 1, -1, -1};
  for (int64_t r = r0; r <= r1; ++r) {
    const int first = rows.first[static_cast<size_t>(r - rows.top)], last = rows.last[static_cast<size_t>(r - rows.top)];
    if (first > last) continue;
    e.lo = std::min(e.lo, first), e.hi = std::max(e.hi, last);
    if (e.rowLo < 0) e.rowLo = static_cast<int>(r);
    e.rowHi = static_cast<int>(r);
  }
  return e;
}

// The pixels [from, from + count) of a span of n, stepping (U, V) by (dU, dV) in 16.16 texels, whose filter
// footprint (the texel at (U >> 16, V >> 16), and with `linear` the one right and below too) can reach a
// texel with alpha; false when the footprints leave the box, where nothing is known.
bool PixelsWithAlpha(const AlphaRows& rows, bool linear, int64_t U, int64_t V, int64_t dU, int64_t dV, int n,
                     int& from, int& count);

constexpr int kMaxEdgeColumns = 264;  // texel columns an edge span along one row pair may reach

// The texel columns lo .. hi + 1 of a span reaching past the texture's edges along one row pair at v0 (in
// texels, less the half texel), each blended down as Bilerp's first step, addressed as ax and ay address them,
// into columns[0 .. hi - lo + 1] (with AVX2 where `wide`). False, with nothing written, for more than
// kMaxEdgeColumns columns.
bool EdgeRowColumns(const TextureView& tex, const Axis& ax, const Axis& ay, float v0, int lo, int hi, bool wide,
                    uint32_t* columns);

// The texel steps from one pixel to the next along a row, the same over a whole triangle: worked out once
// a triangle rather than once a span (a blur pass's spans are many and short).
struct AffineSteps {
  float us = 0.0f, vs = 0.0f;  // texels
  int64_t dU = 0, dV = 0;      // the same in 16.16 fixed point
};

inline AffineSteps StepsOf(const TextureView& tex, const Plane& pu, const Plane& pv) {
  AffineSteps st;
  st.us = static_cast<float>(pu.ddx * tex.width);
  st.vs = static_cast<float>(pv.ddx * tex.height);
  st.dU = RoundToInt64(static_cast<double>(st.us) * 65536.0);
  st.dV = RoundToInt64(static_cast<double>(st.vs) * 65536.0);
  return st;
}

// Where a span of an affine triangle starts in texel space (linear filtering: less half a texel), the same
// in 16.16 fixed point (linear: plus 1/512, so that the fraction's top byte is the rounded 8-bit weight),
// and whether the whole footprint of every pixel lies inside the texture, where the span may step in fixed
// point with no addressing at all.
struct AffineStart {
  float u0, v0;
  int64_t U, V;
  bool interior;
};

// One axis of StartOf: where the span starts along it in texels (f) and in 16.16 fixed point, and whether
// the footprints of its n pixels stepping by d stay inside a texture of that size.
struct AxisStart {
  float f;
  int64_t F;
  bool inside;
};

inline bool InsideAlong(float f, int64_t F, int size, bool linear, float step, int64_t d, int n) {
  const int64_t end = F + d * (n - 1);
  return std::fabs(f) < 1.0e6f && std::fabs(step) < 1.0e4f && std::min(F, end) >= 0 &&
         (std::max(F, end) >> 16) <= size - (linear ? 2 : 1);
}

inline AxisStart StartAlong(const Plane& pl, int size, bool linear, double dx, double dy, float step, int64_t d,
                            int n) {
  AxisStart a;
  a.f = static_cast<float>((pl.base + pl.ddx * dx + pl.ddy * dy) * size - (linear ? 0.5 : 0.0));
  a.F = RoundToInt64((static_cast<double>(a.f) + (linear ? 1.0 / 512 : 0.0)) * 65536.0);
  a.inside = InsideAlong(a.f, a.F, size, linear, step, d, n);
  return a;
}

inline AffineStart StartOf(const TextureView& tex, bool linear, const Plane& pu, const Plane& pv, const Triangle& t,
                           int y, int x0, int n, const AffineSteps& st) {
  const double dx = x0 - t.refX, dy = y - t.refY;
  const AxisStart u = StartAlong(pu, tex.width, linear, dx, dy, st.us, st.dU, n);
  const AxisStart v = StartAlong(pv, tex.height, linear, dx, dy, st.vs, st.dV, n);
  return {u.f, v.f, u.F, v.F, u.inside && v.inside};
}

// Whether every texel offset of the texture fits an int.
inline bool OffsetsFit(const TextureView& tex) {
  return static_cast<int64_t>(tex.pitch) * tex.height <= INT32_MAX - 8;
}

// A span of an affine triangle for SampleAffine: n pixels from (x0, y) of triangle, whose texture coordinates
// are its planes u and v, sampled from a 32-bit texture with clamp or wrap addressing into out.
struct AffineRequest {
  const TextureView& texture;
  const Sampler& sampler;
  const Plane& u;
  const Plane& v;
  const Triangle& triangle;
  int y = 0, x0 = 0, n = 0;
  uint32_t* out = nullptr;
  // StepsOf the planes, when the caller has them (null: worked out here).
  const AffineSteps* steps = nullptr;
  // The span's StartOf, when the caller has it (null: worked out here).
  const AffineStart* start = nullptr;
  // Where the texture's texels have alpha: only the pixels that can reach one are sampled (null: all).
  const AlphaRows* alpha = nullptr;
};

// The pixels SampleAffine sampled: [from, from + count) of the span, written from out[0] on (the whole span
// but where `alpha` leaves pixels out).
struct AffineSampled {
  int from = 0;
  int count = 0;
};

AffineSampled SampleAffine(const AffineRequest& request);

// Whether SampleAffine can take this sampler's texture.
inline bool AffineSampler(const Sampler& s) {
  return s.texture && s.texture->bits && Format32(s.texture->format) && FastAddress(s.addressU) &&
         FastAddress(s.addressV);
}

// Arithmetic runs over all kSpan lanes (a fixed trip count the compiler vectorises); lanes past the
// span's end hold stale but initialised values and are never written out.
class PixelShaderRunner {
 public:
  PixelShaderRunner(const RasterState& state, const Sampler* samplers);

  void Run(int n, const float (*coords)[2][kSpan], const uint32_t* diffuse, uint32_t* out, const Triangle& t, int y,
           int x0);

 private:
  using Lanes = float[4][kSpan];

  const float* Read(uint8_t type, uint8_t index, int component);

  float* WriteTarget(uint8_t type, uint8_t index, int component);

  const float* Source(const SourceOperand& s, int component, int slot);

  void Compute(const ShaderInstruction& ins, Lanes& result);

  // An instruction may write its destination lane by lane when no source reads another component of
  // the register it writes.
  static bool InPlace(const ShaderInstruction& ins);

  template <typename Op>
  static void Lane(float* r, const float* a, const float* b, const float* d, float scale, float lo, float hi,
                   Op op) {
    for (int i = 0; i < kSpan; ++i) r[i] = std::min(std::max(op(a[i], b[i], d[i]) * scale, lo), hi);
  }

  void ComputeInPlace(const ShaderInstruction& ins);

  void Write(const DestOperand& dest, Lanes& result);

  void TextureInstruction(const ShaderInstruction& ins);

  const RasterState& state_;
  const Sampler* samplers_;
  const float (*coords_)[2][kSpan] = nullptr;
  const Triangle* triangle_ = nullptr;
  int y_ = 0, x0_ = 0;
  bool ps14_ = false;
  bool readsInput_ = false;
  uint32_t zeroTemps_ = 0;
  uint32_t coordTemps_ = 0;
  float range_ = 1.0f;
  int n_ = 0;
  float constants_[8][4];
  alignas(16) float constantLanes_[8][4][kSpan];
  alignas(16) float temp_[6][4][kSpan];
  alignas(16) float input_[2][4][kSpan];
  alignas(16) float texture_[4][4][kSpan];
  alignas(16) float args_[3][kSpan];
  alignas(16) float zeros_[kSpan];
  alignas(16) float ones_[kSpan];
  alignas(16) Lanes pending_[2];
};
struct TapSumPlan {
  int taps = 0;
  int stage[4] = {};
  float weight[4][4] = {};  // per tap: r, g, b, a, held to [-1, 1] as every constant is
  // Whether a partial sum can leave [0, 1]; when it cannot, holding it to [-1, 1] after each step
  // changes nothing and is skipped.
  bool hold = true;
  // Per tap: whether a texel's byte times 1/255, then times the weight, is the byte times scaled[k] for every
  // byte and channel (a weight of a power of two always is), so that one product gives the tap's term.
  bool folds[4] = {};
  float scaled[4][4] = {};
};

TapSumPlan MakeTapSumPlan(const RasterState& state);

// Texel planes: filtered rows of a texture as tap sums read them, r, g, b and a each a row of floats (the
// byte times 1/255, as the interpreter reads a texel). A blur pass's filtered first tap sits at the same
// fraction of a texel in every group of taps and on every row, so each group blended the same pairs of
// texel rows and columns by the same weights again: each filtered row is now made once a batch (every column
// blended with its right and lower neighbours by the steps SampleAffine and Bilerp take) and read in place by
// every group that steps one texel a pixel along it.

constexpr int kPlaneLanes = 4;              // r, g, b, a
constexpr size_t kMaxPlaneBytes = 16 << 20; // larger textures keep to the sampler

// Rows and columns run from -1 (a texel row or column before the texture's first, addressed as the sampler
// addresses it) so that spans whose footprint reaches one texel past the left or top edge read them too.
class TexelPlanes {
 public:
  TexelPlanes() = default;
  ~TexelPlanes() {
    std::free(data_);
    std::free(ready_);
    std::free(chunks_);
  }
  TexelPlanes(const TexelPlanes&) = delete;
  TexelPlanes& operator=(const TexelPlanes&) = delete;

  bool Holds(const TextureView& tex, const Sampler& s, int wx, int wy, uint64_t batch) const {
    return batch_ == batch && wx_ == wx && wy_ == wy && tex_.bits == tex.bits && tex_.pitch == tex.pitch &&
           tex_.width == tex.width && tex_.height == tex.height && tex_.format == tex.format &&
           wrapU_ == (s.addressU == D3DTADDRESS_WRAP) && wrapV_ == (s.addressV == D3DTADDRESS_WRAP);
  }
  uint64_t Batch() const { return batch_; }
  uint64_t lastUse = 0;
  uint64_t pinned = 0;

  // Makes these planes the texture's (with filter weights wx, wy; both 0: the texels themselves; addressed
  // as the sampler, clamp or wrap) for this batch, no row converted yet; false when the memory cannot be had
  // (the caller then samples).
  bool Bind(const TextureView& tex, const Sampler& s, int wx, int wy, uint64_t batch) {
    batch_ = 0;
    if (tex.width <= 0 || tex.height <= 0) return false;
    // Column -1, the texture's columns, and eight lanes past them for the wide loops.
    const int stride = (tex.width + 1 + 8 + 7) & ~7;
    if (stride > 64 * kSpan) return false;  // more chunks than a row's mask holds
    const size_t rows = static_cast<size_t>(tex.height) + 1;
    const size_t floats = rows * kPlaneLanes * static_cast<size_t>(stride);
    if (floats * sizeof(float) > kMaxPlaneBytes) return false;
    if (floats > capacity_) {
      std::free(data_);
      data_ = static_cast<float*>(std::malloc(floats * sizeof(float)));
      capacity_ = data_ ? floats : 0;
      if (!data_) return false;
    }
    if (rows > rows_) {
      std::free(ready_);
      std::free(chunks_);
      ready_ = static_cast<uint32_t*>(std::calloc(rows, sizeof(uint32_t)));
      chunks_ = static_cast<uint64_t*>(std::calloc(rows, sizeof(uint64_t)));
      rows_ = ready_ && chunks_ ? rows : 0;
      stamp_ = 0;
      if (!rows_) return false;
    }
    if (++stamp_ == 0) {  // after four thousand million binds: every row's mark could be taken for this one's
      std::memset(ready_, 0, rows_ * sizeof(uint32_t));
      stamp_ = 1;
    }
    tex_ = tex;
    wrapU_ = s.addressU == D3DTADDRESS_WRAP;
    wrapV_ = s.addressV == D3DTADDRESS_WRAP;
    wx_ = wx;
    wy_ = wy;
    stride_ = stride;
    batch_ = batch;
    return true;
  }

  int Stride() const { return stride_; }

  // Row y's planes (y from -1) from column first (from -1) for a span of n: r at [0], g at [Stride()], then b
  // and a, readable to the next multiple of eight past n. Converted on first use, kSpan columns at a time (a
  // picture often fills only part of its texture's width).
  const float* Span(int y, int first, int n) {
    float* row = data_ + static_cast<size_t>(y + 1) * kPlaneLanes * static_cast<size_t>(stride_);
    if (ready_[y + 1] != stamp_) {
      ready_[y + 1] = stamp_;
      chunks_[y + 1] = 0;
    }
    const int lo = (first + 1) / kSpan, hi = (first + 1 + ((n + 7) & ~7) - 1) / kSpan;
    for (int c = lo; c <= hi; ++c) {
      if (chunks_[y + 1] >> c & 1) continue;
      Fill(y, row, c * kSpan);
      chunks_[y + 1] |= uint64_t{1} << c;
    }
    return row + (first + 1);
  }

 private:
  // Plane columns c0 .. c0 + kSpan - 1 (texture columns from c0 - 1) of row y.
  void Fill(int y, float* out, int c0) const {
    const uint32_t opaque = tex_.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    const int width = tex_.width, height = tex_.height;
    const Axis ax{width, wrapU_, (width & (width - 1)) == 0};
    const Axis ay{height, wrapV_, (height & (height - 1)) == 0};
    const uint8_t* top = tex_.bits + static_cast<ptrdiff_t>(ay(y)) * tex_.pitch;
    const uint8_t* bottom = tex_.bits + static_cast<ptrdiff_t>(ay(y + 1)) * tex_.pitch;
    const bool filtered = wx_ != 0 || wy_ != 0;
    const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128), low = _mm_set1_epi32(255);
    const __m128 scale = _mm_set1_ps(1.0f / 255.0f);
    auto lerp = [&](__m128i a, __m128i b, int w) {
      return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, kBroadcast.weight[256 - w]),
                                                        _mm_mullo_epi16(b, kBroadcast.weight[w])),
                                          round),
                            8);
    };
    // Texels of a row from column x (from -1 to the texture's width) on: addressed at the ends, copied between.
    auto gather = [&](const uint8_t* row, int x, int count, uint32_t* to) {
      int i = 0;
      for (; i < count && x + i < 0; ++i) std::memcpy(&to[i], row + static_cast<ptrdiff_t>(ax(x + i)) * 4, 4);
      const int inside = std::max(0, std::min(count, width - x) - i);
      std::memcpy(to + i, row + static_cast<ptrdiff_t>(x + i) * 4, static_cast<size_t>(inside) * 4);
      for (i += inside; i < count; ++i) std::memcpy(&to[i], row + static_cast<ptrdiff_t>(ax(x + i)) * 4, 4);
    };
    alignas(16) uint32_t texels[kSpan + 4];
    alignas(16) uint32_t upper[kSpan + 4] = {}, lower[kSpan + 4] = {};
    // A chunk of columns at a time: gathered (and filtered as Bilerp filters: down each column, then across,
    // rounded to bytes after each step), then split into the planes.
    {
      const int count = std::min(kSpan, stride_ - c0);
      const int x0 = c0 - 1;
      // Columns past the texture's last are never read; their lanes are zero.
      const int real = std::max(0, std::min(count, width - x0));
      if (!filtered) {
        gather(top, x0, real, texels);
      } else {
        // real + 1 columns down (the last only as a right neighbour), two at a time into bytes.
        gather(top, x0, real + 1, upper);
        gather(bottom, x0, real + 1, lower);
        for (int i = 0; i < real + 1; i += 2) {
          const __m128i t = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper + i)), zero);
          const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(lower + i)), zero);
          const __m128i v = lerp(t, b, wy_);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(upper + i), _mm_packus_epi16(v, v));
        }
        for (int i = 0; i < real; i += 2) {
          const __m128i l = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper + i)), zero);
          const __m128i r = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(upper + i + 1)), zero);
          const __m128i v = lerp(l, r, wx_);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(texels + i), _mm_packus_epi16(v, v));
        }
      }
      if (opaque)
        for (int i = 0; i < real; ++i) texels[i] |= opaque;
      for (int i = real; i < count; ++i) texels[i] = 0;
      for (int i = 0; i < count; i += 4) {
        const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(texels + i));
        const __m128 channel[kPlaneLanes] = {
            _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 16), low)), scale),
            _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 8), low)), scale),
            _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(v, low)), scale),
            _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(v, 24)), scale),
        };
        for (int c = 0; c < kPlaneLanes; ++c) _mm_storeu_ps(out + c * stride_ + c0 + i, channel[c]);
      }
    }
  }

  TextureView tex_{};
  bool wrapU_ = false, wrapV_ = false;
  int wx_ = 0, wy_ = 0;
  int stride_ = 0;
  uint64_t batch_ = 0;  // 0: bound to nothing
  float* data_ = nullptr;
  size_t capacity_ = 0;  // floats
  uint32_t* ready_ = nullptr;
  uint64_t* chunks_ = nullptr;  // per row: the column chunks converted, once ready_ marks it this bind's
  size_t rows_ = 0;
  uint32_t stamp_ = 0;
};

// Every batch draws with planes of its own: a texture may have changed since the last one.
extern std::atomic<uint64_t> planeBatches;

// A thread's texel planes, kept from batch to batch so that their memory is had once.
struct TapPlaneCache {
  static constexpr int kSlots = 2;
  TexelPlanes slots[kSlots];
  uint64_t clock = 0;
  uint64_t batch = 0;
  // Slots found since pin last changed are pointed into by taps not yet summed: none is given over.
  uint64_t pin = 0;
  // Whether filtered rows are made at all: only when one thread draws the whole batch. Bands on several
  // threads would each make every row their taps reach (a vertical pass reaches far past a band), costing
  // more than the rows save.
  bool filtered = true;

  // The planes of the texture with these weights in this batch; when none are bound yet and claim is set,
  // the least recently used slot is bound to them. Null when there are none.
  TexelPlanes* Find(const TextureView& tex, const Sampler& sampler, int wx, int wy, bool claim) {
    ++clock;
    TexelPlanes* oldest = &slots[0];
    for (TexelPlanes& s : slots) {
      if (s.Holds(tex, sampler, wx, wy, batch)) {
        s.lastUse = clock;
        s.pinned = pin;
        return &s;
      }
      // Slots of an earlier batch go first, then the least recently used.
      const bool stale = s.Batch() != batch, oldestStale = oldest->Batch() != batch;
      if ((stale && !oldestStale) || (stale == oldestStale && s.lastUse < oldest->lastUse)) oldest = &s;
    }
    if (!claim || (oldest->pinned == pin && oldest->Batch() == batch)) return nullptr;
    if (!oldest->Bind(tex, sampler, wx, wy, batch)) return nullptr;
    oldest->lastUse = clock;
    oldest->pinned = pin;
    return oldest;
  }
};

extern thread_local TapPlaneCache tapPlaneCache;

// Where a tap's values for a span come from: its planes (r from planes, g, b and a each stride floats
// further), or else its texels.
struct TapSource {
  const float* planes = nullptr;
  int stride = 0;
  const uint32_t* texels = nullptr;
  // Or, with step set (TapSumRunLoop on AVX-512 only): a texel row read in place (texels: its first column)
  // by a point tap squeezed or stretched along it, pixel i taking column (at + step * i) >> 16 (step at most
  // two texels), opaque or'ed in; no column past last is read.
  int at = 0, step = 0, last = 0;
  uint32_t opaque = 0;
};

// A tap of a run drawn a row at a time, its texels read in place along one texel row (texels: the row's
// first column) by each span from its own start, worked out once for the run: at[span] is the span's first
// column for a tap stepping one texel a pixel (step 0), else its 16.16 start, with last[span] the last column
// it reads (see TapSource).
struct RowTap {
  const uint32_t* texels = nullptr;
  const int* at = nullptr;
  const int* last = nullptr;
  int step = 0;
  uint32_t opaque = 0;
};

// One tap-sum group of a blur run over a span: its plan, where its taps come from, and whether it stores its
// colours (the first group) or adds them, saturating, onto those before it.
struct RunGroup {
  const TapSumPlan* plan = nullptr;
  TapSource taps[4];
  bool stores = false;
  bool uniform = false;  // each tap weighs r, g, b and a alike
};

// What a draw's pixels need, decided once per draw.
struct Pipeline {
  const RasterState* state;
  Sampler samplers[kMaxStages];
  int stageCount = 0;              // fixed function: stages before the first DISABLE
  bool stageTexture[kMaxStages]{};  // fixed function: the stage reads its texture
  int coordSet[kMaxStages]{};
  bool coordNeeded[kMaxTexCoords]{};
  // ps.1.0-1.3 sets that only feed tex of a texture SampleAffine takes: not interpolated on affine
  // triangles.
  bool affineSampled[kMaxTexCoords]{};
  bool diffuseNeeded = true;
  bool opaqueTarget = false;
  // An opaque target whose alpha bytes are all 0xFF already (RasterTarget::alphaOpaque, as the draw was
  // made ready): pixels the draw leaves as they are need not have theirs stored.
  bool targetAlphaSet = false;
  bool target32 = false;
  // The 1:1 copy path: stage 0 texture times a constant colour, no second stage.
  bool copyEligible = false;
  // One textured stage (texture, or texture times the vertex colour) from a 32-bit texture with clamp
  // or wrap addressing: sampled straight into the colour span.
  bool singleStage = false;
  bool modulateColor = false, modulateAlpha = false;
  // A tap-sum program whose every tap SampleAffine takes: run by TapSumSpan on affine triangles.
  bool tapSum = false;
  TapSumPlan tapSumPlan;
  // Fixed function with no stage reading a texture (a missing one reads white).
  bool untextured = false;
  // The specialised blend loops of WriteSpan.
  bool fastBlend = true;
  // The additive blend the draw runs through BlendAddSpan (kNone: none, or the general loops asked for).
  AddFactor additive = AddFactor::kNone;
  // AVX2 loops where they exist.
  bool wide = false;
  // The single stage's texels with alpha, where pixels sampling none of them leave the target as it is
  // (set by PrepareDraw; null: every pixel is drawn).
  const AlphaRows* alphaRows = nullptr;
  // Every texel of the single stage (or the 1:1 copy) that the draw's coordinates reach has alpha 0xFF (set
  // by PrepareDraw for the normal alpha blend): where the stage keeps that alpha, the blend leaves each
  // colour as it is, and the target need not be read.
  bool sourceOpaque = false;
};

// Interpolated values of one span.
struct SpanData {
  float w[kSpan];
  float coords[kMaxTexCoords][2][kSpan];
  uint32_t diffuse[kSpan];
  uint32_t color[kSpan];
  uint32_t texel[kSpan];
  uint32_t dest[kSpan];
  bool keep[kSpan];
};

// The single stage in perspective, filtered from a 32-bit texture: the coordinates Interpolate gives its one
// set, scaled as SampleSpan scales them, worked out by the same single-precision steps and handed straight to
// Sample32's filtered shortcut, rather than laid out in the span's arrays and read back twice. False (nothing
// sampled) where SampleSpan would not take that shortcut.
bool PerspectiveLinearSpan(const Pipeline& p, const Triangle& t, int y, int x0, int n, uint32_t* out);

void ShadeFixed(const Pipeline& p, int n, SpanData& d, uint32_t (*texels)[kSpan]);

// opaqueColours: every colour of d.color has alpha 0xFF, so that the normal alpha blend gives the colour itself.
void WriteSpan(const Pipeline& p, int y, int x0, int n, SpanData& d, bool opaqueColours = false);

// RowSpan row after row without its divisions: each edge's bound is a floor division whose numerator grows by
// the same amount every row, so its quotient and remainder are carried from one row to the next. The streaks
// of a storm are hundreds of rows of one or two pixels each, where the divisions cost more than the pixels.
class RowWalker {
 public:
  // At row y of a triangle that is not a rectangle.
  RowWalker(const Triangle& t, int y) : xMin_(t.xMin), xMax_(t.xMax) {
    const int64_t py = static_cast<int64_t>(y) * kSubPixel;
    for (int i = 0; i < 3; ++i) {
      const Edge& e = t.edges[i];
      Bound& b = bounds_[i];
      // As RowSpan: k - need over the slope, floored (the lower bound is minus the floor of its negation).
      const int64_t num = e.dx * (py - e.ya) + e.dy * e.xa - (e.inclusive ? 0 : 1);
      const int64_t slope = -e.dy * kSubPixel;
      const int64_t delta = e.dx * kSubPixel;
      b.kind = slope > 0 ? kLow : slope < 0 ? kHigh : kFlat;
      b.div = slope > 0 ? slope : slope < 0 ? -slope : 1;
      b.q = FloorDiv(num, b.div);
      b.r = num - b.q * b.div;
      b.dq = FloorDiv(delta, b.div);
      b.dr = delta - b.dq * b.div;
    }
  }
  // This row's columns, as RowSpan gives them.
  bool Span(int& x0, int& x1) const {
    int64_t lo = xMin_, hi = xMax_;
    for (const Bound& b : bounds_) {
      if (b.kind == kLow)
        lo = std::max(lo, -b.q);
      else if (b.kind == kHigh)
        hi = std::min(hi, b.q);
      else if (b.q < 0)
        return false;
    }
    if (lo > hi) return false;
    x0 = static_cast<int>(lo);
    x1 = static_cast<int>(hi);
    return true;
  }
  void Next() {
    // Without branches: whether the remainder carries is as good as random from row to row.
    for (Bound& b : bounds_) {
      const int64_t r = b.r + b.dr;
      const int64_t carry = -static_cast<int64_t>(r >= b.div);  // all ones or none
      b.r = r - (b.div & carry);
      b.q += b.dq - carry;
    }
  }

 private:
  enum Kind { kLow, kHigh, kFlat };
  struct Bound {
    Kind kind;
    int64_t q, r, div;  // the numerator is q * div + r, 0 <= r < div
    int64_t dq, dr;     // its step a row, the same way
  };
  Bound bounds_[3];
  int64_t xMin_, xMax_;
};

// A triangle's span on row y, its rows taken in order: from its walker when it has one, else worked out for
// the row alone (a rectangle's rows, or a walk that keeps no walker).
bool NextRowSpan(std::optional<RowWalker>& walker, const Triangle& t, int y, int& x0, int& x1);

// Four texels times a constant colour given as 16-bit lanes (two pixels' worth, repeated), rounded as Mul255.
inline __m128i Modulate4(__m128i v, __m128i f) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i lo = Div255Epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(v, zero), f));
  const __m128i hi = Div255Epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(v, zero), f));
  return _mm_packus_epi16(lo, hi);
}

// The factor ModulateSpan multiplies by: the vertex colour where the stage modulates, white elsewhere.
inline uint32_t ModulateFactor(uint32_t diffuse, bool colour, bool alpha) {
  uint32_t factor = diffuse;
  if (!colour) factor |= 0x00FFFFFFu;
  if (!alpha) factor |= 0xFF000000u;
  return factor;
}

// Texel times a constant colour, channel by channel (alpha and colour chosen apart), rounded as Mul255.
void ModulateSpan(uint32_t* c, int n, uint32_t diffuse, bool colour, bool alpha);

// ModulateSpan by a constant factor and WriteSpan's SRCALPHA / INVSRCALPHA blend of the result over n 32-bit
// pixels in one pass, eight at a time on AVX2 registers, the last few lanes masked: the streaks of a storm
// are spans of a few to a few dozen pixels, where a pass each and their odd tails cost more than the pixels.
// The product stays in 16-bit lanes between the two steps, where packing would change nothing (it is at
// most 255).
// Eight pixels of ModulateBlendSpanWide: texels s times the factor's 16-bit lanes f, blended over d.
__attribute__((target("avx2"))) inline __m256i ModulateBlend8(__m256i s, __m256i d, __m256i f, __m256i alphaBits) {
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255), round = _mm256_set1_epi16(128),
                div = _mm256_set1_epi16(257);
  const __m256i alphaLanes = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7,
                                              6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  __m256i result[2];
  for (int half = 0; half < 2; ++half) {
    const __m256i t16 = half ? _mm256_unpackhi_epi8(s, zero) : _mm256_unpacklo_epi8(s, zero);
    const __m256i s16 = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(t16, f), round), div);
    const __m256i d16 = half ? _mm256_unpackhi_epi8(d, zero) : _mm256_unpacklo_epi8(d, zero);
    const __m256i a = _mm256_shuffle_epi8(s16, alphaLanes);
    const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(s16, a), _mm256_mullo_epi16(d16, _mm256_sub_epi16(full, a)));
    result[half] = _mm256_mulhi_epu16(_mm256_add_epi16(v, round), div);
  }
  return _mm256_or_si256(_mm256_packus_epi16(result[0], result[1]), alphaBits);
}

__attribute__((target("avx2"))) void ModulateBlendSpanWide(const uint32_t* src, uint32_t* dst, int n, uint32_t factor,
                                                           bool opaqueTarget);

// Whether the single stage gives every pixel of the triangle an alpha of 0xFF: its texels are opaque (see
// Pipeline::sourceOpaque) and the stage keeps their alpha, or multiplies it by an opaque vertex colour. Filtering
// opaque texels gives opaque texels. Only affine triangles: their coordinates stay within their corners'.
inline bool OpaqueColours(const Pipeline& p, const Triangle& t) {
  return p.sourceOpaque && t.affine && t.constantDiffuse && (!p.modulateAlpha || (t.diffuse >> 24) == 0xFF);
}

// The single-stage path: one texture, sampled straight from the planes (the triangle is affine). Only the
// pixels [*from, *from + the count returned) are shaded into d.color (see Pipeline::alphaRows).
AffineSampled SingleStageSpan(const Pipeline& p, const Triangle& t, int y, int x0, int n, SpanData& d,
                              const AffineSteps& steps);

// What a blend of a clear pixel leaves on a target whose alpha it fills in: the target's colour, opaque.
// Four pixels a register: a byte store fetches its cache line as much as a whole one does.
void OpaqueAlpha(uint32_t* dst, int n);

// SplitTexelLanes eight at a time.
__attribute__((target("avx2"))) inline void SplitTexelLanesWide(__m256 x, __m256i& index, __m256i& weight) {
  x = _mm256_andnot_ps(_mm256_cmp_ps(x, x, _CMP_UNORD_Q), x);
  x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-1.0e8f)), _mm256_set1_ps(1.0e8f));
  __m256i whole = _mm256_cvttps_epi32(x);
  whole = _mm256_add_epi32(whole, _mm256_castps_si256(_mm256_cmp_ps(x, _mm256_cvtepi32_ps(whole), _CMP_LT_OQ)));
  weight = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(x, _mm256_cvtepi32_ps(whole)), _mm256_set1_ps(256.0f)),
                                             _mm256_set1_ps(0.5f)));
  const __m256i carry = _mm256_cmpgt_epi32(weight, _mm256_set1_epi32(255));
  weight = _mm256_andnot_si256(carry, weight);
  index = _mm256_sub_epi32(whole, carry);
}

// AddressLanes eight at a time, for clamp and power-of-two wrap.
__attribute__((target("avx2"))) inline __m256i AddressLanesWide(const Axis& a, __m256i i) {
  if (a.wrap) return _mm256_and_si256(i, _mm256_set1_epi32(a.size - 1));
  return _mm256_min_epi32(_mm256_max_epi32(i, _mm256_setzero_si256()), _mm256_set1_epi32(a.size - 1));
}

// A thin streak's triangle: every row through ThinBatch.
void ThinRows(const Pipeline& p, const Triangle& t, int yFirst, int yLast);

// The taps of a tap-sum span sampled, then summed into the span's colours.
// steps[k]: tap k's StepsOf.
void TapSumShade(const Pipeline& p, const Triangle& t, int y, int x0, int n, SpanData& d, uint32_t (*texels)[kSpan],
                 const AffineSteps* steps);

// TapSumShade from those sources.
void TapSumShadePlanes(const Pipeline& p, const Triangle& t, int y, int x0, int n, SpanData& d,
                       uint32_t (*texels)[kSpan], const AffineSteps* steps, const bool* stable, TapPlaneCache& cache,
                       const AffineStart* starts = nullptr);

// Each tap's StepsOf over a tap-sum triangle, and whether its filter weights are the same on every row.
void TapSumSteps(const Pipeline& p, const Triangle& t, AffineSteps* steps, bool* stable);

// A rectangle of the single stage whose texels with alpha are known (Pipeline::alphaRows) and whose texel
// columns follow x alone and texel rows y alone: a speck blown up many times over a clear picture. Each
// span's start across is worked out once for the whole rectangle and each row's start down once for all its
// spans; which pixels of a span can reach a texel with alpha then depends only on the texel row its
// footprints start on, so it is found once for each such row rather than once a span, and a span reaching
// none samples nothing. Every pixel drawn sees the coordinates SampleAffine would give it. False (nothing
// drawn) when the rectangle is not of that kind.
bool DrawSparseRect(const Pipeline& p, const Triangle& t, int yFirst, int yLast, SpanData& d, const AffineSteps& st);

// The rows yFirst..yLast of a filtered single-stage triangle blended over a 32-bit target (DrawRows'
// blendStage), each span from its coordinates to the target eight pixels at a time on AVX2 registers: each
// pixel reads the texels SampleAffine reads with the weights it gives them (16.16 steps inside the texture;
// where the footprints reach past an edge, Sample32's float split and clamping), filtered in Bilerp's two
// rounded steps, then ModulateBlend8. A clamped column is read as the pair beside it with all the weight on
// that texel, which filters to the same value. A span past the texture's edges without clamp addressing on
// both axes is sampled by SampleAffine. As there, the pixels PixelsWithAlpha finds sampling no alpha are not
// drawn. False, with nothing drawn, for a texture these loops cannot read.
__attribute__((target("avx2"))) bool StreakRowsWide(const Pipeline& p, const Triangle& t, int yFirst, int yLast,
                                                    const AffineSteps& st, uint32_t factor, SpanData& d);

// The rows yFirst..yLast of a filtered single-stage triangle blended over a 32-bit target (DrawRows'
// blendStage) whose texture coordinates step along texel rows only, at most two texels a pixel, and whose
// rows are long: each span inside the texture has its texel columns blended down once (FilterColumnsLoop),
// then each pixel across from two of them, times the factor and blended, as the sampler, ModulateSpan and
// the blend give it, sixteen pixels a register with AVX-512 and eight with AVX2. Spans past the texture's
// edges are sampled by SampleAffine. As there, the pixels PixelsWithAlpha finds sampling no alpha are not
// drawn. False, with nothing drawn, for a triangle or texture these loops do not take.
bool StretchRowsWide(const Pipeline& p, const Triangle& t, int yFirst, int yLast, const AffineSteps& st,
                     uint32_t factor, SpanData& d);

void DrawRows(const Pipeline& p, const Triangle& t, int yBegin, int yEnd, PixelShaderRunner* shader, SpanData& d,
              uint32_t (*texels)[kSpan], TapPlaneCache* planes);

}  // namespace platform::d3d8::raster_detail

namespace platform::d3d8 {

// A draw made ready for its rows: the state it was given (with the filters decided), its pipeline (which
// points into that state, so a draw never moves) and its triangles.
struct PreparedDraw {
  RasterState state;
  raster_detail::Pipeline pipeline;
  raster_detail::AlphaRows alphaRows;  // pipeline.alphaRows, when set, points here
  std::vector<raster_detail::Triangle> triangles;
  int yMin = 0, yMax = -1;
  int64_t weight = 0;  // pixels, times what a pixel of the program costs
  // A draw that samples its own render target (undefined in Direct3D) stays on one thread, so that at
  // least it gives the same picture every time.
  bool selfSampling = false;
  // Whether some triangle needs the general shader interpreter (tap sums on affine triangles do not).
  bool interpreter = false;
};

}  // namespace platform::d3d8

namespace platform::d3d8::raster_detail {

// A blur pass as the engine draws it: groups of taps over one rectangle, the first group stored and each
// later one added (saturating) onto it. Those draws are run together a span at a time, each group's colours
// summed as alone and added in draw order in registers, and the span written once. A tap's start along a
// row does not depend on the row when its plane has no slope down the rectangle (and down it, not on the
// column when it has none across): each such part is worked out once, the first time, by StartOf's own
// steps, and kept.
struct TapSumRun {
  std::vector<const PreparedDraw*> draws;  // in draw order, all of one rectangle
};

// Whether a draw may be run with others over its rectangle.
bool RunnableTapSum(const PreparedDraw& draw);

// A start along one axis kept: key is INT_MIN until it is worked out (across), or the row it is for (down).
struct RunPart {
  int key = INT_MIN;
  float f = 0.0f;
  int64_t F = 0;
  bool inside = false;  // the span's footprints along the axis stay inside the texture (InsideAlong)
};

// How each tap of a run finds its start. u with no slope down the rectangle is the same on every row (the
// term it adds is zero); v with none across, along a row. Such a part is worked out once by StartOf's own
// steps and kept, shared by every tap whose plane and texture size are alike.
struct RunTap {
  const Plane* pu = nullptr;
  const Plane* pv = nullptr;
  const TextureView* tex = nullptr;
  const Sampler* sampler = nullptr;
  bool linear = false;
  size_t uOwner = 0, vOwner = 0;  // the first tap alike
  bool uFree = false, vFree = false;
  bool pointRow = false;          // one texel a pixel along a row, unfiltered: a row of its planes
  bool inPlace = false;           // such a row read straight from the texture
  bool squeezed = false;          // a point tap stepping along a row by other than one texel, read in place
  TexelPlanes* planes = nullptr;  // for pointRow, once looked for
  bool looked = false;
};

// A band's working storage for the runs of a batch, made on the calling thread (workers allocate nothing).
struct RunScratch {
  std::vector<AffineSteps> steps;  // per draw and tap
  std::vector<bool> stable;
  std::vector<RunTap> taps;
  std::vector<RunPart> across, down;
  std::vector<RunGroup> groups;
  std::vector<uint32_t> texels;  // a span per draw and tap
  std::vector<RowTap> rowTaps;   // per draw and tap
  std::vector<int> spanAt, spanLast;  // per draw, tap and span
  void Reserve(size_t draws, size_t spans) {
    rowTaps.resize(draws * 4);
    spanAt.resize(draws * 4 * spans);
    spanLast.resize(draws * 4 * spans);
    steps.resize(draws * 4);
    stable.resize(draws * 4);
    taps.resize(draws * 4);
    across.resize(draws * 4 * spans);
    down.resize(draws * 4);
    groups.resize(draws);
    texels.resize(draws * 4 * kSpan);
  }
};

inline int RunSpans(const TapSumRun& run) {
  const Triangle& box = run.draws.front()->triangles[0];
  return (box.xMax - box.xMin) / kSpan + 1;
}

// scratch: reserved for at least this run's draws and spans.
void DrawTapSumRun(const TapSumRun& run, RunScratch& scratch, int yBegin, int yEnd, SpanData& d,
                   uint32_t (*texels)[kSpan], TapPlaneCache& cache);

// Makes *draw (a batch's, kept from earlier draws for its storage) ready; false when nothing is drawn.
bool PrepareDraw(const RasterState& state, const RasterVertex* vertices, const uint32_t* indices, int triangleCount,
                 PreparedDraw* draw);

}  // namespace platform::d3d8::raster_detail
