// The rows of a triangle: spans found, attributes interpolated, shaded by the path the draw takes and
// written into the target.

#include "platform/d3d8/raster/internal.h"

namespace platform::d3d8 {
namespace raster_detail {

namespace {

void Interpolate(const Pipeline& p, const Triangle& t, int y, int x0, int n, SpanData& d) {
  const double dx = x0 - t.refX, dy = y - t.refY;
  if (!t.affine) {
    const float r0 = static_cast<float>(t.rhw.base + t.rhw.ddx * dx + t.rhw.ddy * dy);
    const float rs = static_cast<float>(t.rhw.ddx);
    if (p.fastBlend) {
      // Four at a time, by the same single-precision steps (the division is as exact as one at a time); the
      // lanes past n up to the next four are filled too, which the arrays have room for.
      const __m128 base = _mm_set1_ps(r0), step = _mm_set1_ps(rs), one = _mm_set1_ps(1.0f), four = _mm_set1_ps(4.0f);
      __m128 index = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
      for (int i = 0; i < n; i += 4, index = _mm_add_ps(index, four)) {
        const __m128 r = _mm_add_ps(base, _mm_mul_ps(step, index));
        _mm_storeu_ps(d.w + i, _mm_andnot_ps(_mm_cmpeq_ps(r, _mm_setzero_ps()), _mm_div_ps(one, r)));
      }
    } else {
      for (int i = 0; i < n; ++i) {
        float r = r0 + rs * static_cast<float>(i);
        d.w[i] = r != 0.0f ? 1.0f / r : 0.0f;
      }
    }
  }
  auto attribute = [&](int index, float* out) {
    const Plane& pl = t.attr[index];
    const float a0 = static_cast<float>(pl.base + pl.ddx * dx + pl.ddy * dy);
    const float as = static_cast<float>(pl.ddx);
    if (t.affine) {
      for (int i = 0; i < n; ++i) out[i] = a0 + as * static_cast<float>(i);
    } else {
      for (int i = 0; i < n; ++i) out[i] = (a0 + as * static_cast<float>(i)) * d.w[i];
    }
  };
  for (int c = 0; c < kMaxTexCoords; ++c) {
    if (!p.coordNeeded[c] || (t.affine && p.affineSampled[c])) continue;
    attribute(kAttrTex + 2 * c, d.coords[c][0]);
    attribute(kAttrTex + 2 * c + 1, d.coords[c][1]);
  }
  if (!p.diffuseNeeded) return;
  if (t.constantDiffuse) {
    std::fill(d.diffuse, d.diffuse + n, t.diffuse);
    return;
  }
  alignas(16) float ch[4][kSpan];
  for (int k = 0; k < 4; ++k) attribute(kAttrDiffuse + k, ch[k]);
  if (!p.fastBlend) {
    for (int i = 0; i < n; ++i) d.diffuse[i] = Pack(ToByte(ch[3][i]), ToByte(ch[0][i]), ToByte(ch[1][i]), ToByte(ch[2][i]));
    return;
  }
  // ToByte four at a time: not a number or not above 0 gives 0 (max takes its second operand then), 1 and
  // above 255, the rest f * 255 + 0.5 truncated, in the same single-precision steps.
  const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), full = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
  auto bytes = [&](const float* f) {
    const __m128 v = _mm_min_ps(_mm_max_ps(_mm_load_ps(f), zero), one);
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, full), half));
  };
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i c = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(bytes(ch[3] + i), 24), _mm_slli_epi32(bytes(ch[0] + i), 16)),
                                   _mm_or_si128(_mm_slli_epi32(bytes(ch[1] + i), 8), bytes(ch[2] + i)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d.diffuse + i), c);
  }
  for (; i < n; ++i) d.diffuse[i] = Pack(ToByte(ch[3][i]), ToByte(ch[0][i]), ToByte(ch[1][i]), ToByte(ch[2][i]));
}

// Column range [x0, x1] of row y covered by the triangle, inside its bounds; false when empty.
bool RowSpan(const Triangle& t, int y, int& x0, int& x1) {
  if (t.rect) {
    x0 = t.xMin;
    x1 = t.xMax;
    return true;
  }
  int64_t lo = t.xMin, hi = t.xMax;
  const int64_t py = static_cast<int64_t>(y) * kSubPixel;
  for (const Edge& e : t.edges) {
    // E(px) = dx*(py-ya) - dy*(px-xa) must be >= 0 on an inclusive edge, >= 1 otherwise.
    const int64_t k = e.dx * (py - e.ya) + e.dy * e.xa;
    const int64_t need = e.inclusive ? 0 : 1;
    const int64_t slope = -e.dy * kSubPixel;  // per whole pixel
    if (slope > 0) {
      lo = std::max(lo, CeilDiv(need - k, slope));
    } else if (slope < 0) {
      hi = std::min(hi, FloorDiv(k - need, -slope));
    } else if (k < need) {
      return false;
    }
    if (lo > hi) return false;
  }
  x0 = static_cast<int>(lo);
  x1 = static_cast<int>(hi);
  return true;
}

}  // namespace

// A triangle's span on row y, its rows taken in order: from its walker when it has one, else worked out for
// the row alone (a rectangle's rows, or a walk that keeps no walker).
bool NextRowSpan(std::optional<RowWalker>& walker, const Triangle& t, int y, int& x0, int& x1) {
  if (!walker) return RowSpan(t, y, x0, x1);
  const bool any = walker->Span(x0, x1);
  walker->Next();
  return any;
}

namespace {

// The 1:1 path: when stage 0's texel at every pixel is texture(x + ox, y + oy) exactly, copy rows.
bool CopyOffsets(const Pipeline& p, const Triangle& t, int& ox, int& oy) {
  if (!p.copyEligible || !t.affine || !t.constantDiffuse) return false;
  const TextureView& tex = p.state->textures[0];
  const int set = p.coordSet[0];
  const Plane& pu = t.attr[kAttrTex + 2 * set];
  const Plane& pv = t.attr[kAttrTex + 2 * set + 1];
  const double w = tex.width, h = tex.height;
  if (std::fabs(pu.ddx * w - 1.0) > 1e-6 || std::fabs(pu.ddy * w) > 1e-6 || std::fabs(pv.ddx * h) > 1e-6 ||
      std::fabs(pv.ddy * h - 1.0) > 1e-6)
    return false;
  // Texel space coordinate at the reference pixel centre, less the half texel of the centres.
  const double rx = std::round(t.refX), ry = std::round(t.refY);
  const double tu = (pu.base + pu.ddx * (rx - t.refX) + pu.ddy * (ry - t.refY)) * w - 0.5;
  const double tv = (pv.base + pv.ddx * (rx - t.refX) + pv.ddy * (ry - t.refY)) * h - 0.5;
  const double su = std::round(tu), sv = std::round(tv);
  if (std::fabs(tu - su) > 1.0 / 512 || std::fabs(tv - sv) > 1.0 / 512) return false;
  ox = static_cast<int>(su - rx);
  oy = static_cast<int>(sv - ry);
  return true;
}

void CopyRow(const Pipeline& p, const Triangle& t, int y, int x0, int n, int ox, int oy, SpanData& d) {
  const TextureView& tex = p.state->textures[0];
  const RasterState& st = *p.state;
  const uint32_t* src = reinterpret_cast<const uint32_t*>(tex.bits + static_cast<ptrdiff_t>(y + oy) * tex.pitch) + x0 + ox;
  uint32_t* dst = reinterpret_cast<uint32_t*>(st.target.bits + static_cast<ptrdiff_t>(y) * st.target.pitch) + x0;
  const bool white = t.diffuse == 0xFFFFFFFFu && tex.format == D3DFMT_A8R8G8B8;
  const bool alphaBlend = st.blend && st.srcBlend == D3DBLEND_SRCALPHA && st.destBlend == D3DBLEND_INVSRCALPHA;
  const bool copy = !st.blend || (st.srcBlend == D3DBLEND_ONE && st.destBlend == D3DBLEND_ZERO);
  // An X8R8G8B8 texel reads as opaque, and so do those the draw reaches of a picture without clear texels;
  // under an opaque vertex alpha the normal blend then leaves the texel as it is, so such a span is copied
  // rather than blended.
  const uint32_t fill = tex.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
  const bool opaqueSource = (fill != 0 || p.sourceOpaque) && (!p.modulateAlpha || (t.diffuse >> 24) == 0xFF);
  if (white && alphaBlend && !opaqueSource) {
    BlendAlphaSpan32(src, dst, n, p.opaqueTarget);
    return;
  }
  for (int done = 0; done < n; done += kSpan) {
    const int m = std::min(kSpan, n - done);
    for (int i = 0; i < m; ++i) d.color[i] = src[done + i] | fill;
    ModulateSpan(d.color, m, t.diffuse, p.modulateColor, p.modulateAlpha);
    uint32_t* out = dst + done;
    if (copy || (alphaBlend && opaqueSource)) {
      for (int i = 0; i < m; ++i) out[i] = p.opaqueTarget ? d.color[i] | 0xFF000000u : d.color[i];
    } else if (alphaBlend) {
      BlendAlphaSpan32(d.color, out, m, p.opaqueTarget);
    } else if (!BlendAddSpan(p.additive, p.wide, d.color, out, m, p.opaqueTarget)) {
      for (int i = 0; i < m; ++i) {
        uint32_t v = BlendPixel(st.srcBlend, st.destBlend, d.color[i], out[i]);
        out[i] = p.opaqueTarget ? v | 0xFF000000u : v;
      }
    }
  }
}

// How a 1:1 row reaches the target, decided once a draw.
// kCopy: the texels as they are, every one opaque, row by row (a picture without clear texels under the normal
// alpha blend).
enum class CopyMode { kBlendTexels, kStore, kBlend, kCopy, kGeneral };

struct CopyPlan {
  CopyMode mode;
  uint32_t fill;    // alpha of an X8R8G8B8 texel
  uint32_t factor;  // ModulateFactor of the vertex colour
};

CopyPlan PlanCopy(const Pipeline& p, const Triangle& t) {
  const TextureView& tex = p.state->textures[0];
  const RasterState& st = *p.state;
  const bool white = t.diffuse == 0xFFFFFFFFu && tex.format == D3DFMT_A8R8G8B8;
  const bool alphaBlend = st.blend && st.srcBlend == D3DBLEND_SRCALPHA && st.destBlend == D3DBLEND_INVSRCALPHA;
  const bool copy = !st.blend || (st.srcBlend == D3DBLEND_ONE && st.destBlend == D3DBLEND_ZERO);
  // An X8R8G8B8 texel reads as opaque, and so do those the draw reaches of a picture without clear texels;
  // under an opaque vertex alpha the normal blend then leaves the texel as it is, so such a span is copied
  // rather than blended.
  const uint32_t fill = tex.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
  const bool opaqueSource = (fill != 0 || p.sourceOpaque) && (!p.modulateAlpha || (t.diffuse >> 24) == 0xFF);
  const uint32_t factor = ModulateFactor(t.diffuse, p.modulateColor, p.modulateAlpha);
  CopyMode mode = CopyMode::kGeneral;
  if (alphaBlend && p.sourceOpaque && fill == 0 && factor == 0xFFFFFFFFu)
    mode = CopyMode::kCopy;  // opaque texels, stored as they are: their alpha bytes are 0xFF already
  else if (copy || (alphaBlend && opaqueSource))
    mode = CopyMode::kStore;
  else if (white && alphaBlend)
    mode = CopyMode::kBlendTexels;
  else if (alphaBlend)
    mode = CopyMode::kBlend;
  return {mode, fill, factor};
}

// Rows yFirst..yLast of a rectangle on the 1:1 path, n pixels from x0 each. The wave transitions draw hundreds of
// strips a few pixels wide and a screen tall, so the work per row must be the pixels' alone: the plan is made
// once, four pixels go through registers at a time, and a row's last one to three take CopyRow's own steps.
template <CopyMode Mode, bool Modulate>
void CopyRectRows(const Pipeline& p, const Triangle& t, const CopyPlan& plan, int yFirst, int yLast, int x0, int n,
                  int ox, int oy, SpanData& d) {
  const TextureView& tex = p.state->textures[0];
  const RasterTarget& tg = p.state->target;
  const bool opaqueTarget = p.opaqueTarget;
  const __m128i fill = _mm_set1_epi32(static_cast<int>(plan.fill));
  const __m128i alphaBits = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i f = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(plan.factor)), _mm_setzero_si128());
  if (Mode == CopyMode::kBlendTexels && p.wide && n >= 16) {
    // Rows long enough for eight pixels a register (a background's strips): the texels blended as they are.
    for (int y = yFirst; y <= yLast; ++y)
      BlendAlphaSpan32Wide(reinterpret_cast<const uint32_t*>(tex.bits + static_cast<ptrdiff_t>(y + oy) * tex.pitch) + x0 + ox,
                           reinterpret_cast<uint32_t*>(tg.bits + static_cast<ptrdiff_t>(y) * tg.pitch) + x0, n,
                           opaqueTarget);
    return;
  }
  if (Mode == CopyMode::kBlend && p.wide && plan.fill == 0) {
    // Texels with alpha under a vertex colour (a picture fading in or out): the product and the blend in one
    // pass, eight pixels a register.
    for (int y = yFirst; y <= yLast; ++y)
      ModulateBlendSpanWide(reinterpret_cast<const uint32_t*>(tex.bits + static_cast<ptrdiff_t>(y + oy) * tex.pitch) + x0 + ox,
                            reinterpret_cast<uint32_t*>(tg.bits + static_cast<ptrdiff_t>(y) * tg.pitch) + x0, n, plan.factor,
                            opaqueTarget);
    return;
  }
  const int body = n & ~3;
  for (int y = yFirst; y <= yLast; ++y) {
    const uint32_t* src = reinterpret_cast<const uint32_t*>(tex.bits + static_cast<ptrdiff_t>(y + oy) * tex.pitch) + x0 + ox;
    uint32_t* dst = reinterpret_cast<uint32_t*>(tg.bits + static_cast<ptrdiff_t>(y) * tg.pitch) + x0;
    for (int i = 0; i < body; i += 4) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
      if (Mode != CopyMode::kBlendTexels) v = _mm_or_si128(v, fill);
      if (Modulate) v = Modulate4(v, f);
      if (Mode == CopyMode::kStore) {
        if (opaqueTarget) v = _mm_or_si128(v, alphaBits);
      } else {
        v = BlendAlpha4(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)), opaqueTarget);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), v);
    }
    if (body == n) continue;
    const int m = n - body;
    if (Mode == CopyMode::kBlendTexels) {
      BlendAlphaSpan32(src + body, dst + body, m, opaqueTarget);
      continue;
    }
    for (int i = 0; i < m; ++i) d.color[i] = src[body + i] | plan.fill;
    if (Modulate) ModulateSpan(d.color, m, t.diffuse, p.modulateColor, p.modulateAlpha);
    if (Mode == CopyMode::kStore) {
      for (int i = 0; i < m; ++i) dst[body + i] = opaqueTarget ? d.color[i] | 0xFF000000u : d.color[i];
    } else {
      BlendAlphaSpan32(d.color, dst + body, m, opaqueTarget);
    }
  }
}

// CopyRow over rows yFirst..yLast of a rectangle; false when the plan has no fast form (CopyRow then does
// each row).
bool CopyRect(const Pipeline& p, const Triangle& t, int yFirst, int yLast, int x0, int n, int ox, int oy,
              SpanData& d) {
  const CopyPlan plan = PlanCopy(p, t);
  const bool modulate = plan.factor != 0xFFFFFFFFu;
  switch (plan.mode) {
    case CopyMode::kCopy: {
      const TextureView& tex = p.state->textures[0];
      const RasterTarget& tg = p.state->target;
      for (int y = yFirst; y <= yLast; ++y)
        std::memcpy(tg.bits + static_cast<ptrdiff_t>(y) * tg.pitch + static_cast<ptrdiff_t>(x0) * 4,
                    tex.bits + static_cast<ptrdiff_t>(y + oy) * tex.pitch + static_cast<ptrdiff_t>(x0 + ox) * 4,
                    static_cast<size_t>(n) * 4);
      return true;
    }
    case CopyMode::kBlendTexels:
      CopyRectRows<CopyMode::kBlendTexels, false>(p, t, plan, yFirst, yLast, x0, n, ox, oy, d);
      return true;
    case CopyMode::kStore:
      if (modulate)
        CopyRectRows<CopyMode::kStore, true>(p, t, plan, yFirst, yLast, x0, n, ox, oy, d);
      else
        CopyRectRows<CopyMode::kStore, false>(p, t, plan, yFirst, yLast, x0, n, ox, oy, d);
      return true;
    case CopyMode::kBlend:
      if (modulate)
        CopyRectRows<CopyMode::kBlend, true>(p, t, plan, yFirst, yLast, x0, n, ox, oy, d);
      else
        CopyRectRows<CopyMode::kBlend, false>(p, t, plan, yFirst, yLast, x0, n, ox, oy, d);
      return true;
    default:
      return false;
  }
}

}  // namespace

namespace {

// The single stage's texture sampled straight from the planes of an affine triangle into d.color, the pixels
// Pipeline::alphaRows leaves out not at all.
AffineSampled SampleSingleStage(const Pipeline& p, const Triangle& t, int y, int x0, int n, SpanData& d,
                                const AffineSteps& steps) {
  const int set = p.coordSet[0];
  return SampleAffine({.texture = p.state->textures[0],
                       .sampler = p.samplers[0],
                       .u = t.attr[kAttrTex + 2 * set],
                       .v = t.attr[kAttrTex + 2 * set + 1],
                       .triangle = t,
                       .y = y,
                       .x0 = x0,
                       .n = n,
                       .out = d.color,
                       .steps = &steps,
                       .alpha = p.alphaRows});
}

}  // namespace

// The single-stage path: one texture, sampled straight from the planes (the triangle is affine). Only the
// pixels sampled (see Pipeline::alphaRows) are shaded into d.color.
AffineSampled SingleStageSpan(const Pipeline& p, const Triangle& t, int y, int x0, int n, SpanData& d,
                              const AffineSteps& steps) {
  const AffineSampled sampled = SampleSingleStage(p, t, y, x0, n, d, steps);
  ModulateSpan(d.color, sampled.count, t.diffuse, p.modulateColor, p.modulateAlpha);
  return sampled;
}

// What a blend of a clear pixel leaves on a target whose alpha it fills in: the target's colour, opaque.
// Four pixels a register: a byte store fetches its cache line as much as a whole one does.
void OpaqueAlpha(uint32_t* dst, int n) {
  const __m128i opaque = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i* p = reinterpret_cast<__m128i*>(dst + i);
    _mm_storeu_si128(p, _mm_or_si128(_mm_loadu_si128(p), opaque));
  }
  uint8_t* bytes = reinterpret_cast<uint8_t*>(dst);
  for (; i < n; ++i) bytes[4 * i + 3] = 0xFF;
}

namespace {

// The single-stage state on a triangle whose vertex colours differ (the spray's streaks fade along their
// length): the coordinates and colours interpolated and the texels sampled as the general stage loop has
// them, then each texel times its own pixel's colour four pixels at a time, rounded as Mul255.
void VertexColourSpan(const Pipeline& p, const Triangle& t, int y, int x0, int n, SpanData& d) {
  Interpolate(p, t, y, x0, n, d);
  const int set = p.coordSet[0];
  SampleSpan(p.samplers[0], d.coords[set][0], d.coords[set][1], n, d.color);
  // Channels the stage does not modulate are multiplied by 255, which leaves them as they are.
  const uint32_t keep = (p.modulateColor ? 0u : 0x00FFFFFFu) | (p.modulateAlpha ? 0u : 0xFF000000u);
  const __m128i keepBits = _mm_set1_epi32(static_cast<int>(keep)), zero = _mm_setzero_si128();
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d.color + i));
    const __m128i f = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(d.diffuse + i)), keepBits);
    const __m128i lo = Div255Epu16(_mm_mullo_epi16(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(f, zero)));
    const __m128i hi = Div255Epu16(_mm_mullo_epi16(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(f, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d.color + i), _mm_packus_epi16(lo, hi));
  }
  for (; i < n; ++i) {
    const uint32_t f = d.diffuse[i] | keep;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) out |= Mul255(Channel(d.color[i], shift), Channel(f, shift)) << shift;
    d.color[i] = out;
  }
}

// VertexColourSpan for the few pixels a thin streak crosses in a row, filtered on an affine triangle: the same
// single-precision steps as Interpolate, SampleSpan (Sample32's index and weight split) and the product there,
// pixel by pixel, without setting up lanes for a whole span.
void ShortVertexColourSpan(const Pipeline& p, const Triangle& t, int y, int x0, int n, SpanData& d) {
  const Sampler& s = p.samplers[0];
  const TextureView& tex = *s.texture;
  const double dx = x0 - t.refX, dy = y - t.refY;
  auto start = [&](int index, float& a0, float& as) {
    const Plane& pl = t.attr[index];
    a0 = static_cast<float>(pl.base + pl.ddx * dx + pl.ddy * dy);
    as = static_cast<float>(pl.ddx);
  };
  const int set = p.coordSet[0];
  float u0, us, v0, vs, c0[4], cs[4];
  start(kAttrTex + 2 * set, u0, us);
  start(kAttrTex + 2 * set + 1, v0, vs);
  for (int k = 0; k < 4; ++k) start(kAttrDiffuse + k, c0[k], cs[k]);
  const float w = static_cast<float>(tex.width), h = static_cast<float>(tex.height);
  const Axis ax{tex.width, s.addressU == D3DTADDRESS_WRAP, (tex.width & (tex.width - 1)) == 0};
  const Axis ay{tex.height, s.addressV == D3DTADDRESS_WRAP, (tex.height & (tex.height - 1)) == 0};
  const uint32_t opaque = tex.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
  const uint32_t keep = (p.modulateColor ? 0u : 0x00FFFFFFu) | (p.modulateAlpha ? 0u : 0xFF000000u);
  auto split = [](float f, int& index, uint32_t& weight) {
    if (!(f == f)) f = 0.0f;
    f = std::min(std::max(f, -1.0e8f), 1.0e8f);
    int whole = static_cast<int>(f);
    if (f < static_cast<float>(whole)) --whole;
    int part = static_cast<int>((f - static_cast<float>(whole)) * 256.0f + 0.5f);
    if (part > 255) part = 0, ++whole;
    index = whole;
    weight = static_cast<uint32_t>(part);
  };
  auto texel = [&](int x, int yy) {
    uint32_t v;
    std::memcpy(&v, tex.bits + static_cast<ptrdiff_t>(yy) * tex.pitch + static_cast<ptrdiff_t>(x) * 4, 4);
    return v | opaque;
  };
  for (int i = 0; i < n; ++i) {
    const float fi = static_cast<float>(i);
    int ix, iy;
    uint32_t wx, wy;
    split((u0 + us * fi) * w - 0.5f, ix, wx);
    split((v0 + vs * fi) * h - 0.5f, iy, wy);
    const int xa = ax(ix), ya = ay(iy);
    uint32_t c;
    if ((wx | wy) == 0)
      c = texel(xa, ya);
    else
      c = Bilerp(texel(xa, ya), texel(ax(ix + 1), ya), texel(xa, ay(iy + 1)), texel(ax(ix + 1), ay(iy + 1)), wx, wy);
    const uint32_t f = Pack(ToByte(c0[3] + cs[3] * fi), ToByte(c0[0] + cs[0] * fi), ToByte(c0[1] + cs[1] * fi),
                            ToByte(c0[2] + cs[2] * fi)) |
                       keep;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) out |= Mul255(Channel(c, shift), Channel(f, shift)) << shift;
    d.color[i] = out;
  }
}

}  // namespace

void DrawRows(const Pipeline& p, const Triangle& t, int yBegin, int yEnd, PixelShaderRunner* shader, SpanData& d,
              uint32_t (*texels)[kSpan], TapPlaneCache* planes) {
  const bool singleStage = p.singleStage && t.affine && t.constantDiffuse;
  const bool vertexColour = p.singleStage && p.fastBlend && !t.constantDiffuse;
  const bool tapSum = p.tapSum && t.affine;
  AffineSteps steps[4];
  bool stable[4] = {};
  if (singleStage) {
    const int set = p.coordSet[0];
    steps[0] = StepsOf(p.state->textures[0], t.attr[kAttrTex + 2 * set], t.attr[kAttrTex + 2 * set + 1]);
  } else if (tapSum) {
    TapSumSteps(p, t, steps, stable);
  }
  // The single stage in perspective: the general stage loop's coordinates and texels, then the texels times
  // the one colour as SingleStageSpan has them.
  const bool perspectiveStage = p.singleStage && p.fastBlend && !t.affine && t.constantDiffuse;
  if (p.untextured && p.fastBlend && !shader && t.constantDiffuse) {
    // No stage reads a texture and the colour is one: the stages give every pixel the same colour, so they
    // run once and the rows only blend it (the tints and fades laid over the whole screen).
    d.diffuse[0] = t.diffuse;
    ShadeFixed(p, 1, d, texels);
    std::fill(d.color + 1, d.color + kSpan, d.color[0]);
    // An opaque colour under the normal alpha blend is the colour itself: rows filled with it (a screen
    // faded all the way to black).
    const RasterState& st = *p.state;
    const bool opaque = (d.color[0] >> 24) == 0xFF;
    const bool fill = p.target32 && !st.alphaTest &&
                      (!st.blend || (st.srcBlend == D3DBLEND_ONE && st.destBlend == D3DBLEND_ZERO) ||
                       (opaque && st.srcBlend == D3DBLEND_SRCALPHA && st.destBlend == D3DBLEND_INVSRCALPHA));
    const uint32_t colour = p.opaqueTarget ? d.color[0] | 0xFF000000u : d.color[0];
    for (int y = std::max(yBegin, t.yMin); y <= std::min(yEnd - 1, t.yMax); ++y) {
      int x0, x1;
      if (!RowSpan(t, y, x0, x1)) continue;
      if (fill) {
        std::fill_n(reinterpret_cast<uint32_t*>(st.target.bits + static_cast<ptrdiff_t>(y) * st.target.pitch) + x0,
                    x1 - x0 + 1, colour);
        continue;
      }
      for (int x = x0; x <= x1; x += kSpan) WriteSpan(p, y, x, std::min(kSpan, x1 - x + 1), d, opaque);
    }
    return;
  }
  int ox = 0, oy = 0;
  const bool copyPath = CopyOffsets(p, t, ox, oy);
  const TextureView& tex0 = p.state->textures[0];
  const int yFirst = std::max(yBegin, t.yMin), yLast = std::min(yEnd - 1, t.yMax);
  if (yFirst > yLast) return;
  // A thin streak filtered and faded along its length, alpha blended over a 32-bit target: its short rows go
  // through ThinBatch, eight pixels at a time straight into the target.
  const RasterState& st = *p.state;
  const bool thin = vertexColour && t.affine && p.samplers[0].linear && p.target32 && !st.alphaTest && st.blend &&
                    st.srcBlend == D3DBLEND_SRCALPHA && st.destBlend == D3DBLEND_INVSRCALPHA;
  if (thin) {
    ThinRows(p, t, yFirst, yLast);
    return;
  }
  if (singleStage && !copyPath && DrawSparseRect(p, t, yFirst, yLast, d, steps[0])) return;
  const bool opaqueColours = singleStage && OpaqueColours(p, t);
  // The single stage alpha blended over a 32-bit target on AVX2: the texels sampled as SingleStageSpan has
  // them, then the product and the blend in one pass straight into the target row (opaque colours are
  // stored instead, by WriteSpan).
  const bool blendStage = singleStage && !copyPath && !opaqueColours && p.wide && p.fastBlend && p.target32 &&
                          !st.alphaTest && st.blend && st.srcBlend == D3DBLEND_SRCALPHA &&
                          st.destBlend == D3DBLEND_INVSRCALPHA;
  const bool perspectiveBlend = perspectiveStage && p.wide && p.target32 && !st.alphaTest && st.blend &&
                                st.srcBlend == D3DBLEND_SRCALPHA && st.destBlend == D3DBLEND_INVSRCALPHA;
  const uint32_t blendFactor = ModulateFactor(t.diffuse, p.modulateColor, p.modulateAlpha);
  if (blendStage && (StretchRowsWide(p, t, yFirst, yLast, steps[0], blendFactor, d) ||
                     StreakRowsWide(p, t, yFirst, yLast, steps[0], blendFactor, d)))
    return;
  std::optional<RowWalker> walker;
  if (!t.rect && p.fastBlend) walker.emplace(t, yFirst);
  for (int y = yFirst; y <= yLast; ++y) {
    int x0, x1;
    if (!NextRowSpan(walker, t, y, x0, x1)) continue;
    if (copyPath && y + oy >= 0 && y + oy < tex0.height && x0 + ox >= 0 && x1 + ox < tex0.width) {
      // A rectangle's rows are all alike: the run of them inside the texture goes at once.
      const int last = std::min({yEnd - 1, t.yMax, tex0.height - 1 - oy});
      if (t.rect && CopyRect(p, t, y, last, x0, x1 - x0 + 1, ox, oy, d)) {
        y = last;
        continue;
      }
      CopyRow(p, t, y, x0, x1 - x0 + 1, ox, oy, d);
      continue;
    }
    for (int x = x0; x <= x1; x += kSpan) {
      const int n = std::min(kSpan, x1 - x + 1);
      if (blendStage) {
        uint32_t* row = reinterpret_cast<uint32_t*>(st.target.bits + static_cast<ptrdiff_t>(y) * st.target.pitch);
        const auto [from, count] = SampleSingleStage(p, t, y, x, n, d, steps[0]);
        if (count < n && p.opaqueTarget && !p.targetAlphaSet) {
          OpaqueAlpha(row + x, from);
          OpaqueAlpha(row + x + from + count, n - from - count);
        }
        if (count > 0) ModulateBlendSpanWide(d.color, row + x + from, count, blendFactor, p.opaqueTarget);
        continue;
      }
      if (singleStage) {
        const auto [from, count] = SingleStageSpan(p, t, y, x, n, d, steps[0]);
        if (count < n && p.opaqueTarget && !p.targetAlphaSet) {
          uint32_t* row = reinterpret_cast<uint32_t*>(p.state->target.bits + static_cast<ptrdiff_t>(y) * p.state->target.pitch);
          OpaqueAlpha(row + x, from);
          OpaqueAlpha(row + x + from + count, n - from - count);
        }
        if (count > 0) WriteSpan(p, y, x + from, count, d, opaqueColours);
        continue;
      }
      if (tapSum) {
        if (planes) {
          ++planes->pin;  // the span's taps may point into any slot found for them
          TapSumShadePlanes(p, t, y, x, n, d, texels, steps, stable, *planes);
        } else {
          TapSumShade(p, t, y, x, n, d, texels, steps);
        }
        WriteSpan(p, y, x, n, d);
        continue;
      }
      if (vertexColour) {
        if (n <= 4 && t.affine && p.samplers[0].linear)
          ShortVertexColourSpan(p, t, y, x, n, d);
        else
          VertexColourSpan(p, t, y, x, n, d);
        WriteSpan(p, y, x, n, d);
        continue;
      }
      if (perspectiveStage) {
        if (!PerspectiveLinearSpan(p, t, y, x, n, d.color)) {
          Interpolate(p, t, y, x, n, d);
          const int set = p.coordSet[0];
          SampleSpan(p.samplers[0], d.coords[set][0], d.coords[set][1], n, d.color);
        }
        if (perspectiveBlend) {
          // The product and the blend in one pass, as blendStage has them.
          uint32_t* row = reinterpret_cast<uint32_t*>(st.target.bits + static_cast<ptrdiff_t>(y) * st.target.pitch);
          ModulateBlendSpanWide(d.color, row + x, n, blendFactor, p.opaqueTarget);
          continue;
        }
        ModulateSpan(d.color, n, t.diffuse, p.modulateColor, p.modulateAlpha);
        WriteSpan(p, y, x, n, d);
        continue;
      }
      Interpolate(p, t, y, x, n, d);
      if (shader)
        shader->Run(n, d.coords, d.diffuse, d.color, t, y, x);
      else
        ShadeFixed(p, n, d, texels);
      WriteSpan(p, y, x, n, d);
    }
  }
}

}  // namespace raster_detail

}  // namespace platform::d3d8
