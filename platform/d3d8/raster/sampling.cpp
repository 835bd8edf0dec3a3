// Texture sampling: texels addressed and filtered as the hardware of the time did, a span at a time,
// with the shortcuts for affine spans inside a texture and for spans reaching past its edges.

#include "platform/d3d8/raster/internal.h"

namespace platform::d3d8 {
namespace raster_detail {

namespace {

// Turns a possibly huge or undefined texel coordinate into something floor() can take.
inline float SaneCoord(float f) {
  if (!(f == f)) return 0.0f;
  return std::clamp(f, -1.0e8f, 1.0e8f);
}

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

inline int FastFloor(float f) {  // f already sane
  const int i = static_cast<int>(f);
  return i - (f < static_cast<float>(i));
}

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

}  // namespace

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

namespace {

// The magnified span of SampleAffine four pixels at a time on AVX2 registers, from its column pairs kept as
// left * 256 + 128 and right - left: the pixels done (a multiple of four).
__attribute__((target("avx2"))) int MagnifiedSpanWide(const uint16_t (*pairs)[8], int64_t U, int64_t dU, int64_t first,
                                                      int n, uint32_t opaque, uint32_t* out) {
  return avx2::MagnifiedLoop<Lanes256>(pairs, U, dU, first, 0, n, opaque, out);
}

// The column pass of SampleAffine's row loop eight columns at a time: each column of texel rows r0 and
// r0 + pitch filtered down, (top * (256 - wy) + bottom * wy + 128) >> 8 per channel; the columns done (a
// multiple of eight; none read past the count).
__attribute__((target("avx2"))) int FilterColumnsWide(const uint8_t* r0, ptrdiff_t pitch, int count, int wy,
                                                      uint32_t* columns) {
  return avx2::FilterColumnsLoop<Lanes256>(r0, pitch, count, wy, columns);
}

// The across step of SampleAffine's row loop: pixel j at U + dU * j in 16.16 texels blends its column and the
// next (columns from first on).
struct StepColumns {
  int64_t U, dU, first;
  void operator()(int j, int& at, int& w) const {
    const int64_t u = U + dU * j;
    at = static_cast<int>((u >> 16) - first);
    w = static_cast<int>((u >> 8) & 255);
  }
};

// Four pixels at a time: the pixels done (a multiple of four).
__attribute__((target("avx2"))) int ColumnPairSpanWide(const uint32_t* columns, int64_t U, int64_t dU, int64_t first,
                                                       int n, uint32_t opaque, uint32_t* out) {
  return avx2::ColumnPairLoop<Lanes256>(columns, 0, n, opaque, out, StepColumns{U, dU, first});
}

}  // namespace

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
  const auto [lo, hi, rowLo, rowHi] = AlphaExtentOfRows(rows, r0, r1);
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

namespace {

// Filtered spans whose footprint reaches past the texture's edge. They keep Sample32's single-precision
// coordinates, u0 + us * i split lane for lane into a texel and an 8-bit weight: the interior loops' 16.16
// steps round the step once and carry that error along the span, which puts about 3 % of the weights one
// 256th away from these, so the two cannot stand in for each other. The loops below take Sample32's own
// indices and weights and only read and blend the texels faster (no value of theirs differs from Bilerp's
// on the addressed texels).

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

// The across step of an edge span: pixel j blends columns[at[j]] and the next by weight[j].
struct ListedColumns {
  const int* at;
  const int* weight;
  void operator()(int j, int& a, int& w) const {
    a = at[j];
    w = weight[j];
  }
};

// Four pixels at a time on AVX2 registers: the pixels done (a multiple of four).
__attribute__((target("avx2"))) int ColumnPairsAtWide(const uint32_t* columns, const int* at, const int* weight, int n,
                                                      uint32_t opaque, uint32_t* out) {
  return avx2::ColumnPairLoop<Lanes256>(columns, 0, n, opaque, out, ListedColumns{at, weight});
}

// An edge span along one row pair (the coordinates step along u only): each texel column the span reaches is
// blended down once, then each pixel across its two columns. False when it reaches too many columns.
bool EdgeRowSpan(const TextureView& tex, const Axis& ax, const Axis& ay, float u0, float us, float v0, int n,
                 uint32_t* out, bool wide) {
  if (n <= 0) return true;
  alignas(16) int ix[kSpan], wx[kSpan];
  int lo, hi;
  SplitSpan(u0, us, n, ix, wx, lo, hi);
  alignas(16) uint32_t columns[kMaxEdgeColumns + 2];
  if (!EdgeRowColumns(tex, ax, ay, v0, lo, hi, wide, columns)) return false;
  // Across: pixel i blends its column and the next. No weight on either neighbour leaves the texel itself,
  // as Sample32 reads it.
  const uint32_t opaque = tex.format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
  const __m128i zero = _mm_setzero_si128(), round = _mm_set1_epi16(128);
  for (int i = 0; i < n; ++i) ix[i] -= lo;
  int i = wide ? ColumnPairsAtWide(columns, ix, wx, n, opaque, out) : 0;
  i = ColumnPairLoop<Lanes128>(columns, i, n, opaque, out, ListedColumns{ix, wx});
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

// row * pitch + column * 4, four lanes at a time (SSE2 multiplies only even lanes at once); none negative.
inline __m128i TexelOffsets(__m128i row, __m128i column, __m128i pitch) {
  const __m128i even = _mm_mul_epu32(row, pitch), odd = _mm_mul_epu32(_mm_srli_epi64(row, 32), pitch);
  const __m128i rows = _mm_unpacklo_epi32(_mm_shuffle_epi32(even, 0x08), _mm_shuffle_epi32(odd, 0x08));
  return _mm_add_epi32(rows, _mm_slli_epi32(column, 2));
}

// BilerpLanes for n pixels on AVX2 registers, four at a time: pixel i blends the texel pairs at bits + top[i]
// and bits + bottom[i] down by wy[i] and across by wx[i]; the pixels done (a multiple of four).
__attribute__((target("avx2"))) int BilerpTapsWide(const uint8_t* bits, const BilerpTaps& taps, int n, uint32_t opaque,
                                                   uint32_t* out) {
  return avx2::BilerpTapsLoop<Lanes256>(bits, taps, 0, n, opaque, out);
}

// BilerpLanes for the n pixels of `taps`, with AVX2 where `wide`.
inline void BilerpTapsSpan(const uint8_t* bits, const BilerpTaps& taps, int n, uint32_t opaque, uint32_t* out,
                           bool wide) {
  int i = wide ? BilerpTapsWide(bits, taps, n, opaque, out) : 0;
  i = BilerpTapsLoop<Lanes128>(bits, taps, i, n, opaque, out);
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

// One texel column per pixel along one row ((U, V) in 16.16 texels, every footprint inside the texture), all
// with the same weights: each column's blend down the two rows once, then across between neighbours, as
// FilteredInteriorSpan's general form does it pixel by pixel, four at a time.
void UnitStepSpan(const TextureView& tex, int64_t U, int64_t V, int n, uint32_t opaque, uint32_t* out) {
  const __m128i zero = _mm_setzero_si128();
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
  k += FilterColumnsLoop<Lanes128>(r0 + 4 * k, tex.pitch, count - k, wy, into + k);
  for (; k < count; ++k) {
    uint32_t t, b;
    std::memcpy(&t, r0 + 4 * k, 4);
    std::memcpy(&b, r0 + tex.pitch + 4 * k, 4);
    into[k] = FilterColumn(t, b, wy);
  }
  if (into == out) return;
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
}

// A filtered span whose texel rows stay put (dV 0) over columns first .. last (fewer than 256): each texel
// column of the two rows filtered once, then only across for each pixel.
void RowPairSpan(const TextureView& tex, const Sampler& s, int64_t U, int64_t V, int64_t dU, int64_t first,
                 int64_t last, int n, uint32_t opaque, uint32_t* out) {
  const __m128i zero = _mm_setzero_si128();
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
    i = MagnifiedLoop<Lanes128>(pairs, U, dU, first, i, n, opaque, out);
  } else if (s.shortcuts) {
    if (WidePaths()) i = ColumnPairSpanWide(columns, U, dU, first, n, opaque, out);
    i = ColumnPairLoop<Lanes128>(columns, i, n, opaque, out, StepColumns{U, dU, first});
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
}

// A filtered span stepping (U, V) by (dU, dV) in 16.16 texels, every footprint inside the texture.
void FilteredInteriorSpan(const TextureView& tex, const Sampler& s, int64_t U, int64_t V, int64_t dU, int64_t dV,
                          int n, uint32_t opaque, uint32_t* out) {
  const int64_t uEnd = U + dU * (n - 1);
  const int64_t first = std::min(U, uEnd) >> 16, last = (std::max(U, uEnd) >> 16) + 1;
  if (s.shortcuts && dV == 0 && dU == 65536) {
    UnitStepSpan(tex, U, V, n, opaque, out);
  } else if (dV == 0 && last - first < 256) {
    RowPairSpan(tex, s, U, V, dU, first, last, n, opaque, out);
  } else if (s.shortcuts && WidePaths() && tex.width < 32768 && tex.height < 32768 && OffsetsFit(tex)) {
    // The same texels and weights, blended two pixels a register.
    BilerpTaps taps;
    FixedTaps(tex, U, V, dU, dV, n, taps);
    BilerpTapsSpan(tex.bits, taps, n, opaque, out, true);
  } else {
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < n; ++i) {
      // StartOf's offsets of 1/512 round the fraction to the nearest 1/256 here.
      const int64_t u = U + dU * i, v = V + dV * i;
      const int wx = static_cast<int>((u >> 8) & 255), wy = static_cast<int>((v >> 8) & 255);
      const uint8_t* r0 = tex.bits + (v >> 16) * tex.pitch + (u >> 16) * 4;
      const __m128i top = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0)), zero);
      const __m128i bottom = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(r0 + tex.pitch)), zero);
      out[i] = BilerpLanes(top, bottom, static_cast<uint32_t>(wx), static_cast<uint32_t>(wy)) | opaque;
    }
  }
}

// A span stepping (U, V) by (dU, dV) in 16.16 fixed point, every footprint inside the texture, where no texel
// needs addressing.
void InteriorSpan(const TextureView& tex, const Sampler& s, int64_t U, int64_t V, int64_t dU, int64_t dV, int n,
                  uint32_t* out) {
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
    FilteredInteriorSpan(tex, s, U, V, dU, dV, n, opaque, out);
  }
}

// A span whose footprint reaches past the texture's edge, from (u0, v0) by (us, vs) texels a pixel in single
// precision: the edge spans' shortcuts where they take it, else Sample32 over the coordinates laid out.
void EdgeSpan(const TextureView& tex, const Sampler& s, float u0, float us, float v0, float vs, int n,
              uint32_t* out) {
  const Axis ax{tex.width, s.addressU == D3DTADDRESS_WRAP, (tex.width & (tex.width - 1)) == 0};
  const Axis ay{tex.height, s.addressV == D3DTADDRESS_WRAP, (tex.height & (tex.height - 1)) == 0};
  if (s.linear && s.shortcuts &&
      (vs == 0.0f ? EdgeRowSpan(tex, ax, ay, u0, us, v0, n, out, WidePaths())
                  : EdgePixelSpan(tex, ax, ay, u0, us, v0, vs, n, out, WidePaths())))
    return;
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

}  // namespace

// The texel columns lo .. hi + 1 of an edge span along one row pair (see internal.h).
bool EdgeRowColumns(const TextureView& tex, const Axis& ax, const Axis& ay, float v0, int lo, int hi, bool wide,
                    uint32_t* columns) {
  const int64_t count = static_cast<int64_t>(hi) - lo + 2;  // columns lo .. hi + 1
  if (count > kMaxEdgeColumns) return false;
  __m128i iyLanes, wyLanes;
  SplitTexelLanes(_mm_set1_ps(v0), iyLanes, wyLanes);  // v0 + 0 * i: the same for every pixel
  const int iy = _mm_cvtsi128_si32(iyLanes), wy = _mm_cvtsi128_si32(wyLanes);
  const uint8_t* r0 = tex.bits + static_cast<ptrdiff_t>(ay(iy)) * tex.pitch;
  const uint8_t* r1 = tex.bits + static_cast<ptrdiff_t>(ay(iy + 1)) * tex.pitch;
  // The columns inside the texture in a run, those past its edges one by one as addressed.
  const int first = std::max(lo, 0), last = std::min(hi + 1, tex.width - 1);
  if (first <= last) {
    const int run = last - first + 1;
    const uint8_t* top = r0 + 4 * static_cast<ptrdiff_t>(first);
    const ptrdiff_t down = r1 - r0;
    uint32_t* into = columns + (first - lo);
    int k = wide ? FilterColumnsWide(top, down, run, wy, into) : 0;
    k += FilterColumnsLoop<Lanes128>(top + 4 * k, down, run - k, wy, into + k);
    for (; k < run; ++k) {
      uint32_t t, b;
      std::memcpy(&t, top + 4 * k, 4);
      std::memcpy(&b, top + down + 4 * k, 4);
      into[k] = FilterColumn(t, b, wy);
    }
  }
  auto addressed = [&](int64_t from, int64_t to) {
    for (int64_t k = from; k <= to; ++k) {
      const int x = ax(static_cast<int>(k));
      uint32_t t, b;
      std::memcpy(&t, r0 + 4 * static_cast<ptrdiff_t>(x), 4);
      std::memcpy(&b, r1 + 4 * static_cast<ptrdiff_t>(x), 4);
      columns[k - lo] = FilterColumn(t, b, wy);
    }
  };
  if (first > last) {
    addressed(lo, static_cast<int64_t>(hi) + 1);
  } else {
    addressed(lo, first - 1);
    addressed(last + 1, static_cast<int64_t>(hi) + 1);
  }
  return true;
}

// Samples a 32-bit texture with clamp or wrap addressing along a span of an affine triangle, the texel-space
// coordinates taken straight from the planes. Inside the texture the span steps in 16.16 fixed point; spans
// touching an edge take the general sampler.
AffineSampled SampleAffine(const AffineRequest& r) {
  const TextureView& tex = r.texture;
  const Sampler& s = r.sampler;
  const AffineSteps st = r.steps ? *r.steps : StepsOf(tex, r.u, r.v);
  const AffineStart start = r.start ? *r.start : StartOf(tex, s.linear, r.u, r.v, r.triangle, r.y, r.x0, r.n, st);
  if (!start.interior) {
    EdgeSpan(tex, s, start.u0, st.us, start.v0, st.vs, r.n, r.out);
    return {0, r.n};
  }
  int64_t U = start.U, V = start.V;
  int skip = 0, kept = r.n;
  if (r.alpha && s.shortcuts && PixelsWithAlpha(*r.alpha, s.linear, U, V, st.dU, st.dV, r.n, skip, kept)) {
    // Each pixel kept sees the same fixed-point coordinates as in the whole span.
    if (kept == 0) return {0, 0};
    U += st.dU * skip, V += st.dV * skip;
  }
  InteriorSpan(tex, s, U, V, st.dU, st.dV, kept, r.out);
  return {skip, kept};
}

namespace {

// A perspective span's start and steps along it for the reciprocal depth and the texture coordinates of the
// single stage, in single precision as Interpolate has them.
struct PerspectivePlanes {
  float r0, rs, u0, us, v0, vs;
};

__attribute__((target("avx2"))) uint64_t PerspectiveTapsWide(const TextureView& tex, const Axis& ax, const Axis& ay,
                                                             const PerspectivePlanes& q, int n, BilerpTaps& taps,
                                                             float* fu, float* fv);

}  // namespace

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

namespace {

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

}  // namespace

}  // namespace raster_detail

}  // namespace platform::d3d8
