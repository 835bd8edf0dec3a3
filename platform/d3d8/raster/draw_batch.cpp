// Draws kept back and run together over the worker threads, and the rasteriser's entry points.

#include <cstdio>
#include <mutex>
#include <string>

#include "platform/d3d8/raster/internal.h"
#include "platform/d3d8/worker_pool.h"

namespace platform::d3d8 {
namespace raster_detail {

// Set by tests that compare the specialised loops with the general ones they stand for.
std::atomic<RasterPaths> rasterPaths{RasterPaths::kAll};

namespace {

// The spans and texels of the rows a thread draws (see DrawBatch::Flush).
thread_local SpanData bandSpan;
alignas(16) thread_local uint32_t bandTexels[kMaxStages][kSpan];
thread_local std::optional<PixelShaderRunner> bandShader;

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

// The comparison of the paths that tests turn on. One batch is compared at a time: it switches the path
// every thread draws with.
std::atomic<bool> comparing{false};
thread_local bool drawingAgain = false;  // this thread draws a batch again for a comparison

struct PathComparison {
  std::mutex lock;  // held through a compared batch
  RasterPathComparison tally;
  // The batch's target and the rows its draws cover: as they were, and as each path drew them.
  RasterTarget target;
  int y0 = 0, y1 = -1;
  size_t rowBytes = 0;
  bool alphaOpaque = false;
  RasterPaths inUse = RasterPaths::kAll;
  std::vector<uint8_t> before;
  std::vector<uint8_t> drawn[4];
  bool drawnBy[4] = {};
};

PathComparison& Comparison() {
  static PathComparison comparison;
  return comparison;
}

size_t Index(RasterPaths paths) { return static_cast<size_t>(paths); }

// The paths that run loops of their own on this processor.
std::vector<RasterPaths> DistinctPaths() {
  std::vector<RasterPaths> paths = {RasterPaths::kGeneral, RasterPaths::kBaseline};
  if (ProcessorRunsWide()) paths.push_back(RasterPaths::kWide256);
  if (ProcessorRunsWide() && ProcessorRunsWide512()) paths.push_back(RasterPaths::kAll);
  return paths;
}

const char* PathsName(RasterPaths paths) {
  switch (paths) {
    case RasterPaths::kAll: return "all (AVX-512)";
    case RasterPaths::kWide256: return "AVX2";
    case RasterPaths::kBaseline: return "baseline";
    case RasterPaths::kGeneral: return "general";
  }
  return "?";
}

void KeepRows(const PathComparison& c, std::vector<uint8_t>& into) {
  into.resize(c.rowBytes * static_cast<size_t>(std::max(0, c.y1 - c.y0 + 1)));
  for (int y = c.y0; y <= c.y1; ++y)
    std::memcpy(into.data() + c.rowBytes * static_cast<size_t>(y - c.y0),
                c.target.bits + static_cast<ptrdiff_t>(y) * c.target.pitch, c.rowBytes);
}

void PutRowsBack(const PathComparison& c) {
  for (int y = c.y0; y <= c.y1; ++y)
    std::memcpy(c.target.bits + static_cast<ptrdiff_t>(y) * c.target.pitch,
                c.before.data() + c.rowBytes * static_cast<size_t>(y - c.y0), c.rowBytes);
  if (c.target.opacity) c.target.opacity->Forget();
  if (c.target.alphaOpaque) c.target.alphaOpaque->store(c.alphaOpaque, std::memory_order_relaxed);
}

}  // namespace

}  // namespace raster_detail

using raster_detail::bandShader;
using raster_detail::bandSpan;
using raster_detail::bandTexels;
using raster_detail::comparing;
using raster_detail::Comparison;
using raster_detail::drawingAgain;
using raster_detail::DrawRows;
using raster_detail::DrawTapSumRun;
using raster_detail::FirstClear;
using raster_detail::Index;
using raster_detail::KeepRows;
using raster_detail::kSpan;
using raster_detail::LastClear;
using raster_detail::PathComparison;
using raster_detail::PixelShaderRunner;
using raster_detail::planeBatches;
using raster_detail::PrepareDraw;
using raster_detail::PutRowsBack;
using raster_detail::rasterPaths;
using raster_detail::RunnableTapSum;
using raster_detail::RunScratch;
using raster_detail::SpanData;
using raster_detail::TapPlaneCache;
using raster_detail::tapPlaneCache;
using raster_detail::TapSumRun;
using raster_detail::Triangle;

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

struct DrawBatch::GivenDraw {
  RasterState state;
  std::vector<RasterVertex> vertices;
  std::vector<uint32_t> indices;
  int triangleCount = 0;
};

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
  if (!PrepareDraw(state, vertices, indices, triangleCount, draws_[count_].get())) return;
  ++count_;
  if (!comparing.load(std::memory_order_relaxed) || drawingAgain) return;
  if (givenCount_ == given_.size()) given_.push_back(std::make_unique<GivenDraw>());
  GivenDraw& given = *given_[givenCount_++];
  given.state = state;
  uint32_t vertexCount = 0;
  for (int i = 0; i < 3 * triangleCount; ++i) vertexCount = std::max(vertexCount, indices[i] + 1);
  given.vertices.assign(vertices, vertices + vertexCount);
  given.indices.assign(indices, indices + 3 * static_cast<ptrdiff_t>(triangleCount));
  given.triangleCount = triangleCount;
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
  // Compared only when every draw held was given while the comparison was on.
  std::unique_lock<std::mutex> comparison;
  const bool compared = givenCount_ == count_ && !drawingAgain && comparing.load(std::memory_order_relaxed);
  if (compared) {
    comparison = std::unique_lock<std::mutex>(Comparison().lock);
    DrawByOtherPaths();
  }
  givenCount_ = 0;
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
  if (compared) CompareWithGeneral();
  // The storage kept for the next draws follows what the draws of late needed. Kept at its largest for
  // good, each place in the batch would keep the room of the largest draw that ever fell on it, and over a
  // long run the batches' changing mixes would fill every place with a large draw's room. So every
  // kFitEvery batches each place keeps at most twice the most it held in them, and one that held nothing
  // gives its storage back; between those, a frame's draws find the room they used before. In all it is
  // bounded too (a few megabytes): a draw of very many triangles does not keep its own for the small ones
  // after it.
  constexpr uint32_t kFitEvery = 1024;
  constexpr size_t kKeptTriangles = 8192;
  if (mostOfLate_.size() < draws_.size()) mostOfLate_.resize(draws_.size(), 0);
  for (size_t i = 0; i < count_; ++i) mostOfLate_[i] = std::max(mostOfLate_[i], draws_[i]->triangles.size());
  const bool fit = ++batchesSinceFitted_ >= kFitEvery;
  if (fit) batchesSinceFitted_ = 0;
  size_t kept = 0;
  for (size_t i = 0; i < draws_.size(); ++i) {
    PreparedDraw& draw = *draws_[i];
    std::vector<Triangle>& triangles = draw.triangles;
    if (fit) {
      const size_t most = mostOfLate_[i];
      mostOfLate_[i] = 0;
      if (most == 0) {
        std::vector<Triangle>().swap(triangles);
        std::vector<int>().swap(draw.alphaRows.first);
        std::vector<int>().swap(draw.alphaRows.last);
      } else if (triangles.capacity() > 2 * most) {
        std::vector<Triangle> fitted;
        fitted.reserve(most);
        triangles.swap(fitted);
      }
    }
    if (kept + triangles.capacity() > kKeptTriangles) std::vector<Triangle>().swap(triangles);
    kept += triangles.capacity();
  }
  count_ = 0;
}

void DrawBatch::DrawByOtherPaths() {
  PathComparison& c = Comparison();
  c.target = draws_.front()->state.target;
  c.y0 = INT_MAX;
  c.y1 = -1;
  for (size_t i = 0; i < count_; ++i) {
    c.y0 = std::min(c.y0, draws_[i]->yMin);
    c.y1 = std::max(c.y1, draws_[i]->yMax);
  }
  c.y0 = std::max(c.y0, 0);
  c.y1 = std::min(c.y1, c.target.height - 1);
  c.rowBytes = static_cast<size_t>(c.target.width) * static_cast<size_t>(BytesPerPixel(c.target.format));
  c.alphaOpaque = c.target.alphaOpaque && c.target.alphaOpaque->load(std::memory_order_relaxed);
  c.inUse = rasterPaths.load(std::memory_order_relaxed);
  for (bool& drawn : c.drawnBy) drawn = false;
  KeepRows(c, c.before);
  for (const RasterPaths paths : raster_detail::DistinctPaths()) {
    if (paths == c.inUse) continue;
    rasterPaths.store(paths, std::memory_order_relaxed);
    drawingAgain = true;
    DrawBatch again;
    for (size_t i = 0; i < givenCount_; ++i) {
      const GivenDraw& given = *given_[i];
      if (!again.Accepts(given.state)) again.Flush();
      again.Add(given.state, given.vertices.data(), given.indices.data(), given.triangleCount);
    }
    again.Flush();
    drawingAgain = false;
    KeepRows(c, c.drawn[Index(paths)]);
    c.drawnBy[Index(paths)] = true;
    PutRowsBack(c);
  }
  rasterPaths.store(c.inUse, std::memory_order_relaxed);
}

void DrawBatch::CompareWithGeneral() {
  PathComparison& c = Comparison();
  KeepRows(c, c.drawn[Index(c.inUse)]);
  c.drawnBy[Index(c.inUse)] = true;
  const std::vector<uint8_t>& general = c.drawn[Index(RasterPaths::kGeneral)];
  RasterPathComparison& tally = c.tally;
  ++tally.batches;
  const size_t bpp = static_cast<size_t>(BytesPerPixel(c.target.format));
  for (const RasterPaths paths : {RasterPaths::kGeneral, RasterPaths::kBaseline, RasterPaths::kWide256, RasterPaths::kAll}) {
    const size_t p = Index(paths);
    if (!c.drawnBy[p]) continue;
    ++tally.compared[p];
    const std::vector<uint8_t>& drawn = c.drawn[p];
    if (paths == RasterPaths::kGeneral || drawn == general) continue;
    size_t first = SIZE_MAX, pixels = 0;
    for (size_t i = 0; i < drawn.size(); i += bpp)
      if (std::memcmp(&drawn[i], &general[i], bpp) != 0 && pixels++ == 0) first = i;
    ++tally.differing[p];
    tally.pixels[p] += pixels;
    if (!tally.firstDifference.empty() || first == SIZE_MAX) continue;
    // Where, and the last draw of the batch over that pixel (the one that left it so), enough to draw it again
    // in a test of the rasteriser.
    const int x = static_cast<int>((first % c.rowBytes) / bpp), y = c.y0 + static_cast<int>(first / c.rowBytes);
    size_t at = 0;
    for (size_t i = count_; i-- > 0 && at == 0;)
      for (const raster_detail::Triangle& t : draws_[i]->triangles)
        if (t.xMin <= x && x <= t.xMax && t.yMin <= y && y <= t.yMax) at = i + 1;
    const PreparedDraw& draw = *draws_[at == 0 ? 0 : at - 1];
    const RasterState& st = draw.state;
    const StageState& stage = st.stages[0];
    uint32_t mine = 0, theirs = 0;
    std::memcpy(&mine, &drawn[first], bpp);
    std::memcpy(&theirs, &general[first], bpp);
    char text[640];
    std::snprintf(text, sizeof text,
                  "%s: %zu pixels differ in batch %llu of %zu draws into a %d x %d target of format %u; the first at "
                  "(%d, %d): 0x%08X, the general path 0x%08X. Draw %zu, the last over it: %zu triangles, rows %d to "
                  "%d, blend %d "
                  "(%u, %u), alpha test %d, pixel shader %d, stage 0 colour %u (%u, %u) alpha %u (%u, %u), filters "
                  "%u/%u, address %u/%u, texture %d x %d format %u",
                  raster_detail::PathsName(paths), pixels, static_cast<unsigned long long>(tally.batches), count_,
                  c.target.width, c.target.height, static_cast<unsigned>(c.target.format),
                  x, y, mine, theirs, at, draw.triangles.size(),
                  draw.yMin, draw.yMax, st.blend ? 1 : 0, static_cast<unsigned>(st.srcBlend),
                  static_cast<unsigned>(st.destBlend), st.alphaTest ? 1 : 0, st.pixelShader ? 1 : 0,
                  static_cast<unsigned>(stage.colorOp), static_cast<unsigned>(stage.colorArg1),
                  static_cast<unsigned>(stage.colorArg2), static_cast<unsigned>(stage.alphaOp),
                  static_cast<unsigned>(stage.alphaArg1), static_cast<unsigned>(stage.alphaArg2),
                  static_cast<unsigned>(stage.minFilter), static_cast<unsigned>(stage.magFilter),
                  static_cast<unsigned>(stage.addressU), static_cast<unsigned>(stage.addressV),
                  st.textures[0].width, st.textures[0].height, static_cast<unsigned>(st.textures[0].format));
    tally.firstDifference = text;
  }
}

size_t DrawBatch::KeptTriangleBytes() const {
  size_t bytes = 0;
  for (const auto& draw : draws_) bytes += draw->triangles.capacity() * sizeof(Triangle);
  return bytes;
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

// The tests' hook, declared for them in platform/testing/d3d8_hooks.h.
void UseRasterPathsForTesting(RasterPaths paths) {
  d3d8::raster_detail::rasterPaths.store(paths, std::memory_order_relaxed);
}

std::vector<RasterPaths> RasterPathsThisProcessorRuns() { return d3d8::raster_detail::DistinctPaths(); }

void CompareRasterPathsForTesting(bool on) {
  d3d8::raster_detail::PathComparison& c = d3d8::raster_detail::Comparison();
  std::lock_guard<std::mutex> lock(c.lock);
  if (on) c.tally = RasterPathComparison{};
  d3d8::raster_detail::comparing.store(on, std::memory_order_relaxed);
}

RasterPathComparison RasterPathComparisonForTesting() {
  d3d8::raster_detail::PathComparison& c = d3d8::raster_detail::Comparison();
  std::lock_guard<std::mutex> lock(c.lock);
  return c.tally;
}

}  // namespace platform
