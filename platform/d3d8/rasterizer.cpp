#include "platform/d3d8/rasterizer.h"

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
#include "platform/d3d8/worker_pool.h"
#include "platform/d3d8_testing.h"

namespace platform::d3d8 {
namespace {

// Set by tests that compare the specialised loops with the general ones they stand for.
std::atomic<RasterPaths> rasterPaths{RasterPaths::kAll};
inline bool GeneralPathsOnly() { return rasterPaths.load(std::memory_order_relaxed) == RasterPaths::kGeneral; }
// AVX2 where the processor (and the system) has it; its loops compute what the baseline ones do.
inline bool WidePaths() {
  static const bool available = __builtin_cpu_supports("avx2");
  const RasterPaths paths = rasterPaths.load(std::memory_order_relaxed);
  return available && (paths == RasterPaths::kAll || paths == RasterPaths::kWide256);
}

// AVX-512 (with its byte and word forms) for the loops that have it, under the same conditions.
inline bool Wide512Paths() {
  static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw");
  return available && WidePaths() && rasterPaths.load(std::memory_order_relaxed) == RasterPaths::kAll;
}

constexpr int kSpan = 64;           // pixels shaded together
constexpr int kSubPixel = 256;      // vertex positions snap to 1/256 pixel
constexpr double kGuard = 2097152;  // beyond this many pixels coverage is clipped first (int64 headroom)

// ----------------------------------------------------------------------------------------------------
// Small helpers.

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

// Turns a possibly huge or undefined texel coordinate into something floor() can take.
inline float SaneCoord(float f) {
  if (!(f == f)) return 0.0f;
  return std::clamp(f, -1.0e8f, 1.0e8f);
}

// ----------------------------------------------------------------------------------------------------
// Texture sampling.

struct Sampler {
  const TextureView* texture = nullptr;
  DWORD addressU = D3DTADDRESS_WRAP;
  DWORD addressV = D3DTADDRESS_WRAP;
  bool linear = false;
  uint32_t border = 0;
  // Whether the specialised loops may stand in for the general ones (always, but for tests comparing them).
  bool shortcuts = true;
};

// Maps an integer texel index into the texture; false means the border colour.
inline bool Address(int& i, int n, DWORD mode) {
  if (i >= 0 && i < n) return true;
  switch (mode) {
    case D3DTADDRESS_WRAP:
      i %= n;
      if (i < 0) i += n;
      return true;
    case D3DTADDRESS_MIRROR: {
      int period = 2 * n;
      i %= period;
      if (i < 0) i += period;
      if (i >= n) i = period - 1 - i;
      return true;
    }
    case D3DTADDRESS_BORDER:
      return false;
    default:  // clamp
      i = i < 0 ? 0 : n - 1;
      return true;
  }
}

inline uint32_t Texel(const Sampler& s, int x, int y) {
  const TextureView& t = *s.texture;
  if (!Address(x, t.width, s.addressU) || !Address(y, t.height, s.addressV)) return s.border;
  const uint8_t* row = t.bits + static_cast<ptrdiff_t>(y) * t.pitch;
  if (t.format == D3DFMT_A8R8G8B8) {
    uint32_t v;
    std::memcpy(&v, row + x * 4, 4);
    return v;
  }
  if (t.format == D3DFMT_X8R8G8B8) {
    uint32_t v;
    std::memcpy(&v, row + x * 4, 4);
    return v | 0xFF000000u;
  }
  return ReadPixel(t.format, row + x * BytesPerPixel(t.format));
}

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
const Broadcast kBroadcast;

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

inline int FastFloor(float f) {  // f already sane
  const int i = static_cast<int>(f);
  return i - (f < static_cast<float>(i));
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

bool Sample32Taps(const TextureView& t, const Axis& ax, const Axis& ay, const float* fu, const float* fv, int n,
                  uint32_t* out);

// Samples texel-space coordinates (already scaled by the texture size; linear ones less half a texel)
// of a 32-bit texture with clamp or wrap addressing.
template <bool Linear>
void Sample32(const TextureView& t, const Axis& ax, const Axis& ay, const float* fu, const float* fv, int n,
              uint32_t* out, bool shortcuts) {
  const uint32_t opaque = t.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
  auto texel = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, t.bits + static_cast<ptrdiff_t>(y) * t.pitch + static_cast<ptrdiff_t>(x) * 4, 4);
    return v | opaque;
  };
  if (!Linear) {
    // Indices four at a time: floor, then clamp (bounds applied before flooring give the same integer)
    // or wrap by mask; the fetches stay scalar.
    alignas(16) int xs[kSpan], ys[kSpan];
    const __m128 lo = _mm_set1_ps(-1.0e8f), hi = _mm_set1_ps(1.0e8f);
    const __m128 maxX = _mm_set1_ps(static_cast<float>(t.width - 1)), maxY = _mm_set1_ps(static_cast<float>(t.height - 1));
    const __m128 zero = _mm_setzero_ps();
    auto floor4 = [](__m128 f) {
      __m128i i = _mm_cvttps_epi32(f);
      return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(f, _mm_cvtepi32_ps(i))));
    };
    const bool simple = (!ax.wrap || ax.pow2) && (!ay.wrap || ay.pow2);
    if (simple) {
      const __m128i maskX = _mm_set1_epi32(ax.size - 1), maskY = _mm_set1_epi32(ay.size - 1);
      for (int i = 0; i < n; i += 4) {
        // NaN compares false everywhere and ends up at the low bound.
        __m128 x = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(fu + i), hi), lo);
        __m128 y = _mm_max_ps(_mm_min_ps(_mm_loadu_ps(fv + i), hi), lo);
        __m128i ix = ax.wrap ? _mm_and_si128(floor4(x), maskX) : _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(x, zero), maxX));
        __m128i iy = ay.wrap ? _mm_and_si128(floor4(y), maskY) : _mm_cvttps_epi32(_mm_min_ps(_mm_max_ps(y, zero), maxY));
        _mm_store_si128(reinterpret_cast<__m128i*>(xs + i), ix);
        _mm_store_si128(reinterpret_cast<__m128i*>(ys + i), iy);
      }
    } else {
      for (int i = 0; i < n; ++i) {
        xs[i] = ax(FastFloor(SaneCoord(fu[i])));
        ys[i] = ay(FastFloor(SaneCoord(fv[i])));
      }
    }
    for (int i = 0; i < n; ++i) out[i] = texel(xs[i], ys[i]);
    return;
  }
  if (!shortcuts) {
    for (int i = 0; i < n; ++i) {
      const float x = SaneCoord(fu[i]), y = SaneCoord(fv[i]);
      int ix = FastFloor(x), iy = FastFloor(y);
      uint32_t wx = static_cast<uint32_t>((x - static_cast<float>(ix)) * 256.0f + 0.5f);
      uint32_t wy = static_cast<uint32_t>((y - static_cast<float>(iy)) * 256.0f + 0.5f);
      if (wx >= 256) { wx = 0; ++ix; }
      if (wy >= 256) { wy = 0; ++iy; }
      const int x0 = ax(ix), y0 = ay(iy);
      if ((wx | wy) == 0) {
        out[i] = texel(x0, y0);
        continue;
      }
      const int x1 = ax(ix + 1), y1 = ay(iy + 1);
      out[i] = Bilerp(texel(x0, y0), texel(x1, y0), texel(x0, y1), texel(x1, y1), wx, wy);
    }
    return;
  }
  if (Sample32Taps(t, ax, ay, fu, fv, n, out)) return;
  // The same, indices and weights four at a time by the same float steps, then the texels one pixel at a
  // time.
  alignas(16) int xs[2][kSpan], ys[2][kSpan], wxs[kSpan], wys[kSpan];
  const __m128i one = _mm_set1_epi32(1);
  for (int i = 0; i < n; i += 4) {
    __m128i ix, iy, wx, wy;
    SplitTexelLanes(_mm_loadu_ps(fu + i), ix, wx);
    SplitTexelLanes(_mm_loadu_ps(fv + i), iy, wy);
    _mm_store_si128(reinterpret_cast<__m128i*>(xs[0] + i), AddressLanes(ax, ix));
    _mm_store_si128(reinterpret_cast<__m128i*>(xs[1] + i), AddressLanes(ax, _mm_add_epi32(ix, one)));
    _mm_store_si128(reinterpret_cast<__m128i*>(ys[0] + i), AddressLanes(ay, iy));
    _mm_store_si128(reinterpret_cast<__m128i*>(ys[1] + i), AddressLanes(ay, _mm_add_epi32(iy, one)));
    _mm_store_si128(reinterpret_cast<__m128i*>(wxs + i), wx);
    _mm_store_si128(reinterpret_cast<__m128i*>(wys + i), wy);
  }
  const __m128i zero = _mm_setzero_si128(), opaquePair = _mm_set_epi32(0, 0, static_cast<int>(opaque), static_cast<int>(opaque));
  for (int i = 0; i < n; ++i) {
    const int x0 = xs[0][i], y0 = ys[0][i];
    const uint32_t wx = static_cast<uint32_t>(wxs[i]), wy = static_cast<uint32_t>(wys[i]);
    if ((wx | wy) == 0) {
      out[i] = texel(x0, y0);
      continue;
    }
    const int x1 = xs[1][i], y1 = ys[1][i];
    if (x1 != x0 + 1) {
      out[i] = Bilerp(texel(x0, y0), texel(x1, y0), texel(x0, y1), texel(x1, y1), wx, wy);
      continue;
    }
    // Neighbouring texels: each row's pair in one load.
    const uint8_t* p0 = t.bits + static_cast<ptrdiff_t>(y0) * t.pitch + static_cast<ptrdiff_t>(x0) * 4;
    const uint8_t* p1 = t.bits + static_cast<ptrdiff_t>(y1) * t.pitch + static_cast<ptrdiff_t>(x0) * 4;
    const __m128i top = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)), opaquePair);
    const __m128i bottom = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p1)), opaquePair);
    out[i] = BilerpLanes(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero), wx, wy);
  }
}

// u, v are normalised coordinates; point sampling takes texel floor(u*W), linear filtering weights the
// four texels around u*W - 0.5 with 8-bit fractions.
void SampleSpan(const Sampler& s, const float* u, const float* v, int n, uint32_t* out) {
  const TextureView* t = s.texture;
  if (!t || !t->bits) {
    std::fill(out, out + n, 0xFFFFFFFFu);
    return;
  }
  const float w = static_cast<float>(t->width), h = static_cast<float>(t->height);
  if (Format32(t->format) && FastAddress(s.addressU) && FastAddress(s.addressV)) {
    // The sampling loops go four lanes at a time: those past n up to the next four start defined (clearing
    // the whole arrays cost short spans more than their pixels).
    alignas(16) float fu[kSpan], fv[kSpan];
    const float half = s.linear ? 0.5f : 0.0f;
    for (int i = 0; i < n; ++i) {
      fu[i] = u[i] * w - half;
      fv[i] = v[i] * h - half;
    }
    for (int i = n; i < ((n + 3) & ~3); ++i) fu[i] = fv[i] = 0.0f;
    const Axis ax{t->width, s.addressU == D3DTADDRESS_WRAP, (t->width & (t->width - 1)) == 0};
    const Axis ay{t->height, s.addressV == D3DTADDRESS_WRAP, (t->height & (t->height - 1)) == 0};
    if (s.linear)
      Sample32<true>(*t, ax, ay, fu, fv, n, out, s.shortcuts);
    else
      Sample32<false>(*t, ax, ay, fu, fv, n, out, s.shortcuts);
    return;
  }
  if (!s.linear) {
    for (int i = 0; i < n; ++i) {
      int x = FastFloor(SaneCoord(u[i] * w));
      int y = FastFloor(SaneCoord(v[i] * h));
      out[i] = Texel(s, x, y);
    }
    return;
  }
  for (int i = 0; i < n; ++i) {
    float fx = SaneCoord(u[i] * w - 0.5f), fy = SaneCoord(v[i] * h - 0.5f);
    int x = FastFloor(fx), y = FastFloor(fy);
    uint32_t wx = static_cast<uint32_t>((fx - static_cast<float>(x)) * 256.0f + 0.5f);
    uint32_t wy = static_cast<uint32_t>((fy - static_cast<float>(y)) * 256.0f + 0.5f);
    if (wx >= 256) { wx = 0; ++x; }
    if (wy >= 256) { wy = 0; ++y; }
    if (wx == 0 && wy == 0) {
      out[i] = Texel(s, x, y);
      continue;
    }
    out[i] = Bilerp(Texel(s, x, y), Texel(s, x + 1, y), Texel(s, x, y + 1), Texel(s, x + 1, y + 1), wx, wy);
  }
}

// ----------------------------------------------------------------------------------------------------
// The texture stages, in 8 bits per channel as the hardware of the time ran them.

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

inline uint32_t ArgValue(DWORD arg, uint32_t diffuse, uint32_t current, uint32_t texture, uint32_t factor) {
  uint32_t v;
  switch (arg & D3DTA_SELECTMASK) {
    case D3DTA_DIFFUSE: v = diffuse; break;
    case D3DTA_CURRENT: v = current; break;
    case D3DTA_TEXTURE: v = texture; break;
    case D3DTA_TFACTOR: v = factor; break;
    default: v = 0; break;  // specular is never enabled
  }
  if (arg & D3DTA_ALPHAREPLICATE) {
    uint32_t a = v >> 24;
    v = Pack(a, a, a, a);
  }
  if (arg & D3DTA_COMPLEMENT) v = ~v;
  return v;
}

// ----------------------------------------------------------------------------------------------------
// Blending into the render target.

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

// SRCALPHA / INVSRCALPHA over 32-bit pixels, four at a time: (s*a + d*(255-a)) / 255 rounded, the same
// value BlendPixel gives.
// ((x + 128) * 257) >> 16 is that rounded division for every x up to 255 * 255.
inline __m128i Div255Epu16(__m128i x) {
  return _mm_mulhi_epu16(_mm_add_epi16(x, _mm_set1_epi16(128)), _mm_set1_epi16(257));
}

__attribute__((always_inline)) inline __m128i BlendAlpha4(__m128i s, __m128i d, bool opaqueTarget) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i full = _mm_set1_epi16(255);
  __m128i result[2];
  for (int half = 0; half < 2; ++half) {
    __m128i s16 = half ? _mm_unpackhi_epi8(s, zero) : _mm_unpacklo_epi8(s, zero);
    __m128i d16 = half ? _mm_unpackhi_epi8(d, zero) : _mm_unpacklo_epi8(d, zero);
    __m128i a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
    __m128i v = _mm_add_epi16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, _mm_sub_epi16(full, a)));
    result[half] = Div255Epu16(v);
  }
  __m128i packed = _mm_packus_epi16(result[0], result[1]);
  if (opaqueTarget) packed = _mm_or_si128(packed, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
  return packed;
}

__attribute__((always_inline)) inline void BlendAlphaSpan32(const uint32_t* src, uint32_t* dst, int n,
                                                            bool opaqueTarget) {
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), BlendAlpha4(s, d, opaqueTarget));
  }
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
                                                          bool opaqueTarget) {
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi16(255), round = _mm256_set1_epi16(128),
                div = _mm256_set1_epi16(257);
  const __m256i alphaBits = _mm256_set1_epi32(opaqueTarget ? static_cast<int>(0xFF000000u) : 0);
  const __m256i alphaLanes = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7,
                                              6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i* out = reinterpret_cast<__m256i*>(dst + i);
    const __m256i d = _mm256_loadu_si256(out);
    __m256i result[2];
    for (int half = 0; half < 2; ++half) {
      const __m256i s16 = half ? _mm256_unpackhi_epi8(s, zero) : _mm256_unpacklo_epi8(s, zero);
      const __m256i d16 = half ? _mm256_unpackhi_epi8(d, zero) : _mm256_unpacklo_epi8(d, zero);
      const __m256i a = _mm256_shuffle_epi8(s16, alphaLanes);
      const __m256i v = _mm256_add_epi16(_mm256_mullo_epi16(s16, a), _mm256_mullo_epi16(d16, _mm256_sub_epi16(full, a)));
      result[half] = _mm256_mulhi_epu16(_mm256_add_epi16(v, round), div);
    }
    _mm256_storeu_si256(out, _mm256_or_si256(_mm256_packus_epi16(result[0], result[1]), alphaBits));
  }
  BlendAlphaSpan32(src + i, dst + i, n - i, opaqueTarget);
}

// Additive blends: destination factor ONE, source factor ONE, SRCCOLOR or SRCALPHA (the glows and
// particles). BlendPixel computes min(255, (s*f + d*255) / 255 rounded) per channel; d*255 is a whole
// multiple of 255, so that is d plus s*f/255 rounded, saturated: a rounded product and a saturating add.
enum class AddFactor { kNone, kOne, kSrcColor, kSrcAlpha };

AddFactor AdditiveFactor(const RasterState& st) {
  if (!st.blend || st.destBlend != D3DBLEND_ONE) return AddFactor::kNone;
  switch (st.srcBlend) {
    case D3DBLEND_ONE: return AddFactor::kOne;
    case D3DBLEND_SRCCOLOR: return AddFactor::kSrcColor;  // alpha is then weighted by alpha
    case D3DBLEND_SRCALPHA: return AddFactor::kSrcAlpha;
    default: return AddFactor::kNone;
  }
}

// Four pixels' s*f/255 rounded, per channel.
template <AddFactor F>
__attribute__((always_inline)) inline __m128i AddTerm4(__m128i s) {
  if (F == AddFactor::kOne) return s;
  const __m128i zero = _mm_setzero_si128();
  __m128i result[2];
  for (int half = 0; half < 2; ++half) {
    const __m128i s16 = half ? _mm_unpackhi_epi8(s, zero) : _mm_unpacklo_epi8(s, zero);
    const __m128i f = F == AddFactor::kSrcColor ? s16 : _mm_shufflehi_epi16(_mm_shufflelo_epi16(s16, 0xFF), 0xFF);
    result[half] = Div255Epu16(_mm_mullo_epi16(s16, f));
  }
  return _mm_packus_epi16(result[0], result[1]);
}

template <AddFactor F>
__attribute__((always_inline)) inline void BlendAddSpan32(const uint32_t* src, uint32_t* dst, int n,
                                                          bool opaqueTarget) {
  const __m128i alphaBits = _mm_set1_epi32(opaqueTarget ? static_cast<int>(0xFF000000u) : 0);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    __m128i* out = reinterpret_cast<__m128i*>(dst + i);
    _mm_storeu_si128(out, _mm_or_si128(_mm_adds_epu8(AddTerm4<F>(s), _mm_loadu_si128(out)), alphaBits));
  }
  for (; i < n; ++i) {
    const __m128i s = AddTerm4<F>(_mm_cvtsi32_si128(static_cast<int>(src[i])));
    const __m128i sum = _mm_adds_epu8(s, _mm_cvtsi32_si128(static_cast<int>(dst[i])));
    dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(sum, alphaBits)));
  }
}

// The same eight pixels at a time.
template <AddFactor F>
__attribute__((target("avx2"))) void BlendAddSpan32Wide(const uint32_t* src, uint32_t* dst, int n, bool opaqueTarget) {
  const __m256i alphaBits = _mm256_set1_epi32(opaqueTarget ? static_cast<int>(0xFF000000u) : 0);
  const __m256i zero = _mm256_setzero_si256(), round = _mm256_set1_epi16(128), div = _mm256_set1_epi16(257);
  const __m256i alphaLanes = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7,
                                              6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    if (F != AddFactor::kOne) {
      __m256i lo = _mm256_unpacklo_epi8(s, zero), hi = _mm256_unpackhi_epi8(s, zero);
      const __m256i flo = F == AddFactor::kSrcColor ? lo : _mm256_shuffle_epi8(lo, alphaLanes);
      const __m256i fhi = F == AddFactor::kSrcColor ? hi : _mm256_shuffle_epi8(hi, alphaLanes);
      lo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(lo, flo), round), div);
      hi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(hi, fhi), round), div);
      s = _mm256_packus_epi16(lo, hi);  // lanes stay in place: unpack and pack work within each half
    }
    __m256i* out = reinterpret_cast<__m256i*>(dst + i);
    _mm256_storeu_si256(out, _mm256_or_si256(_mm256_adds_epu8(s, _mm256_loadu_si256(out)), alphaBits));
  }
  // The last few inlined here, so that they too are encoded for AVX: a call into the plain SSE loop with
  // the upper register halves in use costs more than those pixels do.
  BlendAddSpan32<F>(src + i, dst + i, n - i, opaqueTarget);
}

template <AddFactor F>
void BlendAddSpan32Narrow(const uint32_t* src, uint32_t* dst, int n, bool opaqueTarget) {
  BlendAddSpan32<F>(src, dst, n, opaqueTarget);
}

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

// SRCALPHA / ZERO (a picture stored premultiplied by its own alpha): BlendPixel's value is each channel times
// the source alpha, s*a/255 rounded, as the additive blends' term has it (the target's term is zero).
__attribute__((always_inline)) inline void PremultiplySpan32(const uint32_t* src, uint32_t* dst, int n,
                                                             bool opaqueTarget) {
  const __m128i alphaBits = _mm_set1_epi32(opaqueTarget ? static_cast<int>(0xFF000000u) : 0);
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(AddTerm4<AddFactor::kSrcAlpha>(s), alphaBits));
  }
  for (; i < n; ++i) {
    const __m128i s = AddTerm4<AddFactor::kSrcAlpha>(_mm_cvtsi32_si128(static_cast<int>(src[i])));
    dst[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_or_si128(s, alphaBits)));
  }
}

// The same eight pixels at a time.
__attribute__((target("avx2"))) void PremultiplySpan32Wide(const uint32_t* src, uint32_t* dst, int n,
                                                           bool opaqueTarget) {
  const __m256i alphaBits = _mm256_set1_epi32(opaqueTarget ? static_cast<int>(0xFF000000u) : 0);
  const __m256i zero = _mm256_setzero_si256(), round = _mm256_set1_epi16(128), div = _mm256_set1_epi16(257);
  const __m256i alphaLanes = _mm256_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15, 6, 7, 6, 7, 6, 7,
                                              6, 7, 14, 15, 14, 15, 14, 15, 14, 15);
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
    __m256i lo = _mm256_unpacklo_epi8(s, zero), hi = _mm256_unpackhi_epi8(s, zero);
    lo = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(lo, _mm256_shuffle_epi8(lo, alphaLanes)), round), div);
    hi = _mm256_mulhi_epu16(_mm256_add_epi16(_mm256_mullo_epi16(hi, _mm256_shuffle_epi8(hi, alphaLanes)), round), div);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), _mm256_or_si256(_mm256_packus_epi16(lo, hi), alphaBits));
  }
  PremultiplySpan32(src + i, dst + i, n - i, opaqueTarget);
}

// ----------------------------------------------------------------------------------------------------
// Pixel shaders, run over a span at a time with one float array per register component.

// ----------------------------------------------------------------------------------------------------
// Triangles as the span code sees them.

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

// The magnified span of SampleAffine four pixels at a time on AVX2 registers, from its column pairs kept as
// left * 256 + 128 and right - left: the pixels done (a multiple of four).
__attribute__((target("avx2"))) int MagnifiedSpanWide(const uint16_t (*pairs)[8], int64_t U, int64_t dU, int64_t first,
                                                      int n, uint32_t opaque, uint32_t* out) {
  const __m128i opaqueBits = _mm_set1_epi32(static_cast<int>(opaque));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    int64_t u[4];
    __m128i pair[4], weight[4];
    for (int k = 0; k < 4; ++k) {
      u[k] = U + dU * (i + k);
      pair[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(pairs[(u[k] >> 16) - first]));
      weight[k] = kBroadcast.weight[(u[k] >> 8) & 255];
    }
    // Pixels 0 and 1 in the low lane, 2 and 3 in the high one.
    const __m256i x = _mm256_inserti128_si256(_mm256_castsi128_si256(pair[0]), pair[2], 1);
    const __m256i y = _mm256_inserti128_si256(_mm256_castsi128_si256(pair[1]), pair[3], 1);
    const __m256i w = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_unpacklo_epi64(weight[0], weight[1])),
                                              _mm_unpacklo_epi64(weight[2], weight[3]), 1);
    const __m256i r = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_unpacklo_epi64(x, y), _mm256_mullo_epi16(_mm256_unpackhi_epi64(x, y), w)), 8);
    const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi16(r, r), 0x08);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm256_castsi256_si128(packed), opaqueBits));
  }
  return i;
}

// The column pass of SampleAffine's row loop eight columns at a time: each column of texel rows r0 and
// r0 + pitch filtered down, (top * (256 - wy) + bottom * wy + 128) >> 8 per channel; the columns done (a
// multiple of eight; none read past the count).
__attribute__((target("avx2"))) int FilterColumnsWide(const uint8_t* r0, ptrdiff_t pitch, int count, int wy,
                                                      uint32_t* columns) {
  const __m256i zero = _mm256_setzero_si256(), round = _mm256_set1_epi16(128);
  const __m256i wTop = _mm256_set1_epi16(static_cast<short>(256 - wy)), wBottom = _mm256_set1_epi16(static_cast<short>(wy));
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256i top = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + 4 * k));
    const __m256i bottom = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(r0 + pitch + 4 * k));
    // Unpacking and packing both keep to each 128-bit lane, so the columns come out in order.
    __m256i half[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i t = h ? _mm256_unpackhi_epi8(top, zero) : _mm256_unpacklo_epi8(top, zero);
      const __m256i b = h ? _mm256_unpackhi_epi8(bottom, zero) : _mm256_unpacklo_epi8(bottom, zero);
      half[h] = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t, wTop), _mm256_mullo_epi16(b, wBottom)), round), 8);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(columns + k), _mm256_packus_epi16(half[0], half[1]));
  }
  return k;
}

// The across step of SampleAffine's row loop four pixels at a time: each pixel's column and the next,
// (left * (256 - wx) + right * wx + 128) >> 8 per channel; the pixels done (a multiple of four).
__attribute__((target("avx2"))) int ColumnPairSpanWide(const uint32_t* columns, int64_t U, int64_t dU, int64_t first,
                                                       int n, uint32_t opaque, uint32_t* out) {
  const __m256i round = _mm256_set1_epi16(128);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
  const __m128i opaqueBits = _mm_set1_epi32(static_cast<int>(opaque));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i pair[4];
    const __m128i* weight[4];
    for (int k = 0; k < 4; ++k) {
      const int64_t u = U + dU * (i + k);
      pair[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + ((u >> 16) - first)));
      weight[k] = &kBroadcast.pair[(u >> 8) & 255];
    }
    // Pixels 0 and 1 in one register, 2 and 3 in the other: left channels, then right ones, in 16 bits.
    const __m256i a = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(pair[0], pair[1]));
    const __m256i b = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(pair[2], pair[3]));
    const __m256i wa = _mm256_inserti128_si256(_mm256_castsi128_si256(*weight[0]), *weight[1], 1);
    const __m256i wb = _mm256_inserti128_si256(_mm256_castsi128_si256(*weight[2]), *weight[3], 1);
    const __m256i ha = _mm256_mullo_epi16(a, wa), hb = _mm256_mullo_epi16(b, wb);
    // Left and right products summed: pixels 0 and 2 in the low lane, 1 and 3 in the high one.
    const __m256i sum = _mm256_add_epi16(_mm256_unpacklo_epi64(ha, hb), _mm256_unpackhi_epi64(ha, hb));
    const __m256i r = _mm256_srli_epi16(_mm256_add_epi16(sum, round), 8);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(r, r), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm256_castsi256_si128(packed), opaqueBits));
  }
  return i;
}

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
};

// The pixels [from, from + count) of a span of n, stepping (U, V) by (dU, dV) in 16.16 texels, whose filter
// footprint (the texel at (U >> 16, V >> 16), and with `linear` the one right and below too) can reach a
// texel with alpha; false when the footprints leave the box, where nothing is known.
bool PixelsWithAlpha(const AlphaRows& rows, bool linear, int64_t U, int64_t V, int64_t dU, int64_t dV, int n,
                     int& from, int& count) {
  const int reach = linear ? 1 : 0;
  const int64_t uEnd = U + dU * (n - 1), vEnd = V + dV * (n - 1);
  const int64_t c0 = std::min(U, uEnd) >> 16, c1 = (std::max(U, uEnd) >> 16) + reach;
  const int64_t r0 = std::min(V, vEnd) >> 16, r1 = (std::max(V, vEnd) >> 16) + reach;
  if (c0 < rows.left || c1 > rows.right || r0 < rows.top || r1 > rows.bottom || r1 - r0 > 256) return false;
  int lo = rows.right + 1, hi = rows.left - 1, rowLo = -1, rowHi = -1;
  for (int64_t r = r0; r <= r1; ++r) {
    const int first = rows.first[static_cast<size_t>(r - rows.top)], last = rows.last[static_cast<size_t>(r - rows.top)];
    if (first > last) continue;
    lo = std::min(lo, first), hi = std::max(hi, last);
    if (rowLo < 0) rowLo = static_cast<int>(r);
    rowHi = static_cast<int>(r);
  }
  int64_t iLo = 0, iHi = n - 1;
  // Keeps the pixels whose P + dP * i lies in [low, high].
  auto keep = [&](int64_t P, int64_t dP, int64_t low, int64_t high) {
    const int64_t end = P + dP * (n - 1);
    if (std::min(P, end) >= low && std::max(P, end) <= high) return;  // all of them, without dividing
    if (dP > 0) {
      iLo = std::max(iLo, CeilDiv(low - P, dP));
      iHi = std::min(iHi, FloorDiv(high - P, dP));
    } else if (dP < 0) {
      iLo = std::max(iLo, CeilDiv(P - high, -dP));
      iHi = std::min(iHi, FloorDiv(P - low, -dP));
    } else if (P < low || P > high) {
      iHi = -1;
    }
  };
  if (rowLo < 0) {
    iHi = -1;
  } else {
    keep(U, dU, static_cast<int64_t>(lo - reach) * 65536, static_cast<int64_t>(hi + 1) * 65536 - 1);
    keep(V, dV, static_cast<int64_t>(rowLo - reach) * 65536, static_cast<int64_t>(rowHi + 1) * 65536 - 1);
  }
  from = static_cast<int>(iLo);
  count = iHi >= iLo ? static_cast<int>(iHi - iLo + 1) : 0;
  return true;
}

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

// ----------------------------------------------------------------------------------------------------
// Filtered spans whose footprint reaches past the texture's edge. They keep Sample32's single-precision
// coordinates, u0 + us * i split lane for lane into a texel and an 8-bit weight: the interior loops' 16.16
// steps round the step once and carry that error along the span, which puts about 3 % of the weights one
// 256th away from these, so the two cannot stand in for each other. The loops below take Sample32's own
// indices and weights and only read and blend the texels faster (no value of theirs differs from Bilerp's
// on the addressed texels).

constexpr int kMaxEdgeColumns = 264;  // texel columns an edge span along one row pair may reach

// The index and weight split of c0 + cs * i for i in [0, n) (lanes up to the next four too), as SampleAffine
// lays the coordinates out for Sample32; lo and hi: the least and the greatest index of the n.
inline void SplitSpan(float c0, float cs, int n, int* index, int* weight, int& lo, int& hi) {
  const __m128 base = _mm_set1_ps(c0), step = _mm_set1_ps(cs), lanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
  const __m128i lanesInt = _mm_setr_epi32(0, 1, 2, 3);
  __m128i least = _mm_set1_epi32(INT32_MAX), most = _mm_set1_epi32(INT32_MIN);
  for (int i = 0; i < n; i += 4) {
    __m128i ix, w;
    SplitTexelLanes(_mm_add_ps(base, _mm_mul_ps(step, _mm_add_ps(_mm_set1_ps(static_cast<float>(i)), lanes))), ix, w);
    _mm_store_si128(reinterpret_cast<__m128i*>(index + i), ix);
    _mm_store_si128(reinterpret_cast<__m128i*>(weight + i), w);
    // Lanes past n count as the first lane's index.
    const __m128i past = _mm_cmpgt_epi32(_mm_add_epi32(lanesInt, _mm_set1_epi32(i)), _mm_set1_epi32(n - 1));
    const __m128i kept = _mm_or_si128(_mm_andnot_si128(past, ix), _mm_and_si128(past, _mm_set1_epi32(index[0])));
    // Signed minimum and maximum with SSE2 compares.
    const __m128i less = _mm_cmplt_epi32(kept, least), more = _mm_cmpgt_epi32(kept, most);
    least = _mm_or_si128(_mm_and_si128(less, kept), _mm_andnot_si128(less, least));
    most = _mm_or_si128(_mm_and_si128(more, kept), _mm_andnot_si128(more, most));
  }
  alignas(16) int l[4], h[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(l), least);
  _mm_store_si128(reinterpret_cast<__m128i*>(h), most);
  lo = std::min(std::min(l[0], l[1]), std::min(l[2], l[3]));
  hi = std::max(std::max(h[0], h[1]), std::max(h[2], h[3]));
}

// One texel column of two rows blended down, (top * (256 - wy) + bottom * wy + 128) >> 8 per channel, as
// Bilerp's first step.
inline uint32_t FilterColumn(uint32_t top, uint32_t bottom, int wy) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i t = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(top)), zero);
  const __m128i b = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(bottom)), zero);
  const __m128i v = _mm_srli_epi16(
      _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(t, kBroadcast.weight[256 - wy]), _mm_mullo_epi16(b, kBroadcast.weight[wy])),
                    _mm_set1_epi16(128)),
      8);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
}

// The across step of an edge span on AVX2 registers, four pixels at a time: pixel i blends columns[at[i]] and
// the next by weight[i]; the pixels done (a multiple of four).
__attribute__((target("avx2"))) int ColumnPairsAtWide(const uint32_t* columns, const int* at, const int* weight, int n,
                                                      uint32_t opaque, uint32_t* out) {
  const __m256i round = _mm256_set1_epi16(128);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
  const __m128i opaqueBits = _mm_set1_epi32(static_cast<int>(opaque));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m128i pair[4];
    for (int k = 0; k < 4; ++k) pair[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + at[i + k]));
    const __m256i a = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(pair[0], pair[1]));
    const __m256i b = _mm256_cvtepu8_epi16(_mm_unpacklo_epi64(pair[2], pair[3]));
    const __m256i wa = _mm256_inserti128_si256(_mm256_castsi128_si256(kBroadcast.pair[weight[i]]), kBroadcast.pair[weight[i + 1]], 1);
    const __m256i wb = _mm256_inserti128_si256(_mm256_castsi128_si256(kBroadcast.pair[weight[i + 2]]), kBroadcast.pair[weight[i + 3]], 1);
    const __m256i ha = _mm256_mullo_epi16(a, wa), hb = _mm256_mullo_epi16(b, wb);
    const __m256i sum = _mm256_add_epi16(_mm256_unpacklo_epi64(ha, hb), _mm256_unpackhi_epi64(ha, hb));
    const __m256i r = _mm256_srli_epi16(_mm256_add_epi16(sum, round), 8);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(r, r), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm256_castsi256_si128(packed), opaqueBits));
  }
  return i;
}

// An edge span along one row pair (the coordinates step along u only): each texel column the span reaches is
// blended down once, then each pixel across its two columns. False when it reaches too many columns.
bool EdgeRowSpan(const TextureView& tex, const Axis& ax, const Axis& ay, float u0, float us, float v0, int n,
                 uint32_t* out, bool wide) {
  if (n <= 0) return true;
  alignas(16) int ix[kSpan], wx[kSpan];
  int lo, hi;
  SplitSpan(u0, us, n, ix, wx, lo, hi);
  const int64_t count = static_cast<int64_t>(hi) - lo + 2;  // columns lo .. hi + 1
  if (count > kMaxEdgeColumns) return false;
  __m128i iyLanes, wyLanes;
  SplitTexelLanes(_mm_set1_ps(v0), iyLanes, wyLanes);  // v0 + 0 * i: the same for every pixel
  const int iy = _mm_cvtsi128_si32(iyLanes), wy = _mm_cvtsi128_si32(wyLanes);
  const uint8_t* r0 = tex.bits + static_cast<ptrdiff_t>(ay(iy)) * tex.pitch;
  const uint8_t* r1 = tex.bits + static_cast<ptrdiff_t>(ay(iy + 1)) * tex.pitch;
  alignas(16) uint32_t columns[kMaxEdgeColumns + 2];
  // The columns inside the texture in a run, those past its edges one by one as addressed.
  const int first = std::max(lo, 0), last = std::min(hi + 1, tex.width - 1);
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128);
  if (first <= last) {
    const int run = last - first + 1;
    const uint8_t* top = r0 + 4 * static_cast<ptrdiff_t>(first);
    const ptrdiff_t down = r1 - r0;
    uint32_t* into = columns + (first - lo);
    int k = wide ? FilterColumnsWide(top, down, run, wy, into) : 0;
    for (; k + 4 <= run; k += 4) {
      const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 4 * k));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + down + 4 * k));
      __m128i half[2];
      for (int h = 0; h < 2; ++h) {
        const __m128i t16 = h ? _mm_unpackhi_epi8(t, zero) : _mm_unpacklo_epi8(t, zero);
        const __m128i b16 = h ? _mm_unpackhi_epi8(b, zero) : _mm_unpacklo_epi8(b, zero);
        half[h] = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(t16, kBroadcast.weight[256 - wy]),
                                                             _mm_mullo_epi16(b16, kBroadcast.weight[wy])),
                                               round),
                                 8);
      }
      _mm_storeu_si128(reinterpret_cast<__m128i*>(into + k), _mm_packus_epi16(half[0], half[1]));
    }
    for (; k < run; ++k) {
      uint32_t t, b;
      std::memcpy(&t, top + 4 * k, 4);
      std::memcpy(&b, top + down + 4 * k, 4);
      into[k] = FilterColumn(t, b, wy);
    }
  }
  for (int64_t k = lo; k <= static_cast<int64_t>(hi) + 1; ++k) {
    if (k >= first && k <= last) continue;
    const int x = ax(static_cast<int>(k));
    uint32_t t, b;
    std::memcpy(&t, r0 + 4 * static_cast<ptrdiff_t>(x), 4);
    std::memcpy(&b, r1 + 4 * static_cast<ptrdiff_t>(x), 4);
    columns[k - lo] = FilterColumn(t, b, wy);
  }
  // Across: pixel i blends its column and the next. No weight on either neighbour leaves the texel itself,
  // as Sample32 reads it.
  const uint32_t opaque = tex.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
  for (int i = 0; i < n; ++i) ix[i] -= lo;
  int i = wide ? ColumnPairsAtWide(columns, ix, wx, n, opaque, out) : 0;
  const __m128i opaqueBits = _mm_set1_epi32(static_cast<int>(opaque));
  for (; i + 2 <= n; i += 2) {
    const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + ix[i])), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + ix[i + 1])), zero);
    const __m128i& wa = kBroadcast.pair[wx[i]];
    const __m128i& wb = kBroadcast.pair[wx[i + 1]];
    const __m128i h = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi64(a, b), _mm_unpacklo_epi64(wa, wb)),
                                    _mm_mullo_epi16(_mm_unpackhi_epi64(a, b), _mm_unpackhi_epi64(wa, wb)));
    const __m128i r = _mm_srli_epi16(_mm_add_epi16(h, round), 8);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_packus_epi16(r, r), opaqueBits));
  }
  for (; i < n; ++i) {
    const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + ix[i])), zero);
    const __m128i h = _mm_mullo_epi16(v, kBroadcast.pair[wx[i]]);
    const __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(h, _mm_srli_si128(h, 8)), round), 8);
    out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r))) | opaque;
  }
  return true;
}

// What a filtered pixel reads: the byte offsets from the texture's first texel of its two texel pairs (each a
// texel and its right neighbour), the weight across (0..256: 256 takes the right texel alone) and down.
struct BilerpTaps {
  alignas(16) int top[kSpan];
  alignas(16) int bottom[kSpan];
  alignas(16) int wx[kSpan];
  alignas(16) int wy[kSpan];
};

// Whether every texel offset of the texture fits an int.
inline bool OffsetsFit(const TextureView& tex) {
  return static_cast<int64_t>(tex.pitch) * tex.height <= INT32_MAX - 8;
}

// row * pitch + column * 4, four lanes at a time (SSE2 multiplies only even lanes at once); none negative.
inline __m128i TexelOffsets(__m128i row, __m128i column, __m128i pitch) {
  const __m128i even = _mm_mul_epu32(row, pitch), odd = _mm_mul_epu32(_mm_srli_epi64(row, 32), pitch);
  const __m128i rows = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
  return _mm_add_epi32(rows, _mm_slli_epi32(column, 2));
}

// BilerpLanes for n pixels on AVX2 registers, two pixels a register: pixel i blends the texel pairs at
// bits + top[i] and bits + bottom[i] down by wy[i] and across by wx[i]; the pixels done (a multiple of four).
__attribute__((target("avx2"))) int BilerpTapsWide(const uint8_t* bits, const BilerpTaps& taps, int n, uint32_t opaque,
                                                   uint32_t* out) {
  const __m256i round = _mm256_set1_epi16(128), whole = _mm256_set1_epi16(256);
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
  const __m128i opaqueBits = _mm_set1_epi32(static_cast<int>(opaque));
  int i = 0;
  for (; i + 4 <= n; i += 4) {
    __m256i across[2];
    for (int h = 0; h < 2; ++h) {
      const int a = i + 2 * h, b = a + 1;
      // Pixel a in the low lane, pixel b in the high one: each lane its pixel's left texel, then its right.
      const __m256i t = _mm256_cvtepu8_epi16(
          _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + taps.top[a])),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + taps.top[b]))));
      const __m256i d = _mm256_cvtepu8_epi16(
          _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + taps.bottom[a])),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + taps.bottom[b]))));
      const __m256i down =
          _mm256_inserti128_si256(_mm256_castsi128_si256(kBroadcast.weight[taps.wy[a]]), kBroadcast.weight[taps.wy[b]], 1);
      const __m256i v = _mm256_srli_epi16(
          _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t, _mm256_sub_epi16(whole, down)), _mm256_mullo_epi16(d, down)),
                           round),
          8);
      const __m256i w =
          _mm256_inserti128_si256(_mm256_castsi128_si256(kBroadcast.pair[taps.wx[a]]), kBroadcast.pair[taps.wx[b]], 1);
      across[h] = _mm256_mullo_epi16(v, w);
    }
    // Left and right products summed: pixels i and i + 2 in the low lane, i + 1 and i + 3 in the high one.
    const __m256i sum =
        _mm256_add_epi16(_mm256_unpacklo_epi64(across[0], across[1]), _mm256_unpackhi_epi64(across[0], across[1]));
    const __m256i r = _mm256_srli_epi16(_mm256_add_epi16(sum, round), 8);
    const __m256i packed = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(r, r), order);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm256_castsi256_si128(packed), opaqueBits));
  }
  return i;
}

// BilerpLanes for the n pixels of `taps`, with AVX2 where `wide`.
inline void BilerpTapsSpan(const uint8_t* bits, const BilerpTaps& taps, int n, uint32_t opaque, uint32_t* out,
                           bool wide) {
  int i = wide ? BilerpTapsWide(bits, taps, n, opaque, out) : 0;
  const __m128i zero = _mm_setzero_si128();
  for (; i < n; ++i) {
    const __m128i t = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + taps.top[i])), zero);
    const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bits + taps.bottom[i])), zero);
    out[i] = BilerpLanes(t, b, static_cast<uint32_t>(taps.wx[i]), static_cast<uint32_t>(taps.wy[i])) | opaque;
  }
}

// The taps of n pixels from their texel-space coordinates, four lanes at a time (coords(i, u, v) gives
// pixels i .. i + 3), split and addressed as Sample32 does it. A clamped column reads the pair beside it with
// all the weight on the clamped texel, which blends to the same value (a blend of a texel with itself is the
// texel). Returns a bit for each pixel whose two columns are not neighbours in memory (a wrap across the
// texture's side), whose taps read some pair of its rows but not its own. Sane: the coordinates are numbers
// well inside the split's clamp.
template <bool Sane, typename Coords>
uint64_t TapsOf(const TextureView& tex, const Axis& ax, const Axis& ay, int n, Coords coords, BilerpTaps& taps) {
  const __m128i one = _mm_set1_epi32(1), end = _mm_set1_epi32(tex.width - 1), full = _mm_set1_epi32(256);
  const __m128i pitch = _mm_set1_epi32(tex.pitch);
  uint64_t apart = 0;
  for (int i = 0; i < n; i += 4) {
    __m128 u, v;
    coords(i, u, v);
    __m128i ix, wx, iy, wy;
    SplitTexelLanes<Sane>(u, ix, wx);
    SplitTexelLanes<Sane>(v, iy, wy);
    const __m128i x0 = AddressLanes(ax, ix), x1 = AddressLanes(ax, _mm_add_epi32(ix, one));
    const __m128i same = _mm_cmpeq_epi32(x0, x1);
    const __m128i atEnd = _mm_and_si128(same, _mm_cmpeq_epi32(x0, end));
    const __m128i neighbours = _mm_or_si128(same, _mm_cmpeq_epi32(x1, _mm_add_epi32(x0, one)));
    // A pixel whose columns wrap (its first is the last column) reads the pair before, inside the row.
    const __m128i start = _mm_sub_epi32(_mm_add_epi32(x0, atEnd), _mm_andnot_si128(neighbours, one));
    _mm_store_si128(reinterpret_cast<__m128i*>(taps.wx + i), _mm_or_si128(_mm_andnot_si128(same, wx), _mm_and_si128(atEnd, full)));
    _mm_store_si128(reinterpret_cast<__m128i*>(taps.wy + i), wy);
    _mm_store_si128(reinterpret_cast<__m128i*>(taps.top + i), TexelOffsets(AddressLanes(ay, iy), start, pitch));
    _mm_store_si128(reinterpret_cast<__m128i*>(taps.bottom + i),
                    TexelOffsets(AddressLanes(ay, _mm_add_epi32(iy, one)), start, pitch));
    apart |= static_cast<uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(neighbours)) ^ 15) << i;
  }
  // Pixels past n do not count.
  return n >= 64 ? apart : apart & ((uint64_t{1} << n) - 1);
}

// An edge span whose rows change along it: each pixel's two texel pairs read in one load each. A clamped
// column reads the pair beside it with all the weight on the clamped texel, which blends to the same value
// (a blend of a texel with itself is the texel). False where a pixel's columns are not neighbours in memory
// or the texture is one column wide.
bool EdgePixelSpan(const TextureView& tex, const Axis& ax, const Axis& ay, float u0, float us, float v0, float vs, int n,
                   uint32_t* out, bool wide) {
  if (n <= 0) return true;
  if (tex.width < 2 || !OffsetsFit(tex)) return false;
  BilerpTaps taps;
  // u0 + us * i and v0 + vs * i, as SampleAffine lays them out for Sample32.
  const __m128 uBase = _mm_set1_ps(u0), uStep = _mm_set1_ps(us), vBase = _mm_set1_ps(v0), vStep = _mm_set1_ps(vs);
  const __m128 lanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
  auto coords = [&](int i, __m128& u, __m128& v) {
    const __m128 at = _mm_add_ps(_mm_set1_ps(static_cast<float>(i)), lanes);
    u = _mm_add_ps(uBase, _mm_mul_ps(uStep, at));
    v = _mm_add_ps(vBase, _mm_mul_ps(vStep, at));
  };
  const bool sane = std::fabs(u0) < 1.0e6f && std::fabs(v0) < 1.0e6f && std::fabs(us) < 1.0e4f && std::fabs(vs) < 1.0e4f;
  if ((sane ? TapsOf<true>(tex, ax, ay, n, coords, taps) : TapsOf<false>(tex, ax, ay, n, coords, taps)) != 0) return false;
  BilerpTapsSpan(tex.bits, taps, n, tex.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0, out, wide);
  return true;
}

// Whether Sample32's filtered shortcut takes a texture: one at least two columns wide, small enough for int
// offsets.
inline bool TapsFit(const TextureView& t) { return t.width >= 2 && OffsetsFit(t); }

// Sample32's filtered shortcut for n > 0 pixels whose texel-space coordinates coords(i, u, v) gives four at a
// time (by then also in fu and fv): its split and addressing, each pixel's texel pairs read in one load each
// and blended by BilerpTapsSpan; a pixel whose columns wrap across the texture's side is blended from its four
// texels apart. The texture must TapsFit.
void FinishTaps(const TextureView& t, const Axis& ax, const Axis& ay, int n, const BilerpTaps& taps, uint64_t apart,
                const float* fu, const float* fv, uint32_t* out);

template <typename Coords>
void TapsSpan(const TextureView& t, const Axis& ax, const Axis& ay, int n, Coords coords, const float* fu,
              const float* fv, uint32_t* out) {
  BilerpTaps taps;
  FinishTaps(t, ax, ay, n, taps, TapsOf<false>(t, ax, ay, n, coords, taps), fu, fv, out);
}

// The blend of TapsSpan once the taps are found; apart: TapsOf's pixels whose columns wrap.
void FinishTaps(const TextureView& t, const Axis& ax, const Axis& ay, int n, const BilerpTaps& taps, uint64_t apart,
                const float* fu, const float* fv, uint32_t* out) {
  const uint32_t opaque = t.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
  BilerpTapsSpan(t.bits, taps, n, opaque, out, WidePaths());
  auto texel = [&](int x, int y) {
    uint32_t v;
    std::memcpy(&v, t.bits + static_cast<ptrdiff_t>(y) * t.pitch + static_cast<ptrdiff_t>(x) * 4, 4);
    return v | opaque;
  };
  for (; apart != 0; apart &= apart - 1) {
    const int i = __builtin_ctzll(apart);
    __m128i ix, wx, iy, wy;
    SplitTexelLanes(_mm_set1_ps(fu[i]), ix, wx);
    SplitTexelLanes(_mm_set1_ps(fv[i]), iy, wy);
    const int x = _mm_cvtsi128_si32(ix), y = _mm_cvtsi128_si32(iy);
    const int x0 = ax(x), x1 = ax(x + 1), y0 = ay(y), y1 = ay(y + 1);
    out[i] = Bilerp(texel(x0, y0), texel(x1, y0), texel(x0, y1), texel(x1, y1), static_cast<uint32_t>(_mm_cvtsi128_si32(wx)),
                    static_cast<uint32_t>(_mm_cvtsi128_si32(wy)));
  }
}

// Sample32's filtered shortcut over coordinates laid out in fu and fv. False for a texture that does not
// TapsFit.
bool Sample32Taps(const TextureView& t, const Axis& ax, const Axis& ay, const float* fu, const float* fv, int n,
                  uint32_t* out) {
  if (n <= 0) return true;
  if (!TapsFit(t)) return false;
  auto coords = [&](int i, __m128& u, __m128& v) {
    u = _mm_loadu_ps(fu + i);
    v = _mm_loadu_ps(fv + i);
  };
  TapsSpan(t, ax, ay, n, coords, fu, fv, out);
  return true;
}

// The taps of the interior loop's pixels (16.16 steps from U, V by dU, dV, every footprint inside the
// texture), four lanes at a time: the same texels and weights as that loop reads.
inline void FixedTaps(const TextureView& tex, int64_t U, int64_t V, int64_t dU, int64_t dV, int n, BilerpTaps& taps) {
  // Every pixel's coordinates fit an int (the texture's sides are under 32768 texels): the lanes step in
  // ints, which wrap as the 64-bit values do below 2^32. Lanes past the span's end are never read.
  const __m128i stepU = _mm_set1_epi32(static_cast<int>(4 * dU)), stepV = _mm_set1_epi32(static_cast<int>(4 * dV));
  __m128i u = _mm_setr_epi32(static_cast<int>(U), static_cast<int>(U + dU), static_cast<int>(U + 2 * dU),
                             static_cast<int>(U + 3 * dU));
  __m128i v = _mm_setr_epi32(static_cast<int>(V), static_cast<int>(V + dV), static_cast<int>(V + 2 * dV),
                             static_cast<int>(V + 3 * dV));
  const __m128i pitch = _mm_set1_epi32(tex.pitch), low = _mm_set1_epi32(255);
  for (int i = 0; i < n; i += 4) {
    const __m128i top = TexelOffsets(_mm_srai_epi32(v, 16), _mm_srai_epi32(u, 16), pitch);
    _mm_store_si128(reinterpret_cast<__m128i*>(taps.top + i), top);
    _mm_store_si128(reinterpret_cast<__m128i*>(taps.bottom + i), _mm_add_epi32(top, pitch));
    _mm_store_si128(reinterpret_cast<__m128i*>(taps.wx + i), _mm_and_si128(_mm_srai_epi32(u, 8), low));
    _mm_store_si128(reinterpret_cast<__m128i*>(taps.wy + i), _mm_and_si128(_mm_srai_epi32(v, 8), low));
    u = _mm_add_epi32(u, stepU);
    v = _mm_add_epi32(v, stepV);
  }
}

// Samples a 32-bit texture with clamp or wrap addressing along a span of an affine triangle, the
// texel-space coordinates taken straight from the planes; steps, when given, are StepsOf the same. With
// `alpha`, only the pixels that can reach a texel with alpha may be sampled: they are [*from, *from + the
// count returned) of the span, written from out[0]; otherwise the whole span is. `at`, when given, is the
// span's StartOf, worked out by the caller.
int SampleAffine(const TextureView& tex, const Sampler& s, const Plane& pu, const Plane& pv, const Triangle& t, int y,
                 int x0, int n, uint32_t* out, const AffineSteps* steps = nullptr, const AlphaRows* alpha = nullptr,
                 int* from = nullptr, const AffineStart* at = nullptr) {
  if (from) *from = 0;
  const AffineSteps st = steps ? *steps : StepsOf(tex, pu, pv);
  const AffineStart start = at ? *at : StartOf(tex, s.linear, pu, pv, t, y, x0, n, st);
  const float u0 = start.u0, v0 = start.v0, us = st.us, vs = st.vs;
  // Inside the texture the span steps in 16.16 fixed point; spans touching an edge take the general sampler.
  int64_t U = start.U, V = start.V;
  const int64_t dU = st.dU, dV = st.dV;
  int64_t uEnd = U + dU * (n - 1);
  const bool interior = start.interior;
  int skip = 0, kept = n;
  if (interior && alpha && s.shortcuts && PixelsWithAlpha(*alpha, s.linear, U, V, dU, dV, n, skip, kept)) {
    // Each pixel kept sees the same fixed-point coordinates as in the whole span.
    if (kept == 0) return 0;
    U += dU * skip, V += dV * skip;
    n = kept;
    uEnd = U + dU * (n - 1);
    if (from) *from = skip;
  }
  if (interior) {
    const uint32_t opaque = tex.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
    if (s.shortcuts && dU == 65536 && dV == 0 && (!s.linear || (((U | V) >> 8) & 255) == 0)) {
      // One texel per pixel along one row, and (filtered) no weight on any neighbour: the texels
      // themselves, as the branches below would give them one by one.
      const uint8_t* row = tex.bits + (V >> 16) * tex.pitch + (U >> 16) * 4;
      std::memcpy(out, row, sizeof(uint32_t) * static_cast<size_t>(n));
      if (opaque)
        for (int i = 0; i < n; ++i) out[i] |= opaque;
    } else if (!s.linear && dV == 0) {
      // One texel row for the whole span.
      const uint8_t* row = tex.bits + (V >> 16) * tex.pitch;
      int64_t u = U;
      for (int i = 0; i < n; ++i, u += dU) {
        uint32_t c;
        std::memcpy(&c, row + (u >> 16) * 4, 4);
        out[i] = c | opaque;
      }
    } else if (!s.linear) {
      for (int i = 0; i < n; ++i) {
        const int64_t u = U + dU * i, v = V + dV * i;
        uint32_t c;
        std::memcpy(&c, tex.bits + (v >> 16) * tex.pitch + (u >> 16) * 4, 4);
        out[i] = c | opaque;
      }
    } else {
      const __m128i zero = _mm_setzero_si128();
      const int64_t first = std::min(U, uEnd) >> 16, last = (std::max(U, uEnd) >> 16) + 1;
      if (s.shortcuts && dV == 0 && dU == 65536) {
        // One texel column per pixel, all with the same weights: each column's blend down the two rows
        // once, then across between neighbours, as the general form below does it pixel by pixel, four
        // at a time.
        const int wy = static_cast<int>((V >> 8) & 255), wx = static_cast<int>((U >> 8) & 255);
        const uint8_t* r0 = tex.bits + (V >> 16) * tex.pitch + (U >> 16) * 4;
        const __m128i round = _mm_set1_epi16(128);
        const __m128i opaqueBits = _mm_set1_epi32(static_cast<int>(opaque));
        auto lerp = [&](__m128i a, __m128i b, int w) {
          return _mm_srli_epi16(
              _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(a, kBroadcast.weight[256 - w]), _mm_mullo_epi16(b, kBroadcast.weight[w])),
                            round),
              8);
        };
        // Columns 0 .. n (the last only read with a weight across): all inside the texture. With no weight
        // across they are the pixels themselves, filtered straight into out (a picture scrolled by part of a
        // texel down, as a drifting layer is).
        alignas(16) uint32_t columns[kSpan + 4];
        const int count = wx != 0 ? n + 1 : n;
        uint32_t* into = wx == 0 && opaque == 0 ? out : columns;
        int k = WidePaths() ? FilterColumnsWide(r0, tex.pitch, count, wy, into) : 0;
        if (into == out) {
          for (; k + 4 <= count; k += 4) {
            const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 4 * k));
            const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + tex.pitch + 4 * k));
            const __m128i lo = lerp(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero), wy);
            const __m128i hi = lerp(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero), wy);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packus_epi16(lo, hi));
          }
          for (; k < count; ++k) {
            uint32_t t, b;
            std::memcpy(&t, r0 + 4 * k, 4);
            std::memcpy(&b, r0 + tex.pitch + 4 * k, 4);
            const __m128i v = lerp(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(t)), zero),
                                   _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(b)), zero), wy);
            out[k] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
          }
          return n;
        }
        for (; k + 4 <= count; k += 4) {
          const __m128i top = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + 4 * k));
          const __m128i bottom = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r0 + tex.pitch + 4 * k));
          const __m128i lo = lerp(_mm_unpacklo_epi8(top, zero), _mm_unpacklo_epi8(bottom, zero), wy);
          const __m128i hi = lerp(_mm_unpackhi_epi8(top, zero), _mm_unpackhi_epi8(bottom, zero), wy);
          _mm_store_si128(reinterpret_cast<__m128i*>(columns + k), _mm_packus_epi16(lo, hi));
        }
        for (; k < count; ++k) {
          uint32_t t, b;
          std::memcpy(&t, r0 + 4 * k, 4);
          std::memcpy(&b, r0 + tex.pitch + 4 * k, 4);
          const __m128i v = lerp(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(t)), zero),
                                 _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(b)), zero), wy);
          columns[k] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v)));
        }
        if (wx == 0) {
          for (int i = 0; i < n; ++i) out[i] = columns[i] | opaque;
        } else {
          int i = 0;
          for (; i + 4 <= n; i += 4) {
            const __m128i left = _mm_load_si128(reinterpret_cast<const __m128i*>(columns + i));
            const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + i + 1));
            const __m128i lo = lerp(_mm_unpacklo_epi8(left, zero), _mm_unpacklo_epi8(right, zero), wx);
            const __m128i hi = lerp(_mm_unpackhi_epi8(left, zero), _mm_unpackhi_epi8(right, zero), wx);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_packus_epi16(lo, hi), opaqueBits));
          }
          for (; i < n; ++i) {
            const __m128i v = lerp(_mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(columns[i])), zero),
                                   _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(columns[i + 1])), zero), wx);
            out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(v, v))) | opaque;
          }
        }
      } else if (dV == 0 && last - first < 256) {
        // Rows stay put along an axis-aligned span: filter each texel column of the two rows once,
        // then only across for each pixel.
        const int wy = static_cast<int>((V >> 8) & 255);
        const uint8_t* r0 = tex.bits + (V >> 16) * tex.pitch + first * 4;
        const __m128i round = _mm_set1_epi16(128);
        alignas(16) uint32_t columns[264];
        const int count = static_cast<int>(last - first + 1);
        for (int k = s.shortcuts && WidePaths() ? FilterColumnsWide(r0, tex.pitch, count, wy, columns) : 0; k < count;
             k += 2) {
          // Two columns at a time; an odd last one is loaded alone, never past the texture's end.
          auto load = [&](const uint8_t* p) {
            if (k + 1 < count) return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
            uint32_t one;
            std::memcpy(&one, p, 4);
            return _mm_cvtsi32_si128(static_cast<int>(one));
          };
          const __m128i top = _mm_unpacklo_epi8(load(r0 + 4 * k), zero);
          const __m128i bottom = _mm_unpacklo_epi8(load(r0 + tex.pitch + 4 * k), zero);
          const __m128i v = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(top, kBroadcast.weight[256 - wy]),
                                                                       _mm_mullo_epi16(bottom, kBroadcast.weight[wy])),
                                                         round),
                                           8);
          _mm_storel_epi64(reinterpret_cast<__m128i*>(columns + k), _mm_packus_epi16(v, v));
        }
        int i = 0;
        if (s.shortcuts && 2 * count <= n) {
          // Magnified: many pixels to a column pair. Each pair is kept as left * 256 + 128 and right - left in
          // 16-bit lanes, so that a pixel is one product and a sum, (left * 256 + 128 + (right - left) * w) >> 8,
          // the same number as the two products below (which never leaves 0..65535, so wrapping lanes hold it).
          alignas(16) uint16_t pairs[264][8];
          const __m128i roundLanes = _mm_set_epi16(0, 0, 0, 0, 128, 128, 128, 128);
          for (int k = 0; k + 1 < count; ++k) {
            const __m128i lr = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + k)), zero);
            const __m128i left = _mm_unpacklo_epi64(lr, lr);
            // Low half: left * 256 + 128 (left is in both halves); high half: right - left.
            const __m128i v =
                _mm_add_epi16(_mm_unpackhi_epi64(_mm_slli_epi16(left, 8), _mm_sub_epi16(lr, left)), roundLanes);
            _mm_store_si128(reinterpret_cast<__m128i*>(pairs[k]), v);
          }
          i = WidePaths() ? MagnifiedSpanWide(pairs, U, dU, first, n, opaque, out) : 0;
          const __m128i opaqueBits = _mm_set1_epi32(static_cast<int>(opaque));
          for (; i + 2 <= n; i += 2) {
            const int64_t ua = U + dU * i, ub = ua + dU;
            const __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(pairs[(ua >> 16) - first]));
            const __m128i b = _mm_load_si128(reinterpret_cast<const __m128i*>(pairs[(ub >> 16) - first]));
            const __m128i w = _mm_unpacklo_epi64(kBroadcast.weight[(ua >> 8) & 255], kBroadcast.weight[(ub >> 8) & 255]);
            const __m128i r =
                _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(a, b), _mm_mullo_epi16(_mm_unpackhi_epi64(a, b), w)), 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_packus_epi16(r, r), opaqueBits));
          }
        } else if (s.shortcuts) {
          // Two pixels a register: their left columns side by side, their right ones, and their weights.
          const __m128i opaqueBits = _mm_set1_epi32(static_cast<int>(opaque));
          if (WidePaths()) i = ColumnPairSpanWide(columns, U, dU, first, n, opaque, out);
          for (; i + 2 <= n; i += 2) {
            const int64_t ua = U + dU * i, ub = ua + dU;
            const __m128i a =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + ((ua >> 16) - first))), zero);
            const __m128i b =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + ((ub >> 16) - first))), zero);
            const __m128i& wa = kBroadcast.pair[(ua >> 8) & 255];
            const __m128i& wb = kBroadcast.pair[(ub >> 8) & 255];
            const __m128i h = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi64(a, b), _mm_unpacklo_epi64(wa, wb)),
                                            _mm_mullo_epi16(_mm_unpackhi_epi64(a, b), _mm_unpackhi_epi64(wa, wb)));
            const __m128i r = _mm_srli_epi16(_mm_add_epi16(h, round), 8);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(_mm_packus_epi16(r, r), opaqueBits));
          }
        }
        for (; i < n; ++i) {
          const int64_t u = U + dU * i;
          const int wx = static_cast<int>((u >> 8) & 255);
          const __m128i v =
              _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columns + ((u >> 16) - first))), zero);
          const __m128i h = _mm_mullo_epi16(v, kBroadcast.pair[wx]);
          const __m128i r = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(h, _mm_srli_si128(h, 8)), round), 8);
          out[i] = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(r, r))) | opaque;
        }
      } else if (s.shortcuts && WidePaths() && tex.width < 32768 && tex.height < 32768 && OffsetsFit(tex)) {
        // The same texels and weights, blended two pixels a register.
        BilerpTaps taps;
        FixedTaps(tex, U, V, dU, dV, n, taps);
        BilerpTapsSpan(tex.bits, taps, n, opaque, out, true);
      } else {
        for (int i = 0; i < n; ++i) {
          // The offsets of 1/512 above round the fraction to the nearest 1/256 here.
          const int64_t u = U + dU * i, v = V + dV * i;
          const int wx = static_cast<int>((u >> 8) & 255), wy = static_cast<int>((v >> 8) & 255);
          const uint8_t* r0 = tex.bits + (v >> 16) * tex.pitch + (u >> 16) * 4;
          const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)), zero);
          const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + tex.pitch)), zero);
          out[i] = BilerpLanes(top, bottom, static_cast<uint32_t>(wx), static_cast<uint32_t>(wy)) | opaque;
        }
      }
    }
  } else {
    const Axis ax{tex.width, s.addressU == D3DTADDRESS_WRAP, (tex.width & (tex.width - 1)) == 0};
    const Axis ay{tex.height, s.addressV == D3DTADDRESS_WRAP, (tex.height & (tex.height - 1)) == 0};
    if (s.linear && s.shortcuts &&
        (vs == 0.0f ? EdgeRowSpan(tex, ax, ay, u0, us, v0, n, out, WidePaths())
                    : EdgePixelSpan(tex, ax, ay, u0, us, v0, vs, n, out, WidePaths())))
      return n;
    alignas(16) float fu[kSpan], fv[kSpan];
    for (int i = 0; i < kSpan; ++i) {
      fu[i] = u0 + us * static_cast<float>(i);
      fv[i] = v0 + vs * static_cast<float>(i);
    }
    if (s.linear)
      Sample32<true>(tex, ax, ay, fu, fv, n, out, s.shortcuts);
    else
      Sample32<false>(tex, ax, ay, fu, fv, n, out, s.shortcuts);
  }
  return n;
}

// Bytes to floats in 0..1 without a division per channel.
struct ByteToFloat {
  float table[256];
  ByteToFloat() {
    for (int i = 0; i < 256; ++i) table[i] = static_cast<float>(i) / 255.0f;
  }
};
const ByteToFloat kByteToFloat;

// Whether SampleAffine can take this sampler's texture.
inline bool AffineSampler(const Sampler& s) {
  return s.texture && s.texture->bits && Format32(s.texture->format) && FastAddress(s.addressU) &&
         FastAddress(s.addressV);
}

// Arithmetic runs over all kSpan lanes (a fixed trip count the compiler vectorises); lanes past the
// span's end hold stale but initialised values and are never written out.
class PixelShaderRunner {
 public:
  PixelShaderRunner(const RasterState& state, const Sampler* samplers) : state_(state), samplers_(samplers) {
    const ShaderProgram& p = *state.pixelShader;
    ps14_ = p.minor >= 4;
    range_ = ps14_ ? 8.0f : 1.0f;
    // Only the registers the program names are ever read or written: only they are set up (a draw's runner
    // is made afresh for each draw and band, and all of them are some twenty kilobytes). Scratch (args_,
    // pending_) is written before it is read.
    uint32_t named[kRegTexture + 1] = {};
    for (const auto& ins : p.code) {
      for (int k = 0; k < ins.sourceCount; ++k)
        if (ins.source[k].type <= kRegTexture) named[ins.source[k].type] |= 1u << ins.source[k].index;
      if (ins.dest.type <= kRegTexture) named[ins.dest.type] |= 1u << ins.dest.index;
    }
    // r0 is the output, read whether the program names it or not (the runner is reused from draw to draw).
    named[kRegTemp] |= 1u;
    for (int r = 0; r < 6; ++r)
      if (named[kRegTemp] & (1u << r)) std::memset(temp_[r], 0, sizeof(temp_[r]));
    for (int r = 0; r < 2; ++r)
      if (named[kRegInput] & (1u << r)) std::memset(input_[r], 0, sizeof(input_[r]));
    for (int r = 0; r < 4; ++r)
      if (named[kRegTexture] & (1u << r)) std::memset(texture_[r], 0, sizeof(texture_[r]));
    std::fill(std::begin(zeros_), std::end(zeros_), 0.0f);
    std::fill(std::begin(ones_), std::end(ones_), 1.0f);
    for (int c = 0; c < 8; ++c)
      for (int k = 0; k < 4; ++k) {
        constants_[c][k] = std::clamp(state.psConst[c][k], -1.0f, 1.0f);
        if (named[kRegConst] & (1u << c))
          std::fill(constantLanes_[c][k], constantLanes_[c][k] + kSpan, constants_[c][k]);
      }
    // Temporaries read before any write start each span at zero, so no value leaks between spans.
    // Texture registers of ps.1.0-1.3 read before tex fills them start as their coordinates.
    bool written[6] = {}, sampled[4] = {};
    for (const auto& ins : p.code) {
      for (int k = 0; k < ins.sourceCount; ++k) {
        const SourceOperand& src = ins.source[k];
        if (src.type == kRegTemp && !written[src.index]) zeroTemps_ |= 1u << src.index;
        if (src.type == kRegTexture && !ps14_ && !sampled[src.index]) coordTemps_ |= 1u << src.index;
        if (src.type == kRegInput) readsInput_ = true;
      }
      if (ins.dest.type == kRegTemp) written[ins.dest.index] = true;
      if (ins.dest.type == kRegTexture && !ps14_) sampled[ins.dest.index] = true;
    }
  }

  void Run(int n, const float (*coords)[2][kSpan], const uint32_t* diffuse, uint32_t* out, const Triangle& t, int y,
           int x0) {
    n_ = n;
    coords_ = coords;
    triangle_ = &t;
    y_ = y;
    x0_ = x0;
    for (int r = 0; r < 6; ++r)
      if (zeroTemps_ & (1u << r)) std::memset(temp_[r], 0, sizeof(temp_[r]));
    if (!ps14_) {
      // ps.1.0-1.3: tN holds coordinate set N until tex replaces it with the texel.
      for (int t = 0; t < 4; ++t) {
        if (!(coordTemps_ & (1u << t))) continue;
        std::memcpy(texture_[t][0], coords[t][0], sizeof(float) * kSpan);
        std::memcpy(texture_[t][1], coords[t][1], sizeof(float) * kSpan);
        std::fill(texture_[t][2], texture_[t][2] + kSpan, 0.0f);
        std::fill(texture_[t][3], texture_[t][3] + kSpan, 1.0f);
      }
    }
    if (readsInput_) {
      for (int i = 0; i < n; ++i) {
        const uint32_t d = diffuse[i];
        input_[0][0][i] = kByteToFloat.table[Channel(d, 16)];
        input_[0][1][i] = kByteToFloat.table[Channel(d, 8)];
        input_[0][2][i] = kByteToFloat.table[Channel(d, 0)];
        input_[0][3][i] = kByteToFloat.table[Channel(d, 24)];
      }
    }
    const auto& code = state_.pixelShader->code;
    for (size_t k = 0; k < code.size(); ++k) {
      const ShaderInstruction& ins = code[k];
      // A co-issued pair reads its sources before either result is written.
      if (k + 1 < code.size() && code[k + 1].coissue) {
        Compute(ins, pending_[0]);
        Compute(code[k + 1], pending_[1]);
        Write(ins.dest, pending_[0]);
        Write(code[k + 1].dest, pending_[1]);
        ++k;
        continue;
      }
      if (ins.opcode == kOpPhase) continue;
      if (ins.opcode == kOpTex || ins.opcode == kOpTexCoord) {
        TextureInstruction(ins);
        continue;
      }
      if (InPlace(ins)) {
        ComputeInPlace(ins);
      } else {
        Compute(ins, pending_[0]);
        Write(ins.dest, pending_[0]);
      }
    }
    // r0 to bytes, four pixels at a time: clamp to 0..1, scale, round, shift into place.
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), full = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
    auto bytes = [&](const float* f) {
      const __m128 v = _mm_min_ps(_mm_max_ps(_mm_loadu_ps(f), zero), one);
      return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(v, full), half));
    };
    alignas(16) uint32_t packed[kSpan];
    for (int i = 0; i < n; i += 4) {
      const __m128i r = bytes(temp_[0][0] + i), g = bytes(temp_[0][1] + i), b = bytes(temp_[0][2] + i),
                    a = bytes(temp_[0][3] + i);
      const __m128i c = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(a, 24), _mm_slli_epi32(r, 16)),
                                     _mm_or_si128(_mm_slli_epi32(g, 8), b));
      _mm_store_si128(reinterpret_cast<__m128i*>(packed + i), c);
    }
    std::memcpy(out, packed, sizeof(uint32_t) * n);
  }

 private:
  using Lanes = float[4][kSpan];

  const float* Read(uint8_t type, uint8_t index, int component) {
    switch (type) {
      case kRegTemp: return temp_[index][component];
      case kRegInput: return input_[index][component];
      case kRegConst: return constantLanes_[index][component];
      case kRegTexture:
        if (!ps14_) return texture_[index][component];
        // ps.1.4 reads t registers as texture coordinates only.
        return component < 2 ? coords_[index][component] : component == 2 ? zeros_ : ones_;
      default: return zeros_;
    }
  }

  float* WriteTarget(uint8_t type, uint8_t index, int component) {
    switch (type) {
      case kRegTemp: return temp_[index][component];
      case kRegTexture: return ps14_ ? nullptr : texture_[index][component];
      default: return nullptr;
    }
  }

  const float* Source(const SourceOperand& s, int component, int slot) {
    const float* r = Read(s.type, s.index, s.swizzle[component]);
    if (s.modifier == kSrcNone) return r;
    float* dst = args_[slot];
    switch (s.modifier) {
      case kSrcNegate: for (int i = 0; i < kSpan; ++i) dst[i] = -r[i]; break;
      case kSrcBias: for (int i = 0; i < kSpan; ++i) dst[i] = r[i] - 0.5f; break;
      case kSrcBiasNegate: for (int i = 0; i < kSpan; ++i) dst[i] = 0.5f - r[i]; break;
      case kSrcSign: for (int i = 0; i < kSpan; ++i) dst[i] = 2.0f * r[i] - 1.0f; break;
      case kSrcSignNegate: for (int i = 0; i < kSpan; ++i) dst[i] = 1.0f - 2.0f * r[i]; break;
      case kSrcComplement: for (int i = 0; i < kSpan; ++i) dst[i] = 1.0f - r[i]; break;
      case kSrcX2: for (int i = 0; i < kSpan; ++i) dst[i] = 2.0f * r[i]; break;
      case kSrcX2Negate: for (int i = 0; i < kSpan; ++i) dst[i] = -2.0f * r[i]; break;
      default: return r;
    }
    return dst;
  }

  void Compute(const ShaderInstruction& ins, Lanes& result) {
    for (int c = 0; c < 4; ++c) {
      if (!(ins.dest.mask & (1 << c))) continue;
      float* __restrict r = result[c];
      const float* a = ins.sourceCount > 0 ? Source(ins.source[0], c, 0) : zeros_;
      const float* b = ins.sourceCount > 1 ? Source(ins.source[1], c, 1) : zeros_;
      const float* d = ins.sourceCount > 2 ? Source(ins.source[2], c, 2) : zeros_;
      switch (ins.opcode) {
        case kOpMov: for (int i = 0; i < kSpan; ++i) r[i] = a[i]; break;
        case kOpAdd: for (int i = 0; i < kSpan; ++i) r[i] = a[i] + b[i]; break;
        case kOpSub: for (int i = 0; i < kSpan; ++i) r[i] = a[i] - b[i]; break;
        case kOpMul: for (int i = 0; i < kSpan; ++i) r[i] = a[i] * b[i]; break;
        case kOpMad: for (int i = 0; i < kSpan; ++i) r[i] = a[i] * b[i] + d[i]; break;
        case kOpCmp: for (int i = 0; i < kSpan; ++i) r[i] = a[i] >= 0.0f ? b[i] : d[i]; break;
        default: for (int i = 0; i < kSpan; ++i) r[i] = 0.0f; break;
      }
    }
  }

  // An instruction may write its destination lane by lane when no source reads another component of
  // the register it writes.
  static bool InPlace(const ShaderInstruction& ins) {
    for (int k = 0; k < ins.sourceCount; ++k) {
      const SourceOperand& src = ins.source[k];
      if (src.type != ins.dest.type || src.index != ins.dest.index) continue;
      for (int c = 0; c < 4; ++c)
        if ((ins.dest.mask & (1 << c)) && src.swizzle[c] != c) return false;
    }
    return true;
  }

  template <typename Op>
  static void Lane(float* r, const float* a, const float* b, const float* d, float scale, float lo, float hi,
                   Op op) {
    for (int i = 0; i < kSpan; ++i) r[i] = std::min(std::max(op(a[i], b[i], d[i]) * scale, lo), hi);
  }

  void ComputeInPlace(const ShaderInstruction& ins) {
    const DestOperand& dest = ins.dest;
    const float scale = dest.shift == 1 ? 2.0f : dest.shift == 2 ? 4.0f : dest.shift == -1 ? 0.5f : 1.0f;
    const float lo = dest.saturate ? 0.0f : -range_, hi = dest.saturate ? 1.0f : range_;
    for (int c = 0; c < 4; ++c) {
      if (!(dest.mask & (1 << c))) continue;
      float* r = WriteTarget(dest.type, dest.index, c);
      if (!r) continue;
      const float* a = ins.sourceCount > 0 ? Source(ins.source[0], c, 0) : zeros_;
      const float* b = ins.sourceCount > 1 ? Source(ins.source[1], c, 1) : zeros_;
      const float* d = ins.sourceCount > 2 ? Source(ins.source[2], c, 2) : zeros_;
      // A source may be the destination itself, but only ever the same lane of it.
      float* out = r;
      switch (ins.opcode) {
        case kOpMov: Lane(out, a, b, d, scale, lo, hi, [](float x, float, float) { return x; }); break;
        case kOpAdd: Lane(out, a, b, d, scale, lo, hi, [](float x, float y, float) { return x + y; }); break;
        case kOpSub: Lane(out, a, b, d, scale, lo, hi, [](float x, float y, float) { return x - y; }); break;
        case kOpMul: Lane(out, a, b, d, scale, lo, hi, [](float x, float y, float) { return x * y; }); break;
        case kOpMad: Lane(out, a, b, d, scale, lo, hi, [](float x, float y, float z) { return x * y + z; }); break;
        case kOpCmp: Lane(out, a, b, d, scale, lo, hi, [](float x, float y, float z) { return x >= 0.0f ? y : z; }); break;
        default: Lane(out, a, b, d, scale, lo, hi, [](float, float, float) { return 0.0f; }); break;
      }
    }
  }

  void Write(const DestOperand& dest, Lanes& result) {
    const float scale = dest.shift == 1 ? 2.0f : dest.shift == 2 ? 4.0f : dest.shift == -1 ? 0.5f : 1.0f;
    const float lo = dest.saturate ? 0.0f : -range_, hi = dest.saturate ? 1.0f : range_;
    for (int c = 0; c < 4; ++c) {
      if (!(dest.mask & (1 << c))) continue;
      float* __restrict r = WriteTarget(dest.type, dest.index, c);
      if (!r) continue;
      const float* v = result[c];
      for (int i = 0; i < kSpan; ++i) r[i] = std::min(std::max(v[i] * scale, lo), hi);
    }
  }

  void TextureInstruction(const ShaderInstruction& ins) {
    const int stage = ins.dest.index;
    const float *u, *v;
    alignas(16) uint32_t texels[kSpan] = {};
    if (!ps14_) {  // tex tN: stage N at coordinate set N
      u = coords_[stage][0];
      v = coords_[stage][1];
      if (triangle_->affine && AffineSampler(samplers_[stage])) {
        SampleAffine(*samplers_[stage].texture, samplers_[stage], triangle_->attr[kAttrTex + 2 * stage],
                     triangle_->attr[kAttrTex + 2 * stage + 1], *triangle_, y_, x0_, n_, texels);
        u = v = nullptr;
      }
    } else {
      const SourceOperand& s = ins.source[0];
      if (ins.opcode == kOpTexCoord) {
        Lanes& r = pending_[0];
        for (int c = 0; c < 3; ++c) std::memcpy(r[c], Source(s, c, 0), sizeof(float) * kSpan);
        std::fill(r[3], r[3] + kSpan, 1.0f);
        Write(ins.dest, r);
        return;
      }
      u = Read(s.type, s.index, s.swizzle[0]);
      v = Read(s.type, s.index, s.swizzle[1]);
    }
    if (u) SampleSpan(samplers_[stage], u, v, n_, texels);
    float* dst[4];
    for (int c = 0; c < 4; ++c) dst[c] = WriteTarget(ins.dest.type, ins.dest.index, c);
    static const int kShift[4] = {16, 8, 0, 24};
    const __m128i mask = _mm_set1_epi32(255);
    const __m128 scale = _mm_set1_ps(1.0f / 255.0f);
    for (int c = 0; c < 4; ++c) {
      if (!(ins.dest.mask & (1 << c)) || !dst[c]) continue;
      const __m128i shift = _mm_cvtsi32_si128(kShift[c]);
      for (int i = 0; i < n_; i += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + i));
        const __m128i byte = _mm_and_si128(_mm_srl_epi32(t, shift), mask);
        _mm_storeu_ps(dst[c] + i, _mm_mul_ps(_mm_cvtepi32_ps(byte), scale));
      }
    }
  }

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

// ----------------------------------------------------------------------------------------------------
// Tap sums (the blur passes): r0 = texel_0 * c_0 + texel_1 * c_1 + ..., with the general interpreter's
// arithmetic step for step, but straight from the texels and four pixels to a register.

struct TapSumPlan {
  int taps = 0;
  int stage[4] = {};
  float weight[4][4] = {};  // per tap: r, g, b, a, held to [-1, 1] as every constant is
  // Whether a partial sum can leave [0, 1]; when it cannot, holding it to [-1, 1] after each step
  // changes nothing and is skipped.
  bool hold = true;
};

TapSumPlan MakeTapSumPlan(const RasterState& state) {
  const TapSumForm& form = state.pixelShader->tapSumForm;
  TapSumPlan plan;
  plan.taps = form.taps;
  // The largest texel value a tap reads (255 as the interpreter scales it), and the largest partial
  // sum by the same steps: rounding is monotonic, so no pixel's sum can pass it.
  const float top = static_cast<float>(255) * (1.0f / 255.0f);
  float bound[4] = {};
  bool negative = false;
  for (int k = 0; k < form.taps; ++k) {
    plan.stage[k] = form.stage[k];
    for (int c = 0; c < 4; ++c) {
      const float w = std::clamp(state.psConst[form.constant[k]][c], -1.0f, 1.0f);
      plan.weight[k][c] = w;
      if (!(w >= 0.0f)) negative = true;  // NaN included
      bound[c] = k == 0 ? top * w : top * w + bound[c];
    }
  }
  plan.hold = negative;
  for (float b : bound)
    if (!(b <= 1.0f)) plan.hold = true;
  return plan;
}

// texels[k] holds tap k's texels for the span (kSpan entries, those past n initialised); out gets n
// pixels.
template <int Taps, bool Hold>
void TapSumSpan(const TapSumPlan& plan, const uint32_t (*texels)[kSpan], int n, uint32_t* out) {
  const __m128i low = _mm_set1_epi32(255);
  const __m128 scale = _mm_set1_ps(1.0f / 255.0f);
  const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f);
  const __m128 zero = _mm_setzero_ps(), full = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
  __m128 weight[4][4];
  for (int k = 0; k < Taps; ++k)
    for (int c = 0; c < 4; ++c) weight[k][c] = _mm_set1_ps(plan.weight[k][c]);
  alignas(16) uint32_t packed[kSpan];
  for (int i = 0; i < n; i += 4) {
    __m128 sum[4] = {zero, zero, zero, zero};
    for (int k = 0; k < Taps; ++k) {
      const __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(texels[k] + i));
      // r, g, b, a as the interpreter reads them: the byte times 1/255.
      const __m128 channel[4] = {
          _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 16), low)), scale),
          _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 8), low)), scale),
          _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(v, low)), scale),
          _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(v, 24)), scale),
      };
      for (int c = 0; c < 4; ++c) {
        const __m128 product = _mm_mul_ps(channel[c], weight[k][c]);
        sum[c] = k == 0 ? product : _mm_add_ps(product, sum[c]);
        // std::min(std::max(x, lo), hi), NaN passing through as it does there.
        if (Hold) sum[c] = _mm_min_ps(hi, _mm_max_ps(lo, sum[c]));
      }
    }
    __m128i byte[4];
    for (int c = 0; c < 4; ++c)
      byte[c] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_max_ps(sum[c], zero), hi), full), half));
    const __m128i colour = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(byte[3], 24), _mm_slli_epi32(byte[0], 16)),
                                        _mm_or_si128(_mm_slli_epi32(byte[1], 8), byte[2]));
    _mm_store_si128(reinterpret_cast<__m128i*>(packed + i), colour);
  }
  std::memcpy(out, packed, sizeof(uint32_t) * static_cast<size_t>(n));
}

// TapSumSpan eight pixels at a time: the same operations in the same order, on AVX2 registers (no fused
// multiply-add, which would round differently).
template <int Taps, bool Hold>
__attribute__((target("avx2"))) void TapSumSpanWide(const TapSumPlan& plan, const uint32_t (*texels)[kSpan], int n,
                                                    uint32_t* out) {
  // Shuffle controls taking byte c of every pixel to the bottom of its lane, the rest zero.
  const char z = -128;
  const __m256i red = _mm256_setr_epi8(2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z,  //
                                       2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z);
  const __m256i green = _mm256_setr_epi8(1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z,  //
                                         1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z);
  const __m256i blue = _mm256_setr_epi8(0, z, z, z, 4, z, z, z, 8, z, z, z, 12, z, z, z,  //
                                        0, z, z, z, 4, z, z, z, 8, z, z, z, 12, z, z, z);
  const __m256 scale = _mm256_set1_ps(1.0f / 255.0f);
  const __m256 lo = _mm256_set1_ps(-1.0f), hi = _mm256_set1_ps(1.0f);
  const __m256 zero = _mm256_setzero_ps(), full = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
  __m256 weight[4][4];
  for (int k = 0; k < Taps; ++k)
    for (int c = 0; c < 4; ++c) weight[k][c] = _mm256_set1_ps(plan.weight[k][c]);
  alignas(32) uint32_t packed[kSpan];
  for (int i = 0; i < n; i += 8) {
    __m256 sum[4] = {zero, zero, zero, zero};
    for (int k = 0; k < Taps; ++k) {
      const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels[k] + i));
      // Each channel's byte moved to the bottom of its pixel's lane in one shuffle.
      const __m256 channel[4] = {
          _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, red)), scale),
          _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, green)), scale),
          _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, blue)), scale),
          _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(v, 24)), scale),
      };
      for (int c = 0; c < 4; ++c) {
        const __m256 product = _mm256_mul_ps(channel[c], weight[k][c]);
        sum[c] = k == 0 ? product : _mm256_add_ps(product, sum[c]);
        if (Hold) sum[c] = _mm256_min_ps(hi, _mm256_max_ps(lo, sum[c]));
      }
    }
    __m256i byte[4];
    for (int c = 0; c < 4; ++c)
      byte[c] = _mm256_cvttps_epi32(
          _mm256_add_ps(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(sum[c], zero), hi), full), half));
    const __m256i colour =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(byte[3], 24), _mm256_slli_epi32(byte[0], 16)),
                        _mm256_or_si256(_mm256_slli_epi32(byte[1], 8), byte[2]));
    _mm256_store_si256(reinterpret_cast<__m256i*>(packed + i), colour);
  }
  std::memcpy(out, packed, sizeof(uint32_t) * static_cast<size_t>(n));
}

// ----------------------------------------------------------------------------------------------------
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
std::atomic<uint64_t> planeBatches{0};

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

thread_local TapPlaneCache tapPlaneCache;

// Where a tap's values for a span come from: its planes (r from planes, g, b and a each stride floats
// further), or else its texels.
struct TapSource {
  const float* planes = nullptr;
  int stride = 0;
  const uint32_t* texels = nullptr;
};

// The tap sums of TapSumSpan, each tap from planes or texels (both readable to the next multiple of four, of
// eight for the wide loop, past n): texels are read as the interpreter reads them, the byte times 1/255, the
// value the planes hold.
template <int Taps, bool Hold>
void TapSumSourcesSpan(const TapSumPlan& plan, const TapSource* taps, int n, uint32_t* out) {
  const __m128i low = _mm_set1_epi32(255);
  const __m128 scale = _mm_set1_ps(1.0f / 255.0f);
  const __m128 lo = _mm_set1_ps(-1.0f), hi = _mm_set1_ps(1.0f);
  const __m128 zero = _mm_setzero_ps(), full = _mm_set1_ps(255.0f), half = _mm_set1_ps(0.5f);
  __m128 weight[4][kPlaneLanes];
  for (int k = 0; k < Taps; ++k)
    for (int c = 0; c < kPlaneLanes; ++c) weight[k][c] = _mm_set1_ps(plan.weight[k][c]);
  alignas(16) uint32_t packed[kSpan];
  for (int i = 0; i < n; i += 4) {
    __m128 sum[kPlaneLanes];
    for (int k = 0; k < Taps; ++k) {
      __m128 channel[kPlaneLanes];
      if (taps[k].planes) {
        for (int c = 0; c < kPlaneLanes; ++c) channel[c] = _mm_loadu_ps(taps[k].planes + c * taps[k].stride + i);
      } else {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(taps[k].texels + i));
        channel[0] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 16), low)), scale);
        channel[1] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(_mm_srli_epi32(v, 8), low)), scale);
        channel[2] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_and_si128(v, low)), scale);
        channel[3] = _mm_mul_ps(_mm_cvtepi32_ps(_mm_srli_epi32(v, 24)), scale);
      }
      for (int c = 0; c < kPlaneLanes; ++c) {
        const __m128 product = _mm_mul_ps(channel[c], weight[k][c]);
        sum[c] = k == 0 ? product : _mm_add_ps(product, sum[c]);
        if (Hold) sum[c] = _mm_min_ps(hi, _mm_max_ps(lo, sum[c]));
      }
    }
    __m128i byte[kPlaneLanes];
    for (int c = 0; c < kPlaneLanes; ++c)
      byte[c] = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_min_ps(_mm_max_ps(sum[c], zero), hi), full), half));
    const __m128i colour = _mm_or_si128(_mm_or_si128(_mm_slli_epi32(byte[3], 24), _mm_slli_epi32(byte[0], 16)),
                                        _mm_or_si128(_mm_slli_epi32(byte[1], 8), byte[2]));
    _mm_store_si128(reinterpret_cast<__m128i*>(packed + i), colour);
  }
  std::memcpy(out, packed, sizeof(uint32_t) * static_cast<size_t>(n));
}

// The same eight pixels at a time on AVX2 registers (no fused multiply-add, which would round differently).
template <int Taps, bool Hold>
__attribute__((target("avx2"))) void TapSumSourcesSpanWide(const TapSumPlan& plan, const TapSource* taps, int n,
                                                           uint32_t* out) {
  // Shuffle controls taking byte c of every pixel to the bottom of its lane, the rest zero.
  const char z = -128;
  const __m256i red = _mm256_setr_epi8(2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z,  //
                                       2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z);
  const __m256i green = _mm256_setr_epi8(1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z,  //
                                         1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z);
  const __m256i blue = _mm256_setr_epi8(0, z, z, z, 4, z, z, z, 8, z, z, z, 12, z, z, z,  //
                                        0, z, z, z, 4, z, z, z, 8, z, z, z, 12, z, z, z);
  const __m256 scale = _mm256_set1_ps(1.0f / 255.0f);
  const __m256 lo = _mm256_set1_ps(-1.0f), hi = _mm256_set1_ps(1.0f);
  const __m256 zero = _mm256_setzero_ps(), full = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
  __m256 weight[4][kPlaneLanes];
  for (int k = 0; k < Taps; ++k)
    for (int c = 0; c < kPlaneLanes; ++c) weight[k][c] = _mm256_set1_ps(plan.weight[k][c]);
  alignas(32) uint32_t packed[kSpan];
  for (int i = 0; i < n; i += 8) {
    __m256 sum[kPlaneLanes];
    for (int k = 0; k < Taps; ++k) {
      __m256 channel[kPlaneLanes];
      if (taps[k].planes) {
        for (int c = 0; c < kPlaneLanes; ++c) channel[c] = _mm256_loadu_ps(taps[k].planes + c * taps[k].stride + i);
      } else {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(taps[k].texels + i));
        channel[0] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, red)), scale);
        channel[1] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, green)), scale);
        channel[2] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, blue)), scale);
        channel[3] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(v, 24)), scale);
      }
      for (int c = 0; c < kPlaneLanes; ++c) {
        const __m256 product = _mm256_mul_ps(channel[c], weight[k][c]);
        sum[c] = k == 0 ? product : _mm256_add_ps(product, sum[c]);
        if (Hold) sum[c] = _mm256_min_ps(hi, _mm256_max_ps(lo, sum[c]));
      }
    }
    __m256i byte[kPlaneLanes];
    for (int c = 0; c < kPlaneLanes; ++c)
      byte[c] = _mm256_cvttps_epi32(
          _mm256_add_ps(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(sum[c], zero), hi), full), half));
    const __m256i colour =
        _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(byte[3], 24), _mm256_slli_epi32(byte[0], 16)),
                        _mm256_or_si256(_mm256_slli_epi32(byte[1], 8), byte[2]));
    _mm256_store_si256(reinterpret_cast<__m256i*>(packed + i), colour);
  }
  std::memcpy(out, packed, sizeof(uint32_t) * static_cast<size_t>(n));
}

// TapSumSourcesSpan for any plan, four lanes at a time.
void TapSumSourcesSpanNarrow(const TapSumPlan& plan, const TapSource* taps, int n, uint32_t* out) {
  using Span = void (*)(const TapSumPlan&, const TapSource*, int, uint32_t*);
  static constexpr Span kSpans[2][4] = {
      {TapSumSourcesSpan<1, false>, TapSumSourcesSpan<2, false>, TapSumSourcesSpan<3, false>,
       TapSumSourcesSpan<4, false>},
      {TapSumSourcesSpan<1, true>, TapSumSourcesSpan<2, true>, TapSumSourcesSpan<3, true>,
       TapSumSourcesSpan<4, true>}};
  kSpans[plan.hold ? 1 : 0][plan.taps - 1](plan, taps, n, out);
}

// One tap-sum group of a blur run over a span: its plan, where its taps come from, and whether it stores its
// colours (the first group) or adds them, saturating, onto those before it.
struct RunGroup {
  const TapSumPlan* plan = nullptr;
  TapSource taps[4];
  bool stores = false;
  bool uniform = false;  // each tap weighs r, g, b and a alike
};

// A run's groups over a span of n pixels, eight pixels at a time through every group: each group's sums as
// TapSumSourcesSpanWide makes them, rounded to bytes, then stored or added onto acc as the additive blend
// adds (acc holds the target's pixels on entry when the first group adds; it is readable to the next
// multiple of eight past n).
__attribute__((target("avx2"))) void TapSumRunSpanWide(const RunGroup* groups, int count, int n, uint32_t* acc) {
  const char z = -128;
  const __m256i red = _mm256_setr_epi8(2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z,  //
                                       2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z);
  const __m256i green = _mm256_setr_epi8(1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z,  //
                                         1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z);
  const __m256i blue = _mm256_setr_epi8(0, z, z, z, 4, z, z, z, 8, z, z, z, 12, z, z, z,  //
                                        0, z, z, z, 4, z, z, z, 8, z, z, z, 12, z, z, z);
  const __m256 scale = _mm256_set1_ps(1.0f / 255.0f);
  const __m256 lo = _mm256_set1_ps(-1.0f), hi = _mm256_set1_ps(1.0f);
  const __m256 zero = _mm256_setzero_ps(), full = _mm256_set1_ps(255.0f), half = _mm256_set1_ps(0.5f);
  for (int i = 0; i < n; i += 8) {
    __m256i colour = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(acc + i));
    for (int g = 0; g < count; ++g) {
      const RunGroup& group = groups[g];
      const TapSumPlan& plan = *group.plan;
      __m256 sum[kPlaneLanes] = {zero, zero, zero, zero};  // every plan has a tap
      for (int k = 0; k < plan.taps; ++k) {
        const TapSource& tap = group.taps[k];
        __m256 channel[kPlaneLanes];
        if (tap.planes) {
          for (int c = 0; c < kPlaneLanes; ++c) channel[c] = _mm256_loadu_ps(tap.planes + c * tap.stride + i);
        } else {
          const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tap.texels + i));
          channel[0] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, red)), scale);
          channel[1] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, green)), scale);
          channel[2] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(v, blue)), scale);
          channel[3] = _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_srli_epi32(v, 24)), scale);
        }
        if (group.uniform) {
          const __m256 w = _mm256_set1_ps(plan.weight[k][0]);
          for (int c = 0; c < kPlaneLanes; ++c) {
            const __m256 product = _mm256_mul_ps(channel[c], w);
            sum[c] = k == 0 ? product : _mm256_add_ps(product, sum[c]);
          }
        } else {
          for (int c = 0; c < kPlaneLanes; ++c) {
            const __m256 product = _mm256_mul_ps(channel[c], _mm256_set1_ps(plan.weight[k][c]));
            sum[c] = k == 0 ? product : _mm256_add_ps(product, sum[c]);
          }
        }
        if (plan.hold)
          for (int c = 0; c < kPlaneLanes; ++c) sum[c] = _mm256_min_ps(hi, _mm256_max_ps(lo, sum[c]));
      }
      __m256i byte[kPlaneLanes];
      for (int c = 0; c < kPlaneLanes; ++c)
        byte[c] = _mm256_cvttps_epi32(
            _mm256_add_ps(_mm256_mul_ps(_mm256_min_ps(_mm256_max_ps(sum[c], zero), hi), full), half));
      const __m256i bytes =
          _mm256_or_si256(_mm256_or_si256(_mm256_slli_epi32(byte[3], 24), _mm256_slli_epi32(byte[0], 16)),
                          _mm256_or_si256(_mm256_slli_epi32(byte[1], 8), byte[2]));
      colour = group.stores ? bytes : _mm256_adds_epu8(colour, bytes);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(acc + i), colour);
  }
}

// TapSumRunSpanWide sixteen pixels at a time on AVX-512 registers; the last few lanes are masked, so that
// nothing is read past n. (GCC 12's own AVX-512 headers start some registers undefined on purpose, which its
// uninitialised-value warnings take for a fault.)
// AVX-512 brings fused multiply-add with it, which the compiler may form from a product and a sum; it
// rounds once where the other loops round twice, so it is kept off here.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define TAP_SUM_512 __attribute__((target("avx512f,avx512bw"), optimize("fp-contract=off")))
#else
#define TAP_SUM_512 __attribute__((target("avx512f,avx512bw")))
#endif
TAP_SUM_512 void TapSumRunSpan512(const RunGroup* groups, int count, int n, uint32_t* acc) {
#if defined(__clang__)
#pragma clang fp contract(off)
#endif
  // Shuffle controls taking byte c of every pixel to the bottom of its lane, the rest zero.
  const char z = -128;
  const __m512i red = _mm512_broadcast_i32x4(_mm_setr_epi8(2, z, z, z, 6, z, z, z, 10, z, z, z, 14, z, z, z));
  const __m512i green = _mm512_broadcast_i32x4(_mm_setr_epi8(1, z, z, z, 5, z, z, z, 9, z, z, z, 13, z, z, z));
  const __m512i blue = _mm512_broadcast_i32x4(_mm_setr_epi8(0, z, z, z, 4, z, z, z, 8, z, z, z, 12, z, z, z));
  const __m512 scale = _mm512_set1_ps(1.0f / 255.0f);
  const __m512 lo = _mm512_set1_ps(-1.0f), hi = _mm512_set1_ps(1.0f);
  const __m512 zero = _mm512_setzero_ps(), full = _mm512_set1_ps(255.0f), half = _mm512_set1_ps(0.5f);
  for (int i = 0; i < n; i += 16) {
    const __mmask16 lanes = n - i >= 16 ? static_cast<__mmask16>(0xFFFF) : static_cast<__mmask16>((1u << (n - i)) - 1);
    __m512i colour = _mm512_maskz_loadu_epi32(lanes, acc + i);
    for (int g = 0; g < count; ++g) {
      const RunGroup& group = groups[g];
      const TapSumPlan& plan = *group.plan;
      __m512 sum[kPlaneLanes] = {zero, zero, zero, zero};  // every plan has a tap
      for (int k = 0; k < plan.taps; ++k) {
        const TapSource& tap = group.taps[k];
        __m512 channel[kPlaneLanes];
        if (tap.planes) {
          for (int c = 0; c < kPlaneLanes; ++c) channel[c] = _mm512_maskz_loadu_ps(lanes, tap.planes + c * tap.stride + i);
        } else {
          const __m512i v = _mm512_maskz_loadu_epi32(lanes, tap.texels + i);
          channel[0] = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_shuffle_epi8(v, red)), scale);
          channel[1] = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_shuffle_epi8(v, green)), scale);
          channel[2] = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_shuffle_epi8(v, blue)), scale);
          channel[3] = _mm512_mul_ps(_mm512_cvtepi32_ps(_mm512_srli_epi32(v, 24)), scale);
        }
        if (group.uniform) {
          const __m512 w = _mm512_set1_ps(plan.weight[k][0]);
          for (int c = 0; c < kPlaneLanes; ++c) {
            const __m512 product = _mm512_mul_ps(channel[c], w);
            sum[c] = k == 0 ? product : _mm512_add_ps(product, sum[c]);
          }
        } else {
          for (int c = 0; c < kPlaneLanes; ++c) {
            const __m512 product = _mm512_mul_ps(channel[c], _mm512_set1_ps(plan.weight[k][c]));
            sum[c] = k == 0 ? product : _mm512_add_ps(product, sum[c]);
          }
        }
        // As the narrower loops hold them: min(max(x, -1), 1) with a NaN passing through.
        if (plan.hold)
          for (int c = 0; c < kPlaneLanes; ++c) sum[c] = _mm512_min_ps(hi, _mm512_max_ps(lo, sum[c]));
      }
      __m512i byte[kPlaneLanes];
      for (int c = 0; c < kPlaneLanes; ++c)
        byte[c] = _mm512_cvttps_epi32(
            _mm512_add_ps(_mm512_mul_ps(_mm512_min_ps(_mm512_max_ps(sum[c], zero), hi), full), half));
      const __m512i bytes =
          _mm512_or_si512(_mm512_or_si512(_mm512_slli_epi32(byte[3], 24), _mm512_slli_epi32(byte[0], 16)),
                          _mm512_or_si512(_mm512_slli_epi32(byte[1], 8), byte[2]));
      colour = group.stores ? bytes : _mm512_adds_epu8(colour, bytes);
    }
    _mm512_mask_storeu_epi32(acc + i, lanes, colour);
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
#undef TAP_SUM_512

// ----------------------------------------------------------------------------------------------------
// Triangle setup.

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

bool UsesArg(DWORD op, DWORD arg1, DWORD arg2, DWORD which) {
  if (op == D3DTOP_DISABLE) return false;
  bool one = (arg1 & D3DTA_SELECTMASK) == which, two = (arg2 & D3DTA_SELECTMASK) == which;
  if (op == D3DTOP_SELECTARG1) return one;
  if (op == D3DTOP_SELECTARG2) return two;
  return one || two;
}

Pipeline MakePipeline(const RasterState& state) {
  Pipeline p;
  p.state = &state;
  p.fastBlend = !GeneralPathsOnly();
  p.wide = WidePaths();
  if (p.fastBlend) p.additive = AdditiveFactor(state);
  for (int s = 0; s < kMaxStages; ++s) {
    const StageState& st = state.stages[s];
    Sampler& sm = p.samplers[s];
    sm.texture = state.textures[s].bits ? &state.textures[s] : nullptr;
    sm.addressU = st.addressU;
    sm.addressV = st.addressV;
    sm.border = st.borderColor;
    sm.linear = (st.minified ? st.minFilter : st.magFilter) >= D3DTEXF_LINEAR;
    sm.shortcuts = !GeneralPathsOnly();
    p.coordSet[s] = static_cast<int>(st.texCoordIndex & 0xFFFF) % kMaxTexCoords;
  }
  p.opaqueTarget = state.target.format == D3DFMT_X8R8G8B8;
  p.target32 = state.target.format == D3DFMT_A8R8G8B8 || state.target.format == D3DFMT_X8R8G8B8;
  if (state.pixelShader) {
    const ShaderProgram& prog = *state.pixelShader;
    p.diffuseNeeded = false;
    const bool ps14 = prog.minor >= 4;
    for (const auto& ins : prog.code) {
      // ps.1.0-1.3 sample coordinate set N into tN (and may read tN as a coordinate); ps.1.4 reads
      // coordinates through t registers only.
      if (!ps14 && ins.opcode == kOpTex) p.coordNeeded[ins.dest.index] = true;
      for (int k = 0; k < ins.sourceCount; ++k) {
        const SourceOperand& src = ins.source[k];
        if (src.type == kRegInput) p.diffuseNeeded = true;
        if (src.type == kRegTexture) p.coordNeeded[src.index] = true;
      }
    }
    // ps.1.x tN is coordinate set N; the stage's coordinate index is not applied.
    for (int s = 0; s < kMaxStages; ++s) p.coordSet[s] = s;
    if (!ps14) {
      bool readAsRegister[4] = {}, sampled[4] = {};
      for (const auto& ins : prog.code) {
        for (int k = 0; k < ins.sourceCount; ++k)
          if (ins.source[k].type == kRegTexture && !sampled[ins.source[k].index]) readAsRegister[ins.source[k].index] = true;
        if (ins.opcode == kOpTex) sampled[ins.dest.index] = true;
      }
      for (int t = 0; t < 4; ++t) p.affineSampled[t] = sampled[t] && !readAsRegister[t] && AffineSampler(p.samplers[t]);
    }
    if (prog.tapSum && !GeneralPathsOnly()) {
      p.tapSum = true;
      for (int k = 0; k < prog.tapSumForm.taps; ++k) p.tapSum &= p.affineSampled[prog.tapSumForm.stage[k]];
      if (p.tapSum) p.tapSumPlan = MakeTapSumPlan(state);
    }
    return p;
  }
  for (int s = 0; s < kMaxStages; ++s) {
    const StageState& st = state.stages[s];
    if (st.colorOp == D3DTOP_DISABLE) break;
    p.stageCount = s + 1;
    p.stageTexture[s] = (UsesArg(st.colorOp, st.colorArg1, st.colorArg2, D3DTA_TEXTURE) ||
                                          UsesArg(st.alphaOp, st.alphaArg1, st.alphaArg2, D3DTA_TEXTURE)) &&
                        p.samplers[s].texture != nullptr;
    if (p.stageTexture[s]) p.coordNeeded[p.coordSet[s]] = true;
  }
  p.untextured = std::none_of(p.stageTexture, p.stageTexture + p.stageCount, [](bool t) { return t; });
  const StageState& s0 = state.stages[0];
  auto plain = [](DWORD arg) { return (arg & ~D3DTA_SELECTMASK) == 0; };
  auto isTexModDiffuse = [&](DWORD op, DWORD a1, DWORD a2) {
    if (!plain(a1) || !plain(a2)) return false;
    if (op == D3DTOP_SELECTARG1) return a1 == D3DTA_TEXTURE;
    if (op == D3DTOP_SELECTARG2) return a2 == D3DTA_TEXTURE;
    if (op != D3DTOP_MODULATE) return false;
    auto diffuseLike = [](DWORD a) { return a == D3DTA_DIFFUSE || a == D3DTA_CURRENT; };
    return (a1 == D3DTA_TEXTURE && diffuseLike(a2)) || (a2 == D3DTA_TEXTURE && diffuseLike(a1));
  };
  const TextureView& t0 = state.textures[0];
  p.singleStage = p.stageCount == 1 && t0.bits && Format32(t0.format) && FastAddress(s0.addressU) &&
                  FastAddress(s0.addressV) && isTexModDiffuse(s0.colorOp, s0.colorArg1, s0.colorArg2) &&
                  isTexModDiffuse(s0.alphaOp, s0.alphaArg1, s0.alphaArg2);
  p.modulateColor = s0.colorOp == D3DTOP_MODULATE;
  p.modulateAlpha = s0.alphaOp == D3DTOP_MODULATE;
  p.copyEligible = p.stageCount == 1 && t0.bits && p.target32 && !state.alphaTest &&
                   (t0.format == D3DFMT_A8R8G8B8 || t0.format == D3DFMT_X8R8G8B8) &&
                   isTexModDiffuse(s0.colorOp, s0.colorArg1, s0.colorArg2) &&
                   isTexModDiffuse(s0.alphaOp, s0.alphaArg1, s0.alphaArg2);
  return p;
}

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

// The spans and texels of the rows a thread draws (see DrawBatch::Flush).
thread_local SpanData bandSpan;
alignas(16) thread_local uint32_t bandTexels[kMaxStages][kSpan];
thread_local std::optional<PixelShaderRunner> bandShader;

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

// A perspective span's start and steps along it for the reciprocal depth and the texture coordinates of the
// single stage, in single precision as Interpolate has them.
struct PerspectivePlanes {
  float r0, rs, u0, us, v0, vs;
};

__attribute__((target("avx2"))) uint64_t PerspectiveTapsWide(const TextureView& tex, const Axis& ax, const Axis& ay,
                                                             const PerspectivePlanes& q, int n, BilerpTaps& taps,
                                                             float* fu, float* fv);

// The single stage in perspective, filtered from a 32-bit texture: the coordinates Interpolate gives its one
// set, scaled as SampleSpan scales them, worked out by the same single-precision steps and handed straight to
// Sample32's filtered shortcut, rather than laid out in the span's arrays and read back twice. False (nothing
// sampled) where SampleSpan would not take that shortcut.
bool PerspectiveLinearSpan(const Pipeline& p, const Triangle& t, int y, int x0, int n, uint32_t* out) {
  const Sampler& s = p.samplers[0];
  const TextureView* tex = s.texture;
  if (n <= 0 || !s.linear || !s.shortcuts || !tex || !tex->bits || !Format32(tex->format) ||
      !FastAddress(s.addressU) || !FastAddress(s.addressV) || !TapsFit(*tex))
    return false;
  const double dx = x0 - t.refX, dy = y - t.refY;
  const int set = p.coordSet[0];
  auto at = [&](const Plane& pl) { return static_cast<float>(pl.base + pl.ddx * dx + pl.ddy * dy); };
  const Plane& pu = t.attr[kAttrTex + 2 * set];
  const Plane& pv = t.attr[kAttrTex + 2 * set + 1];
  const PerspectivePlanes q{at(t.rhw), static_cast<float>(t.rhw.ddx), at(pu), static_cast<float>(pu.ddx),
                            at(pv),    static_cast<float>(pv.ddx)};
  const Axis ax{tex->width, s.addressU == D3DTADDRESS_WRAP, (tex->width & (tex->width - 1)) == 0};
  const Axis ay{tex->height, s.addressV == D3DTADDRESS_WRAP, (tex->height & (tex->height - 1)) == 0};
  alignas(32) float fu[kSpan], fv[kSpan];
  if (WidePaths() && (!ax.wrap || ax.pow2) && (!ay.wrap || ay.pow2)) {
    BilerpTaps taps;
    const uint64_t apart = PerspectiveTapsWide(*tex, ax, ay, q, n, taps, fu, fv);
    FinishTaps(*tex, ax, ay, n, taps, apart, fu, fv, out);
    return true;
  }
  const __m128 r0 = _mm_set1_ps(q.r0), rs = _mm_set1_ps(q.rs), u0 = _mm_set1_ps(q.u0), us = _mm_set1_ps(q.us),
               v0 = _mm_set1_ps(q.v0), vs = _mm_set1_ps(q.vs);
  const __m128 width = _mm_set1_ps(static_cast<float>(tex->width)), height = _mm_set1_ps(static_cast<float>(tex->height));
  const __m128 half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();
  const __m128 lanes = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
  const __m128i lanesInt = _mm_setr_epi32(0, 1, 2, 3), count = _mm_set1_epi32(n);
  auto coords = [&](int i, __m128& u, __m128& v) {
    const __m128 index = _mm_add_ps(_mm_set1_ps(static_cast<float>(i)), lanes);
    const __m128 r = _mm_add_ps(r0, _mm_mul_ps(rs, index));
    const __m128 w = _mm_andnot_ps(_mm_cmpeq_ps(r, zero), _mm_div_ps(one, r));
    // Lanes past n read 0, as SampleSpan leaves them.
    const __m128 live = _mm_castsi128_ps(_mm_cmpgt_epi32(count, _mm_add_epi32(_mm_set1_epi32(i), lanesInt)));
    u = _mm_and_ps(live, _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(_mm_add_ps(u0, _mm_mul_ps(us, index)), w), width), half));
    v = _mm_and_ps(live, _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(_mm_add_ps(v0, _mm_mul_ps(vs, index)), w), height), half));
    _mm_store_ps(fu + i, u);
    _mm_store_ps(fv + i, v);
  };
  TapsSpan(*tex, ax, ay, n, coords, fu, fv, out);
  return true;
}

void ShadeFixed(const Pipeline& p, int n, SpanData& d, uint32_t (*texels)[kSpan]) {
  const RasterState& st = *p.state;
  for (int s = 0; s < p.stageCount; ++s)
    if (p.stageTexture[s]) SampleSpan(p.samplers[s], d.coords[p.coordSet[s]][0], d.coords[p.coordSet[s]][1], n, texels[s]);
  for (int i = 0; i < n; ++i) {
    const uint32_t diffuse = d.diffuse[i];
    uint32_t current = diffuse;
    for (int s = 0; s < p.stageCount; ++s) {
      const StageState& ss = st.stages[s];
      const uint32_t tex = p.stageTexture[s] ? texels[s][i] : 0xFFFFFFFFu;
      const uint32_t c1 = ArgValue(ss.colorArg1, diffuse, current, tex, st.textureFactor);
      const uint32_t c2 = ArgValue(ss.colorArg2, diffuse, current, tex, st.textureFactor);
      uint32_t rgb = 0;
      for (int shift = 0; shift < 24; shift += 8) rgb |= OpChannel(ss.colorOp, Channel(c1, shift), Channel(c2, shift)) << shift;
      uint32_t alpha;
      if (ss.alphaOp == D3DTOP_DISABLE) {
        alpha = current >> 24;
      } else {
        const uint32_t a1 = ArgValue(ss.alphaArg1, diffuse, current, tex, st.textureFactor);
        const uint32_t a2 = ArgValue(ss.alphaArg2, diffuse, current, tex, st.textureFactor);
        alpha = OpChannel(ss.alphaOp, a1 >> 24, a2 >> 24);
      }
      current = alpha << 24 | rgb;
    }
    d.color[i] = current;
  }
}

// Colours stored as they are, with an opaque target's alpha bytes set; four at a time.
inline void StoreSpan32(const uint32_t* src, uint32_t* dst, int n, bool opaqueTarget) {
  const __m128i alphaBits = _mm_set1_epi32(opaqueTarget ? static_cast<int>(0xFF000000u) : 0);
  int i = 0;
  for (; i + 4 <= n; i += 4)
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                     _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i)), alphaBits));
  for (; i < n; ++i) dst[i] = opaqueTarget ? src[i] | 0xFF000000u : src[i];
}

// opaqueColours: every colour of d.color has alpha 0xFF, so that the normal alpha blend gives the colour itself.
void WriteSpan(const Pipeline& p, int y, int x0, int n, SpanData& d, bool opaqueColours = false) {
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
bool NextRowSpan(std::optional<RowWalker>& walker, const Triangle& t, int y, int& x0, int& x1) {
  if (!walker) return RowSpan(t, y, x0, x1);
  const bool any = walker->Span(x0, x1);
  walker->Next();
  return any;
}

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

void ModulateSpan(uint32_t* c, int n, uint32_t diffuse, bool colour, bool alpha);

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

// Whether the single stage gives every pixel of the triangle an alpha of 0xFF: its texels are opaque (see
// Pipeline::sourceOpaque) and the stage keeps their alpha, or multiplies it by an opaque vertex colour. Filtering
// opaque texels gives opaque texels. Only affine triangles: their coordinates stay within their corners'.
inline bool OpaqueColours(const Pipeline& p, const Triangle& t) {
  return p.sourceOpaque && t.affine && t.constantDiffuse && (!p.modulateAlpha || (t.diffuse >> 24) == 0xFF);
}

// The single-stage path: one texture, sampled straight from the planes (the triangle is affine). Only the
// pixels [*from, *from + the count returned) are shaded into d.color (see Pipeline::alphaRows).
int SingleStageSpan(const Pipeline& p, const Triangle& t, int y, int x0, int n, SpanData& d, const AffineSteps& steps,
                    int* from) {
  const int set = p.coordSet[0];
  const int count = SampleAffine(p.state->textures[0], p.samplers[0], t.attr[kAttrTex + 2 * set],
                                 t.attr[kAttrTex + 2 * set + 1], t, y, x0, n, d.color, &steps, p.alphaRows, from);
  ModulateSpan(d.color, count, t.diffuse, p.modulateColor, p.modulateAlpha);
  return count;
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
  // The weights spread over a pixel's four channels as its texels are when unpacked.
  const __m256i full = _mm256_set1_epi32(256);
  const __m256i wyB = WeightPairWide(wy), wyA = WeightPairWide(_mm256_sub_epi32(full, wy));
  const __m256i wxB = WeightPairWide(wxUsed), wxA = WeightPairWide(_mm256_sub_epi32(full, wxUsed));
  const __m256i zero = _mm256_setzero_si256();
  const __m256i lo =
      LerpWide(LerpWide(_mm256_unpacklo_epi8(t00, zero), _mm256_unpacklo_epi8(t01, zero), _mm256_unpacklo_epi32(wyA, wyA),
                        _mm256_unpacklo_epi32(wyB, wyB)),
               LerpWide(_mm256_unpacklo_epi8(t10, zero), _mm256_unpacklo_epi8(t11, zero), _mm256_unpacklo_epi32(wyA, wyA),
                        _mm256_unpacklo_epi32(wyB, wyB)),
               _mm256_unpacklo_epi32(wxA, wxA), _mm256_unpacklo_epi32(wxB, wxB));
  const __m256i hi =
      LerpWide(LerpWide(_mm256_unpackhi_epi8(t00, zero), _mm256_unpackhi_epi8(t01, zero), _mm256_unpackhi_epi32(wyA, wyA),
                        _mm256_unpackhi_epi32(wyB, wyB)),
               LerpWide(_mm256_unpackhi_epi8(t10, zero), _mm256_unpackhi_epi8(t11, zero), _mm256_unpackhi_epi32(wyA, wyA),
                        _mm256_unpackhi_epi32(wyB, wyB)),
               _mm256_unpackhi_epi32(wxA, wxA), _mm256_unpackhi_epi32(wxB, wxB));
  __m256i sampled = _mm256_packus_epi16(lo, hi);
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
  __attribute__((target("avx2"))) void WalkWide(const Triangle& t, int yFirst, int yLast, EdgeStep left, EdgeStep other,
                                                EdgeStep right) {
    const EdgeStep edges[3] = {left, other, right};
    __m256i q[3], r[3], below[3], div[3], dq[3], dr[3];
    for (int i = 0; i < 3; ++i) {
      EdgeStep e = edges[i];
      alignas(32) int64_t qs[4], rs[4];
      for (int j = 0; j < 4; ++j) {
        qs[j] = e.q, rs[j] = e.r;
        NextRow(e);
      }
      q[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(qs));
      r[i] = _mm256_load_si256(reinterpret_cast<const __m256i*>(rs));
      // Four rows' growth of the numerator, as a quotient and remainder.
      const EdgeStep& s0 = edges[i];
      const int64_t grow = 4 * (s0.dq * s0.div + s0.dr);
      const int64_t q4 = FloorDiv(grow, s0.div);
      div[i] = _mm256_set1_epi64x(s0.div);
      below[i] = _mm256_set1_epi64x(s0.div - 1);
      dq[i] = _mm256_set1_epi64x(q4);
      dr[i] = _mm256_set1_epi64x(grow - q4 * s0.div);
    }
    const __m256i xMin = _mm256_set1_epi64x(t.xMin), xMax = _mm256_set1_epi64x(t.xMax), zero = _mm256_setzero_si256();
    const __m256i low32 = _mm256_setr_epi32(0, 2, 4, 6, 0, 2, 4, 6);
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
      __m256i lo = _mm256_sub_epi64(zero, q[0]), hi = q[2];
      lo = _mm256_blendv_epi8(lo, xMin, _mm256_cmpgt_epi64(xMin, lo));
      hi = _mm256_blendv_epi8(hi, xMax, _mm256_cmpgt_epi64(hi, xMax));
      if (TwoLeft) {
        const __m256i o = _mm256_sub_epi64(zero, q[1]);
        lo = _mm256_blendv_epi8(lo, o, _mm256_cmpgt_epi64(o, lo));
      } else {
        hi = _mm256_blendv_epi8(hi, q[1], _mm256_cmpgt_epi64(hi, q[1]));
      }
      for (int i = 0; i < 3; ++i) {
        const __m256i sum = _mm256_add_epi64(r[i], dr[i]);
        const __m256i carry = _mm256_cmpgt_epi64(sum, below[i]);  // all ones or none
        r[i] = _mm256_sub_epi64(sum, _mm256_and_si256(div[i], carry));
        q[i] = _mm256_sub_epi64(_mm256_add_epi64(q[i], dq[i]), carry);
      }
      // Both within the triangle's bounds: 32 bits hold them.
      const __m128i lo32 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(lo, low32));
      const __m128i hi32 = _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(hi, low32));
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
// once, the two on one side and the one on the other, so that a row's columns are two comparisons away.
// left: the edge bounding the columns from the left (the column is minus its quotient), right: one bounding
// them from the right, other: the third edge, on the left when TwoLeft.
template <bool TwoLeft, int A>
__attribute__((always_inline)) inline void ThinWalk(ThinBatch& batch, const Triangle& t, int yFirst, int yLast, EdgeStep left, EdgeStep other,
              EdgeStep right) {
  const int64_t xMin = t.xMin, xMax = t.xMax;
  for (int y = yFirst; y <= yLast; ++y) {
    int64_t lo = std::max(xMin, -left.q), hi = std::min(xMax, right.q);
    if (TwoLeft)
      lo = std::max(lo, -other.q);
    else
      hi = std::min(hi, other.q);
    if (lo <= hi) batch.AddRow<A>(y, static_cast<int>(lo), static_cast<int>(hi));
    NextRow(left);
    NextRow(other);
    NextRow(right);
  }
}

// Rows yFirst..yLast of a triangle into the batch. A: its Attributes().
template <int A, bool Wide>
__attribute__((always_inline)) inline void ThinTriangleRows(ThinBatch& batch, const Triangle& t, int yFirst, int yLast) {
  if (!t.rect) {
    // As RowWalker: each edge's k - need over its slope, floored, carried from row to row.
    EdgeStep steps[3];
    int lefts = 0, rights = 0;
    const int64_t py = static_cast<int64_t>(yFirst) * kSubPixel;
    for (int i = 0; i < 3; ++i) {
      const Edge& e = t.edges[i];
      const int64_t num = e.dx * (py - e.ya) + e.dy * e.xa - (e.inclusive ? 0 : 1);
      const int64_t slope = -e.dy * kSubPixel, delta = e.dx * kSubPixel;
      EdgeStep& s = steps[i];
      s.div = slope > 0 ? slope : -slope;
      if (s.div == 0) break;
      s.q = FloorDiv(num, s.div);
      s.r = num - s.q * s.div;
      s.dq = FloorDiv(delta, s.div);
      s.dr = delta - s.dq * s.div;
      (slope > 0 ? lefts : rights) |= 1 << i;
    }
    // The side with two edges gives the one it shares with the other side as `other`.
    auto only = [](int bits) { return bits == 1 ? 0 : bits == 2 ? 1 : 2; };
    if ((lefts | rights) == 7 && (lefts == 1 || lefts == 2 || lefts == 4)) {
      const int l = only(lefts), r1 = only(rights & -rights), r2 = only(rights & (rights - 1));
      if (Wide)
        batch.WalkWide<false, A>(t, yFirst, yLast, steps[l], steps[r1], steps[r2]);
      else
        ThinWalk<false, A>(batch, t, yFirst, yLast, steps[l], steps[r1], steps[r2]);
      return;
    }
    if ((lefts | rights) == 7 && (rights == 1 || rights == 2 || rights == 4)) {
      const int r = only(rights), l1 = only(lefts & -lefts), l2 = only(lefts & (lefts - 1));
      if (Wide)
        batch.WalkWide<true, A>(t, yFirst, yLast, steps[l1], steps[l2], steps[r]);
      else
        ThinWalk<true, A>(batch, t, yFirst, yLast, steps[l1], steps[l2], steps[r]);
      return;
    }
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

// A thin streak's triangle: every row through ThinBatch.
void ThinRows(const Pipeline& p, const Triangle& t, int yFirst, int yLast) {
  ThinBatch batch(p, t);
  using Rows = void (*)(ThinBatch&, const Triangle&, int, int);
  static constexpr Rows kRows[2][4] = {
      {ThinTriangle<3>, ThinTriangle<4>, ThinTriangle<5>, ThinTriangle<6>},
      {ThinTriangleWide<3>, ThinTriangleWide<4>, ThinTriangleWide<5>, ThinTriangleWide<6>}};
  kRows[batch.Wide() ? 1 : 0][std::clamp(batch.Attributes(), 3, 6) - 3](batch, t, yFirst, yLast);
}

// What the spans of one triangle share in StreakRowsWide: the texture's and the target's constants in lanes.
struct StreakShade {
  const uint8_t* texels;
  __m256i pitch, lastX, lastY, pairEnd, opaque, f, alphaBits;
};

// One span of StreakRowsWide from its start a (U, V: where its first pixel drawn starts in 16.16, the kept
// pixels of a span inside the texture) into dst, eight pixels at a time.
__attribute__((target("avx2"), always_inline)) inline void StreakSpanPixels(const StreakShade& k, const AffineStart& a,
                                                                            const AffineSteps& st, int64_t U, int64_t V,
                                                                            int kept, uint32_t* dst) {
  const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), one = _mm256_set1_epi32(1);
  const __m256i zero = _mm256_setzero_si256(), full = _mm256_set1_epi32(256), low = _mm256_set1_epi32(255);
  const __m256i pitch = k.pitch, lastX = k.lastX, lastY = k.lastY, pairEnd = k.pairEnd, opaque = k.opaque;
  const __m256i f = k.f, alphaBits = k.alphaBits;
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
      top = _mm256_add_epi32(_mm256_mullo_epi32(_mm256_srai_epi32(v, 16), pitch), _mm256_slli_epi32(_mm256_srai_epi32(u, 16), 2));
      bottom = _mm256_add_epi32(top, pitch);
    } else {
      // u0 + us * i and v0 + vs * i as SampleAffine lays them out for Sample32, split and clamped as there.
      const __m256 at = _mm256_cvtepi32_ps(index);
      __m256i ix, iy;
      SplitTexelLanesWide(_mm256_add_ps(_mm256_set1_ps(a.u0), _mm256_mul_ps(_mm256_set1_ps(st.us), at)), ix, wx);
      SplitTexelLanesWide(_mm256_add_ps(_mm256_set1_ps(a.v0), _mm256_mul_ps(_mm256_set1_ps(st.vs), at)), iy, wy);
      const __m256i xa = _mm256_min_epi32(_mm256_max_epi32(ix, zero), lastX);
      const __m256i xb = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(ix, one), zero), lastX);
      const __m256i ya = _mm256_min_epi32(_mm256_max_epi32(iy, zero), lastY);
      const __m256i yb = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(iy, one), zero), lastY);
      const __m256i pair = _mm256_min_epi32(xa, pairEnd);
      const __m256i onRight = _mm256_and_si256(_mm256_cmpgt_epi32(xa, pair), full);
      wx = _mm256_blendv_epi8(onRight, wx, _mm256_cmpeq_epi32(xb, _mm256_add_epi32(xa, one)));
      const __m256i column = _mm256_slli_epi32(pair, 2);
      top = _mm256_add_epi32(_mm256_mullo_epi32(ya, pitch), column);
      bottom = _mm256_add_epi32(_mm256_mullo_epi32(yb, pitch), column);
    }
    __m256i t00, t10, t01, t11;
    TexelColumnsGathered(k.texels, _mm256_and_si256(top, inside), t00, t10);
    TexelColumnsGathered(k.texels, _mm256_and_si256(bottom, inside), t01, t11);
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
    const __m256i sampled = _mm256_or_si256(_mm256_packus_epi16(lo, hi), opaque);
    if (i + 8 <= kept) {
      __m256i* out = reinterpret_cast<__m256i*>(dst + i);
      _mm256_storeu_si256(out, ModulateBlend8(sampled, _mm256_loadu_si256(out), f, alphaBits));
    } else {
      int* out = reinterpret_cast<int*>(dst + i);
      _mm256_maskstore_epi32(out, inside, ModulateBlend8(sampled, _mm256_maskload_epi32(out, inside), f, alphaBits));
    }
  }
}

// The taps of a tap-sum span sampled, then summed into the span's colours.
// steps[k]: tap k's StepsOf.
void TapSumShade(const Pipeline& p, const Triangle& t, int y, int x0, int n, SpanData& d, uint32_t (*texels)[kSpan],
                 const AffineSteps* steps) {
  const TapSumPlan& plan = p.tapSumPlan;
  for (int k = 0; k < plan.taps; ++k) {
    const int stage = plan.stage[k];
    SampleAffine(*p.samplers[stage].texture, p.samplers[stage], t.attr[kAttrTex + 2 * stage],
                 t.attr[kAttrTex + 2 * stage + 1], t, y, x0, n, texels[k], &steps[k]);
  }
  using Span = void (*)(const TapSumPlan&, const uint32_t(*)[kSpan], int, uint32_t*);
  static constexpr Span kSpans[2][2][4] = {
      {{TapSumSpan<1, false>, TapSumSpan<2, false>, TapSumSpan<3, false>, TapSumSpan<4, false>},
       {TapSumSpan<1, true>, TapSumSpan<2, true>, TapSumSpan<3, true>, TapSumSpan<4, true>}},
      {{TapSumSpanWide<1, false>, TapSumSpanWide<2, false>, TapSumSpanWide<3, false>, TapSumSpanWide<4, false>},
       {TapSumSpanWide<1, true>, TapSumSpanWide<2, true>, TapSumSpanWide<3, true>, TapSumSpanWide<4, true>}}};
  kSpans[p.wide ? 1 : 0][plan.hold ? 1 : 0][plan.taps - 1](plan, texels, n, d.color);
}

// A filtered span along a texel row that leaves the fixed-point range takes Sample32's float steps: texel
// coordinate u0 + us * i, split into a whole texel and an 8-bit weight. When those steps give every pixel
// the same weights, consecutive columns from first, and one row, each pixel is a plane value: the planes'
// weights, columns first.. and row are set and true. The footprint may reach one texel past the texture's
// left or top edge (the planes' row and column -1) but no further.
bool FloatSpanOnPlanes(const TextureView& tex, const AffineStart& a, const AffineSteps& st, int n, int& first, int& row,
                       int& wx, int& wy) {
  if (st.vs != 0.0f) return false;
  // Sample32's split, lane for lane.
  __m128i iy, wyv;
  SplitTexelLanes(_mm_set1_ps(a.v0), iy, wyv);  // v0 + 0 * i: the same for every pixel
  row = _mm_cvtsi128_si32(iy);
  wy = _mm_cvtsi128_si32(wyv);
  const __m128 u0 = _mm_set1_ps(a.u0), us = _mm_set1_ps(st.us);
  const __m128 lanes = _mm_set_ps(3.0f, 2.0f, 1.0f, 0.0f);
  const __m128i lanesInt = _mm_set_epi32(3, 2, 1, 0);
  __m128i bad = _mm_setzero_si128();
  __m128i expectWeight = _mm_setzero_si128(), expectIndex = _mm_setzero_si128();
  for (int i = 0; i < n; i += 4) {
    // u0 + us * i in single precision, as SampleAffine lays the coordinates out.
    const __m128 x = _mm_add_ps(u0, _mm_mul_ps(us, _mm_add_ps(_mm_set1_ps(static_cast<float>(i)), lanes)));
    __m128i ix, w;
    SplitTexelLanes(x, ix, w);
    if (i == 0) {
      first = _mm_cvtsi128_si32(ix);
      wx = _mm_cvtsi128_si32(w);
      expectWeight = _mm_set1_epi32(wx);
      expectIndex = _mm_add_epi32(_mm_set1_epi32(first), lanesInt);
    }
    __m128i off = _mm_or_si128(_mm_xor_si128(w, expectWeight),
                               _mm_xor_si128(ix, _mm_add_epi32(expectIndex, _mm_set1_epi32(i))));
    // Lanes past the span's end do not count.
    off = _mm_and_si128(off, _mm_cmplt_epi32(_mm_add_epi32(lanesInt, _mm_set1_epi32(i)), _mm_set1_epi32(n)));
    bad = _mm_or_si128(bad, off);
  }
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(bad, _mm_setzero_si128())) != 0xFFFF) return false;
  return first >= -1 && first + n - 1 <= tex.width - 1 && row >= -1 && row <= tex.height - 1;
}

// Where each tap of a tap-sum span comes from, with fewer samples than TapSumShade takes. A tap that steps one
// texel a pixel along a texel row inside the texture with no weight on a neighbour is the row's texels:
// converted once a batch into planes when one thread
// draws it (each texel is read by every tap of the pass), else read in place. A filtered one with weights
// reads its planes (kept for the batch), as may a filtered span at the left or top edge. A point tap
// squeezed along one texel row inside the texture is picked texel by texel. Any other is sampled as
// TapSumShade samples it. stable[k]: tap k's filter weights are the same on every row of the triangle, so
// that filtered rows of its own are worth making. starts, when given: each tap's StartOf for this span.
// Tap k's source; texels: its scratch; start, when given: its StartOf for this span.
void TapSumSource(const Pipeline& p, const Triangle& t, int k, int y, int x0, int n, uint32_t* texels,
                  const AffineSteps& st, bool stable, TapPlaneCache& cache, const AffineStart* start, TapSource& tap) {
  tap = TapSource{};
  const int stage = p.tapSumPlan.stage[k];
  const Sampler& s = p.samplers[stage];
  const TextureView& tex = *s.texture;
  const Plane& pu = t.attr[kAttrTex + 2 * stage];
  const Plane& pv = t.attr[kAttrTex + 2 * stage + 1];
  {
    if (start && s.shortcuts && !s.linear && st.dV == 0 && st.dU != 65536 && start->interior) {
      // SampleAffine's point loop along one row, without finding the start again.
      const AffineStart& a = *start;
      const uint32_t opaque = tex.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
      const uint8_t* row = tex.bits + (a.V >> 16) * tex.pitch;
      int64_t u = a.U;
      for (int i = 0; i < n; ++i, u += st.dU) {
        uint32_t c;
        std::memcpy(&c, row + (u >> 16) * 4, 4);
        texels[i] = c | opaque;
      }
      tap.texels = texels;
      return;
    }
    // (A filtered tap with no rows to read goes straight to the sampler, which finds its start itself.)
    if (s.shortcuts && st.dU == 65536 && st.dV == 0 && (!s.linear || cache.filtered)) {
      const AffineStart a = start ? *start : StartOf(tex, s.linear, pu, pv, t, y, x0, n, st);
      int first = 0, row = 0, wx = 0, wy = 0;
      bool onPlanes = false;
      if (a.interior) {
        first = static_cast<int>(a.U >> 16);
        row = static_cast<int>(a.V >> 16);
        wx = s.linear ? static_cast<int>((a.U >> 8) & 255) : 0;
        wy = s.linear ? static_cast<int>((a.V >> 8) & 255) : 0;
        // SampleAffine would copy these texels (the loops read up to eight lanes on, still in the row).
        if ((wx | wy) == 0 && cache.filtered) {
          if (TexelPlanes* planes = cache.Find(tex, s, 0, 0, true)) {
            tap.planes = planes->Span(row, first, n);
            tap.stride = planes->Stride();
            return;
          }
        }
        if ((wx | wy) == 0 && tex.format == D3DFMT_A8R8G8B8 && first + ((n + 7) & ~7) <= tex.width) {
          const uint8_t* bits = tex.bits + static_cast<ptrdiff_t>(row) * tex.pitch;
          tap.texels = reinterpret_cast<const uint32_t*>(bits) + first;
          return;
        }
        // Or blend its columns by the span's one pair of weights: the values the planes hold.
        onPlanes = s.linear;
      } else if (s.linear) {
        onPlanes = FloatSpanOnPlanes(tex, a, st, n, first, row, wx, wy);
      }
      if (onPlanes) {
        if (TexelPlanes* planes = cache.filtered ? cache.Find(tex, s, wx, wy, stable) : nullptr) {
          tap.planes = planes->Span(row, first, n);
          tap.stride = planes->Stride();
          return;
        }
      }
    }
  }
  SampleAffine(tex, s, pu, pv, t, y, x0, n, texels, &st);
  tap.texels = texels;
}

void TapSumSources(const Pipeline& p, const Triangle& t, int y, int x0, int n, uint32_t (*texels)[kSpan],
                   const AffineSteps* steps, const bool* stable, TapPlaneCache& cache, const AffineStart* starts,
                   TapSource* taps) {
  for (int k = 0; k < p.tapSumPlan.taps; ++k)
    TapSumSource(p, t, k, y, x0, n, texels[k], steps[k], stable[k], cache, starts ? &starts[k] : nullptr, taps[k]);
}

// TapSumShade from those sources.
void TapSumShadePlanes(const Pipeline& p, const Triangle& t, int y, int x0, int n, SpanData& d,
                       uint32_t (*texels)[kSpan], const AffineSteps* steps, const bool* stable, TapPlaneCache& cache,
                       const AffineStart* starts = nullptr) {
  const TapSumPlan& plan = p.tapSumPlan;
  TapSource taps[4];
  TapSumSources(p, t, y, x0, n, texels, steps, stable, cache, starts, taps);
  using Span = void (*)(const TapSumPlan&, const TapSource*, int, uint32_t*);
  static constexpr Span kSpans[2][2][4] = {
      {{TapSumSourcesSpan<1, false>, TapSumSourcesSpan<2, false>, TapSumSourcesSpan<3, false>,
        TapSumSourcesSpan<4, false>},
       {TapSumSourcesSpan<1, true>, TapSumSourcesSpan<2, true>, TapSumSourcesSpan<3, true>,
        TapSumSourcesSpan<4, true>}},
      {{TapSumSourcesSpanWide<1, false>, TapSumSourcesSpanWide<2, false>, TapSumSourcesSpanWide<3, false>,
        TapSumSourcesSpanWide<4, false>},
       {TapSumSourcesSpanWide<1, true>, TapSumSourcesSpanWide<2, true>, TapSumSourcesSpanWide<3, true>,
        TapSumSourcesSpanWide<4, true>}}};
  kSpans[p.wide ? 1 : 0][plan.hold ? 1 : 0][plan.taps - 1](plan, taps, n, d.color);
}

// Each tap's StepsOf over a tap-sum triangle, and whether its filter weights are the same on every row.
void TapSumSteps(const Pipeline& p, const Triangle& t, AffineSteps* steps, bool* stable) {
  for (int k = 0; k < p.tapSumPlan.taps; ++k) {
    const int stage = p.tapSumPlan.stage[k];
    const TextureView& tex = *p.samplers[stage].texture;
    const Plane& pu = t.attr[kAttrTex + 2 * stage];
    const Plane& pv = t.attr[kAttrTex + 2 * stage + 1];
    steps[k] = StepsOf(tex, pu, pv);
    // Whole texels from row to row: a filtered tap keeps its fraction, so its weights, down the triangle.
    auto whole = [](double texels) { return std::fabs(texels - std::round(texels)) < 1e-6; };
    stable[k] = whole(pu.ddy * tex.width) && whole(pv.ddy * tex.height);
  }
}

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
            SampleAffine(tex, s, pu, pv, t, y, c.x + from, count, d.color, &st, nullptr, nullptr, &start);
          ModulateSpan(d.color, count, t.diffuse, p.modulateColor, p.modulateAlpha);
        }
      } else {
        count = SingleStageSpan(p, t, y, c.x, c.n, d, st, &from);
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
  const int set = p.coordSet[0];
  const Plane& pu = t.attr[kAttrTex + 2 * set];
  const Plane& pv = t.attr[kAttrTex + 2 * set + 1];
  const bool clamped = s.addressU == D3DTADDRESS_CLAMP && s.addressV == D3DTADDRESS_CLAMP;
  const StreakShade k{tex.bits,
                      _mm256_set1_epi32(static_cast<int>(tex.pitch)),
                      _mm256_set1_epi32(tex.width - 1),
                      _mm256_set1_epi32(tex.height - 1),
                      _mm256_set1_epi32(tex.width - 2),
                      _mm256_set1_epi32(tex.format == D3DFMT_X8R8G8B8 ? static_cast<int>(0xFF000000u) : 0),
                      _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(factor)), _mm256_setzero_si256()),
                      _mm256_set1_epi32(p.opaqueTarget ? static_cast<int>(0xFF000000u) : 0)};
  const RasterTarget& target = p.state->target;
  const bool fillAlpha = p.opaqueTarget && !p.targetAlphaSet;
  std::optional<RowWalker> walker;
  if (!t.rect) walker.emplace(t, yFirst);
  for (int y = yFirst; y <= yLast; ++y) {
    int x0, x1;
    const bool any = NextRowSpan(walker, t, y, x0, x1);
    // A streak's rows each start on a target line of their own, seldom still in the cache: the next row's
    // is fetched while this one is drawn.
    int n0, n1;
    if (walker && y < yLast && walker->Span(n0, n1)) {
      const uint8_t* next = target.bits + static_cast<ptrdiff_t>(y + 1) * target.pitch;
      _mm_prefetch(reinterpret_cast<const char*>(next + 4 * static_cast<ptrdiff_t>(n0)), _MM_HINT_T0);
      _mm_prefetch(reinterpret_cast<const char*>(next + 4 * static_cast<ptrdiff_t>(n1)), _MM_HINT_T0);
    }
    if (!any) continue;
    uint32_t* row = reinterpret_cast<uint32_t*>(target.bits + static_cast<ptrdiff_t>(y) * target.pitch);
    for (int x = x0; x <= x1; x += kSpan) {
      const int n = std::min(kSpan, x1 - x + 1);
      const AffineStart a = StartOf(tex, true, pu, pv, t, y, x, n, st);
      int from = 0, count = n;
      if (!a.interior && !clamped) {
        count = SampleAffine(tex, s, pu, pv, t, y, x, n, d.color, &st, p.alphaRows, &from, &a);
        if (count > 0) ModulateBlendSpanWide(d.color, row + x + from, count, factor, p.opaqueTarget);
      } else {
        int64_t U = a.U, V = a.V;
        if (a.interior && p.alphaRows && PixelsWithAlpha(*p.alphaRows, true, U, V, st.dU, st.dV, n, from, count)) {
          U += st.dU * from, V += st.dV * from;
        } else {
          from = 0, count = n;
        }
        if (count > 0) StreakSpanPixels(k, a, st, U, V, count, row + x + from);
      }
      if (count < n && fillAlpha) {
        OpaqueAlpha(row + x, from);
        OpaqueAlpha(row + x + from + count, n - from - count);
      }
    }
  }
  return true;
}

// texels: kMaxStages spans of scratch, defined throughout (lanes past a span's end are read, never written
// out, by the four-wide loops). planes: this thread's texel planes for the batch, or null to sample every tap.
// PerspectiveLinearSpan's coordinates and TapsOf's taps for them eight lanes at a time, by the same
// single-precision steps: fills taps, fu and fv and returns TapsOf's pixels whose columns wrap. For clamp and
// power-of-two wrap only (AddressLanesWide).
__attribute__((target("avx2"))) uint64_t PerspectiveTapsWide(const TextureView& tex, const Axis& ax, const Axis& ay,
                                                             const PerspectivePlanes& q, int n, BilerpTaps& taps,
                                                             float* fu, float* fv) {
  const __m256 r0 = _mm256_set1_ps(q.r0), rs = _mm256_set1_ps(q.rs), u0 = _mm256_set1_ps(q.u0),
               us = _mm256_set1_ps(q.us), v0 = _mm256_set1_ps(q.v0), vs = _mm256_set1_ps(q.vs);
  const __m256 width = _mm256_set1_ps(static_cast<float>(tex.width)), height = _mm256_set1_ps(static_cast<float>(tex.height));
  const __m256 half = _mm256_set1_ps(0.5f), one = _mm256_set1_ps(1.0f), zero = _mm256_setzero_ps();
  const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), count = _mm256_set1_epi32(n);
  const __m256i oneInt = _mm256_set1_epi32(1), end = _mm256_set1_epi32(tex.width - 1), full = _mm256_set1_epi32(256);
  const __m256i pitch = _mm256_set1_epi32(tex.pitch);
  uint64_t apart = 0;
  for (int i = 0; i < n; i += 8) {
    const __m256i at = _mm256_add_epi32(_mm256_set1_epi32(i), lanes);
    const __m256 index = _mm256_cvtepi32_ps(at);
    const __m256 r = _mm256_add_ps(r0, _mm256_mul_ps(rs, index));
    const __m256 w = _mm256_andnot_ps(_mm256_cmp_ps(r, zero, _CMP_EQ_OQ), _mm256_div_ps(one, r));
    const __m256 live = _mm256_castsi256_ps(_mm256_cmpgt_epi32(count, at));
    const __m256 u =
        _mm256_and_ps(live, _mm256_sub_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(u0, _mm256_mul_ps(us, index)), w), width), half));
    const __m256 v =
        _mm256_and_ps(live, _mm256_sub_ps(_mm256_mul_ps(_mm256_mul_ps(_mm256_add_ps(v0, _mm256_mul_ps(vs, index)), w), height), half));
    _mm256_storeu_ps(fu + i, u);
    _mm256_storeu_ps(fv + i, v);
    __m256i ix, wx, iy, wy;
    SplitTexelLanesWide(u, ix, wx);
    SplitTexelLanesWide(v, iy, wy);
    const __m256i x0 = AddressLanesWide(ax, ix), x1 = AddressLanesWide(ax, _mm256_add_epi32(ix, oneInt));
    const __m256i same = _mm256_cmpeq_epi32(x0, x1);
    const __m256i atEnd = _mm256_and_si256(same, _mm256_cmpeq_epi32(x0, end));
    const __m256i neighbours = _mm256_or_si256(same, _mm256_cmpeq_epi32(x1, _mm256_add_epi32(x0, oneInt)));
    const __m256i column =
        _mm256_slli_epi32(_mm256_sub_epi32(_mm256_add_epi32(x0, atEnd), _mm256_andnot_si256(neighbours, oneInt)), 2);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.wx + i),
                       _mm256_or_si256(_mm256_andnot_si256(same, wx), _mm256_and_si256(atEnd, full)));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.wy + i), wy);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.top + i),
                       _mm256_add_epi32(_mm256_mullo_epi32(AddressLanesWide(ay, iy), pitch), column));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.bottom + i),
                       _mm256_add_epi32(_mm256_mullo_epi32(AddressLanesWide(ay, _mm256_add_epi32(iy, oneInt)), pitch), column));
    apart |= static_cast<uint64_t>(_mm256_movemask_ps(_mm256_castsi256_ps(neighbours)) ^ 255) << i;
  }
  // Pixels past n do not count.
  return n >= 64 ? apart : apart & ((uint64_t{1} << n) - 1);
}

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
  if (blendStage && StreakRowsWide(p, t, yFirst, yLast, steps[0], blendFactor, d)) return;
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
        int from = 0;
        const int set = p.coordSet[0];
        const int count = SampleAffine(p.state->textures[0], p.samplers[0], t.attr[kAttrTex + 2 * set],
                                       t.attr[kAttrTex + 2 * set + 1], t, y, x, n, d.color, &steps[0], p.alphaRows, &from);
        if (count < n && p.opaqueTarget && !p.targetAlphaSet) {
          OpaqueAlpha(row + x, from);
          OpaqueAlpha(row + x + from + count, n - from - count);
        }
        if (count > 0) ModulateBlendSpanWide(d.color, row + x + from, count, blendFactor, p.opaqueTarget);
        continue;
      }
      if (singleStage) {
        int from = 0;
        const int count = SingleStageSpan(p, t, y, x, n, d, steps[0], &from);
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

// Builds the setup of a triangle whose snapped corners are given; planes come from the vertices.
bool SetupCoverage(const RasterState& st, const int64_t (&X)[3], const int64_t (&Y)[3], Triangle& t) {
  const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
  if (area == 0) return false;
  int order[3] = {0, 1, 2};
  if (area < 0) std::swap(order[1], order[2]);  // interior on the positive side of every edge
  for (int e = 0; e < 3; ++e) {
    const int a = order[e], b = order[(e + 1) % 3];
    Edge& edge = t.edges[e];
    edge.dx = X[b] - X[a];
    edge.dy = Y[b] - Y[a];
    edge.xa = X[a];
    edge.ya = Y[a];
    // Left edges (interior to the right) and top edges (horizontal, interior below) own their pixels.
    edge.inclusive = edge.dy < 0 || (edge.dy == 0 && edge.dx > 0);
  }
  const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
  const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
  t.xMin = static_cast<int>(std::max<int64_t>(st.scissor.left, CeilDiv(minX, kSubPixel)));
  t.xMax = static_cast<int>(std::min<int64_t>(st.scissor.right - 1, FloorDiv(maxX, kSubPixel)));
  t.yMin = static_cast<int>(std::max<int64_t>(st.scissor.top, CeilDiv(minY, kSubPixel)));
  t.yMax = static_cast<int>(std::min<int64_t>(st.scissor.bottom - 1, FloorDiv(maxY, kSubPixel)));
  return t.xMin <= t.xMax && t.yMin <= t.yMax;
}

void SetupPlanes(const Pipeline& p, const RasterVertex* v[3], Triangle& t) {
  const double x0 = v[0]->x, y0 = v[0]->y;
  const double x1 = v[1]->x - x0, y1 = v[1]->y - y0, x2 = v[2]->x - x0, y2 = v[2]->y - y0;
  const double area = x1 * y2 - x2 * y1;
  t.refX = x0;
  t.refY = y0;
  t.affine = v[0]->rhw == v[1]->rhw && v[0]->rhw == v[2]->rhw;
  auto plane = [&](double q0, double q1, double q2) {
    Plane pl;
    pl.base = q0;
    pl.ddx = ((q1 - q0) * y2 - (q2 - q0) * y1) / area;
    pl.ddy = ((q2 - q0) * x1 - (q1 - q0) * x2) / area;
    return pl;
  };
  const double r0 = v[0]->rhw, r1 = v[1]->rhw, r2 = v[2]->rhw;
  t.rhw = plane(r0, r1, r2);
  auto attribute = [&](int k) {
    if (t.affine) return plane(v[0]->attr[k], v[1]->attr[k], v[2]->attr[k]);
    return plane(v[0]->attr[k] * r0, v[1]->attr[k] * r1, v[2]->attr[k] * r2);
  };
  for (int c = 0; c < kMaxTexCoords; ++c) {
    if (!p.coordNeeded[c]) continue;
    t.attr[kAttrTex + 2 * c] = attribute(kAttrTex + 2 * c);
    t.attr[kAttrTex + 2 * c + 1] = attribute(kAttrTex + 2 * c + 1);
  }
  t.constantDiffuse = true;
  for (int k = 0; k < 4; ++k)
    if (v[0]->attr[k] != v[1]->attr[k] || v[0]->attr[k] != v[2]->attr[k]) t.constantDiffuse = false;
  if (t.constantDiffuse) {
    t.diffuse = Pack(ToByte(v[0]->attr[3]), ToByte(v[0]->attr[0]), ToByte(v[0]->attr[1]), ToByte(v[0]->attr[2]));
  } else {
    for (int k = 0; k < 4; ++k) t.attr[kAttrDiffuse + k] = attribute(kAttrDiffuse + k);
  }
}

// Clips a polygon (positions only) to a rectangle; used for coverage beyond the fixed-point range.
std::vector<std::pair<double, double>> ClipToRect(std::vector<std::pair<double, double>> poly, double l, double t,
                                                  double r, double b) {
  for (int side = 0; side < 4 && !poly.empty(); ++side) {
    auto inside = [&](const std::pair<double, double>& q) {
      switch (side) {
        case 0: return q.first >= l;
        case 1: return q.first <= r;
        case 2: return q.second >= t;
        default: return q.second <= b;
      }
    };
    auto cross = [&](const std::pair<double, double>& a, const std::pair<double, double>& c) {
      double s;
      switch (side) {
        case 0: s = (l - a.first) / (c.first - a.first); break;
        case 1: s = (r - a.first) / (c.first - a.first); break;
        case 2: s = (t - a.second) / (c.second - a.second); break;
        default: s = (b - a.second) / (c.second - a.second); break;
      }
      return std::make_pair(a.first + (c.first - a.first) * s, a.second + (c.second - a.second) * s);
    };
    std::vector<std::pair<double, double>> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const auto& a = poly[i];
      const auto& c = poly[(i + 1) % poly.size()];
      if (inside(a)) {
        out.push_back(a);
        if (!inside(c)) out.push_back(cross(a, c));
      } else if (inside(c)) {
        out.push_back(cross(a, c));
      }
    }
    poly.swap(out);
  }
  return poly;
}

inline bool Finite(float f) { return std::isfinite(f); }

void SetupTriangle(const Pipeline& p, const RasterVertex* v[3], std::vector<Triangle>& out) {
  const RasterState& st = *p.state;
  // A triangle wholly a pixel or more beyond a side of the scissor covers none of it, as the coverage below
  // would find: most of a storm's drops are off the target, and this is a few comparisons where that is
  // rounding and four divisions. (Not a number compares false and goes the whole way.)
  const float left = static_cast<float>(st.scissor.left) - 1.0f, right = static_cast<float>(st.scissor.right);
  const float top = static_cast<float>(st.scissor.top) - 1.0f, bottom = static_cast<float>(st.scissor.bottom);
  if ((v[0]->x < left && v[1]->x < left && v[2]->x < left) || (v[0]->x > right && v[1]->x > right && v[2]->x > right) ||
      (v[0]->y < top && v[1]->y < top && v[2]->y < top) || (v[0]->y > bottom && v[1]->y > bottom && v[2]->y > bottom))
    return;
  for (int i = 0; i < 3; ++i)
    if (!Finite(v[i]->x) || !Finite(v[i]->y)) return;
  // Culling looks at the winding as seen on screen with y growing downwards.
  const double area = (static_cast<double>(v[1]->x) - v[0]->x) * (static_cast<double>(v[2]->y) - v[0]->y) -
                      (static_cast<double>(v[2]->x) - v[0]->x) * (static_cast<double>(v[1]->y) - v[0]->y);
  if (area == 0.0) return;
  if (st.cullMode == D3DCULL_CCW && area < 0) return;
  if (st.cullMode == D3DCULL_CW && area > 0) return;
  bool huge = false;
  for (int i = 0; i < 3; ++i)
    if (std::fabs(v[i]->x) > kGuard || std::fabs(v[i]->y) > kGuard) huge = true;
  if (!huge) {
    // Coverage first: a triangle off the viewport (most of a storm's drops) needs no planes, nor a place
    // in the draw (a triangle is several hundred bytes, made in place).
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
      X[i] = RoundToInt64(static_cast<double>(v[i]->x) * kSubPixel);
      Y[i] = RoundToInt64(static_cast<double>(v[i]->y) * kSubPixel);
    }
    const int64_t minX = std::min({X[0], X[1], X[2]}), maxX = std::max({X[0], X[1], X[2]});
    const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    if (std::max<int64_t>(st.scissor.left, CeilDiv(minX, kSubPixel)) >
            std::min<int64_t>(st.scissor.right - 1, FloorDiv(maxX, kSubPixel)) ||
        std::max<int64_t>(st.scissor.top, CeilDiv(minY, kSubPixel)) >
            std::min<int64_t>(st.scissor.bottom - 1, FloorDiv(maxY, kSubPixel)))
      return;
    Triangle& t = out.emplace_back();
    if (!SetupCoverage(st, X, Y, t)) {
      out.pop_back();
      return;
    }
    SetupPlanes(p, v, t);
    return;
  }
  Triangle t;
  SetupPlanes(p, v, t);
  std::vector<std::pair<double, double>> poly;
  for (int i = 0; i < 3; ++i) poly.emplace_back(v[i]->x, v[i]->y);
  poly = ClipToRect(poly, st.scissor.left - 16.0, st.scissor.top - 16.0, st.scissor.right + 16.0,
                    st.scissor.bottom + 16.0);
  if (poly.size() < 3) return;
  std::vector<std::pair<int64_t, int64_t>> snapped;
  for (const auto& q : poly) snapped.emplace_back(std::llround(q.first * kSubPixel), std::llround(q.second * kSubPixel));
  for (size_t i = 1; i + 1 < snapped.size(); ++i) {
    const int64_t X[3] = {snapped[0].first, snapped[i].first, snapped[i + 1].first};
    const int64_t Y[3] = {snapped[0].second, snapped[i].second, snapped[i + 1].second};
    Triangle part = t;
    if (SetupCoverage(st, X, Y, part)) out.push_back(part);
  }
}

bool SamePlane(const Plane& a, const Plane& b, double dx, double dy) {
  // b's value at a's reference point; slopes and value alike to a few units in the last place.
  const double bAtA = b.base + b.ddx * dx + b.ddy * dy;
  auto close = [](double x, double y) { return std::fabs(x - y) <= 1e-12 * (1.0 + std::fabs(x) + std::fabs(y)); };
  return close(a.ddx, b.ddx) && close(a.ddy, b.ddy) && close(a.base, bAtA);
}

// Makes a the whole rectangle when a and b are the two halves of one axis-aligned rectangle (their six
// corners four corners of one box, split along a diagonal) with the same planes: their pixels under the fill
// rule are then exactly the box's pixel centres, left and top edges in, right and bottom edges out.
bool MergeRectangle(const Pipeline& p, Triangle& a, const Triangle& b, const RECT& scissor) {
  if (a.rect || b.rect || !a.affine || !b.affine || a.constantDiffuse != b.constantDiffuse ||
      (a.constantDiffuse && a.diffuse != b.diffuse))
    return false;
  int64_t minX = a.edges[0].xa, maxX = minX, minY = a.edges[0].ya, maxY = minY;
  for (const Triangle* t : {static_cast<const Triangle*>(&a), &b})
    for (const Edge& e : t->edges) {
      minX = std::min(minX, e.xa), maxX = std::max(maxX, e.xa);
      minY = std::min(minY, e.ya), maxY = std::max(maxY, e.ya);
    }
  if (minX == maxX || minY == maxY) return false;
  int corners = 0;  // bit per corner of the box, from either triangle
  for (const Triangle* t : {static_cast<const Triangle*>(&a), &b}) {
    int own = 0;
    for (const Edge& e : t->edges) {
      const bool onX = e.xa == minX || e.xa == maxX, onY = e.ya == minY || e.ya == maxY;
      if (!onX || !onY) return false;
      own |= 1 << ((e.xa == maxX ? 1 : 0) | (e.ya == maxY ? 2 : 0));
    }
    if (own != 7 && own != 11 && own != 13 && own != 14) return false;  // three distinct corners
    corners |= own;
  }
  if (corners != 15) return false;
  const double dx = a.refX - b.refX, dy = a.refY - b.refY;
  if (!SamePlane(a.rhw, b.rhw, dx, dy)) return false;
  // Only the planes the draw reads: the others were never set up.
  for (int c = 0; c < kMaxTexCoords; ++c)
    if (p.coordNeeded[c] && (!SamePlane(a.attr[kAttrTex + 2 * c], b.attr[kAttrTex + 2 * c], dx, dy) ||
                             !SamePlane(a.attr[kAttrTex + 2 * c + 1], b.attr[kAttrTex + 2 * c + 1], dx, dy)))
      return false;
  if (p.diffuseNeeded && !a.constantDiffuse)
    for (int k = 0; k < 4; ++k)
      if (!SamePlane(a.attr[kAttrDiffuse + k], b.attr[kAttrDiffuse + k], dx, dy)) return false;
  a.xMin = static_cast<int>(std::max<int64_t>(scissor.left, CeilDiv(minX, kSubPixel)));
  a.xMax = static_cast<int>(std::min<int64_t>(scissor.right - 1, FloorDiv(maxX - 1, kSubPixel)));
  a.yMin = static_cast<int>(std::max<int64_t>(scissor.top, CeilDiv(minY, kSubPixel)));
  a.yMax = static_cast<int>(std::min<int64_t>(scissor.bottom - 1, FloorDiv(maxY - 1, kSubPixel)));
  a.rect = true;
  return true;
}

// Whether a draw shrinks a texture: Direct3D takes the minification filter where one screen pixel steps over
// more than one texel along either screen axis, the magnification filter elsewhere. Decided once a draw from
// its first triangle with an area, whose texel gradients are taken as affine (the engine's draws are quads
// and single triangles of one scale, so their triangles agree).
bool DrawMinifies(const RasterVertex* vertices, const uint32_t* indices, int triangleCount, int coordSet,
                  const TextureView& texture) {
  const int u = kAttrTex + 2 * coordSet, v = u + 1;
  for (int i = 0; i < triangleCount; ++i) {
    const RasterVertex& a = vertices[indices[3 * i]];
    const RasterVertex& b = vertices[indices[3 * i + 1]];
    const RasterVertex& c = vertices[indices[3 * i + 2]];
    const double x1 = b.x - a.x, y1 = b.y - a.y, x2 = c.x - a.x, y2 = c.y - a.y;
    const double det = x1 * y2 - x2 * y1;
    if (!(std::fabs(det) > 1e-9)) continue;
    const double u1 = (b.attr[u] - a.attr[u]) * texture.width, u2 = (c.attr[u] - a.attr[u]) * texture.width;
    const double v1 = (b.attr[v] - a.attr[v]) * texture.height, v2 = (c.attr[v] - a.attr[v]) * texture.height;
    const double dudx = (u1 * y2 - u2 * y1) / det, dudy = (u2 * x1 - u1 * x2) / det;
    const double dvdx = (v1 * y2 - v2 * y1) / det, dvdy = (v2 * x1 - v1 * x2) / det;
    const double rho = std::max(std::hypot(dudx, dvdx), std::hypot(dudy, dvdy));
    return rho > 1.0;
  }
  return false;
}

}  // namespace

HRESULT ValidateRasterState(const RasterState& state) {
  if (state.pixelShader) return D3D_OK;
  for (int s = 0; s < kMaxStages; ++s) {
    const StageState& st = state.stages[s];
    if (st.colorOp == D3DTOP_DISABLE) break;
    if (!StageOpSupported(st.colorOp)) return D3DERR_UNSUPPORTEDCOLOROPERATION;
    if (!StageOpSupported(st.alphaOp)) return D3DERR_UNSUPPORTEDALPHAOPERATION;
    if (!StageArgSupported(st.colorArg1) || !StageArgSupported(st.colorArg2)) return D3DERR_UNSUPPORTEDCOLORARG;
    if (!StageArgSupported(st.alphaArg1) || !StageArgSupported(st.alphaArg2)) return D3DERR_UNSUPPORTEDALPHAARG;
  }
  return D3D_OK;
}

// A draw made ready for its rows: the state it was given (with the filters decided), its pipeline (which
// points into that state, so a draw never moves) and its triangles.
struct PreparedDraw {
  RasterState state;
  Pipeline pipeline;
  AlphaRows alphaRows;  // pipeline.alphaRows, when set, points here
  std::vector<Triangle> triangles;
  int yMin = 0, yMax = -1;
  int64_t weight = 0;  // pixels, times what a pixel of the program costs
  // A draw that samples its own render target (undefined in Direct3D) stays on one thread, so that at
  // least it gives the same picture every time.
  bool selfSampling = false;
  // Whether some triangle needs the general shader interpreter (tap sums on affine triangles do not).
  bool interpreter = false;
};

namespace {

// A blur pass as the engine draws it: groups of taps over one rectangle, the first group stored and each
// later one added (saturating) onto it. Those draws are run together a span at a time, each group's colours
// summed as alone and added in draw order in registers, and the span written once. A tap's start along a
// row does not depend on the row when its plane has no slope down the rectangle (and down it, not on the
// column when it has none across): each such part is worked out once, the first time, by StartOf's own
// steps, and kept.
struct TapSumRun {
  std::vector<const PreparedDraw*> draws;  // in draw order, all of one rectangle
};

// How a draw of a run writes its colours: stored, or added.
inline bool StoresColours(const RasterState& st) {
  return !st.blend || (st.srcBlend == D3DBLEND_ONE && st.destBlend == D3DBLEND_ZERO);
}

// Whether a draw may be run with others over its rectangle.
bool RunnableTapSum(const PreparedDraw& draw) {
  const Pipeline& p = draw.pipeline;
  const RasterState& st = draw.state;
  if (!p.tapSum || !p.target32 || st.alphaTest || draw.triangles.size() != 1) return false;
  const Triangle& t = draw.triangles[0];
  if (!t.rect || !t.affine) return false;
  return StoresColours(st) || p.additive == AddFactor::kOne;
}

// A start along one axis kept: key is INT_MIN until it is worked out (across), or the row it is for (down).
struct RunPart {
  int key = INT_MIN;
  float f = 0.0f;
  int64_t F = 0;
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
  void Reserve(size_t draws, size_t spans) {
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
                   uint32_t (*texels)[kSpan], TapPlaneCache& cache) {
  const Triangle& box = run.draws.front()->triangles[0];
  const int yFirst = std::max(yBegin, box.yMin), yLast = std::min(yEnd - 1, box.yMax);
  if (yFirst > yLast) return;
  const int spans = RunSpans(run);
  const size_t count = run.draws.size();
  // Planes found for the run's taps stay theirs until it ends.
  ++cache.pin;
  for (size_t j = 0; j < count; ++j) {
    const Pipeline& p = run.draws[j]->pipeline;
    const Triangle& t = run.draws[j]->triangles[0];
    bool stable[4] = {};
    TapSumSteps(p, t, &scratch.steps[j * 4], stable);
    for (int k = 0; k < p.tapSumPlan.taps; ++k) {
      const size_t at = j * 4 + static_cast<size_t>(k);
      scratch.stable[at] = stable[k];
      const int stage = p.tapSumPlan.stage[k];
      const Sampler& sm = p.samplers[stage];
      RunTap& ts = scratch.taps[at];
      ts = RunTap{};
      ts.pu = &t.attr[kAttrTex + 2 * stage];
      ts.pv = &t.attr[kAttrTex + 2 * stage + 1];
      ts.tex = sm.texture;
      ts.sampler = &sm;
      ts.linear = sm.linear;
      ts.uFree = ts.pu->ddy == 0.0;
      ts.vFree = ts.pv->ddx == 0.0;
      const AffineSteps& st = scratch.steps[at];
      ts.pointRow = sm.shortcuts && !sm.linear && st.dU == 65536 && st.dV == 0 && cache.filtered;
      ts.uOwner = ts.vOwner = at;
      for (size_t o = 0; o < at; ++o) {
        const RunTap& other = scratch.taps[o];
        if (!other.tex) continue;
        const Triangle& ot = run.draws[o / 4]->triangles[0];
        auto alike = [&](const Plane& a, const Plane& b) {
          return a.base == b.base && a.ddx == b.ddx && a.ddy == b.ddy && ot.refX == t.refX && ot.refY == t.refY &&
                 other.linear == ts.linear;
        };
        if (ts.uOwner == at && other.tex->width == ts.tex->width && alike(*other.pu, *ts.pu)) ts.uOwner = o;
        if (ts.vOwner == at && other.tex->height == ts.tex->height && alike(*other.pv, *ts.pv)) ts.vOwner = o;
      }
    }
    for (int k = p.tapSumPlan.taps; k < 4; ++k) scratch.taps[j * 4 + static_cast<size_t>(k)] = RunTap{};
    RunGroup& group = scratch.groups[j];
    const TapSumPlan& plan = p.tapSumPlan;
    group.plan = &plan;
    group.stores = StoresColours(run.draws[j]->state);
    group.uniform = true;
    for (int k = 0; k < plan.taps; ++k)
      for (int c = 1; c < 4; ++c) group.uniform &= plan.weight[k][c] == plan.weight[k][0];
  }
  std::fill(scratch.across.begin(), scratch.across.begin() + static_cast<ptrdiff_t>(count * 4 * spans), RunPart{});
  std::fill(scratch.down.begin(), scratch.down.begin() + static_cast<ptrdiff_t>(count * 4), RunPart{});
  const RasterTarget& tg = run.draws.front()->state.target;
  const bool opaque = tg.format == D3DFMT_X8R8G8B8;
  const bool wide = run.draws.front()->pipeline.wide;
  const bool wide512 = wide && Wide512Paths();
  alignas(32) uint32_t acc[kSpan] = {};
  for (int y = yFirst; y <= yLast; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(tg.bits + static_cast<ptrdiff_t>(y) * tg.pitch);
    for (int si = 0; si < spans; ++si) {
      const int x = box.xMin + si * kSpan;
      const int n = std::min(kSpan, box.xMax - x + 1);
      for (size_t j = 0; j < count; ++j) {
        const PreparedDraw& draw = *run.draws[j];
        const Pipeline& p = draw.pipeline;
        const Triangle& t = draw.triangles[0];
        const double dx = x - t.refX, dy = y - t.refY;
        RunGroup& group = scratch.groups[j];
        // With AVX2 every group's sources are found first and the sums run through all of them at once, each
        // group sampling into scratch of its own; else group by group.
        uint32_t* own = wide ? scratch.texels.data() + j * 4 * kSpan : texels[0];
        for (int k = 0; k < p.tapSumPlan.taps; ++k) {
          const size_t at = j * 4 + static_cast<size_t>(k);
          RunTap& ts = scratch.taps[at];
          const AffineSteps& st = scratch.steps[at];
          RunPart* u = ts.uFree ? &scratch.across[ts.uOwner * static_cast<size_t>(spans) + static_cast<size_t>(si)]
                                : nullptr;
          AffineStart a;
          if (u && u->key != INT_MIN) {
            a.u0 = u->f, a.U = u->F;
          } else {
            const AxisStart along = StartAlong(*ts.pu, ts.tex->width, ts.linear, dx, dy, st.us, st.dU, n);
            a.u0 = along.f, a.U = along.F;
            if (u) u->key = 0, u->f = a.u0, u->F = a.U;
          }
          RunPart* v = ts.vFree ? &scratch.down[ts.vOwner] : nullptr;
          if (v && v->key == y) {
            a.v0 = v->f, a.V = v->F;
          } else {
            const AxisStart along = StartAlong(*ts.pv, ts.tex->height, ts.linear, dx, dy, st.vs, st.dV, n);
            a.v0 = along.f, a.V = along.F;
            if (v) v->key = y, v->f = a.v0, v->F = a.V;
          }
          a.interior = InsideAlong(a.u0, a.U, ts.tex->width, ts.linear, st.us, st.dU, n) &&
                       InsideAlong(a.v0, a.V, ts.tex->height, ts.linear, st.vs, st.dV, n);
          if (ts.pointRow && a.interior) {
            if (!ts.looked) {
              ts.looked = true;
              ts.planes = cache.Find(*ts.tex, *ts.sampler, 0, 0, true);
            }
            if (ts.planes) {
              group.taps[k] = TapSource{ts.planes->Span(static_cast<int>(a.V >> 16), static_cast<int>(a.U >> 16), n),
                                        ts.planes->Stride(), nullptr};
              continue;
            }
          }
          TapSumSource(p, t, k, y, x, n, own + k * kSpan, st, scratch.stable[at], cache, &a, group.taps[k]);
        }
        if (wide) continue;
        TapSumSourcesSpanNarrow(*group.plan, group.taps, n, d.color);
        if (group.stores) {
          std::memcpy(acc, d.color, sizeof(uint32_t) * static_cast<size_t>(n));
        } else {
          if (j == 0) std::memcpy(acc, row + x, sizeof(uint32_t) * static_cast<size_t>(n));
          // The additive blend's own loop, onto the colours so far rather than the target.
          BlendAddSpan(AddFactor::kOne, false, d.color, acc, n, false);
        }
      }
      if (wide) {
        if (!scratch.groups[0].stores) std::memcpy(acc, row + x, sizeof(uint32_t) * static_cast<size_t>(n));
        if (wide512)
          TapSumRunSpan512(scratch.groups.data(), static_cast<int>(count), n, acc);
        else
          TapSumRunSpanWide(scratch.groups.data(), static_cast<int>(count), n, acc);
      }
      if (opaque)
        for (int i = 0; i < n; ++i) acc[i] |= 0xFF000000u;
      std::memcpy(row + x, acc, sizeof(uint32_t) * static_cast<size_t>(n));
    }
  }
}

// The box of stage 0's texels that the draw's coordinates sample (the filter's neighbours included), and one
// more on each side for rounding: the corners' coordinates bound every pixel's on an affine triangle. Worked
// out once a draw, by the first that asks (a storm's draw has thousands of corners).
struct SampledBox {
  bool found = false;
  bool numbers = false;  // the coordinates are numbers
  double x0 = 0, x1 = 0, y0 = 0, y1 = 0;
};

bool BoxOf(const PreparedDraw& draw, const RasterVertex* vertices, const uint32_t* indices, int triangleCount,
           SampledBox& box) {
  if (box.found) return box.numbers;
  box.found = true;
  const Pipeline& p = draw.pipeline;
  const TextureView& tex = draw.state.textures[0];
  const int u = kAttrTex + 2 * p.coordSet[0], v = u + 1;
  double uMin = HUGE_VAL, uMax = -HUGE_VAL, vMin = HUGE_VAL, vMax = -HUGE_VAL;
  for (int i = 0; i < 3 * triangleCount; ++i) {
    const RasterVertex& vertex = vertices[indices[i]];
    uMin = std::min<double>(uMin, vertex.attr[u]), uMax = std::max<double>(uMax, vertex.attr[u]);
    vMin = std::min<double>(vMin, vertex.attr[v]), vMax = std::max<double>(vMax, vertex.attr[v]);
  }
  const double half = p.samplers[0].linear ? 0.5 : 0.0;
  box.x0 = std::floor(uMin * tex.width - half) - 1, box.x1 = std::floor(uMax * tex.width - half) + 2;
  box.y0 = std::floor(vMin * tex.height - half) - 1, box.y1 = std::floor(vMax * tex.height - half) + 2;
  box.numbers = box.x0 <= box.x1 && box.y0 <= box.y1;
  return box.numbers;
}

// Sets the draw's alphaRows where they can save work: a single 32-bit texture with alpha, modulated by the
// vertex colour, blended with the source alpha onto the target's colour (kept whole) or added to it; a pixel
// whose texels all have alpha 0 is then 0 in alpha, and the blend leaves its target pixel as it is (but for
// the alpha an opaque target always gets). Only texels the draw's coordinates reach are looked at, and only
// when they are far fewer than the pixels drawn.
void FindAlphaRows(PreparedDraw& draw, const RasterVertex* vertices, const uint32_t* indices, int triangleCount,
                   int64_t pixels, SampledBox& box) {
  const RasterState& st = draw.state;
  Pipeline& p = draw.pipeline;
  const TextureView& tex = st.textures[0];
  if (!p.singleStage || !p.fastBlend || !p.target32 || st.alphaTest || !st.blend || st.srcBlend != D3DBLEND_SRCALPHA ||
      (st.destBlend != D3DBLEND_INVSRCALPHA && st.destBlend != D3DBLEND_ONE) || tex.format != D3DFMT_A8R8G8B8 ||
      !p.samplers[0].shortcuts)
    return;
  // The texels the coordinates sample; spans reaching past the box are drawn whole.
  if (!BoxOf(draw, vertices, indices, triangleCount, box)) return;
  const double x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
  AlphaRows& rows = draw.alphaRows;
  rows.left = static_cast<int>(std::max(x0, 0.0)), rows.right = static_cast<int>(std::min<double>(x1, tex.width - 1));
  rows.top = static_cast<int>(std::max(y0, 0.0)), rows.bottom = static_cast<int>(std::min<double>(y1, tex.height - 1));
  if (rows.left > rows.right || rows.top > rows.bottom) return;
  const int64_t texels = static_cast<int64_t>(rows.right - rows.left + 1) * (rows.bottom - rows.top + 1);
  if (texels * 4 > pixels) return;
  rows.first.resize(static_cast<size_t>(rows.bottom - rows.top + 1));
  rows.last.resize(rows.first.size());
  for (int y = rows.top; y <= rows.bottom; ++y) {
    const uint8_t* row = tex.bits + static_cast<ptrdiff_t>(y) * tex.pitch;
    int first = rows.right + 1, last = rows.left - 1;
    for (int x = rows.left; x <= rows.right; ++x)
      if (row[4 * x + 3] != 0) first = std::min(first, x), last = x;
    rows.first[static_cast<size_t>(y - rows.top)] = first;
    rows.last[static_cast<size_t>(y - rows.top)] = last;
  }
  p.alphaRows = &rows;
}

// Pipeline::sourceOpaque: asked of the texture's TexelOpacity over the texels the draw can sample. A wrapped axis
// whose box reaches past the texture may sample any of its texels; a clamped one, only those inside.
void FindOpaqueSource(PreparedDraw& draw, const RasterVertex* vertices, const uint32_t* indices, int triangleCount,
                      SampledBox& box) {
  const RasterState& st = draw.state;
  Pipeline& p = draw.pipeline;
  const TextureView& tex = st.textures[0];
  p.sourceOpaque = false;
  if ((!p.singleStage && !p.copyEligible) || !p.fastBlend || !tex.opacity || draw.selfSampling || !st.blend ||
      st.srcBlend != D3DBLEND_SRCALPHA || st.destBlend != D3DBLEND_INVSRCALPHA)
    return;
  if (!BoxOf(draw, vertices, indices, triangleCount, box)) return;
  double x0 = box.x0, x1 = box.x1, y0 = box.y0, y1 = box.y1;
  auto axis = [](double& lo, double& hi, int size, DWORD address) {
    if (address == D3DTADDRESS_WRAP && (lo < 0 || hi > size - 1)) lo = 0, hi = size - 1;
    lo = std::clamp<double>(lo, 0, size - 1), hi = std::clamp<double>(hi, 0, size - 1);
  };
  axis(x0, x1, tex.width, st.stages[0].addressU);
  axis(y0, y1, tex.height, st.stages[0].addressV);
  p.sourceOpaque = tex.opacity->Opaque(tex, static_cast<int>(x0), static_cast<int>(x1), static_cast<int>(y0),
                                       static_cast<int>(y1));
}

// Makes *draw (a batch's, kept from earlier draws for its storage) ready; false when nothing is drawn.
bool PrepareDraw(const RasterState& state, const RasterVertex* vertices, const uint32_t* indices, int triangleCount,
                 PreparedDraw* draw) {
  if (state.scissor.left >= state.scissor.right || state.scissor.top >= state.scissor.bottom) return false;
  draw->triangles.clear();
  draw->selfSampling = false;
  draw->interpreter = false;
  RasterState& filtered = draw->state;
  filtered = state;
  for (int s = 0; s < kMaxStages; ++s) {
    if (!state.textures[s].bits) continue;
    // ps.1.x samples coordinate set N into tN; fixed-function stages name their set.
    const int set = state.pixelShader ? s : static_cast<int>(state.stages[s].texCoordIndex & 0xFFFF) % kMaxTexCoords;
    filtered.stages[s].minified = DrawMinifies(vertices, indices, triangleCount, set, state.textures[s]);
  }
  draw->pipeline = MakePipeline(filtered);
  // Read here, under the device's lock: whoever clears it draws what is held first (a lock, a copy) or
  // clears it before anything is held (a restored copy), so it holds until the batch is drawn.
  draw->pipeline.targetAlphaSet = draw->pipeline.opaqueTarget && state.target.alphaOpaque &&
                                  state.target.alphaOpaque->load(std::memory_order_relaxed);
  const Pipeline& pipeline = draw->pipeline;
  // Not reserved for every triangle given: most of a storm's drops are off the target and never kept, and
  // the storage stays with the batch for the next draws.
  std::vector<Triangle>& triangles = draw->triangles;
  // A quad drawn axis-aligned (most of the engine's draws) becomes one rectangle: one span a row, not two.
  // Each triangle made may join the one made just before it, unless that one has just taken its partner;
  // merged as they come, so that no triangle (several hundred bytes) is moved afterwards.
  size_t open = SIZE_MAX;  // the last triangle, while it may still take a partner
  for (int i = 0; i < triangleCount; ++i) {
    const RasterVertex* v[3] = {&vertices[indices[3 * i]], &vertices[indices[3 * i + 1]], &vertices[indices[3 * i + 2]]};
    size_t k = triangles.size();
    SetupTriangle(pipeline, v, triangles);
    while (k < triangles.size()) {
      if (open == SIZE_MAX || open + 1 != k ||
          !MergeRectangle(pipeline, triangles[open], triangles[k], state.scissor)) {
        open = k++;
        continue;
      }
      triangles.erase(triangles.begin() + static_cast<ptrdiff_t>(k));
      const Triangle& merged = triangles[open];
      if (merged.xMin > merged.xMax || merged.yMin > merged.yMax) {
        triangles.erase(triangles.begin() + static_cast<ptrdiff_t>(open));
        --k;
      }
      open = SIZE_MAX;
    }
  }
  if (triangles.empty()) return false;
  draw->yMin = state.scissor.bottom;
  draw->yMax = state.scissor.top;
  int64_t pixels = 0;
  for (const Triangle& t : triangles) {
    draw->yMin = std::min(draw->yMin, t.yMin);
    draw->yMax = std::max(draw->yMax, t.yMax);
    pixels += static_cast<int64_t>(t.yMax - t.yMin + 1) * (t.xMax - t.xMin + 1);
    if (state.pixelShader && !(pipeline.tapSum && t.affine)) draw->interpreter = true;
  }
  SampledBox box;
  FindAlphaRows(*draw, vertices, indices, triangleCount, pixels, box);
  // A shader's pixel costs about one plain textured pixel per instruction.
  draw->weight = pixels * (state.pixelShader ? 1 + static_cast<int64_t>(state.pixelShader->code.size()) : 1);
  for (const TextureView& t : state.textures) draw->selfSampling |= t.bits != nullptr && t.bits == state.target.bits;
  FindOpaqueSource(*draw, vertices, indices, triangleCount, box);
  // What is known of the target's texels goes with the pixels this draw changes (and again once it is drawn).
  if (state.target.opacity) state.target.opacity->Forget();
  return true;
}

// The first column of [from, to) whose texel's alpha is below 0xFF, or `to`; four texels a register.
int FirstClear(const uint8_t* row, int from, int to) {
  const __m128i colour = _mm_set1_epi32(0x00FFFFFF), all = _mm_set1_epi32(-1);
  int x = from;
  for (; x + 4 <= to; x += 4) {
    const __m128i v = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x)), colour);
    const int opaque = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(v, all)));
    if (opaque != 0xF) return x + __builtin_ctz(~opaque & 0xF);
  }
  for (; x < to; ++x)
    if (row[4 * x + 3] != 0xFF) return x;
  return to;
}

// The last column of [from, to) whose texel's alpha is below 0xFF (one is known to be there).
int LastClear(const uint8_t* row, int from, int to) {
  int x = to - 1;
  while (x > from && row[4 * x + 3] == 0xFF) --x;
  return x;
}

}  // namespace

bool TexelOpacity::Opaque(const TextureView& texture, int x0, int x1, int y0, int y1) {
  if (texture.format == D3DFMT_X8R8G8B8) return true;  // read as opaque whatever the alpha bytes hold
  if (texture.format != D3DFMT_A8R8G8B8 || !texture.bits || x0 > x1 || y0 > y1 || x0 < 0 || y0 < 0 ||
      x1 >= texture.width || y1 >= texture.height)
    return false;
  // Read before the texels are: a change that starts while a row is looked at leaves the row under a version
  // that is already past.
  const uint64_t version = version_.load(std::memory_order_acquire);
  if (rows_.size() != static_cast<size_t>(texture.height)) rows_.assign(static_cast<size_t>(texture.height), Row{});
  for (int y = y0; y <= y1; ++y) {
    Row& row = rows_[static_cast<size_t>(y)];
    if (row.version != version) {
      const uint8_t* texels = texture.bits + static_cast<ptrdiff_t>(y) * texture.pitch;
      row.first = FirstClear(texels, 0, texture.width);
      row.last = row.first < texture.width ? LastClear(texels, row.first, texture.width) : -1;
      row.version = version;
    }
    if (row.first <= x1 && row.last >= x0) return false;
  }
  return true;
}

DrawBatch::DrawBatch() = default;
DrawBatch::~DrawBatch() = default;

bool DrawBatch::Accepts(const RasterState& state) const {
  if (count_ == 0) return true;
  const uint8_t* target = draws_.front()->state.target.bits;
  if (state.target.bits != target || draws_.front()->selfSampling) return false;
  for (const TextureView& t : state.textures)
    if (t.bits == target) return false;
  return true;
}

void DrawBatch::Add(const RasterState& state, const RasterVertex* vertices, const uint32_t* indices,
                    int triangleCount) {
  if (count_ == draws_.size()) draws_.push_back(std::make_unique<PreparedDraw>());
  if (PrepareDraw(state, vertices, indices, triangleCount, draws_[count_].get())) ++count_;
}

bool DrawBatch::Touches(const uint8_t* bits) const {
  if (bits == nullptr) return false;
  for (size_t i = 0; i < count_; ++i) {
    const PreparedDraw* draw = draws_[i].get();
    if (draw->state.target.bits == bits) return true;
    for (const TextureView& t : draw->state.textures)
      if (t.bits == bits) return true;
  }
  return false;
}

void DrawBatch::Flush() {
  if (count_ == 0) return;
  const auto draws = draws_.begin(), drawsEnd = draws_.begin() + static_cast<ptrdiff_t>(count_);
  int yMin = draws_.front()->yMin, yMax = draws_.front()->yMax;
  int64_t weight = 0;
  bool selfSampling = false, tapSums = false;
  for (auto it = draws; it != drawsEnd; ++it) {
    const PreparedDraw* draw = it->get();
    yMin = std::min(yMin, draw->yMin);
    yMax = std::max(yMax, draw->yMax);
    weight += draw->weight;
    selfSampling |= draw->selfSampling;
    tapSums |= draw->pipeline.tapSum;
  }
  const uint64_t planeBatch = tapSums ? ++planeBatches : 0;
  // A batch of nothing but tap-sum groups over rectangles that are either the same or apart (a blur pass's
  // strips) runs each rectangle's groups together: no pixel then sees its draws in another order.
  std::vector<TapSumRun> runs;
  for (auto at = draws; at != drawsEnd; ++at) {
    const PreparedDraw* draw = at->get();
    if (!tapSums || !RunnableTapSum(*draw)) {
      runs.clear();
      break;
    }
    const Triangle& t = draw->triangles[0];
    auto same = [&](const TapSumRun& r) {
      const Triangle& b = r.draws.front()->triangles[0];
      return b.xMin == t.xMin && b.xMax == t.xMax && b.yMin == t.yMin && b.yMax == t.yMax;
    };
    auto it = std::find_if(runs.begin(), runs.end(), same);
    if (it != runs.end()) {
      it->draws.push_back(draw);
      continue;
    }
    auto apart = [&](const TapSumRun& r) {
      const Triangle& b = r.draws.front()->triangles[0];
      return b.xMax < t.xMin || t.xMax < b.xMin || b.yMax < t.yMin || t.yMax < b.yMin;
    };
    if (!std::all_of(runs.begin(), runs.end(), apart)) {
      runs.clear();
      break;
    }
    runs.push_back(TapSumRun{{draw}});
  }
  // Small batches stay on the calling thread: waking workers costs more than a few thousand pixels.
  // Large ones (a blur pass, a full-screen stretch) go over every thread whatever the pool has learnt
  // from the draws between: a worker waiting for a core then holds up one band of many, which costs less
  // than drawing them all on fewer threads while other programs hold the cores.
  WorkerPool& pool = WorkerPool::Instance();
  const int rows = yMax - yMin + 1;
  const bool large = weight >= (int64_t{1} << 18);
  int bands = 1;
  if (weight >= 16384 && pool.Size() > 1 && !selfSampling) {
    const int width = large ? pool.Size() : pool.Width();
    if (width > 1) bands = std::min(rows / 4 + 1, width * 4);
  }
  // Each band's storage for the runs, made here: the bands may run on workers.
  std::vector<RunScratch> runScratch(runs.empty() ? 0 : static_cast<size_t>(bands));
  if (!runs.empty()) {
    size_t most = 0, widest = 0;
    for (const TapSumRun& run : runs) {
      most = std::max(most, run.draws.size());
      widest = std::max(widest, static_cast<size_t>(RunSpans(run)));
    }
    for (RunScratch& scratch : runScratch) scratch.Reserve(most, widest);
  }
  auto band = [&](int b) {
    const int y0 = yMin + static_cast<int>(static_cast<int64_t>(rows) * b / bands);
    const int y1 = yMin + static_cast<int>(static_cast<int64_t>(rows) * (b + 1) / bands);
    // The thread's own (nothing is allocated on worker threads, where nothing may throw). Cleared once, when
    // the thread starts, not per batch or draw: a frame of small batches would spend more clearing than
    // drawing, and what a span leaves in them is never read by the next as its own.
    SpanData& d = bandSpan;
    uint32_t (*texels)[kSpan] = bandTexels;
    // The thread's own too: an optional of the runner is zeroed whole where it is made, even empty (tens of
    // kilobytes), which a frame of many small batches would pay for each of them.
    std::optional<PixelShaderRunner>& shader = bandShader;
    // The thread's own texel planes, good for this batch only.
    TapPlaneCache* planes = tapSums ? &tapPlaneCache : nullptr;
    if (planes) {
      planes->batch = planeBatch;
      planes->filtered = bands == 1;
    }
    if (!runs.empty()) {
      for (const TapSumRun& run : runs) DrawTapSumRun(run, runScratch[static_cast<size_t>(b)], y0, y1, d, texels, *planes);
      return;
    }
    for (auto it = draws; it != drawsEnd; ++it) {
      const PreparedDraw* draw = it->get();
      if (draw->yMax < y0 || draw->yMin >= y1) continue;
      // The interpreter's registers are set up afresh for each draw (its constants are the draw's own).
      if (draw->interpreter) shader.emplace(draw->state, draw->pipeline.samplers);
      PixelShaderRunner* runner = draw->interpreter ? &*shader : nullptr;
      for (const Triangle& t : draw->triangles) DrawRows(draw->pipeline, t, y0, y1, runner, d, texels, planes);
    }
    shader.reset();  // it refers to the draw's state
  };
  if (bands == 1)
    band(0);
  else
    pool.Run(bands, band, !large);
  for (auto it = draws; it != drawsEnd; ++it)
    if ((*it)->state.target.opacity) (*it)->state.target.opacity->Forget();
  // The storage kept for the next draws is bounded (a few megabytes): a draw of very many triangles does
  // not keep its own for the small ones after it.
  constexpr size_t kKeptTriangles = 8192;
  size_t kept = 0;
  for (const auto& draw : draws_) {
    std::vector<Triangle>& triangles = draw->triangles;
    if (kept + triangles.capacity() > kKeptTriangles) std::vector<Triangle>().swap(triangles);
    kept += triangles.capacity();
  }
  count_ = 0;
}

void RasterizeTriangles(const RasterState& state, const RasterVertex* vertices, const uint32_t* indices,
                        int triangleCount) {
  DrawBatch batch;
  batch.Add(state, vertices, indices, triangleCount);
  batch.Flush();
}

void FillRect(const RasterTarget& target, const RECT& rect, uint32_t argb) {
  const int bpp = BytesPerPixel(target.format);
  if (bpp == 0 || rect.left >= rect.right || rect.top >= rect.bottom) return;
  if (target.opacity) target.opacity->Forget();
  uint8_t pattern[4];
  WritePixel(target.format, pattern, argb);
  // The first row pixel by pixel, every other row copied from it: a full-screen clear is a few row copies'
  // worth of work rather than a call per pixel.
  const size_t rowBytes = static_cast<size_t>(rect.right - rect.left) * bpp;
  uint8_t* first = target.bits + static_cast<ptrdiff_t>(rect.top) * target.pitch + rect.left * bpp;
  if (bpp == 4) {
    uint32_t value;
    std::memcpy(&value, pattern, 4);
    std::fill_n(reinterpret_cast<uint32_t*>(first), rect.right - rect.left, value);
  } else {
    for (size_t x = 0; x < rowBytes; x += bpp) std::memcpy(first + x, pattern, static_cast<size_t>(bpp));
  }
  for (int y = rect.top + 1; y < rect.bottom; ++y)
    std::memcpy(target.bits + static_cast<ptrdiff_t>(y) * target.pitch + rect.left * bpp, first, rowBytes);
  // Every alpha byte of an opaque target is 0xFF once all of it has been filled (which writes 0xFF).
  if (target.alphaOpaque && target.format == D3DFMT_X8R8G8B8 && rect.left == 0 && rect.top == 0 &&
      rect.right == target.width && rect.bottom == target.height)
    target.alphaOpaque->store(true, std::memory_order_relaxed);
}

}  // namespace platform::d3d8

namespace platform {

void UseRasterPathsForTesting(RasterPaths paths) { d3d8::rasterPaths.store(paths, std::memory_order_relaxed); }

}  // namespace platform
