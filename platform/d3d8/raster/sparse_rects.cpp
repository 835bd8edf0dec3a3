// Sparse rectangles: a mostly clear picture blown up many times, where only the pixels that reach a
// texel with alpha are drawn.

#include "platform/d3d8/raster/internal.h"

namespace platform::d3d8 {
namespace raster_detail {

namespace {

// One row of a magnified span of DrawSparseRect on AVX2 registers, as SampleAffine's magnified row has it:
// each texel column of the two rows from `texels` filtered down with weight wy, kept as left * 256 + 128 and
// right - left, then each pixel (left * 256 + 128 + (right - left) * w) >> 8. The pixels' columns (col) and
// across weights (w in four 16-bit lanes) are the same on every row of the rectangle, so they come worked
// out. False, with nothing written, when the span is not magnified.
__attribute__((target("avx2"))) bool MagnifiedRowWide(const uint8_t* texels, ptrdiff_t pitch, int wy,
                                                      const int32_t* col, const uint64_t* weight, int count,
                                                      uint32_t opaque, uint32_t* out) {
  const int first = std::min(col[0], col[count - 1]), columns = std::max(col[0], col[count - 1]) + 2 - first;
  if (columns > 256 || 2 * columns > count) return false;
  const uint8_t* r0 = texels + static_cast<ptrdiff_t>(first) * 4;
  // Column k filtered down, its channels in the low four 16-bit lanes (never above 255, so as its bytes
  // would give them). Kept in registers from one pair to the next: a pair read back from column stores of
  // another size would wait for them.
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128);
  const __m128i wTop = kBroadcast.weight[256 - wy], wBottom = kBroadcast.weight[wy];
  auto down = [&](int k) {
    uint32_t t, b;
    std::memcpy(&t, r0 + 4 * k, 4);
    std::memcpy(&b, r0 + pitch + 4 * k, 4);
    const __m128i top = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(t)), zero);
    const __m128i bottom = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(b)), zero);
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(top, wTop), _mm_mullo_epi16(bottom, wBottom)), round), 8);
  };
  alignas(16) uint16_t pairs[256][8];
  __m128i left = down(0);
  for (int k = 0; k + 1 < columns; ++k) {
    const __m128i right = down(k + 1);
    _mm_store_si128(reinterpret_cast<__m128i*>(pairs[k]),
                    _mm_unpacklo_epi64(_mm_add_epi16(_mm_slli_epi16(left, 8), round), _mm_sub_epi16(right, left)));
    left = right;
  }
  const __m128i opaqueBits = _mm_set1_epi32(static_cast<int>(opaque));
  auto pair = [&](int i) { return _mm_load_si128(reinterpret_cast<const __m128i*>(pairs[col[i] - first])); };
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    // Pixels 0 and 1 in the low lane, 2 and 3 in the high one.
    const __m256i x = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(i)), pair(i + 2), 1);
    const __m256i y = _mm256_inserti128_si256(_mm256_castsi128_si256(pair(i + 1)), pair(i + 3), 1);
    const __m256i w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weight + i));
    const __m256i r = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_unpacklo_epi64(x, y), _mm256_mullo_epi16(_mm256_unpackhi_epi64(x, y), w)), 8);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(r, r), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm256_castsi256_si128(packed), opaqueBits));
  }
  for (; i < count; ++i) {
    const __m128i v = pair(i);
    const __m128i w = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(weight + i));
    const __m128i r = _mm_srli_epi16(_mm_add_epi16(v, _mm_mullo_epi16(_mm_unpackhi_epi64(v, v), w)), 8);
    out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r))) | opaque;
  }
  return true;
}

}  // namespace

// A rectangle of the single stage whose texels with alpha are known (Pipeline::alphaRows) and whose texel
// columns follow x alone and texel rows y alone: a speck blown up many times over a clear picture. Each
// span's start across is worked out once for the whole rectangle and each row's start down once for all its
// spans; which pixels of a span can reach a texel with alpha then depends only on the texel row its
// footprints start on, so it is found once for each such row rather than once a span, and a span reaching
// none samples nothing. Every pixel drawn sees the coordinates SampleAffine would give it. False (nothing
// drawn) when the rectangle is not of that kind.
bool DrawSparseRect(const Pipeline& p, const Triangle& t, int yFirst, int yLast, SpanData& d, const AffineSteps& st) {
  constexpr int kMaxSpans = 16;
  const int set = p.coordSet[0];
  const Plane& pu = t.attr[kAttrTex + 2 * set];
  const Plane& pv = t.attr[kAttrTex + 2 * set + 1];
  const Sampler& s = p.samplers[0];
  const int x0 = t.xMin, x1 = t.xMax;
  const int spans = (x1 - x0) / kSpan + 1;
  if (!t.rect || !p.alphaRows || !s.shortcuts || pu.ddy != 0.0 || pv.ddx != 0.0 || st.dV != 0 || spans > kMaxSpans)
    return false;
  const TextureView& tex = p.state->textures[0];
  const RasterTarget& target = p.state->target;
  // With ddy (ddx) of the one plane 0, its term in StartOf is a zero, which leaves the start as it is.
  struct Span {
    int x, n;
    AxisStart u;
    int64_t row;     // the texel row the alpha pixels below are for
    bool known;      // whether PixelsWithAlpha could tell
    int from, count;
    // Filtered, on AVX2: each pixel's texel column and its weight across in four 16-bit lanes.
    alignas(32) int32_t col[kSpan];
    alignas(32) uint64_t weight[kSpan];
  } span[kMaxSpans];
  const bool magnified = p.wide && s.linear;
  for (int k = 0; k < spans; ++k) {
    Span& c = span[k];
    c.x = x0 + k * kSpan;
    c.n = std::min(kSpan, x1 - c.x + 1);
    c.u = StartAlong(pu, tex.width, s.linear, c.x - t.refX, 0.0, st.us, st.dU, c.n);
    c.row = INT64_MIN;
    for (int i = 0; magnified && c.u.inside && i < c.n; ++i) {
      const int64_t u = c.u.F + st.dU * i;
      c.col[i] = static_cast<int32_t>(u >> 16);
      c.weight[i] = static_cast<uint64_t>((u >> 8) & 255) * 0x0001000100010001u;
    }
  }
  const uint32_t opaque = tex.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
  const bool opaqueColours = OpaqueColours(p, t);
  // Rows' starts down a few dozen at a time: each is a long chain of dependent steps, which a row's pixels
  // would otherwise wait for.
  constexpr int kRows = 32;
  AxisStart down[kRows];
  for (int y = yFirst; y <= yLast; ++y) {
    if ((y - yFirst) % kRows == 0)
      for (int j = 0; j < kRows && y + j <= yLast; ++j)
        down[j] = StartAlong(pv, tex.height, s.linear, 0.0, y + j - t.refY, st.vs, st.dV, kSpan);
    const AxisStart& v = down[(y - yFirst) % kRows];
    uint32_t* row = reinterpret_cast<uint32_t*>(target.bits + static_cast<ptrdiff_t>(y) * target.pitch);
    for (int k = 0; k < spans; ++k) {
      Span& c = span[k];
      int from = 0, count = c.n;
      AffineStart start{c.u.f, v.f, c.u.F, v.F, c.u.inside && v.inside};
      if (start.interior) {
        // PixelsWithAlpha along a row (dV 0) looks only at the texel row V starts on and the one below.
        if ((v.F >> 16) != c.row) {
          c.row = v.F >> 16;
          c.known = PixelsWithAlpha(*p.alphaRows, s.linear, c.u.F, v.F, st.dU, 0, c.n, c.from, c.count);
        }
        // With none, PixelsWithAlpha's start may lie past the span's end.
        if (c.known) from = c.count > 0 ? c.from : 0, count = c.count;
        start.U += st.dU * from;
        if (count > 0) {
          const uint8_t* texels = tex.bits + (v.F >> 16) * tex.pitch;
          if (!magnified || !MagnifiedRowWide(texels, tex.pitch, static_cast<int>((v.F >> 8) & 255), c.col + from,
                                              c.weight + from, count, opaque, d.color))
            SampleAffine({.texture = tex,
                          .sampler = s,
                          .u = pu,
                          .v = pv,
                          .triangle = t,
                          .y = y,
                          .x0 = c.x + from,
                          .n = count,
                          .out = d.color,
                          .steps = &st,
                          .start = &start});
          ModulateSpan(d.color, count, t.diffuse, p.modulateColor, p.modulateAlpha);
        }
      } else {
        const AffineSampled sampled = SingleStageSpan(p, t, y, c.x, c.n, d, st);
        from = sampled.from, count = sampled.count;
      }
      if (count < c.n && p.opaqueTarget && !p.targetAlphaSet) {
        OpaqueAlpha(row + c.x, from);
        OpaqueAlpha(row + c.x + from + count, c.n - from - count);
      }
      if (count > 0) WriteSpan(p, y, c.x + from, count, d, opaqueColours);
    }
  }
  return true;
}

}  // namespace raster_detail

}  // namespace platform::d3d8
