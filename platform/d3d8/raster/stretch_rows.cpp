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
  std::optional<RowWalker> walker;
  if (!t.rect) walker.emplace(t, yFirst);
  for (int y = yFirst; y <= yLast; ++y) {
    int x0, x1;
    if (!NextRowSpan(walker, t, y, x0, x1)) continue;
    uint32_t* row = reinterpret_cast<uint32_t*>(target.bits + static_cast<ptrdiff_t>(y) * target.pitch);
    for (int x = x0; x <= x1; x += kSpan) {
      const int n = std::min(kSpan, x1 - x + 1);
      const AffineStart a = StartOf(tex, true, pu, pv, t, y, x, n, st);
      int from = 0, count = n;
      if (!a.interior) {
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
