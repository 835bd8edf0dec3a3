// Tap sums (the blur passes): r0 = texel_0 * c_0 + texel_1 * c_1 + ..., with the general interpreter's
// arithmetic step for step, but straight from the texels or from filtered rows kept for a batch, several
// pixels to a register.

#include "platform/d3d8/raster/internal.h"

namespace platform::d3d8 {
namespace raster_detail {

#include "platform/d3d8/raster/tap_sum_loops.inc"

namespace avx2 {
RASTER_AVX2_BEGIN
#include "platform/d3d8/raster/tap_sum_loops.inc"
RASTER_AVX2_END
}  // namespace avx2

// The loops once more on AVX-512 registers (with its byte and word forms).
namespace avx512 {
RASTER_AVX512_BEGIN

#include "platform/d3d8/raster/tap_sum_loops.inc"

// TapSumRunLoop sixteen pixels at a time, group after group over the span.
void TapSumRunSpan512(const RunGroup* groups, int count, int n, uint32_t alphaBits, uint32_t* acc) {
  for (int g = 0; g < count; ++g) {
    switch (groups[g].plan->taps) {
      case 1: avx512::TapSumRunGroupLoop<Lanes512, 1>(groups[g], n, alphaBits, acc); break;
      case 2: avx512::TapSumRunGroupLoop<Lanes512, 2>(groups[g], n, alphaBits, acc); break;
      case 3: avx512::TapSumRunGroupLoop<Lanes512, 3>(groups[g], n, alphaBits, acc); break;
      default: avx512::TapSumRunGroupLoop<Lanes512, 4>(groups[g], n, alphaBits, acc); break;
    }
  }
}

// TapSumRowGroupLoop group after group along a row: each group's taps are rowTaps[4 * g ..].
void TapSumRunRow512(const RunGroup* groups, const RowTap* rowTaps, int count, int width, uint32_t alphaBits,
                     uint32_t* row) {
  using Loop = void (*)(const RunGroup&, const RowTap*, int, uint32_t, uint32_t*);
#define ROW_LOOPS(hold, stores)                                                                             \
  {                                                                                                          \
    TapSumRowGroupLoop<Lanes512, 1, hold, stores>, TapSumRowGroupLoop<Lanes512, 2, hold, stores>,           \
        TapSumRowGroupLoop<Lanes512, 3, hold, stores>, TapSumRowGroupLoop<Lanes512, 4, hold, stores>         \
  }
  static constexpr Loop kLoops[2][2][4] = {{ROW_LOOPS(false, false), ROW_LOOPS(false, true)},
                                           {ROW_LOOPS(true, false), ROW_LOOPS(true, true)}};
#undef ROW_LOOPS
  for (int g = 0; g < count; ++g) {
    const RunGroup& group = groups[g];
    kLoops[group.plan->hold ? 1 : 0][group.stores ? 1 : 0][group.plan->taps - 1](group, rowTaps + 4 * g, width,
                                                                                  alphaBits, row);
  }
}

RASTER_AVX512_END
}  // namespace avx512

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
  for (int k = 0; k < form.taps; ++k) {
    plan.folds[k] = true;
    for (int c = 0; c < 4; ++c) {
      const float w = plan.weight[k][c], scaled = (1.0f / 255.0f) * w;
      plan.scaled[k][c] = scaled;
      // Zero and powers of two (far from the smallest numbers) scale exactly; any other weight is tried on
      // every byte (a channel's weight like the one before it needs no second try).
      int exponent = 0;
      const bool exact = w == 0.0f || (std::frexp(w, &exponent) == (w > 0.0f ? 0.5f : -0.5f) && exponent > -100);
      if (exact || (c > 0 && w == plan.weight[k][c - 1])) continue;
      for (int b = 0; b < 256 && plan.folds[k]; ++b)
        plan.folds[k] = static_cast<float>(b) * (1.0f / 255.0f) * w == static_cast<float>(b) * scaled;
    }
  }
  plan.hold = negative;
  for (float b : bound)
    if (!(b <= 1.0f)) plan.hold = true;
  return plan;
}

namespace {

// TapSumLoop four pixels at a time, and eight on AVX2 registers.
template <int Taps, bool Hold>
void TapSumSpan(const TapSumPlan& plan, const uint32_t (*texels)[kSpan], int n, uint32_t* out) {
  TapSumLoop<Lanes128, Taps, Hold>(plan, texels, n, out);
}

template <int Taps, bool Hold>
__attribute__((target("avx2"))) void TapSumSpanWide(const TapSumPlan& plan, const uint32_t (*texels)[kSpan], int n,
                                                    uint32_t* out) {
  avx2::TapSumLoop<Lanes256, Taps, Hold>(plan, texels, n, out);
}

}  // namespace

// Every batch draws with planes of its own: a texture may have changed since the last one.
std::atomic<uint64_t> planeBatches{0};

thread_local TapPlaneCache tapPlaneCache;

namespace {

// TapSumSourcesLoop four pixels at a time, and eight on AVX2 registers.
template <int Taps, bool Hold>
void TapSumSourcesSpan(const TapSumPlan& plan, const TapSource* taps, int n, uint32_t* out) {
  TapSumSourcesLoop<Lanes128, Taps, Hold>(plan, taps, n, out);
}

template <int Taps, bool Hold>
__attribute__((target("avx2"))) void TapSumSourcesSpanWide(const TapSumPlan& plan, const TapSource* taps, int n,
                                                           uint32_t* out) {
  avx2::TapSumSourcesLoop<Lanes256, Taps, Hold>(plan, taps, n, out);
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

// TapSumRunLoop eight pixels at a time on AVX2 registers: acc and the taps are readable to the next multiple
// of eight past n.
__attribute__((target("avx2"))) void TapSumRunSpanWide(const RunGroup* groups, int count, int n, uint32_t alphaBits,
                                                      uint32_t* acc) {
  avx2::TapSumRunLoop<Lanes256>(groups, count, n, alphaBits, acc);
}

}  // namespace

// The taps of a tap-sum span sampled, then summed into the span's colours.
// steps[k]: tap k's StepsOf.
void TapSumShade(const Pipeline& p, const Triangle& t, int y, int x0, int n, SpanData& d, uint32_t (*texels)[kSpan],
                 const AffineSteps* steps) {
  const TapSumPlan& plan = p.tapSumPlan;
  for (int k = 0; k < plan.taps; ++k) {
    const int stage = plan.stage[k];
    SampleAffine({.texture = *p.samplers[stage].texture,
                  .sampler = p.samplers[stage],
                  .u = t.attr[kAttrTex + 2 * stage],
                  .v = t.attr[kAttrTex + 2 * stage + 1],
                  .triangle = t,
                  .y = y,
                  .x0 = x0,
                  .n = n,
                  .out = texels[k],
                  .steps = &steps[k]});
  }
  using Span = void (*)(const TapSumPlan&, const uint32_t(*)[kSpan], int, uint32_t*);
  static constexpr Span kSpans[2][2][4] = {
      {{TapSumSpan<1, false>, TapSumSpan<2, false>, TapSumSpan<3, false>, TapSumSpan<4, false>},
       {TapSumSpan<1, true>, TapSumSpan<2, true>, TapSumSpan<3, true>, TapSumSpan<4, true>}},
      {{TapSumSpanWide<1, false>, TapSumSpanWide<2, false>, TapSumSpanWide<3, false>, TapSumSpanWide<4, false>},
       {TapSumSpanWide<1, true>, TapSumSpanWide<2, true>, TapSumSpanWide<3, true>, TapSumSpanWide<4, true>}}};
  kSpans[p.wide ? 1 : 0][plan.hold ? 1 : 0][plan.taps - 1](plan, texels, n, d.color);
}

namespace {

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
  SampleAffine({.texture = tex, .sampler = s, .u = pu, .v = pv, .triangle = t, .y = y, .x0 = x0, .n = n,
                .out = texels, .steps = &st});
  tap.texels = texels;
}

void TapSumSources(const Pipeline& p, const Triangle& t, int y, int x0, int n, uint32_t (*texels)[kSpan],
                   const AffineSteps* steps, const bool* stable, TapPlaneCache& cache, const AffineStart* starts,
                   TapSource* taps) {
  for (int k = 0; k < p.tapSumPlan.taps; ++k)
    TapSumSource(p, t, k, y, x0, n, texels[k], steps[k], stable[k], cache, starts ? &starts[k] : nullptr, taps[k]);
}

}  // namespace

// TapSumShade from those sources.
void TapSumShadePlanes(const Pipeline& p, const Triangle& t, int y, int x0, int n, SpanData& d,
                       uint32_t (*texels)[kSpan], const AffineSteps* steps, const bool* stable, TapPlaneCache& cache,
                       const AffineStart* starts) {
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

namespace {

// How a draw of a run writes its colours: stored, or added.
inline bool StoresColours(const RasterState& st) {
  return !st.blend || (st.srcBlend == D3DBLEND_ONE && st.destBlend == D3DBLEND_ZERO);
}

}  // namespace

// Whether a draw may be run with others over its rectangle.
bool RunnableTapSum(const PreparedDraw& draw) {
  const Pipeline& p = draw.pipeline;
  const RasterState& st = draw.state;
  if (!p.tapSum || !p.target32 || st.alphaTest || draw.triangles.size() != 1) return false;
  const Triangle& t = draw.triangles[0];
  if (!t.rect || !t.affine) return false;
  return StoresColours(st) || p.additive == AddFactor::kOne;
}

// scratch: reserved for at least this run's draws and spans.
void DrawTapSumRun(const TapSumRun& run, RunScratch& scratch, int yBegin, int yEnd, SpanData& d,
                   uint32_t (*texels)[kSpan], TapPlaneCache& cache) {
  const Triangle& box = run.draws.front()->triangles[0];
  const int yFirst = std::max(yBegin, box.yMin), yLast = std::min(yEnd - 1, box.yMax);
  if (yFirst > yLast) return;
  const int spans = RunSpans(run);
  const size_t count = run.draws.size();
  const bool wide = run.draws.front()->pipeline.wide;
  const bool wide512 = wide && Wide512Paths();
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
      ts.pointRow = sm.shortcuts && !sm.linear && st.dU == 65536 && st.dV == 0;
      // Sixteen lanes a register read no texel past a span's end: such a row is read in place, each tap
      // taking its texels' bytes apart itself, which costs less than making (and reading) planes of them
      // even when four taps read each row.
      ts.inPlace = ts.pointRow && wide512 && ts.tex->format == D3DFMT_A8R8G8B8;
      // So is a row squeezed or stretched (up to two texels a pixel), its texels picked in registers.
      ts.squeezed = sm.shortcuts && !sm.linear && st.dV == 0 && st.dU > 0 && st.dU <= 2 * 65536 && !ts.inPlace &&
                    wide512 && Format32(ts.tex->format) && ts.tex->width < 32768;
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
  alignas(32) uint32_t acc[kSpan] = {};
  // With AVX-512 the sums go straight into the target, masked at each span's end, unless a draw samples it.
  bool direct = wide512;
  for (const PreparedDraw* draw : run.draws) direct &= !draw->selfSampling;
  // When every tap reads a texel row in place at a start along it that is the same on every row, and inside
  // the texture on every span, the rows whose taps are inside it too are drawn whole: the spans' starts are
  // worked out here, by the steps the spans below take, and each row finds only its taps' texel rows.
  bool rowWise = direct;
  for (size_t j = 0; j < count && rowWise; ++j)
    for (int k = 0; k < run.draws[j]->pipeline.tapSumPlan.taps; ++k) {
      const RunTap& ts = scratch.taps[j * 4 + static_cast<size_t>(k)];
      rowWise &= (ts.inPlace || ts.squeezed) && ts.uFree && ts.vFree;
    }
  for (size_t j = 0; j < count && rowWise; ++j) {
    const Triangle& t = run.draws[j]->triangles[0];
    for (int k = 0; k < run.draws[j]->pipeline.tapSumPlan.taps && rowWise; ++k) {
      const size_t at = j * 4 + static_cast<size_t>(k);
      const RunTap& ts = scratch.taps[at];
      const AffineSteps& st = scratch.steps[at];
      RowTap& rt = scratch.rowTaps[at];
      int* starts = &scratch.spanAt[at * static_cast<size_t>(spans)];
      int* lasts = &scratch.spanLast[at * static_cast<size_t>(spans)];
      rt.at = starts;
      rt.last = lasts;
      rt.step = ts.squeezed ? static_cast<int>(st.dU) : 0;
      rt.opaque = ts.squeezed && ts.tex->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
      for (int si = 0; si < spans && rowWise; ++si) {
        const int x = box.xMin + si * kSpan;
        const int n = std::min(kSpan, box.xMax - x + 1);
        const AxisStart along = StartAlong(*ts.pu, ts.tex->width, ts.linear, x - t.refX, yFirst - t.refY, st.us,
                                           st.dU, n);
        rowWise = along.inside;
        starts[si] = static_cast<int>(ts.squeezed ? along.F : along.F >> 16);
        lasts[si] = static_cast<int>((along.F + st.dU * (n - 1)) >> 16);
      }
    }
  }
  for (int y = yFirst; y <= yLast; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(tg.bits + static_cast<ptrdiff_t>(y) * tg.pitch);
    if (rowWise) {
      bool inside = true;
      for (size_t j = 0; j < count && inside; ++j) {
        const Triangle& t = run.draws[j]->triangles[0];
        for (int k = 0; k < run.draws[j]->pipeline.tapSumPlan.taps && inside; ++k) {
          const size_t at = j * 4 + static_cast<size_t>(k);
          const RunTap& ts = scratch.taps[at];
          const AffineSteps& st = scratch.steps[at];
          const AxisStart along = StartAlong(*ts.pv, ts.tex->height, ts.linear, box.xMin - t.refX, y - t.refY,
                                             st.vs, st.dV, std::min(kSpan, box.xMax - box.xMin + 1));
          inside = along.inside;
          if (inside)
            scratch.rowTaps[at].texels = reinterpret_cast<const uint32_t*>(
                ts.tex->bits + static_cast<ptrdiff_t>(along.F >> 16) * ts.tex->pitch);
        }
      }
      if (inside) {
        avx512::TapSumRunRow512(scratch.groups.data(), scratch.rowTaps.data(), static_cast<int>(count),
                                box.xMax - box.xMin + 1, opaque ? 0xFF000000u : 0, row + box.xMin);
        continue;
      }
    }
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
          bool insideU, insideV;
          if (u && u->key != INT_MIN) {
            a.u0 = u->f, a.U = u->F, insideU = u->inside;
          } else {
            const AxisStart along = StartAlong(*ts.pu, ts.tex->width, ts.linear, dx, dy, st.us, st.dU, n);
            a.u0 = along.f, a.U = along.F, insideU = along.inside;
            if (u) u->key = 0, u->f = a.u0, u->F = a.U, u->inside = insideU;
          }
          RunPart* v = ts.vFree ? &scratch.down[ts.vOwner] : nullptr;
          if (v && v->key == y) {
            a.v0 = v->f, a.V = v->F, insideV = v->inside;
          } else {
            const AxisStart along = StartAlong(*ts.pv, ts.tex->height, ts.linear, dx, dy, st.vs, st.dV, n);
            a.v0 = along.f, a.V = along.F, insideV = along.inside;
            if (v) v->key = y, v->f = a.v0, v->F = a.V, v->inside = insideV;
          }
          a.interior = insideU && insideV;
          if (ts.squeezed && a.interior) {
            const uint8_t* texels = ts.tex->bits + static_cast<ptrdiff_t>(a.V >> 16) * ts.tex->pitch;
            TapSource& tap = group.taps[k];
            tap = TapSource{};
            tap.texels = reinterpret_cast<const uint32_t*>(texels);
            tap.at = static_cast<int>(a.U);
            tap.step = static_cast<int>(st.dU);
            tap.last = static_cast<int>((a.U + st.dU * (n - 1)) >> 16);
            tap.opaque = ts.tex->format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0;
            continue;
          }
          if (ts.inPlace && a.interior) {
            const uint8_t* texels = ts.tex->bits + static_cast<ptrdiff_t>(a.V >> 16) * ts.tex->pitch;
            group.taps[k] = TapSource{nullptr, 0, reinterpret_cast<const uint32_t*>(texels) + (a.U >> 16)};
            continue;
          }
          if (ts.pointRow && cache.filtered && a.interior) {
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
      const uint32_t alphaBits = opaque ? 0xFF000000u : 0;
      if (direct) {
        avx512::TapSumRunSpan512(scratch.groups.data(), static_cast<int>(count), n, alphaBits, row + x);
        continue;
      }
      if (wide) {
        if (!scratch.groups[0].stores) std::memcpy(acc, row + x, sizeof(uint32_t) * static_cast<size_t>(n));
        if (wide512)
          avx512::TapSumRunSpan512(scratch.groups.data(), static_cast<int>(count), n, alphaBits, acc);
        else
          TapSumRunSpanWide(scratch.groups.data(), static_cast<int>(count), n, alphaBits, acc);
      } else if (opaque) {
        for (int i = 0; i < n; ++i) acc[i] |= alphaBits;
      }
      std::memcpy(row + x, acc, sizeof(uint32_t) * static_cast<size_t>(n));
    }
  }
}

}  // namespace raster_detail

}  // namespace platform::d3d8
