// Thin streaks (the rain and spray): triangles whose rows cross a pixel or two, their pixels gathered
// from row to row into full registers.

#include <bit>

#include "platform/d3d8/raster/internal.h"

namespace platform::d3d8 {
namespace raster_detail {

namespace {

// The rows of a streak filtered and faded along its length (the spray's), shaded and alpha blended straight
// into a 32-bit target eight pixels at a time, wherever in the triangle the eight lie: a streak's rows cross
// one or two pixels each, too few to fill the lanes of one row. Every pixel takes the general loops' single-
// precision steps from the start of its own span (the planes evaluated at the same place, the same index
// and weight split, the same rounded products; ShortVertexColourSpan has them pixel by pixel) and WriteSpan's
// blend. The pixels of one triangle are all different, so the order they go in does not matter; the batch
// is run out before the next triangle.

// What the pixels of a batch share: their triangle's and their draw's.
struct ThinShade {
  const uint8_t* texels;
  ptrdiff_t texPitch;
  int texWidth, texHeight;
  Axis ax, ay;
  uint32_t opaque;  // the alpha an X8R8G8B8 texel reads with
  uint8_t* target;
  bool opaqueTarget;
  uint32_t fixed;   // the unchanging channels' bytes in place, and the ones the stage leaves white
  int count;        // the changing channels: their attributes come first, then u and v
  int shift[4];     // where each changing channel's byte goes
  float step[6];    // each attribute's step a pixel along a row
  bool wideFetch;   // ThinRunWide can read this texture (see there)
};

// The pixels gathered, attribute by attribute: each one's attributes at the start of its span, its index in
// that span and its byte offset into the target. A ring of four groups of eight, slot j at kThinPad + j; a
// write of four lanes at the ring's end is repeated before its start. A group is run only once the next
// one is full too: loading lanes just stored a few at a time would wait for the stores to reach the cache.
constexpr int kThinRing = 32, kThinPad = 8;
struct ThinLanes {
  alignas(32) float value[6][kThinPad + kThinRing + 8];
  alignas(32) float index[kThinPad + kThinRing + 8];
  alignas(32) int64_t dst[kThinPad + kThinRing + 8];
};

// The lanes from slot first (at most four) as ShortVertexColourSpan shades them, blended as WriteSpan does.
// The rest of the four are worked out from whatever they hold, and dropped.
void ThinRun(const ThinShade& s, const ThinLanes& l, int first, int lanes) {
  first += kThinPad;
  const __m128 fi = _mm_load_ps(l.index + first);
  auto value = [&](int k) { return _mm_add_ps(_mm_load_ps(l.value[k] + first), _mm_mul_ps(_mm_set1_ps(s.step[k]), fi)); };
  const __m128 half = _mm_set1_ps(0.5f);
  const __m128 fu = _mm_sub_ps(_mm_mul_ps(value(s.count), _mm_set1_ps(static_cast<float>(s.texWidth))), half);
  const __m128 fv = _mm_sub_ps(_mm_mul_ps(value(s.count + 1), _mm_set1_ps(static_cast<float>(s.texHeight))), half);
  // Sample32's split and addressing.
  const __m128i one = _mm_set1_epi32(1);
  __m128i ix, iy, wx, wy;
  SplitTexelLanes(fu, ix, wx);
  SplitTexelLanes(fv, iy, wy);
  alignas(16) int xs[2][4], ys[2][4], wxs[4], wys[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(xs[0]), AddressLanes(s.ax, ix));
  _mm_store_si128(reinterpret_cast<__m128i*>(xs[1]), AddressLanes(s.ax, _mm_add_epi32(ix, one)));
  _mm_store_si128(reinterpret_cast<__m128i*>(ys[0]), AddressLanes(s.ay, iy));
  _mm_store_si128(reinterpret_cast<__m128i*>(ys[1]), AddressLanes(s.ay, _mm_add_epi32(iy, one)));
  _mm_store_si128(reinterpret_cast<__m128i*>(wxs), wx);
  _mm_store_si128(reinterpret_cast<__m128i*>(wys), wy);
  auto texel = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, s.texels + static_cast<ptrdiff_t>(y) * s.texPitch + static_cast<ptrdiff_t>(x) * 4, 4);
    return v | s.opaque;
  };
  const __m128i zero = _mm_setzero_si128();
  const __m128i opaquePair = _mm_set_epi32(0, 0, static_cast<int>(s.opaque), static_cast<int>(s.opaque));
  alignas(16) uint32_t sampled[4] = {}, target[4] = {};
  const int64_t* dst = l.dst + first;
  for (int i = 0; i < lanes; ++i) std::memcpy(&target[i], s.target + dst[i], 4);
  for (int i = 0; i < 4; ++i) {
    // No weight on the neighbours gives the texel itself here too.
    const int x0 = xs[0][i], y0 = ys[0][i], x1 = xs[1][i], y1 = ys[1][i];
    const uint32_t wxi = static_cast<uint32_t>(wxs[i]), wyi = static_cast<uint32_t>(wys[i]);
    if (x1 != x0 + 1) {
      sampled[i] = Bilerp(texel(x0, y0), texel(x1, y0), texel(x0, y1), texel(x1, y1), wxi, wyi);
    } else {
      const uint8_t* p0 = s.texels + static_cast<ptrdiff_t>(y0) * s.texPitch + static_cast<ptrdiff_t>(x0) * 4;
      const uint8_t* p1 = s.texels + static_cast<ptrdiff_t>(y1) * s.texPitch + static_cast<ptrdiff_t>(x0) * 4;
      const __m128i top = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)), opaquePair);
      const __m128i bottom = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)), opaquePair);
      sampled[i] = BilerpLanes(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero), wxi, wyi);
    }
  }
  // The colour, Interpolate's bytes: not a number or not above 0 gives 0, 1 and above 255.
  __m128i factor = _mm_set1_epi32(static_cast<int>(s.fixed));
  for (int k = 0; k < s.count; ++k) {
    const __m128 v = _mm_min_ps(_mm_max_ps(value(k), _mm_setzero_ps()), _mm_set1_ps(1.0f));
    const __m128i byte = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, _mm_set1_ps(255.0f)), half));
    factor = _mm_or_si128(factor, _mm_sll_epi32(byte, _mm_cvtsi32_si128(s.shift[k])));
  }
  const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(sampled));
  const __m128i productLo = Div255Epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(factor, zero)));
  const __m128i productHi = Div255Epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(factor, zero)));
  const __m128i blended = BlendAlpha4(_mm_packus_epi16(productLo, productHi),
                                      _mm_load_si128(reinterpret_cast<const __m128i*>(target)), s.opaqueTarget);
  _mm_store_si128(reinterpret_cast<__m128i*>(target), blended);
  for (int i = 0; i < lanes; ++i) std::memcpy(s.target + dst[i], &target[i], 4);
}

// (a * wa + b * wb + 128) >> 8 in 16-bit lanes: one linear step of the filter.
__attribute__((target("avx2"))) inline __m256i LerpWide(__m256i a, __m256i b, __m256i wa, __m256i wb) {
  return _mm256_srli_epi16(
      _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(a, wa), _mm256_mullo_epi16(b, wb)), _mm256_set1_epi16(128)),
      8);
}

// Lanes 0..7 of the attribute: its value at the span's start plus its step times the pixel's index.
__attribute__((target("avx2"))) inline __m256 ThinValueWide(const ThinShade& s, const ThinLanes& l, int first, int k,
                                                            __m256 index) {
  return _mm256_add_ps(_mm256_load_ps(l.value[k] + first), _mm256_mul_ps(_mm256_set1_ps(s.step[k]), index));
}

// The texels of eight pixels' footprints in one texel row, from the byte offsets of their pairs: the left
// texels in one register, the right ones in another.
__attribute__((target("avx2"))) inline void TexelColumnsGathered(const uint8_t* texels, __m256i offsets, __m256i& left,
                                                                 __m256i& right) {
  const long long* base = reinterpret_cast<const long long*>(texels);
  const __m256 a = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_castsi256_si128(offsets), 1));
  const __m256 b = _mm256_castsi256_ps(_mm256_i32gather_epi64(base, _mm256_extracti128_si256(offsets, 1), 1));
  // Within each half: lanes 0, 1, 4, 5, then 2, 3, 6, 7; the quarters put back in order.
  left = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0x88)), 0xD8);
  right = _mm256_permute4x64_epi64(_mm256_castps_si256(_mm256_shuffle_ps(a, b, 0xDD)), 0xD8);
}

// A weight in both 16-bit halves of each lane.
__attribute__((target("avx2"))) inline __m256i WeightPairWide(__m256i w) { return _mm256_or_si256(w, _mm256_slli_epi32(w, 16)); }

// Eight bilinear samples from the four gathered texel columns and the fractions (0..256) across and down,
// packed back to bytes.
__attribute__((target("avx2"), always_inline)) inline __m256i BilerpGatheredWide(__m256i t00, __m256i t10, __m256i t01,
                                                                                 __m256i t11, __m256i wx, __m256i wy) {
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi32(256);
  const __m256i wyB = WeightPairWide(wy), wyA = WeightPairWide(_mm256_sub_epi32(full, wy));
  const __m256i wxB = WeightPairWide(wx), wxA = WeightPairWide(_mm256_sub_epi32(full, wx));
  const __m256i lo = LerpWide(
      LerpWide(_mm256_unpacklo_epi8(t00, zero), _mm256_unpacklo_epi8(t01, zero), _mm256_unpacklo_epi32(wyA, wyA),
               _mm256_unpacklo_epi32(wyB, wyB)),
      LerpWide(_mm256_unpacklo_epi8(t10, zero), _mm256_unpacklo_epi8(t11, zero), _mm256_unpacklo_epi32(wyA, wyA),
               _mm256_unpacklo_epi32(wyB, wyB)),
      _mm256_unpacklo_epi32(wxA, wxA), _mm256_unpacklo_epi32(wxB, wxB));
  const __m256i hi = LerpWide(
      LerpWide(_mm256_unpackhi_epi8(t00, zero), _mm256_unpackhi_epi8(t01, zero), _mm256_unpackhi_epi32(wyA, wyA),
               _mm256_unpackhi_epi32(wyB, wyB)),
      LerpWide(_mm256_unpackhi_epi8(t10, zero), _mm256_unpackhi_epi8(t11, zero), _mm256_unpackhi_epi32(wyA, wyA),
               _mm256_unpackhi_epi32(wyB, wyB)),
      _mm256_unpackhi_epi32(wxA, wxA), _mm256_unpackhi_epi32(wxB, wxB));
  return _mm256_packus_epi16(lo, hi);
}

__attribute__((target("avx2"))) inline __m256i Div255Wide(__m256i v) {
  return _mm256_mulhi_epu16(_mm256_add_epi16(v, _mm256_set1_epi16(128)), _mm256_set1_epi16(257));
}

// ThinRun for `lanes` of the eight from slot first on AVX2 registers: the same float steps, split, addressing, filter
// (its two linear steps, each rounded back to 8 bits), product and blend. Clamp or power-of-two wrap only,
// and a texture of at least two columns whose byte offsets fit 32 bits (wideFetch). Each row of a pixel's
// footprint is read as one pair of texels; a column clamped at an edge (both texels the same) is read as
// the pair beside it with all the weight on that texel, which filters to the same value. Wrapped columns
// that are not neighbours go pixel by pixel.
__attribute__((target("avx2"))) void ThinRunWide(const ThinShade& s, const ThinLanes& l, int first, int lanes) {
  first += kThinPad;
  const __m256 fi = _mm256_load_ps(l.index + first);
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 fu =
      _mm256_sub_ps(_mm256_mul_ps(ThinValueWide(s, l, first, s.count, fi), _mm256_set1_ps(static_cast<float>(s.texWidth))), half);
  const __m256 fv = _mm256_sub_ps(
      _mm256_mul_ps(ThinValueWide(s, l, first, s.count + 1, fi), _mm256_set1_ps(static_cast<float>(s.texHeight))), half);
  const __m256i one = _mm256_set1_epi32(1);
  __m256i ix, iy, wx, wy;
  SplitTexelLanesWide(fu, ix, wx);
  SplitTexelLanesWide(fv, iy, wy);
  const __m256i x0 = AddressLanesWide(s.ax, ix), x1 = AddressLanesWide(s.ax, _mm256_add_epi32(ix, one));
  const __m256i y0 = AddressLanesWide(s.ay, iy), y1 = AddressLanesWide(s.ay, _mm256_add_epi32(iy, one));
  // The pair read: at x0 when x1 is its neighbour; for a clamped column, at the nearer of x0 and x0 - 1.
  const __m256i pair = _mm256_min_epi32(x0, _mm256_set1_epi32(s.texWidth - 2));
  const __m256i neighbours = _mm256_cmpeq_epi32(x1, _mm256_add_epi32(x0, one));
  const __m256i clamped = _mm256_cmpeq_epi32(x1, x0);
  const __m256i onRight = _mm256_and_si256(_mm256_cmpgt_epi32(x0, pair), _mm256_set1_epi32(256));
  const __m256i wxUsed = _mm256_blendv_epi8(onRight, wx, neighbours);
  const int scattered = ~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_or_si256(neighbours, clamped))) & 0xFF;
  const __m256i pitch = _mm256_set1_epi32(static_cast<int>(s.texPitch));
  const __m256i column = _mm256_slli_epi32(pair, 2);
  __m256i t00, t10, t01, t11;
  TexelColumnsGathered(s.texels, _mm256_add_epi32(_mm256_mullo_epi32(y0, pitch), column), t00, t10);
  TexelColumnsGathered(s.texels, _mm256_add_epi32(_mm256_mullo_epi32(y1, pitch), column), t01, t11);
  const __m256i opaque = _mm256_set1_epi32(static_cast<int>(s.opaque));
  t00 = _mm256_or_si256(t00, opaque), t10 = _mm256_or_si256(t10, opaque);
  t01 = _mm256_or_si256(t01, opaque), t11 = _mm256_or_si256(t11, opaque);
  const __m256i zero = _mm256_setzero_si256();
  __m256i sampled = BilerpGatheredWide(t00, t10, t01, t11, wxUsed, wy);
  if (scattered != 0) {
    alignas(32) uint32_t out[8], xs0[8], xs1[8], ys0[8], ys1[8], wxs[8], wys[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), sampled);
    _mm256_store_si256(reinterpret_cast<__m256i*>(xs0), x0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(xs1), x1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ys0), y0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(ys1), y1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(wxs), wx);
    _mm256_store_si256(reinterpret_cast<__m256i*>(wys), wy);
    for (int i = 0; i < 8; ++i) {
      if ((scattered >> i & 1) == 0) continue;
      uint32_t c[4];
      const uint32_t xs[2] = {xs0[i], xs1[i]}, ys[2] = {ys0[i], ys1[i]};
      for (int k = 0; k < 4; ++k) {
        std::memcpy(&c[k], s.texels + static_cast<ptrdiff_t>(ys[k >> 1]) * s.texPitch + static_cast<ptrdiff_t>(xs[k & 1]) * 4, 4);
        c[k] |= s.opaque;
      }
      out[i] = Bilerp(c[0], c[1], c[2], c[3], wxs[i], wys[i]);
    }
    sampled = _mm256_load_si256(reinterpret_cast<const __m256i*>(out));
  }
  // The colour, Interpolate's bytes: not a number or not above 0 gives 0, 1 and above 255.
  __m256i factor = _mm256_set1_epi32(static_cast<int>(s.fixed));
  for (int k = 0; k < s.count; ++k) {
    const __m256 v = _mm256_min_ps(_mm256_max_ps(ThinValueWide(s, l, first, k, fi), _mm256_setzero_ps()), _mm256_set1_ps(1.0f));
    const __m256i byte = _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(v, _mm256_set1_ps(255.0f)), half));
    factor = _mm256_or_si256(factor, _mm256_sll_epi32(byte, _mm_cvtsi32_si128(s.shift[k])));
  }
  const __m256i source = _mm256_packus_epi16(
      Div255Wide(_mm256_mullo_epi16(_mm256_unpacklo_epi8(sampled, zero), _mm256_unpacklo_epi8(factor, zero))),
      Div255Wide(_mm256_mullo_epi16(_mm256_unpackhi_epi8(sampled, zero), _mm256_unpackhi_epi8(factor, zero))));
  // The target's pixels: one load when the eight lie side by side in a row, else one by one into registers
  // (through memory only at a triangle's end, when fewer than eight are run).
  uint8_t* const bits = s.target;
  const int64_t* dst = l.dst + first;
  const __m256i steps = _mm256_setr_epi64x(0, 4, 8, 12);
  const __m256i start = _mm256_set1_epi64x(dst[0]);
  const __m256i inRow = _mm256_and_si256(
      _mm256_cmpeq_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(dst)), _mm256_add_epi64(start, steps)),
      _mm256_cmpeq_epi64(_mm256_load_si256(reinterpret_cast<const __m256i*>(dst + 4)),
                         _mm256_add_epi64(start, _mm256_add_epi64(steps, _mm256_set1_epi64x(16)))));
  const bool contiguous = lanes == 8 && _mm256_movemask_epi8(inRow) == -1;
  __m256i d;
  alignas(32) uint32_t target[8] = {};
  if (contiguous) {
    d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bits + dst[0]));
  } else if (lanes == 8) {
    auto pixel = [&](int i) {
      int v;
      std::memcpy(&v, bits + dst[i], 4);
      return v;
    };
    const __m128i lo = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(pixel(0)), _mm_cvtsi32_si128(pixel(1))),
                                          _mm_unpacklo_epi32(_mm_cvtsi32_si128(pixel(2)), _mm_cvtsi32_si128(pixel(3))));
    const __m128i hi = _mm_unpacklo_epi64(_mm_unpacklo_epi32(_mm_cvtsi32_si128(pixel(4)), _mm_cvtsi32_si128(pixel(5))),
                                          _mm_unpacklo_epi32(_mm_cvtsi32_si128(pixel(6)), _mm_cvtsi32_si128(pixel(7))));
    d = _mm256_set_m128i(hi, lo);
  } else {
    for (int i = 0; i < lanes; ++i) std::memcpy(&target[i], bits + dst[i], 4);
    d = _mm256_load_si256(reinterpret_cast<const __m256i*>(target));
  }
  const __m256i alphaLanes = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7,
                                              6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  const __m256i opaqueBytes = _mm256_set1_epi16(255);
  const __m256i sLo = _mm256_unpacklo_epi8(source, zero), sHi = _mm256_unpackhi_epi8(source, zero);
  const __m256i aLo = _mm256_shuffle_epi8(sLo, alphaLanes), aHi = _mm256_shuffle_epi8(sHi, alphaLanes);
  const __m256i blendLo = Div255Wide(_mm256_add_epi16(
      _mm256_mullo_epi16(sLo, aLo), _mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), _mm256_sub_epi16(opaqueBytes, aLo))));
  const __m256i blendHi = Div255Wide(_mm256_add_epi16(
      _mm256_mullo_epi16(sHi, aHi), _mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), _mm256_sub_epi16(opaqueBytes, aHi))));
  const __m256i alphaBits = _mm256_set1_epi32(s.opaqueTarget ? static_cast<int>(0xFF000000u) : 0);
  const __m256i blended = _mm256_or_si256(_mm256_packus_epi16(blendLo, blendHi), alphaBits);
  if (contiguous) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(bits + dst[0]), blended);
  } else if (lanes == 8) {
    const __m128i lo = _mm256_castsi256_si128(blended), hi = _mm256_extracti128_si256(blended, 1);
    const int out[8] = {_mm_cvtsi128_si32(lo), _mm_extract_epi32(lo, 1), _mm_extract_epi32(lo, 2), _mm_extract_epi32(lo, 3),
                        _mm_cvtsi128_si32(hi), _mm_extract_epi32(hi, 1), _mm_extract_epi32(hi, 2), _mm_extract_epi32(hi, 3)};
    for (int i = 0; i < 8; ++i) std::memcpy(bits + dst[i], &out[i], 4);
  } else {
    _mm256_store_si256(reinterpret_cast<__m256i*>(target), blended);
    for (int i = 0; i < lanes; ++i) std::memcpy(bits + dst[i], &target[i], 4);
  }
}

// One edge's bound row after row, as RowWalker keeps it: the numerator is q * div + r with 0 <= r < div,
// and grows by dq * div + dr a row.
struct EdgeStep {
  int64_t q, r, div, dq, dr;
};

__attribute__((always_inline)) inline void NextRow(EdgeStep& e) {
  const int64_t r = e.r + e.dr;
  const int64_t carry = -static_cast<int64_t>(r >= e.div);  // all ones or none
  e.r = r - (e.div & carry);
  e.q += e.dq - carry;
}

// A triangle with no horizontal edge, its edges at its first row sorted once: the one bounding its columns
// alone on one side, the two on the other. left bounds the columns from the left (the column is minus its
// quotient), right from the right; other is the third edge, on the left when twoLeft.
struct SortedEdges {
  EdgeStep left, other, right;
  bool twoLeft;
};

// As RowWalker at row yFirst: each edge's k - need over its slope, floored. False for a horizontal edge.
inline bool SortEdges(const Triangle& t, int yFirst, SortedEdges& out) {
  EdgeStep steps[3];
  int lefts = 0, rights = 0;
  const int64_t py = static_cast<int64_t>(yFirst) * kSubPixel;
  for (int i = 0; i < 3; ++i) {
    const Edge& e = t.edges[i];
    const int64_t num = e.dx * (py - e.ya) + e.dy * e.xa - (e.inclusive ? 0 : 1);
    const int64_t slope = -e.dy * kSubPixel, delta = e.dx * kSubPixel;
    EdgeStep& s = steps[i];
    s.div = slope > 0 ? slope : -slope;
    if (s.div == 0) return false;
    s.q = FloorDiv(num, s.div);
    s.r = num - s.q * s.div;
    s.dq = FloorDiv(delta, s.div);
    s.dr = delta - s.dq * s.div;
    (slope > 0 ? lefts : rights) |= 1 << i;
  }
  // The side with two edges gives the one it shares with the other side as `other`.
  auto only = [](int bits) { return bits == 1 ? 0 : bits == 2 ? 1 : 2; };
  if (lefts == 1 || lefts == 2 || lefts == 4) {
    out = {steps[only(lefts)], steps[only(rights & -rights)], steps[only(rights & (rights - 1))], false};
    return true;
  }
  if (rights == 1 || rights == 2 || rights == 4) {
    out = {steps[only(lefts & -lefts)], steps[only(lefts & (lefts - 1))], steps[only(rights)], true};
    return true;
  }
  return false;
}

// The sorted edges' bounds of four rows at a time: each edge's bounds of four rows in the lanes of one
// register, stepped four rows at once.
class EdgeLanes {
 public:
  __attribute__((target("avx2"), always_inline)) EdgeLanes(const Triangle& t, const SortedEdges& sorted)
      : xMin_(_mm256_set1_epi64x(t.xMin)), xMax_(_mm256_set1_epi64x(t.xMax)) {
    const EdgeStep edges[3] = {sorted.left, sorted.other, sorted.right};
    for (int i = 0; i < 3; ++i) {
      EdgeStep e = edges[i];
      alignas(32) int64_t qs[4], rs[4];
      for (int j = 0; j < 4; ++j) {
        qs[j] = e.q, rs[j] = e.r;
        NextRow(e);
      }
      q_[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(qs));
      r_[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(rs));
      // Four rows' growth of the numerator, as a quotient and remainder.
      const EdgeStep& s0 = edges[i];
      const int64_t grow = 4 * (s0.dq * s0.div + s0.dr);
      const int64_t q4 = FloorDiv(grow, s0.div);
      div_[i] = _mm256_set1_epi64x(s0.div);
      below_[i] = _mm256_set1_epi64x(s0.div - 1);
      dq_[i] = _mm256_set1_epi64x(q4);
      dr_[i] = _mm256_set1_epi64x(grow - q4 * s0.div);
    }
  }
  // The first and last columns of the next four rows inside the triangle's bounds (a row with none: the
  // last below the first). TwoLeft: the sorted edges' twoLeft.
  template <bool TwoLeft>
  __attribute__((target("avx2"), always_inline)) void Next(__m128i& lo32, __m128i& hi32) {
    const __m256i zero = _mm256_setzero_si256();
    __m256i lo = _mm256_sub_epi64(zero, q_[0]), hi = q_[2];
    lo = _mm256_blendv_epi8(lo, xMin_, _mm256_cmpgt_epi64(xMin_, lo));
    hi = _mm256_blendv_epi8(hi, xMax_, _mm256_cmpgt_epi64(hi, xMax_));
    if (TwoLeft) {
      const __m256i o = _mm256_sub_epi64(zero, q_[1]);
      lo = _mm256_blendv_epi8(lo, o, _mm256_cmpgt_epi64(o, lo));
    } else {
      hi = _mm256_blendv_epi8(hi, q_[1], _mm256_cmpgt_epi64(hi, q_[1]));
    }
    // Kept within a column of the bounds, where 32 bits hold them.
    const __m256i past = _mm256_add_epi64(xMax_, _mm256_set1_epi64x(1));
    const __m256i before = _mm256_sub_epi64(xMin_, _mm256_set1_epi64x(1));
    lo = _mm256_blendv_epi8(lo, past, _mm256_cmpgt_epi64(lo, past));
    hi = _mm256_blendv_epi8(hi, before, _mm256_cmpgt_epi64(before, hi));
    for (int i = 0; i < 3; ++i) {
      const __m256i sum = _mm256_add_epi64(r_[i], dr_[i]);
      const __m256i carry = _mm256_cmpgt_epi64(sum, below_[i]);  // all ones or none
      r_[i] = _mm256_sub_epi64(sum, _mm256_and_si256(div_[i], carry));
      q_[i] = _mm256_sub_epi64(_mm256_add_epi64(q_[i], dq_[i]), carry);
    }
    const __m256i low32 = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
    lo32 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(lo, low32));
    hi32 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(hi, low32));
  }

 private:
  __m256i q_[3], r_[3], below_[3], div_[3], dq_[3], dr_[3];
  const __m256i xMin_, xMax_;
};

class ThinBatch {
 public:
  ThinBatch(const Pipeline& p, const Triangle& t) : t_(t) {
    const Sampler& sm = p.samplers[0];
    const TextureView& tex = *sm.texture;
    s_.texels = tex.bits;
    s_.texPitch = tex.pitch;
    s_.texWidth = tex.width;
    s_.texHeight = tex.height;
    s_.ax = {tex.width, sm.addressU == D3DTADDRESS_WRAP, (tex.width & (tex.width - 1)) == 0};
    s_.ay = {tex.height, sm.addressV == D3DTADDRESS_WRAP, (tex.height & (tex.height - 1)) == 0};
    s_.opaque = tex.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    s_.target = p.state->target.bits;
    s_.opaqueTarget = p.opaqueTarget;
    targetPitch_ = p.state->target.pitch;
    // A colour channel whose plane has no slope is its base at every pixel (the spray's white, whose alpha
    // alone fades): its byte is found once.
    static constexpr int kShift[4] = {16, 8, 0, 24};  // r, g, b, a
    s_.fixed = (p.modulateColor ? 0u : 0x00FFFFFFu) | (p.modulateAlpha ? 0u : 0xFF000000u);
    const Plane* planes[6];
    int count = 0;
    for (int k = 0; k < 4; ++k) {
      const Plane& pl = t.attr[kAttrDiffuse + k];
      if (pl.ddx == 0.0 && pl.ddy == 0.0) {
        s_.fixed |= ToByte(static_cast<float>(pl.base)) << kShift[k];
      } else {
        planes[count] = &pl;
        s_.shift[count++] = kShift[k];
      }
    }
    s_.count = count;
    const int set = p.coordSet[0];
    planes[count] = &t.attr[kAttrTex + 2 * set];
    planes[count + 1] = &t.attr[kAttrTex + 2 * set + 1];
    attributes_ = count + 2;
    for (int k = 0; k < attributes_; ++k) {
      base_[k] = planes[k]->base, ddx_[k] = planes[k]->ddx, ddy_[k] = planes[k]->ddy;
      s_.step[k] = static_cast<float>(planes[k]->ddx);
    }
    const bool addressable = (!s_.ax.wrap || s_.ax.pow2) && (!s_.ay.wrap || s_.ay.pow2);
    s_.wideFetch = tex.width >= 2 && addressable &&
                   static_cast<int64_t>(tex.height) * tex.pitch + static_cast<int64_t>(tex.width) * 4 < (int64_t{1} << 31);
    wide_ = p.wide && s_.wideFetch;
  }
  ~ThinBatch() {
    while (pending_ > 0) {
      Run(first_, std::min(pending_, 8));
      first_ = (first_ + 8) & (kThinRing - 1);
      pending_ -= 8;
    }
  }

  // The changing channels, then u and v.
  int Attributes() const { return attributes_; }
  bool Wide() const { return wide_; }

  // ThinWalk (see there) four rows at a time on AVX2 registers: each edge's bounds of four rows in the lanes
  // of one register, stepped four rows at once; the four rows' planes evaluated together, in the same double
  // steps; a row of up to four pixels laid into the lanes straight from them, a longer one by AddRow.
  template <bool TwoLeft, int A>
  __attribute__((target("avx2"))) void WalkWide(const Triangle& t, int yFirst, int yLast, const SortedEdges& sorted) {
    EdgeLanes edges(t, sorted);
    const __m128i rows = _mm_setr_epi32(0, 1, 2, 3);
    const __m256d refX = _mm256_set1_pd(t.refX), refY = _mm256_set1_pd(t.refY);
    const __m128 index = _mm_setr_ps(0, 1, 2, 3);
    const __m256i steps = _mm256_setr_epi64x(0, 4, 8, 12);
    // Kept apart from the members: the lanes' stores may alias anything, members would be read again.
    __m256d base[A], ddx[A], ddy[A];
    for (int k = 0; k < A; ++k)
      base[k] = _mm256_set1_pd(base_[k]), ddx[k] = _mm256_set1_pd(ddx_[k]), ddy[k] = _mm256_set1_pd(ddy_[k]);
    const int64_t pitch = targetPitch_;
    const uint8_t* const target = s_.target;
    float* values[A];
    for (int k = 0; k < A; ++k) values[k] = l_.value[k] + kThinPad;
    float* const indices = l_.index + kThinPad;
    int64_t* const offsets = l_.dst + kThinPad;
    int next = next_, pending = pending_;
    for (int y = yFirst; y <= yLast; y += 4) {
      __m128i lo32, hi32;
      edges.Next<TwoLeft>(lo32, hi32);
      const __m128i ys = _mm_add_epi32(_mm_set1_epi32(y), rows);
      // Rows past the last count none.
      const __m128i inside = _mm_cmpgt_epi32(_mm_set1_epi32(yLast + 1), ys);
      const __m128i count = _mm_and_si128(_mm_add_epi32(_mm_sub_epi32(hi32, lo32), _mm_set1_epi32(1)), inside);
      if (_mm_movemask_epi8(_mm_cmpgt_epi32(count, _mm_setzero_si128())) == 0) continue;
      // Each plane at each row's start: base + ddx * dx + ddy * dy in double, rounded to single.
      const __m256d dx = _mm256_sub_pd(_mm256_cvtepi32_pd(lo32), refX), dy = _mm256_sub_pd(_mm256_cvtepi32_pd(ys), refY);
      alignas(16) float start[A][4];
      for (int k = 0; k < A; ++k) {
        const __m256d v = _mm256_add_pd(_mm256_add_pd(base[k], _mm256_mul_pd(ddx[k], dx)), _mm256_mul_pd(ddy[k], dy));
        _mm_store_ps(start[k], _mm256_cvtpd_ps(v));
      }
      alignas(16) int first[4], counts[4];
      _mm_store_si128(reinterpret_cast<__m128i*>(first), lo32);
      _mm_store_si128(reinterpret_cast<__m128i*>(counts), count);
      for (int j = 0; j < 4; ++j) {
        const int n = counts[j];
        if (n <= 0) continue;
        if (n > 4) {
          next_ = next, pending_ = pending;
          AddRow<A>(y + j, first[j], first[j] + n - 1);
          next = next_, pending = pending_;
          continue;
        }
        const int64_t at = static_cast<int64_t>(y + j) * pitch + static_cast<int64_t>(first[j]) * 4;
        _mm_prefetch(reinterpret_cast<const char*>(target + at), _MM_HINT_T0);
        const __m256i dst = _mm256_add_epi64(_mm256_set1_epi64x(at), steps);
        for (int slot = next;; slot -= kThinRing) {
          for (int k = 0; k < A; ++k) _mm_storeu_ps(values[k] + slot, _mm_broadcast_ss(&start[k][j]));
          _mm_storeu_ps(indices + slot, index);
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(offsets + slot), dst);
          if (slot <= kThinRing - 4) break;
        }
        next = (next + n) & (kThinRing - 1);
        pending += n;
        if (pending < 16) continue;
        Run(first_, 8);
        first_ = (first_ + 8) & (kThinRing - 1);
        pending -= 8;
      }
    }
    next_ = next, pending_ = pending;
  }

  // Columns x0..x1 of row y, in spans of kSpan as the general loops take them (each span's attributes
  // evaluated at its start). A: Attributes().
  template <int A>
  __attribute__((always_inline)) void AddRow(int y, int x0, int x1) {
    int next = next_, pending = pending_;
    const __m128d dy = _mm_set1_pd(y - t_.refY);
    for (int x = x0;; x += kSpan) {
      const int n = std::min(kSpan, x1 - x + 1);
      // Each plane's base + ddx * dx + ddy * dy in double, rounded to single, two planes at a time.
      const __m128d dx = _mm_set1_pd(x - t_.refX);
      __m128 start[A];
      for (int k = 0; k < A; k += 2) {
        const __m128d v = _mm_add_pd(_mm_add_pd(_mm_load_pd(base_ + k), _mm_mul_pd(_mm_load_pd(ddx_ + k), dx)),
                                     _mm_mul_pd(_mm_load_pd(ddy_ + k), dy));
        const __m128 f = _mm_cvtpd_ps(v);
        start[k] = _mm_shuffle_ps(f, f, 0x00);
        if (k + 1 < A) start[k + 1] = _mm_shuffle_ps(f, f, 0x55);
      }
      const int64_t at = static_cast<int64_t>(y) * targetPitch_ + static_cast<int64_t>(x) * 4;
      // The target's pixels are blended a group or two later: on their way to the cache by then.
      _mm_prefetch(reinterpret_cast<const char*>(s_.target + at), _MM_HINT_T0);
      // Four lanes at a time, written whatever the count (past the span's end they are never run).
      for (int i = 0; i < n; i += 4) {
        const __m128 index = _mm_add_ps(_mm_set1_ps(static_cast<float>(i)), _mm_setr_ps(0, 1, 2, 3));
        const __m128i offset = _mm_set1_epi64x(at + 4 * i);
        const __m128i dst01 = _mm_add_epi64(offset, _mm_set_epi64x(4, 0)), dst23 = _mm_add_epi64(offset, _mm_set_epi64x(12, 8));
        auto put = [&](int slot) {
          for (int k = 0; k < A; ++k) _mm_storeu_ps(l_.value[k] + kThinPad + slot, start[k]);
          _mm_storeu_ps(l_.index + kThinPad + slot, index);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(l_.dst + kThinPad + slot), dst01);
          _mm_storeu_si128(reinterpret_cast<__m128i*>(l_.dst + kThinPad + slot + 2), dst23);
        };
        put(next);
        if (next > kThinRing - 4) put(next - kThinRing);
        const int m = std::min(4, n - i);
        next = (next + m) & (kThinRing - 1);
        pending += m;
        if (pending < 16) continue;
        Run(first_, 8);
        first_ = (first_ + 8) & (kThinRing - 1);
        pending -= 8;
      }
      if (x1 - x < kSpan) break;
    }
    next_ = next, pending_ = pending;
  }

 private:
  // `lanes` pixels (at most eight) from slot first, the start of a group.
  void Run(int first, int lanes) {
    if (wide_) {
      ThinRunWide(s_, l_, first, lanes);
      return;
    }
    ThinRun(s_, l_, first, std::min(lanes, 4));
    if (lanes > 4) ThinRun(s_, l_, first + 4, lanes - 4);
  }

  const Triangle& t_;
  ThinShade s_{};
  int64_t targetPitch_ = 0;
  int attributes_ = 0;  // the changing channels, then u and v
  bool wide_ = false;
  // The planes of the attributes, padded to pairs.
  alignas(16) double base_[6] = {}, ddx_[6] = {}, ddy_[6] = {};
  int first_ = 0, next_ = 0;  // the ring's oldest slot not yet run, and the next to be written
  int pending_ = 0;          // the lanes from first_ not yet run
  ThinLanes l_{};
};

// The rows of a triangle with no horizontal edge into the batch: RowWalker's bounds with the edges sorted
// once, so that a row's columns are two comparisons away.
template <bool TwoLeft, int A>
__attribute__((always_inline)) inline void ThinWalk(ThinBatch& batch, const Triangle& t, int yFirst, int yLast,
                                                    SortedEdges e) {
  const int64_t xMin = t.xMin, xMax = t.xMax;
  for (int y = yFirst; y <= yLast; ++y) {
    int64_t lo = std::max(xMin, -e.left.q), hi = std::min(xMax, e.right.q);
    if (TwoLeft)
      lo = std::max(lo, -e.other.q);
    else
      hi = std::min(hi, e.other.q);
    if (lo <= hi) batch.AddRow<A>(y, static_cast<int>(lo), static_cast<int>(hi));
    NextRow(e.left);
    NextRow(e.other);
    NextRow(e.right);
  }
}

// Rows yFirst..yLast of a triangle into the batch. A: its Attributes().
template <int A, bool Wide>
__attribute__((always_inline)) inline void ThinTriangleRows(ThinBatch& batch, const Triangle& t, int yFirst, int yLast) {
  SortedEdges sorted;
  if (!t.rect && SortEdges(t, yFirst, sorted)) {
    if (Wide) {
      if (sorted.twoLeft)
        batch.WalkWide<true, A>(t, yFirst, yLast, sorted);
      else
        batch.WalkWide<false, A>(t, yFirst, yLast, sorted);
    } else {
      if (sorted.twoLeft)
        ThinWalk<true, A>(batch, t, yFirst, yLast, sorted);
      else
        ThinWalk<false, A>(batch, t, yFirst, yLast, sorted);
    }
    return;
  }
  // A horizontal edge, or a rectangle: the general walk.
  std::optional<RowWalker> walker;
  if (!t.rect) walker.emplace(t, yFirst);
  for (int y = yFirst; y <= yLast; ++y) {
    int x0, x1;
    if (!NextRowSpan(walker, t, y, x0, x1)) continue;
    batch.AddRow<A>(y, x0, x1);
  }
}

// The same rows, its steps encoded for AVX2 (the batch then runs on AVX2 registers too).
template <int A>
void ThinTriangle(ThinBatch& batch, const Triangle& t, int yFirst, int yLast) {
  ThinTriangleRows<A, false>(batch, t, yFirst, yLast);
}
template <int A>
__attribute__((target("avx2"))) void ThinTriangleWide(ThinBatch& batch, const Triangle& t, int yFirst, int yLast) {
  ThinTriangleRows<A, true>(batch, t, yFirst, yLast);
}

}  // namespace

// A thin streak's triangle: every row through ThinBatch.
void ThinRows(const Pipeline& p, const Triangle& t, int yFirst, int yLast) {
  ThinBatch batch(p, t);
  using Rows = void (*)(ThinBatch&, const Triangle&, int, int);
  static constexpr Rows kRows[2][4] = {
      {ThinTriangle<3>, ThinTriangle<4>, ThinTriangle<5>, ThinTriangle<6>},
      {ThinTriangleWide<3>, ThinTriangleWide<4>, ThinTriangleWide<5>, ThinTriangleWide<6>}};
  kRows[batch.Wide() ? 1 : 0][std::clamp(batch.Attributes(), 3, 6) - 3](batch, t, yFirst, yLast);
}

namespace {

// What the spans of one triangle share in StreakRowsWide: the texture's and the target's constants in lanes.
struct StreakShade {
  const uint8_t* texels;
  __m256i pitch, lastX, lastY, pairEnd, opaque, f, alphaBits;
  float us, vs;  // the texel steps a pixel along a row
};

// Sample32's split and clamping of eight pixels' coordinates fu, fv (in texels, less the half texel): the
// byte offsets of each footprint's pair of texels in its top and bottom rows, and the weights across and
// down. A clamped column is read as the pair beside it with all the weight on that texel, which filters to
// the same value.
__attribute__((target("avx2"), always_inline)) inline void ClampedFootprints(const StreakShade& k, __m256 fu, __m256 fv,
                                                                             __m256i& top, __m256i& bottom, __m256i& wx,
                                                                             __m256i& wy) {
  const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1), full = _mm256_set1_epi32(256);
  __m256i ix, iy;
  SplitTexelLanesWide(fu, ix, wx);
  SplitTexelLanesWide(fv, iy, wy);
  const __m256i xa = _mm256_min_epi32(_mm256_max_epi32(ix, zero), k.lastX);
  const __m256i xb = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(ix, one), zero), k.lastX);
  const __m256i ya = _mm256_min_epi32(_mm256_max_epi32(iy, zero), k.lastY);
  const __m256i yb = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(iy, one), zero), k.lastY);
  const __m256i pair = _mm256_min_epi32(xa, k.pairEnd);
  const __m256i onRight = _mm256_and_si256(_mm256_cmpgt_epi32(xa, pair), full);
  wx = _mm256_blendv_epi8(onRight, wx, _mm256_cmpeq_epi32(xb, _mm256_add_epi32(xa, one)));
  const __m256i column = _mm256_slli_epi32(pair, 2);
  top = _mm256_add_epi32(_mm256_mullo_epi32(ya, k.pitch), column);
  bottom = _mm256_add_epi32(_mm256_mullo_epi32(yb, k.pitch), column);
}

// One span of StreakRowsWide from its start a (U, V: where its first pixel drawn starts in 16.16, the kept
// pixels of a span inside the texture) into dst, eight pixels at a time.
__attribute__((target("avx2"), always_inline)) inline void StreakSpanPixels(const StreakShade& k, const AffineStart& a,
                                                                            const AffineSteps& st, int64_t U, int64_t V,
                                                                            int kept, uint32_t* dst) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i low = _mm256_set1_epi32(255);
  for (int i = 0; i < kept; i += 8) {
    const __m256i index = _mm256_add_epi32(_mm256_set1_epi32(i), lane);
    // Lanes past the span read the texture's first pair and are neither read nor written on the target.
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(kept), index);
    __m256i top, bottom, wx, wy;
    if (a.interior) {
      // The 16.16 steps in ints: every pixel's coordinates lie in [0, 2^31), where they wrap as the 64-bit ones.
      const __m256i u = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(U)),
                                         _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(st.dU)), index));
      const __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(V)),
                                         _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(st.dV)), index));
      wx = _mm256_and_si256(_mm256_srai_epi32(u, 8), low);
      wy = _mm256_and_si256(_mm256_srai_epi32(v, 8), low);
      top = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(v, 16), k.pitch), _mm256_slli_epi32(_mm256_srai_epi32(u, 16), 2));
      bottom = _mm256_add_epi32(top, k.pitch);
    } else {
      // u0 + us * i and v0 + vs * i as SampleAffine lays them out for Sample32.
      const __m256 at = _mm256_cvtepi32_ps(index);
      ClampedFootprints(k, _mm256_add_ps(_mm256_set1_ps(a.u0), _mm256_mul_ps(_mm256_set1_ps(st.us), at)),
                        _mm256_add_ps(_mm256_set1_ps(a.v0), _mm256_mul_ps(_mm256_set1_ps(st.vs), at)), top, bottom, wx, wy);
    }
    __m256i t00, t10, t01, t11;
    TexelColumnsGathered(k.texels, _mm256_and_si256(top, inside), t00, t10);
    TexelColumnsGathered(k.texels, _mm256_and_si256(bottom, inside), t01, t11);
    const __m256i sampled = _mm256_or_si256(BilerpGatheredWide(t00, t10, t01, t11, wx, wy), k.opaque);
    if (i + 8 <= kept) {
      __m256i* out = reinterpret_cast<__m256i*>(dst + i);
      _mm256_storeu_si256(out, ModulateBlend8(sampled, _mm256_loadu_si256(out), k.f, k.alphaBits));
    } else {
      int* out = reinterpret_cast<int*>(dst + i);
      _mm256_maskstore_epi32(out, inside, ModulateBlend8(sampled, _mm256_maskload_epi32(out, inside), k.f, k.alphaBits));
    }
  }
}

// For each set of four lanes (a bit each), their indices packed to the front.
struct PackedLanes {
  alignas(16) int lanes[16][4];
};
constexpr PackedLanes MakePackedLanes() {
  PackedLanes t{};
  for (int set = 0; set < 16; ++set)
    for (int i = 0, k = 0; i < 4; ++i)
      if (set >> i & 1) t.lanes[set][k++] = i;
  return t;
}
constexpr PackedLanes kPackedLanes = MakePackedLanes();

__attribute__((target("avx2"), always_inline)) inline __m128i PackLanes(__m128i v, __m128i packed) {
  return _mm_castps_si128(_mm_permutevar_ps(_mm_castsi128_ps(v), packed));
}

// The pixels of short spans, gathered from row to row into full registers: a streak's rows cross one or
// two pixels each, and a span's own register would carry six or seven idle lanes. Interior: spans inside
// the texture, each pixel at its span's 16.16 coordinates (the start plus the step times its index, in the
// same 32-bit lanes as StreakSpanPixels); else spans reaching past its edges with clamp addressing, each
// pixel at its span's float coordinates and split and clamped as there. Filtered, multiplied and blended as
// there; the target's pixels are read and written lane by lane. The pixels of one triangle are all
// different, so the order they go in does not matter; Finish runs out the rest before the next triangle.
template <bool Interior>
class StreakLanes {
 public:
  explicit StreakLanes(const StreakShade& k, uint8_t* bits) : k_(k), bits_(bits) {}
  /// Whether every pixel of the target lies within 32-bit byte offsets of its first.
  static bool Fits(const RasterTarget& target) {
    return target.pitch > 0 && static_cast<int64_t>(target.pitch) * target.height < (int64_t{1} << 31);
  }
  /// count (1..8) pixels from U, V (16.16) stepping by the span's steps, the first at byte offset `at`.
  __attribute__((target("avx2"), always_inline)) void Add(int64_t U, int64_t V, int64_t dU, int64_t dV, int count,
                                                          int64_t at) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    Put(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(U)), _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(dU)), lane)),
        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(V)), _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(dV)), lane)),
        count, at);
  }
  /// count (1..8) pixels from u0, v0 (texels, less the half texel) stepping by the triangle's steps.
  __attribute__((target("avx2"), always_inline)) void Add(float u0, float v0, int count, int64_t at) {
    const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    Put(_mm256_castps_si256(_mm256_add_ps(_mm256_set1_ps(u0), _mm256_mul_ps(_mm256_set1_ps(k_.us), lane))),
        _mm256_castps_si256(_mm256_add_ps(_mm256_set1_ps(v0), _mm256_mul_ps(_mm256_set1_ps(k_.vs), lane))), count, at);
  }
  /// The rows of the four lanes `rows` (a bit each), each n (1..8) pixels from U, V (16.16, low 32 bits)
  /// stepping by dU, dV, the first at byte offset `at`: the rows' first pixels, then their second, and so on.
  __attribute__((target("avx2"), always_inline)) void AddRows(__m128i U, __m128i V, __m128i at, __m128i n, int rows,
                                                              int64_t dU, int64_t dV) {
    const __m128i du = _mm_set1_epi32(static_cast<int>(dU)), dv = _mm_set1_epi32(static_cast<int>(dV));
    __m128i k = _mm_setzero_si128();
    for (;;) {
      const int set = rows & _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(n, k)));
      if (set == 0) return;
      PutPacked(U, V, at, set);
      U = _mm_add_epi32(U, du), V = _mm_add_epi32(V, dv), at = _mm_add_epi32(at, _mm_set1_epi32(4));
      k = _mm_sub_epi32(k, _mm_set1_epi32(-1));
    }
  }
  /// The same for rows starting at u0, v0 (texels, less the half texel), each pixel at the start plus the
  /// triangle's step times its index.
  __attribute__((target("avx2"), always_inline)) void AddRows(__m128 u0, __m128 v0, __m128i at, __m128i n, int rows) {
    const __m128 us = _mm_set1_ps(k_.us), vs = _mm_set1_ps(k_.vs);
    for (int k = 0;; ++k) {
      const int set = rows & _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(n, _mm_set1_epi32(k))));
      if (set == 0) return;
      const __m128 index = _mm_set1_ps(static_cast<float>(k));
      PutPacked(_mm_castps_si128(_mm_add_ps(u0, _mm_mul_ps(us, index))),
                _mm_castps_si128(_mm_add_ps(v0, _mm_mul_ps(vs, index))), at, set);
      at = _mm_add_epi32(at, _mm_set1_epi32(4));
    }
  }
  __attribute__((target("avx2"))) void Finish() {
    if (n_ > 0) Run(n_);
    n_ = 0;
  }

 private:
  // The lanes of `set` (a bit each) of the four, packed.
  __attribute__((target("avx2"), always_inline)) void PutPacked(__m128i u, __m128i v, __m128i at, int set) {
    const __m128i packed = _mm_load_si128(reinterpret_cast<const __m128i*>(kPackedLanes.lanes[set]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(u_ + n_), PackLanes(u, packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(v_ + n_), PackLanes(v, packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at_ + n_), PackLanes(at, packed));
    n_ += std::popcount(static_cast<unsigned>(set));
    if (n_ >= 8) Full();
  }

  __attribute__((target("avx2"), always_inline)) void Put(__m256i u, __m256i v, int count, int64_t at) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(u_ + n_), u);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v_ + n_), v);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at_ + n_),
                        _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(at)), _mm256_setr_epi32(0, 4, 8, 12, 16, 20, 24, 28)));
    n_ += count;
    if (n_ >= 8) Full();
  }

  // Eight or more gathered: the first eight run.
  __attribute__((target("avx2"), always_inline)) void Full() {
    Run(8);
    n_ -= 8;
    // The rest (at most seven) to the front.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(u_), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(u_ + 8)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(v_), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v_ + 8)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(at_), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at_ + 8)));
  }

  // The first `lanes` pixels gathered.
  __attribute__((target("avx2"))) void Run(int lanes) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i inside = _mm256_cmpgt_epi32(_mm256_set1_epi32(lanes), lane);
    const __m256i zero = _mm256_setzero_si256();
    // Lanes past the last read the texture's first pair and are neither read nor written on the target.
    __m256i top, bottom, wx, wy;
    if constexpr (Interior) {
      const __m256i low = _mm256_set1_epi32(255);
      const __m256i u = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u_)), inside);
      const __m256i v = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v_)), inside);
      wx = _mm256_and_si256(_mm256_srai_epi32(u, 8), low);
      wy = _mm256_and_si256(_mm256_srai_epi32(v, 8), low);
      top = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(v, 16), k_.pitch), _mm256_slli_epi32(_mm256_srai_epi32(u, 16), 2));
      bottom = _mm256_and_si256(_mm256_add_epi32(top, k_.pitch), inside);
    } else {
      ClampedFootprints(k_, _mm256_loadu_ps(reinterpret_cast<const float*>(u_)),
                        _mm256_loadu_ps(reinterpret_cast<const float*>(v_)), top, bottom, wx, wy);
      top = _mm256_and_si256(top, inside);
      bottom = _mm256_and_si256(bottom, inside);
    }
    const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at_));
    __m256i t00, t10, t01, t11;
    TexelColumnsGathered(k_.texels, top, t00, t10);
    TexelColumnsGathered(k_.texels, bottom, t01, t11);
    const __m256i sampled = _mm256_or_si256(BilerpGatheredWide(t00, t10, t01, t11, wx, wy), k_.opaque);
    if (lanes == 8) {
      // The target's pixels read and written one by one at the offsets taken out once.
      const __m128i atLo = _mm256_castsi256_si128(at), atHi = _mm256_extracti128_si256(at, 1);
      const int offsets[8] = {_mm_cvtsi128_si32(atLo), _mm_extract_epi32(atLo, 1), _mm_extract_epi32(atLo, 2),
                              _mm_extract_epi32(atLo, 3), _mm_cvtsi128_si32(atHi), _mm_extract_epi32(atHi, 1),
                              _mm_extract_epi32(atHi, 2), _mm_extract_epi32(atHi, 3)};
      int pixels[8];
      for (int i = 0; i < 8; ++i) std::memcpy(&pixels[i], bits_ + offsets[i], 4);
      const __m128i dLo = _mm_setr_epi32(pixels[0], pixels[1], pixels[2], pixels[3]);
      const __m128i dHi = _mm_setr_epi32(pixels[4], pixels[5], pixels[6], pixels[7]);
      const __m256i blended = ModulateBlend8(sampled, _mm256_set_m128i(dHi, dLo), k_.f, k_.alphaBits);
      const __m128i lo = _mm256_castsi256_si128(blended), hi = _mm256_extracti128_si256(blended, 1);
      const int out[8] = {_mm_cvtsi128_si32(lo), _mm_extract_epi32(lo, 1), _mm_extract_epi32(lo, 2), _mm_extract_epi32(lo, 3),
                          _mm_cvtsi128_si32(hi), _mm_extract_epi32(hi, 1), _mm_extract_epi32(hi, 2), _mm_extract_epi32(hi, 3)};
      for (int i = 0; i < 8; ++i) std::memcpy(bits_ + offsets[i], &out[i], 4);
      return;
    }
    const __m256i d = _mm256_mask_i32gather_epi32(zero, reinterpret_cast<const int*>(bits_), at, inside, 1);
    const __m256i blended = ModulateBlend8(sampled, d, k_.f, k_.alphaBits);
    alignas(32) uint32_t out[8];
    alignas(32) int offsets[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(out), blended);
    _mm256_store_si256(reinterpret_cast<__m256i*>(offsets), at);
    for (int i = 0; i < lanes; ++i) std::memcpy(bits_ + offsets[i], &out[i], 4);
  }

  const StreakShade& k_;
  uint8_t* const bits_;
  int n_ = 0;
  // Room for seven left over and a whole register written after them (float coordinates kept as their bits).
  alignas(32) int u_[16], v_[16], at_[16];
};

// For a short span inside the texture: false when PixelsWithAlpha would keep none of its n pixels (their
// footprints reach no texel with alpha), found without its divisions; true when some may sample alpha, or
// nothing is known. A pixel that samples no alpha leaves the target as it was (but for an opaque target's
// alpha byte, which the caller's OpaqueAlpha makes the same), so the whole span may be drawn then.
inline bool ShortSpanMaySampleAlpha(const AlphaRows& rows, int64_t U, int64_t V, int64_t dU, int64_t dV, int n) {
  const int64_t uEnd = U + dU * (n - 1), vEnd = V + dV * (n - 1);
  const int64_t uLo = std::min(U, uEnd), uHi = std::max(U, uEnd), vLo = std::min(V, vEnd), vHi = std::max(V, vEnd);
  const int64_t c0 = uLo >> 16, c1 = (uHi >> 16) + 1, r0 = vLo >> 16, r1 = (vHi >> 16) + 1;
  if (c0 < rows.left || c1 > rows.right || r0 < rows.top || r1 > rows.bottom || r1 - r0 > 256) return true;
  const auto [lo, hi, rowLo, rowHi] = AlphaExtentOfRows(rows, r0, r1);
  if (rowLo < 0) return false;
  // The pixels PixelsWithAlpha keeps have U in [lo - 1, hi + 1) and V in [rowLo - 1, rowHi + 1) texels.
  return uHi >= static_cast<int64_t>(lo - 1) * 65536 && uLo <= static_cast<int64_t>(hi + 1) * 65536 - 1 &&
         vHi >= static_cast<int64_t>(rowLo - 1) * 65536 && vLo <= static_cast<int64_t>(rowHi + 1) * 65536 - 1;
}

// StartOf for the first spans of four rows (ys, xs: where they start; ns: their pixels, at most kSpan),
// worked out together in double lanes: each lane's products, sums, rounding to single and back, and
// RoundToInt64 are the scalar steps one for one (no fused operations), so that the starts are the same to
// the bit; InsideAlong's tests on both axes likewise. A lane whose 16.16 value the lanes' conversion cannot
// hold (2^51 or more) is to be worked out alone. Bounded: the triangle's coordinates are known to lie well
// inside 1e6 texels (BoundedCoordinates), where no lane is left alone and the rounding is simpler.
struct StartLanes {
  alignas(16) float f[2][4];
  alignas(32) int64_t F[2][4];
  __m128i U, V;  // F's low 32 bits
  int alone;     // the lanes to work out alone, a bit each
  int interior;  // the lanes whose footprints stay inside the texture on both axes
  AffineStart Start(int r) const { return {f[0][r], f[1][r], F[0][r], F[1][r], (interior >> r & 1) != 0}; }
};

template <bool Bounded>
__attribute__((target("avx2"), always_inline)) inline void StartsOfRows(const TextureView& tex, const Plane& pu,
                                                                        const Plane& pv, const Triangle& t,
                                                                        const AffineSteps& st, __m128i xs, __m128i ys,
                                                                        __m128i ns, StartLanes& out) {
  const __m256d dx = _mm256_sub_pd(_mm256_cvtepi32_pd(xs), _mm256_set1_pd(t.refX));
  const __m256d dy = _mm256_sub_pd(_mm256_cvtepi32_pd(ys), _mm256_set1_pd(t.refY));
  const __m256d magic = _mm256_set1_pd(6755399441055744.0);  // 2^52 + 2^51
  const __m256i last = _mm256_cvtepi32_epi64(_mm_sub_epi32(ns, _mm_set1_epi32(1)));
  __m256i inside = _mm256_set1_epi64x(-1);
  int alone = 0;
  for (int axis = 0; axis < 2; ++axis) {
    const Plane& pl = axis == 0 ? pu : pv;
    const int size = axis == 0 ? tex.width : tex.height;
    const __m256d e = _mm256_add_pd(_mm256_add_pd(_mm256_set1_pd(pl.base), _mm256_mul_pd(_mm256_set1_pd(pl.ddx), dx)),
                                    _mm256_mul_pd(_mm256_set1_pd(pl.ddy), dy));
    const __m128 single =
        _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(e, _mm256_set1_pd(static_cast<double>(size))), _mm256_set1_pd(0.5)));
    _mm_store_ps(out.f[axis], single);
    const __m256d x =
        _mm256_mul_pd(_mm256_add_pd(_mm256_cvtps_pd(single), _mm256_set1_pd(1.0 / 512)), _mm256_set1_pd(65536.0));
    __m256d rounded;
    if constexpr (Bounded) {
      // RoundToInt64 of a number below 2^51: the half away from zero is the floor of x + 0.5 (x at or above
      // 0) or the ceiling of x - 0.5. Those sums are exact: one could round only into the next power of two
      // up, where no whole number lies within an ulp of it, or for x below a half, which comes from a float
      // f near -1/512 and is a multiple of 2^-18.
      const __m256d half = _mm256_set1_pd(0.5);
      rounded = _mm256_blendv_pd(_mm256_round_pd(_mm256_add_pd(x, half), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC),
                                 _mm256_round_pd(_mm256_sub_pd(x, half), _MM_FROUND_TO_POS_INF | _MM_FROUND_NO_EXC), x);
    } else {
      // RoundToInt64: the whole part and the rest, a half or more away from it rounding away from zero; 0
      // for values beyond 4e15 and not numbers.
      const __m256d magnitude = _mm256_andnot_pd(_mm256_set1_pd(-0.0), x);
      const __m256d kept = _mm256_cmp_pd(magnitude, _mm256_set1_pd(4.0e15), _CMP_LT_OQ);
      const __m256d whole = _mm256_round_pd(x, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
      const __m256d rest = _mm256_sub_pd(x, whole);
      const __m256d one = _mm256_set1_pd(1.0);
      rounded = _mm256_add_pd(whole, _mm256_and_pd(_mm256_cmp_pd(rest, _mm256_set1_pd(0.5), _CMP_GE_OQ), one));
      rounded = _mm256_sub_pd(rounded, _mm256_and_pd(_mm256_cmp_pd(rest, _mm256_set1_pd(-0.5), _CMP_LE_OQ), one));
      rounded = _mm256_and_pd(rounded, kept);
      alone |= _mm256_movemask_pd(
          _mm256_and_pd(kept, _mm256_cmp_pd(magnitude, _mm256_set1_pd(2251799813685248.0), _CMP_GE_OQ)));  // 2^51
    }
    const __m256i F = _mm256_sub_epi64(_mm256_castpd_si256(_mm256_add_pd(rounded, magic)), _mm256_castpd_si256(magic));
    _mm256_store_si256(reinterpret_cast<__m256i*>(out.F[axis]), F);
    (axis == 0 ? out.U : out.V) = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(F, _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6)));
    // InsideAlong: f below 1e6 and the step below 1e4 (then the step in 16.16 fits 32 bits), both ends of
    // the span at or above 0, and below the texture's last column or row.
    const float step = axis == 0 ? st.us : st.vs;
    if (!(std::fabs(step) < 1.0e4f)) {
      inside = _mm256_setzero_si256();
      continue;
    }
    const __m256i end = _mm256_add_epi64(F, _mm256_mul_epi32(_mm256_set1_epi64x(axis == 0 ? st.dU : st.dV), last));
    const __m256i limit = _mm256_set1_epi64x((static_cast<int64_t>(size) - 1) * 65536);
    const __m256i zero = _mm256_setzero_si256();
    const __m256i below = _mm256_or_si256(_mm256_cmpgt_epi64(zero, F), _mm256_cmpgt_epi64(zero, end));
    const __m256i before = _mm256_and_si256(_mm256_cmpgt_epi64(limit, F), _mm256_cmpgt_epi64(limit, end));
    inside = _mm256_andnot_si256(below, _mm256_and_si256(inside, before));
    if (!Bounded) {
      const __m128 small = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), single), _mm_set1_ps(1.0e6f));
      inside = _mm256_and_si256(inside, _mm256_cvtepi32_epi64(_mm_castps_si128(small)));
    }
  }
  out.alone = alone;
  out.interior = _mm256_movemask_pd(_mm256_castsi256_pd(inside));
}

// Whether the plane's texel coordinate (less the half texel) lies within 5e5 texels at the corners of the
// triangle's bounds, and so (being linear) at every pixel of it, well inside what StartsOfRows<true> needs.
inline bool BoundedCoordinates(const Plane& pl, int size, const Triangle& t) {
  for (const int x : {t.xMin, t.xMax})
    for (const int y : {t.yMin, t.yMax})
      if (!(std::fabs((pl.base + pl.ddx * (x - t.refX) + pl.ddy * (y - t.refY)) * size - 0.5) < 5.0e5)) return false;
  return true;
}

// The rows of one triangle of StreakRowsWide: what its spans share, and where their pixels go.
class StreakRows {
 public:
  __attribute__((target("avx2"))) StreakRows(const Pipeline& p, const Triangle& t, const AffineSteps& st,
                                             uint32_t factor, SpanData& d, const StreakShade& k)
      : p_(p),
        t_(t),
        s_(p.samplers[0]),
        tex_(*s_.texture),
        pu_(t.attr[kAttrTex + 2 * p.coordSet[0]]),
        pv_(t.attr[kAttrTex + 2 * p.coordSet[0] + 1]),
        st_(st),
        k_(k),
        target_(p.state->target),
        factor_(factor),
        d_(d),
        clamped_(s_.addressU == D3DTADDRESS_CLAMP && s_.addressV == D3DTADDRESS_CLAMP),
        fillAlpha_(p.opaqueTarget && !p.targetAlphaSet),
        gather_(StreakLanes<true>::Fits(target_)),
        allInside_(!p.alphaRows || p.alphaRows->dense),
        bounded_(BoundedCoordinates(pu_, tex_.width, t) && BoundedCoordinates(pv_, tex_.height, t)),
        interior_(k, target_.bits),
        edge_(k, target_.bits) {}

  // The rows yFirst..yLast, four at a time: their first spans' starts worked out together, and those of a few
  // pixels laid into the lanes together. A triangle with no horizontal edge has its rows' columns stepped
  // four rows at once too.
  __attribute__((target("avx2"))) void Rows(int yFirst, int yLast) {
    SortedEdges sorted;
    if (!t_.rect && SortEdges(t_, yFirst, sorted)) {
      if (sorted.twoLeft && bounded_)
        Walk<true, true>(sorted, yFirst, yLast);
      else if (sorted.twoLeft)
        Walk<true, false>(sorted, yFirst, yLast);
      else if (bounded_)
        Walk<false, true>(sorted, yFirst, yLast);
      else
        Walk<false, false>(sorted, yFirst, yLast);
    } else {
      std::optional<RowWalker> walker;
      if (!t_.rect) walker.emplace(t_, yFirst);
      for (int y = yFirst; y <= yLast;) {
        alignas(16) int ys[4], x0s[4], x1s[4];
        int rows = 0;
        for (; y <= yLast && rows < 4; ++y) {
          if (!NextRowSpan(walker, t_, y, x0s[rows], x1s[rows])) continue;
          ys[rows++] = y;
        }
        for (int r = rows; r < 4; ++r) ys[r] = ys[0], x0s[r] = x0s[0], x1s[r] = x1s[0];
        if (rows > 0)
          Four<false>(_mm_load_si128(reinterpret_cast<const __m128i*>(ys)), _mm_load_si128(reinterpret_cast<const __m128i*>(x0s)),
                      _mm_load_si128(reinterpret_cast<const __m128i*>(x1s)), (1 << rows) - 1);
      }
    }
    interior_.Finish();
    edge_.Finish();
  }

 private:
  template <bool TwoLeft, bool Bounded>
  __attribute__((target("avx2"))) void Walk(const SortedEdges& sorted, int yFirst, int yLast) {
    EdgeLanes edges(t_, sorted);
    const __m128i rows = _mm_setr_epi32(0, 1, 2, 3);
    for (int y = yFirst; y <= yLast; y += 4) {
      __m128i lo, hi;
      edges.Next<TwoLeft>(lo, hi);
      const __m128i ys = _mm_add_epi32(_mm_set1_epi32(y), rows);
      // Rows past the last have none.
      const __m128i any = _mm_and_si128(_mm_cmpgt_epi32(_mm_set1_epi32(yLast + 1), ys),
                                        _mm_cmpgt_epi32(_mm_add_epi32(hi, _mm_set1_epi32(1)), lo));
      const int live = _mm_movemask_ps(_mm_castsi128_ps(any));
      if (live != 0) Four<Bounded>(ys, lo, hi, live);
    }
  }

  // The rows of the four lanes `live` (a bit each) from column x0 to x1 of row y. Bounded: see StartsOfRows.
  template <bool Bounded>
  __attribute__((target("avx2"), always_inline)) void Four(__m128i ys, __m128i x0s, __m128i x1s, int live) {
    alignas(16) int y[4], x0[4], x1[4];
    const __m128i ns = _mm_min_epi32(_mm_add_epi32(_mm_sub_epi32(x1s, x0s), _mm_set1_epi32(1)), _mm_set1_epi32(kSpan));
    _mm_store_si128(reinterpret_cast<__m128i*>(y), ys);
    _mm_store_si128(reinterpret_cast<__m128i*>(x0), x0s);
    _mm_store_si128(reinterpret_cast<__m128i*>(x1), x1s);
    StartLanes starts;
    StartsOfRows<Bounded>(tex_, pu_, pv_, t_, st_, x0s, ys, ns, starts);
    // Rows of up to eight pixels go to the lanes together: inside the texture, when none is left out for
    // its alpha; past its edges, clamped.
    int rest = live;
    if (gather_) {
      const int shortRows = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(_mm_set1_epi32(9), ns))) & live & ~starts.alone;
      const int inside = allInside_ ? shortRows & starts.interior : 0;
      const int edge = clamped_ ? shortRows & ~starts.interior : 0;
      if ((inside | edge) != 0) {
        const __m128i at = _mm_add_epi32(_mm_mullo_epi32(ys, _mm_set1_epi32(static_cast<int>(target_.pitch))), _mm_slli_epi32(x0s, 2));
        // Each row's target line fetched as it joins the lanes (a streak's rows each start on a line of
        // their own, seldom still in the cache), to be blended a group or two later.
        alignas(16) int ats[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(ats), at);
        for (int rows = inside | edge; rows != 0; rows &= rows - 1)
          _mm_prefetch(reinterpret_cast<const char*>(target_.bits + ats[std::countr_zero(static_cast<unsigned>(rows))]), _MM_HINT_T0);
        if (inside != 0) interior_.AddRows(starts.U, starts.V, at, ns, inside, st_.dU, st_.dV);
        if (edge != 0) edge_.AddRows(_mm_load_ps(starts.f[0]), _mm_load_ps(starts.f[1]), at, ns, edge);
        rest &= ~(inside | edge);
      }
    }
    for (; rest != 0; rest &= rest - 1) {
      const int r = std::countr_zero(static_cast<unsigned>(rest));
      const uint8_t* line = target_.bits + static_cast<ptrdiff_t>(y[r]) * target_.pitch;
      _mm_prefetch(reinterpret_cast<const char*>(line + 4 * static_cast<ptrdiff_t>(x0[r])), _MM_HINT_T0);
      for (int x = x0[r]; x <= x1[r]; x += kSpan) {
        const int count = std::min(kSpan, x1[r] - x + 1);
        const AffineStart a = x == x0[r] && (starts.alone >> r & 1) == 0 ? starts.Start(r)
                                                                         : StartOf(tex_, true, pu_, pv_, t_, y[r], x, count, st_);
        Span(y[r], x, count, a);
      }
    }
  }

  // n pixels of row y from x, starting at a: each to the target, through the lanes when short.
  __attribute__((target("avx2"), always_inline)) void Span(int y, int x, int n, const AffineStart& a) {
    uint32_t* row = reinterpret_cast<uint32_t*>(target_.bits + static_cast<ptrdiff_t>(y) * target_.pitch);
    const AlphaRows* alpha = p_.alphaRows;
    int from = 0, count = n;
    if (!a.interior && !clamped_) {
      const AffineSampled sampled = SampleAffine({.texture = tex_,
                                                  .sampler = s_,
                                                  .u = pu_,
                                                  .v = pv_,
                                                  .triangle = t_,
                                                  .y = y,
                                                  .x0 = x,
                                                  .n = n,
                                                  .out = d_.color,
                                                  .steps = &st_,
                                                  .start = &a,
                                                  .alpha = alpha});
      from = sampled.from, count = sampled.count;
      if (count > 0) ModulateBlendSpanWide(d_.color, row + x + from, count, factor_, p_.opaqueTarget);
    } else {
      int64_t U = a.U, V = a.V;
      if (a.interior && alpha && n <= 8 && gather_) {
        if (!allInside_ && !ShortSpanMaySampleAlpha(*alpha, U, V, st_.dU, st_.dV, n)) count = 0;
      } else if (a.interior && alpha && PixelsWithAlpha(*alpha, true, U, V, st_.dU, st_.dV, n, from, count)) {
        // None kept: the start it gives may lie past the span's end, and the alpha made opaque below
        // stays inside the span.
        if (count == 0) from = 0;
        U += st_.dU * from, V += st_.dV * from;
      }
      const int64_t at = static_cast<int64_t>(y) * target_.pitch + 4 * static_cast<int64_t>(x + from);
      if (count > 0 && count <= 8 && gather_) {
        // Past an edge nothing was left out: the span starts at a.
        if (a.interior)
          interior_.Add(U, V, st_.dU, st_.dV, count, at);
        else
          edge_.Add(a.u0, a.v0, count, at);
      } else if (count > 0) {
        StreakSpanPixels(k_, a, st_, U, V, count, row + x + from);
      }
    }
    if (count < n && fillAlpha_) {
      OpaqueAlpha(row + x, from);
      OpaqueAlpha(row + x + from + count, n - from - count);
    }
  }

  const Pipeline& p_;
  const Triangle& t_;
  const Sampler& s_;
  const TextureView& tex_;
  const Plane& pu_;
  const Plane& pv_;
  const AffineSteps& st_;
  const StreakShade& k_;
  const RasterTarget& target_;
  const uint32_t factor_;
  SpanData& d_;
  const bool clamped_, fillAlpha_, gather_;
  const bool allInside_;  // every span inside the texture drawn whole (see AlphaRows::dense)
  const bool bounded_;    // see StartsOfRows
  StreakLanes<true> interior_;
  StreakLanes<false> edge_;
};

}  // namespace

// The rows yFirst..yLast of a filtered single-stage triangle blended over a 32-bit target (DrawRows'
// blendStage), each span from its coordinates to the target eight pixels at a time on AVX2 registers: each
// pixel reads the texels SampleAffine reads with the weights it gives them (16.16 steps inside the texture;
// where the footprints reach past an edge, Sample32's float split and clamping), filtered in Bilerp's two
// rounded steps, then ModulateBlend8. A clamped column is read as the pair beside it with all the weight on
// that texel, which filters to the same value. A span past the texture's edges without clamp addressing on
// both axes is sampled by SampleAffine. As there, the pixels PixelsWithAlpha finds sampling no alpha are not
// drawn. False, with nothing drawn, for a texture these loops cannot read.
__attribute__((target("avx2"))) bool StreakRowsWide(const Pipeline& p, const Triangle& t, int yFirst, int yLast,
                                                    const AffineSteps& st, uint32_t factor, SpanData& d) {
  const Sampler& s = p.samplers[0];
  const TextureView& tex = *s.texture;
  if (!s.linear || !s.shortcuts || tex.width < 2 || tex.width >= 32768 || tex.height >= 32768 || !OffsetsFit(tex))
    return false;
  const StreakShade k{tex.bits,
                      _mm256_set1_epi32(static_cast<int>(tex.pitch)),
                      _mm256_set1_epi32(tex.width - 1),
                      _mm256_set1_epi32(tex.height - 1),
                      _mm256_set1_epi32(tex.width - 2),
                      _mm256_set1_epi32(tex.format == D3DFMT_X8R8G8B8 ? static_cast<int>(0xFF000000u) : 0),
                      _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(factor)), _mm256_setzero_si256()),
                      _mm256_set1_epi32(p.opaqueTarget ? static_cast<int>(0xFF000000u) : 0),
                      st.us,
                      st.vs};
  StreakRows(p, t, st, factor, d, k).Rows(yFirst, yLast);
  return true;
}

}  // namespace raster_detail

}  // namespace platform::d3d8
