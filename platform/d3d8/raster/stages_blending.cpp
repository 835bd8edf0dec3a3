// The texture stages (in 8 bits per channel, as the hardware of the time ran them) and the blend of a
// span into the render target.

#include "platform/d3d8/raster/internal.h"

namespace platform::d3d8 {
namespace raster_detail {

namespace {

bool StageOpSupported(DWORD op) {
  switch (op) {
    case D3DTOP_DISABLE:
    case D3DTOP_SELECTARG1:
    case D3DTOP_SELECTARG2:
    case D3DTOP_MODULATE:
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
    case D3DTOP_ADD:
    case D3DTOP_ADDSIGNED:
    case D3DTOP_SUBTRACT:
      return true;
    default:
      return false;
  }
}

bool StageArgSupported(DWORD arg) {
  if (arg & ~(D3DTA_SELECTMASK | D3DTA_COMPLEMENT | D3DTA_ALPHAREPLICATE)) return false;
  return (arg & D3DTA_SELECTMASK) <= D3DTA_SPECULAR;
}

inline uint32_t OpChannel(DWORD op, uint32_t a, uint32_t b) {
  switch (op) {
    case D3DTOP_SELECTARG1: return a;
    case D3DTOP_SELECTARG2: return b;
    case D3DTOP_MODULATE: return Mul255(a, b);
    case D3DTOP_MODULATE2X: return std::min<uint32_t>(255, 2 * Mul255(a, b));
    case D3DTOP_MODULATE4X: return std::min<uint32_t>(255, 4 * Mul255(a, b));
    case D3DTOP_ADD: return std::min<uint32_t>(255, a + b);
    case D3DTOP_ADDSIGNED: return static_cast<uint32_t>(std::clamp<int>(static_cast<int>(a + b) - 128, 0, 255));
    case D3DTOP_SUBTRACT: return a > b ? a - b : 0;
    default: return a;
  }
}

inline bool AlphaPasses(DWORD func, uint32_t a, uint32_t ref) {
  switch (func) {
    case D3DCMP_NEVER: return false;
    case D3DCMP_LESS: return a < ref;
    case D3DCMP_EQUAL: return a == ref;
    case D3DCMP_LESSEQUAL: return a <= ref;
    case D3DCMP_GREATER: return a > ref;
    case D3DCMP_NOTEQUAL: return a != ref;
    case D3DCMP_GREATEREQUAL: return a >= ref;
    default: return true;
  }
}

}  // namespace

// BlendAlphaSpan32 eight pixels at a time; the last few by its own steps, inlined so that they too are
// encoded for AVX (see BlendAddSpan32Wide).
__attribute__((target("avx2"))) void BlendAlphaSpan32Wide(const uint32_t* src, uint32_t* dst, int n,
                                                          bool opaqueTarget) {
  const int i = avx2::BlendAlphaLoop<Lanes256>(src, dst, n, opaqueTarget);
  BlendAlphaSpan32(src + i, dst + i, n - i, opaqueTarget);
}

AddFactor AdditiveFactor(const RasterState& st) {
  if (!st.blend || st.destBlend != D3DBLEND_ONE) return AddFactor::kNone;
  switch (st.srcBlend) {
    case D3DBLEND_ONE: return AddFactor::kOne;
    case D3DBLEND_SRCCOLOR: return AddFactor::kSrcColor;  // alpha is then weighted by alpha
    case D3DBLEND_SRCALPHA: return AddFactor::kSrcAlpha;
    default: return AddFactor::kNone;
  }
}

namespace {

// An additive blend of n pixels four at a time, then the last few one by one.
template <AddFactor F>
__attribute__((always_inline)) inline void BlendAddSpan32(const uint32_t* src, uint32_t* dst, int n,
                                                          bool opaqueTarget) {
  const __m128i alphaBits = _mm_set1_epi32(opaqueTarget ? static_cast<int>(0xFF000000u) : 0);
  for (int i = BlendAddLoop<Lanes128, F>(src, dst, n, opaqueTarget); i < n; ++i) {
    const __m128i s = AddTerm<Lanes128, F>(_mm_cvtsi32_si128(static_cast<int>(src[i])));
    const __m128i sum = _mm_adds_epu8(s, _mm_cvtsi32_si128(static_cast<int>(dst[i])));
    dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(sum, alphaBits)));
  }
}

// The same eight pixels at a time. The last few inlined here, so that they too are encoded for AVX: a call
// into the plain SSE loop with the upper register halves in use costs more than those pixels do.
template <AddFactor F>
__attribute__((target("avx2"))) void BlendAddSpan32Wide(const uint32_t* src, uint32_t* dst, int n, bool opaqueTarget) {
  const int i = avx2::BlendAddLoop<Lanes256, F>(src, dst, n, opaqueTarget);
  BlendAddSpan32<F>(src + i, dst + i, n - i, opaqueTarget);
}

template <AddFactor F>
void BlendAddSpan32Narrow(const uint32_t* src, uint32_t* dst, int n, bool opaqueTarget) {
  BlendAddSpan32<F>(src, dst, n, opaqueTarget);
}

}  // namespace

// An additive blend of n 32-bit pixels onto dst; false when the draw's blend is not one of them (or the
// general loops are asked for).
bool BlendAddSpan(AddFactor f, bool wide, const uint32_t* src, uint32_t* dst, int n, bool opaqueTarget) {
  using Span = void (*)(const uint32_t*, uint32_t*, int, bool);
  static constexpr Span kSpans[2][3] = {
      {BlendAddSpan32Narrow<AddFactor::kOne>, BlendAddSpan32Narrow<AddFactor::kSrcColor>,
       BlendAddSpan32Narrow<AddFactor::kSrcAlpha>},
      {BlendAddSpan32Wide<AddFactor::kOne>, BlendAddSpan32Wide<AddFactor::kSrcColor>,
       BlendAddSpan32Wide<AddFactor::kSrcAlpha>}};
  if (f == AddFactor::kNone) return false;
  kSpans[wide ? 1 : 0][static_cast<int>(f) - 1](src, dst, n, opaqueTarget);
  return true;
}

namespace {

// SRCALPHA / ZERO (a picture stored premultiplied by its own alpha): BlendPixel's value is each channel times
// the source alpha, s*a/255 rounded, as the additive blends' term has it (the target's term is zero).
__attribute__((always_inline)) inline void PremultiplySpan32(const uint32_t* src, uint32_t* dst, int n,
                                                             bool opaqueTarget) {
  const __m128i alphaBits = _mm_set1_epi32(opaqueTarget ? static_cast<int>(0xFF000000u) : 0);
  for (int i = PremultiplyLoop<Lanes128>(src, dst, n, opaqueTarget); i < n; ++i) {
    const __m128i s = AddTerm<Lanes128, AddFactor::kSrcAlpha>(_mm_cvtsi32_si128(static_cast<int>(src[i])));
    dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(s, alphaBits)));
  }
}

// The same eight pixels at a time.
__attribute__((target("avx2"))) void PremultiplySpan32Wide(const uint32_t* src, uint32_t* dst, int n,
                                                           bool opaqueTarget) {
  const int i = avx2::PremultiplyLoop<Lanes256>(src, dst, n, opaqueTarget);
  PremultiplySpan32(src + i, dst + i, n - i, opaqueTarget);
}

}  // namespace

namespace {

// One argument of a stage for a whole span: the chosen source (a stage
// without a texture reads white), then alpha replicated, then complemented. The source itself when no
// modifier applies, else `scratch` filled.
const uint32_t* ArgSpan(DWORD arg, const uint32_t* diffuse, const uint32_t* current, const uint32_t* texture,
                        uint32_t factor, int n, uint32_t* scratch) {
  const uint32_t* source = nullptr;
  uint32_t constant = 0;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: source = diffuse; break;
    case D3DTA_CURRENT: source = current; break;
    case D3DTA_TEXTURE:
      source = texture;
      constant = 0xFFFFFFFFu;
      break;
    case D3DTA_TFACTOR: constant = factor; break;
    default: break;  // specular is never enabled
  }
  const bool replicate = (arg & D3DTA_ALPHAREPLICATE) != 0;
  const uint32_t flip = (arg & D3DTA_COMPLEMENT) ? 0xFFFFFFFFu : 0u;
  if (source != nullptr && !replicate && flip == 0) return source;
  for (int i = 0; i < n; ++i) {
    uint32_t v = source != nullptr ? source[i] : constant;
    if (replicate) v = (v >> 24) * 0x01010101u;
    scratch[i] = v ^ flip;
  }
  return scratch;
}

template <class Op>
inline void EachColourChannel(const uint32_t* a, const uint32_t* b, int n, uint32_t* out, Op op) {
  for (int i = 0; i < n; ++i) {
    uint32_t rgb = 0;
    for (int shift = 0; shift < 24; shift += 8) rgb |= op(Channel(a[i], shift), Channel(b[i], shift)) << shift;
    out[i] = rgb;
  }
}

// A stage's colour operation over a span (OpChannel on each of red, green and blue); alpha left 0.
void ColourOpSpan(DWORD op, const uint32_t* a, const uint32_t* b, int n, uint32_t* out) {
  switch (op) {
    case D3DTOP_SELECTARG2:
      for (int i = 0; i < n; ++i) out[i] = b[i] & 0x00FFFFFFu;
      return;
    case D3DTOP_MODULATE: EachColourChannel(a, b, n, out, [](uint32_t x, uint32_t y) { return Mul255(x, y); }); return;
    case D3DTOP_MODULATE2X:
    case D3DTOP_MODULATE4X:
    case D3DTOP_ADD:
    case D3DTOP_ADDSIGNED:
    case D3DTOP_SUBTRACT:
      EachColourChannel(a, b, n, out, [op](uint32_t x, uint32_t y) { return OpChannel(op, x, y); });
      return;
    default:  // SELECTARG1, and what OpChannel reads as it
      for (int i = 0; i < n; ++i) out[i] = a[i] & 0x00FFFFFFu;
      return;
  }
}

}  // namespace

// The stages run one after another over the whole span, each operation chosen once a span; every pixel
// comes out as the stage-by-stage rules for one pixel give it.
void ShadeFixed(const Pipeline& p, int n, SpanData& d, uint32_t (*texels)[kSpan]) {
  const RasterState& st = *p.state;
  for (int s = 0; s < p.stageCount; ++s)
    if (p.stageTexture[s]) SampleSpan(p.samplers[s], d.coords[p.coordSet[s]][0], d.coords[p.coordSet[s]][1], n, texels[s]);
  uint32_t results[2][kSpan];
  uint32_t scratch1[kSpan], scratch2[kSpan];
  const uint32_t* current = d.diffuse;
  for (int s = 0; s < p.stageCount; ++s) {
    const StageState& ss = st.stages[s];
    const uint32_t* tex = p.stageTexture[s] ? texels[s] : nullptr;
    uint32_t* next = results[s & 1];
    const uint32_t* c1 = ArgSpan(ss.colorArg1, d.diffuse, current, tex, st.textureFactor, n, scratch1);
    const uint32_t* c2 = ArgSpan(ss.colorArg2, d.diffuse, current, tex, st.textureFactor, n, scratch2);
    ColourOpSpan(ss.colorOp, c1, c2, n, next);
    if (ss.alphaOp == D3DTOP_DISABLE) {
      for (int i = 0; i < n; ++i) next[i] |= current[i] & 0xFF000000u;
    } else {
      const uint32_t* a1 = ArgSpan(ss.alphaArg1, d.diffuse, current, tex, st.textureFactor, n, scratch1);
      const uint32_t* a2 = ArgSpan(ss.alphaArg2, d.diffuse, current, tex, st.textureFactor, n, scratch2);
      const DWORD op = ss.alphaOp;
      if (op == D3DTOP_SELECTARG1)
        for (int i = 0; i < n; ++i) next[i] |= a1[i] & 0xFF000000u;
      else if (op == D3DTOP_SELECTARG2)
        for (int i = 0; i < n; ++i) next[i] |= a2[i] & 0xFF000000u;
      else
        for (int i = 0; i < n; ++i) next[i] |= OpChannel(op, a1[i] >> 24, a2[i] >> 24) << 24;
    }
    current = next;
  }
  std::copy(current, current + n, d.color);
}

namespace {

// Colours stored as they are, with an opaque target's alpha bytes set; four at a time.
inline void StoreSpan32(const uint32_t* src, uint32_t* dst, int n, bool opaqueTarget) {
  const __m128i alphaBits = _mm_set1_epi32(opaqueTarget ? static_cast<int>(0xFF000000u) : 0);
  int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), alphaBits));
  for (; i < n; ++i) dst[i] = opaqueTarget ? src[i] | 0xFF000000u : src[i];
}

}  // namespace

// opaqueColours: every colour of d.color has alpha 0xFF, so that the normal alpha blend gives the colour itself.
void WriteSpan(const Pipeline& p, int y, int x0, int n, SpanData& d, bool opaqueColours) {
  const RasterState& st = *p.state;
  const RasterTarget& tg = st.target;
  uint8_t* row = tg.bits + static_cast<ptrdiff_t>(y) * tg.pitch;
  const int bpp = BytesPerPixel(tg.format);
  uint32_t* dst32 = p.target32 ? reinterpret_cast<uint32_t*>(row) + x0 : d.dest;
  if (!p.target32) UnpackRow(tg.format, row + x0 * bpp, d.dest, n);
  bool anyDropped = false;
  if (st.alphaTest) {
    for (int i = 0; i < n; ++i) {
      d.keep[i] = AlphaPasses(st.alphaFunc, d.color[i] >> 24, st.alphaRef & 255);
      anyDropped |= !d.keep[i];
    }
  }
  const bool alphaBlend = st.srcBlend == D3DBLEND_SRCALPHA && st.destBlend == D3DBLEND_INVSRCALPHA;
  if (!st.blend || (st.srcBlend == D3DBLEND_ONE && st.destBlend == D3DBLEND_ZERO) || (opaqueColours && alphaBlend)) {
    if (!anyDropped && p.fastBlend) {
      StoreSpan32(d.color, dst32, n, p.opaqueTarget);
    } else {
      for (int i = 0; i < n; ++i)
        if (!anyDropped || d.keep[i]) dst32[i] = p.opaqueTarget ? d.color[i] | 0xFF000000u : d.color[i];
    }
  } else if (!anyDropped && alphaBlend) {
    if (p.wide)
      BlendAlphaSpan32Wide(d.color, dst32, n, p.opaqueTarget);
    else
      BlendAlphaSpan32(d.color, dst32, n, p.opaqueTarget);
  } else if (!anyDropped && p.additive != AddFactor::kNone) {
    BlendAddSpan(p.additive, p.wide, d.color, dst32, n, p.opaqueTarget);
  } else if (!anyDropped && p.fastBlend && st.srcBlend == D3DBLEND_SRCALPHA && st.destBlend == D3DBLEND_ZERO) {
    if (p.wide)
      PremultiplySpan32Wide(d.color, dst32, n, p.opaqueTarget);
    else
      PremultiplySpan32(d.color, dst32, n, p.opaqueTarget);
  } else {
    for (int i = 0; i < n; ++i) {
      if (anyDropped && !d.keep[i]) continue;
      uint32_t v = BlendPixel(st.srcBlend, st.destBlend, d.color[i], dst32[i]);
      dst32[i] = p.opaqueTarget ? v | 0xFF000000u : v;
    }
  }
  if (!p.target32) PackRow(tg.format, d.dest, row + x0 * bpp, n);
}

// Texel times a constant colour, channel by channel (alpha and colour chosen apart), rounded as Mul255.
void ModulateSpan(uint32_t* c, int n, uint32_t diffuse, bool colour, bool alpha) {
  const uint32_t factor = ModulateFactor(diffuse, colour, alpha);
  if (factor == 0xFFFFFFFFu) return;
  const __m128i f = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(factor)), _mm_setzero_si128());
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(c + i), Modulate4(v, f));
  }
  for (; i < n; ++i) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) out |= Mul255(Channel(c[i], shift), Channel(factor, shift)) << shift;
    c[i] = out;
  }
}

__attribute__((target("avx2"))) void ModulateBlendSpanWide(const uint32_t* src, uint32_t* dst, int n, uint32_t factor,
                                                           bool opaqueTarget) {
  const __m256i f = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(factor)), _mm256_setzero_si256());
  const __m256i alphaBits = _mm256_set1_epi32(opaqueTarget ? static_cast<int>(0xFF000000u) : 0);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i* out = reinterpret_cast<__m256i*>(dst + i);
    _mm256_storeu_si256(
        out, ModulateBlend8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)), _mm256_loadu_si256(out), f, alphaBits));
  }
  if (i == n) return;
  // Lanes past n neither read nor written.
  const __m256i mask = _mm256_cmpgt_epi32(_mm256_set1_epi32(n - i), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
  int* out = reinterpret_cast<int*>(dst + i);
  _mm256_maskstore_epi32(out, mask,
                         ModulateBlend8(_mm256_maskload_epi32(reinterpret_cast<const int*>(src + i), mask),
                                        _mm256_maskload_epi32(out, mask), f, alphaBits));
}

}  // namespace raster_detail

HRESULT ValidateRasterState(const RasterState& state) {
  if (state.pixelShader) return D3D_OK;
  for (int s = 0; s < kMaxStages; ++s) {
    const StageState& st = state.stages[s];
    if (st.colorOp == D3DTOP_DISABLE) break;
    if (!raster_detail::StageOpSupported(st.colorOp)) return D3DERR_UNSUPPORTEDCOLOROPERATION;
    if (!raster_detail::StageOpSupported(st.alphaOp)) return D3DERR_UNSUPPORTEDALPHAOPERATION;
    if (!raster_detail::StageArgSupported(st.colorArg1) || !raster_detail::StageArgSupported(st.colorArg2))
      return D3DERR_UNSUPPORTEDCOLORARG;
    if (!raster_detail::StageArgSupported(st.alphaArg1) || !raster_detail::StageArgSupported(st.alphaArg2))
      return D3DERR_UNSUPPORTEDALPHAARG;
  }
  return D3D_OK;
}

}  // namespace platform::d3d8
