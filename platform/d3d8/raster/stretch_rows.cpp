// A picture stretched along the target's rows (enlarged, or shrunk to at most two texels a pixel) and alpha
// blended over a 32-bit target, as a background zoomed in or out is drawn: each span's texel columns blended
// down once, then each pixel across from two of them, the product and the blend in registers, straight into
// the target row.

#include "platform/d3d8/raster/internal.h"

namespace platform::d3d8 {
namespace raster_detail {

namespace avx512 {
RASTER_AVX512_BEGIN
#include "platform/d3d8/raster/span_loops.inc"

// A span reaching past the texture's edges along one row pair, from u0 (texels, less the half texel) stepping
// us a pixel in single precision, blended over dst: each pixel's column and weight split from u0 + us * i as
// the edge samplers split it (SplitTexelLanes, sixteen lanes at a time), the columns it reaches blended down
// once and addressed (EdgeRowColumns), then each pixel across, times the factor and blended (StretchPixels).
// False, with nothing drawn, when the span reaches more than kMaxEdgeColumns columns or a register's pixels
// reach more than 32.
bool StretchEdgeSpan(const TextureView& tex, const Axis& ax, const Axis& ay, float u0, float us, float v0, int n,
                     uint32_t factor, bool opaqueTarget, uint32_t* dst) {
  alignas(64) int ix[kSpan], wx[kSpan];
  const __m512 base = _mm512_set1_ps(u0), step = _mm512_set1_ps(us);
  const __m512 lanes = _mm512_setr_ps(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  const __m512i one = _mm512_set1_epi32(1);
  __m512i least = _mm512_set1_epi32(INT32_MAX), most = _mm512_set1_epi32(INT32_MIN);
  for (int i = 0; i < n; i += Lanes512::kPixels) {
    __m512 x = _mm512_add_ps(base, _mm512_mul_ps(step, _mm512_add_ps(_mm512_set1_ps(static_cast<float>(i)), lanes)));
    // Not a number counts as 0; then clamped far out, floored, and the fraction in 256ths, carried.
    x = _mm512_maskz_mov_ps(_mm512_cmp_ps_mask(x, x, _CMP_ORD_Q), x);
    x = _mm512_min_ps(_mm512_max_ps(x, _mm512_set1_ps(-1.0e8f)), _mm512_set1_ps(1.0e8f));
    __m512i whole = _mm512_cvttps_epi32(x);
    whole = _mm512_mask_sub_epi32(whole, _mm512_cmp_ps_mask(x, _mm512_cvtepi32_ps(whole), _CMP_LT_OS), whole, one);
    __m512i weight = _mm512_cvttps_epi32(
        _mm512_add_ps(_mm512_mul_ps(_mm512_sub_ps(x, _mm512_cvtepi32_ps(whole)), _mm512_set1_ps(256.0f)), _mm512_set1_ps(0.5f)));
    const __mmask16 carry = _mm512_cmpgt_epi32_mask(weight, _mm512_set1_epi32(255));
    weight = _mm512_mask_mov_epi32(weight, carry, _mm512_setzero_si512());
    const __m512i index = _mm512_mask_add_epi32(whole, carry, whole, one);
    _mm512_store_si512(ix + i, index);
    _mm512_store_si512(wx + i, weight);
    const __mmask16 in = Lanes512::FirstLanes(n - i);
    least = _mm512_mask_min_epi32(least, in, least, index);
    most = _mm512_mask_max_epi32(most, in, most, index);
    // Each register's pixels are picked from the 32 columns from its first pixel's (and the 32 after those,
    // for their right columns): steps up to about two texels keep them there, coordinates too large for
    // single precision to step evenly may not.
    const __m512i picks = _mm512_sub_epi32(index, _mm512_set1_epi32(_mm_cvtsi128_si32(_mm512_castsi512_si128(index))));
    if (_mm512_mask_cmpgt_epu32_mask(in, picks, _mm512_set1_epi32(31)) != 0) return false;
  }
  const int lo = _mm512_reduce_min_epi32(least), hi = _mm512_reduce_max_epi32(most);
  // Read up to 33 columns past a register's first one.
  alignas(64) uint32_t columns[kMaxEdgeColumns + 2 + 32];
  if (!EdgeRowColumns(tex, ax, ay, v0, lo, hi, true, columns)) return false;
  const int count = hi - lo + 2;
  _mm512_storeu_si512(columns + count, _mm512_setzero_si512());
  _mm512_storeu_si512(columns + count + 16, _mm512_setzero_si512());
  const __m512i opaque = _mm512_set1_epi32(tex.format == D3DFMT_X8R8G8B8 ? static_cast<int>(0xFF000000u) : 0);
  const __m512i alphaBits = _mm512_set1_epi32(opaqueTarget ? static_cast<int>(0xFF000000u) : 0);
  const __m512i f16 = Lanes512::Widen(Lanes512::Set32(factor), 0);
  const bool modulate = factor != 0xFFFFFFFFu;
  for (int i = 0; i < n; i += Lanes512::kPixels) {
    const __mmask16 in = Lanes512::FirstLanes(n - i);
    const int from = ix[i] - lo;
    const __m512i picks = _mm512_sub_epi32(_mm512_load_si512(ix + i), _mm512_set1_epi32(ix[i]));
    __m512i left = _mm512_permutex2var_epi32(_mm512_loadu_si512(columns + from), picks,
                                             _mm512_loadu_si512(columns + from + 16));
    __m512i right = _mm512_permutex2var_epi32(_mm512_loadu_si512(columns + from + 1), picks,
                                              _mm512_loadu_si512(columns + from + 17));
    left = _mm512_or_si512(left, opaque), right = _mm512_or_si512(right, opaque);
    const __m512i d = _mm512_maskz_loadu_epi32(in, dst + i);
    _mm512_mask_storeu_epi32(dst + i, in,
                             StretchPixels<Lanes512>(left, right, _mm512_load_si512(wx + i), f16, modulate, d, alphaBits));
  }
  return true;
}
RASTER_AVX512_END
}  // namespace avx512

namespace {

// One span inside the texture (see StretchSpanLoop), eight pixels a register, or sixteen.
template <bool Wide512>
void StretchSpan(const TextureView& tex, int64_t U, int64_t V, int64_t dU, int n, uint32_t factor, bool opaqueTarget,
                 uint32_t* dst);

template <>
__attribute__((target("avx2"))) void StretchSpan<false>(const TextureView& tex, int64_t U, int64_t V, int64_t dU, int n,
                                                        uint32_t factor, bool opaqueTarget, uint32_t* dst) {
  avx2::StretchSpanLoop<Lanes256>(tex, U, V, dU, n, factor, opaqueTarget, dst);
}

RASTER_AVX512_BEGIN
template <>
void StretchSpan<true>(const TextureView& tex, int64_t U, int64_t V, int64_t dU, int n, uint32_t factor,
                       bool opaqueTarget, uint32_t* dst) {
  avx512::StretchSpanLoop<avx512::Lanes512>(tex, U, V, dU, n, factor, opaqueTarget, dst);
}
RASTER_AVX512_END

template <bool Wide512>
void StretchRowsOf(const Pipeline& p, const Triangle& t, int yFirst, int yLast, const AffineSteps& st, uint32_t factor,
                   SpanData& d) {
  const Sampler& s = p.samplers[0];
  const TextureView& tex = *s.texture;
  const int set = p.coordSet[0];
  const Plane& pu = t.attr[kAttrTex + 2 * set];
  const Plane& pv = t.attr[kAttrTex + 2 * set + 1];
  const RasterTarget& target = p.state->target;
  const bool fillAlpha = p.opaqueTarget && !p.targetAlphaSet;
  const Axis ax{tex.width, s.addressU == D3DTADDRESS_WRAP, (tex.width & (tex.width - 1)) == 0};
  const Axis ay{tex.height, s.addressV == D3DTADDRESS_WRAP, (tex.height & (tex.height - 1)) == 0};
  std::optional<RowWalker> walker;
  if (!t.rect) walker.emplace(t, yFirst);
  for (int y = yFirst; y <= yLast; ++y) {
    int x0, x1;
    if (!NextRowSpan(walker, t, y, x0, x1)) continue;
    uint32_t* row = reinterpret_cast<uint32_t*>(target.bits + static_cast<ptrdiff_t>(y) * target.pitch);
    // Where the row's spans start, found a few spans ahead of drawing them: each start is a chain of
    // dependent steps, which would otherwise wait for the span before it to be drawn.
    constexpr int kAhead = 16;
    AffineStart starts[kAhead];
    for (int x = x0, k = kAhead; x <= x1; x += kSpan, ++k) {
      if (k == kAhead) {
        for (int j = 0, at = x; j < kAhead && at <= x1; ++j, at += kSpan)
          starts[j] = StartOf(tex, true, pu, pv, t, y, at, std::min(kSpan, x1 - at + 1), st);
        k = 0;
      }
      const int n = std::min(kSpan, x1 - x + 1);
      const AffineStart& a = starts[k];
      int from = 0, count = n;
      if (!a.interior && Wide512 && st.vs == 0.0f &&
          avx512::StretchEdgeSpan(tex, ax, ay, a.u0, st.us, a.v0, n, factor, p.opaqueTarget, row + x)) {
        // Past the texture's edges along one row pair: the edge samplers' split and addressing, in registers.
      } else if (!a.interior) {
        // Past the texture's edges: the sampler's own steps, then the product and the blend.
        const AffineSampled sampled = SampleAffine({.texture = tex,
                                                    .sampler = s,
                                                    .u = pu,
                                                    .v = pv,
                                                    .triangle = t,
                                                    .y = y,
                                                    .x0 = x,
                                                    .n = n,
                                                    .out = d.color,
                                                    .steps = &st,
                                                    .start = &a,
                                                    .alpha = p.alphaRows});
        from = sampled.from, count = sampled.count;
        if (count > 0) ModulateBlendSpanWide(d.color, row + x + from, count, factor, p.opaqueTarget);
      } else {
        int64_t U = a.U;
        if (p.alphaRows && PixelsWithAlpha(*p.alphaRows, true, U, a.V, st.dU, 0, n, from, count))
          U += st.dU * from;
        else
          from = 0, count = n;
        if (count > 0) StretchSpan<Wide512>(tex, U, a.V, st.dU, count, factor, p.opaqueTarget, row + x + from);
      }
      if (count < n && fillAlpha) {
        OpaqueAlpha(row + x, from);
        OpaqueAlpha(row + x + from + count, n - from - count);
      }
    }
  }
}

}  // namespace

bool StretchRowsWide(const Pipeline& p, const Triangle& t, int yFirst, int yLast, const AffineSteps& st,
                     uint32_t factor, SpanData& d) {
  const Sampler& s = p.samplers[0];
  const TextureView& tex = *s.texture;
  // Rows too short to be worth a column pass (a streak's) stay with the streak loops.
  if (!p.wide || !s.linear || !s.shortcuts || st.dV != 0 || st.dU <= 0 || st.dU > 2 * 65536 ||
      t.xMax - t.xMin + 1 < 32 || tex.width < 2 || tex.width >= 32768 || tex.height >= 32768 || !OffsetsFit(tex))
    return false;
  if (Wide512Paths())
    StretchRowsOf<true>(p, t, yFirst, yLast, st, factor, d);
  else
    StretchRowsOf<false>(p, t, yFirst, yLast, st, factor, d);
  return true;
}

}  // namespace raster_detail
}  // namespace platform::d3d8
