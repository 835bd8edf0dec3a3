#include "platform/d3d8/frame_repeat.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/d3d8/pixel_format.h"
#include "platform/profile.h"

namespace platform::d3d8 {
namespace {

// A frame with more ops than this is drawn as it comes and never put off: keeping its calls would cost
// more than it could save.
constexpr size_t kMaxOps = 1024;

// The storage of the ops' vertices and indices may exceed what the last frame's ops use by this much (and
// by as much again as they use) before it is let go. An entry keeps the largest call it ever held, and a
// large call (a layer of thousands of drops) lands on other entries as the calls before it come and go: kept
// without a bound, every entry it ever visited would hold its size for good.
constexpr size_t kKeptSlackBytes = 256 << 10;

std::atomic<uint64_t> g_opsDrawn{0};
std::atomic<int64_t> g_keptBytes{0};
std::atomic<uint64_t> g_presents{0};

bool Empty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

RECT Union(const RECT& a, const RECT& b) {
  if (Empty(a)) return b;
  if (Empty(b)) return a;
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Every field that changes what a draw does is compared; the sizes below fail to compile when a field is
// added, so that it is not forgotten here.
static_assert(sizeof(StageState) == 12 * sizeof(DWORD) + 4, "compare the new StageState field in SameStage");
static_assert(sizeof(TextureView) == 32 && sizeof(RasterTarget) == 40,
              "compare the new view or target field in SameState");

bool SameStage(const StageState& a, const StageState& b) {
  return a.colorOp == b.colorOp && a.colorArg1 == b.colorArg1 && a.colorArg2 == b.colorArg2 &&
         a.alphaOp == b.alphaOp && a.alphaArg1 == b.alphaArg1 && a.alphaArg2 == b.alphaArg2 &&
         a.texCoordIndex == b.texCoordIndex && a.addressU == b.addressU && a.addressV == b.addressV &&
         a.magFilter == b.magFilter && a.minFilter == b.minFilter && a.borderColor == b.borderColor &&
         a.minified == b.minified;
}

bool SameView(const TextureView& a, const TextureView& b) {
  return a.bits == b.bits && a.width == b.width && a.height == b.height && a.pitch == b.pitch &&
         a.format == b.format && a.opacity == b.opacity;
}

bool SameState(const RasterState& a, const RasterState& b) {
  static_assert(sizeof(RasterState) == 40 + 16 + 8 * 4 + kMaxStages * (sizeof(StageState) + sizeof(TextureView)) +
                                           8 + 8 * 4 * sizeof(float),
                "compare the new RasterState field in SameState");
  if (a.target.bits != b.target.bits || a.target.width != b.target.width || a.target.height != b.target.height ||
      a.target.pitch != b.target.pitch || a.target.format != b.target.format ||
      a.target.alphaOpaque != b.target.alphaOpaque || a.target.opacity != b.target.opacity ||
      !SameRect(a.scissor, b.scissor) ||
      a.cullMode != b.cullMode || a.blend != b.blend || a.srcBlend != b.srcBlend || a.destBlend != b.destBlend ||
      a.alphaTest != b.alphaTest || a.alphaFunc != b.alphaFunc || a.alphaRef != b.alphaRef ||
      a.textureFactor != b.textureFactor || a.pixelShader != b.pixelShader)
    return false;
  for (int s = 0; s < kMaxStages; ++s)
    if (!SameStage(a.stages[s], b.stages[s]) || !SameView(a.textures[s], b.textures[s])) return false;
  return !a.pixelShader || std::memcmp(a.psConst, b.psConst, sizeof(a.psConst)) == 0;
}

// The pixels a draw may touch: its corners' box with a pixel to spare, inside the scissor.
RECT DrawBounds(const RasterState& state, const RasterVertex* vertices, const uint32_t* indices, int triangleCount) {
  if (triangleCount <= 0) return RECT{};
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (int i = 0; i < 3 * triangleCount; ++i) {
    const RasterVertex& v = vertices[indices[i]];
    if (!std::isfinite(v.x) || !std::isfinite(v.y)) return state.scissor;
    x0 = std::min(x0, v.x), y0 = std::min(y0, v.y), x1 = std::max(x1, v.x), y1 = std::max(y1, v.y);
  }
  auto edge = [](float v, float add) { return static_cast<LONG>(std::clamp(v + add, -1e9f, 1e9f)); };
  RECT r{edge(std::floor(x0), -1), edge(std::floor(y0), -1), edge(std::ceil(x1), 2), edge(std::ceil(y1), 2)};
  r.left = std::max(r.left, state.scissor.left);
  r.top = std::max(r.top, state.scissor.top);
  r.right = std::min(r.right, state.scissor.right);
  r.bottom = std::min(r.bottom, state.scissor.bottom);
  return Empty(r) ? RECT{} : r;
}

}  // namespace

void FrameRepeat::Reset(const RasterTarget& backBuffer) {
  target_ = backBuffer;
  count_ = 0;
  lastWhole_ = false;
  eager_ = false;
  matched_ = 0;
  overflow_ = false;
  saved_.clear();
  savedAlphaOpaque_ = false;
  savedOps_ = 0;
  drawnSinceSave_ = RECT{};
  drawnSincePresent_ = RECT{};
  sincePresentKnown_ = false;
  filled_ = false;
  link_->framePending.store(false);
  changesAtStart_ = link_->changes.load();
}

bool FrameRepeat::Matches(const Op& op, const RECT* fillRect, uint32_t argb, const RasterState* state,
                          const RasterVertex* vertices, size_t vertexCount, const uint32_t* indices,
                          int triangleCount) const {
  if (fillRect) return op.fill && SameRect(op.rect, *fillRect) && op.argb == argb;
  return !op.fill && op.vertices.size() == vertexCount &&
         op.indices.size() == 3 * static_cast<size_t>(triangleCount) && SameState(op.state, *state) &&
         std::memcmp(op.vertices.data(), vertices, vertexCount * sizeof(RasterVertex)) == 0 &&
         std::memcmp(op.indices.data(), indices, op.indices.size() * sizeof(uint32_t)) == 0;
}

void FrameRepeat::Fill(const RECT& rect, uint32_t argb) {
  if (!eager_ && matched_ == 0) StartFrame();
  if (!eager_) {
    if (lastWhole_ && matched_ < count_) {
      // Said before the count is read: a surface changing meanwhile on another thread sees it (and has the
      // pending ops drawn), or this thread sees its change.
      link_->framePending.store(true);
      if (link_->changes.load() == changesAtStart_ &&
          Matches(ops_[matched_], &rect, argb, nullptr, nullptr, 0, nullptr, 0)) {
        ++matched_;
        return;
      }
    }
    Realize(matched_);
  }
  Record(&rect, argb, nullptr, nullptr, 0, nullptr, 0, rect);
  drawer_.flush();
  FillBackBuffer(rect, argb);
  drawnSinceSave_ = Union(drawnSinceSave_, rect);
  drawnSincePresent_ = Union(drawnSincePresent_, rect);
}

void FrameRepeat::Draw(const RasterState& state, const RasterVertex* vertices, size_t vertexCount,
                       const uint32_t* indices, int triangleCount) {
  if (!eager_ && matched_ == 0) StartFrame();
  if (!eager_) {
    if (lastWhole_ && matched_ < count_) {
      link_->framePending.store(true);  // as in Fill
      if (link_->changes.load() == changesAtStart_ &&
          Matches(ops_[matched_], nullptr, 0, &state, vertices, vertexCount, indices, triangleCount)) {
        ++matched_;
        return;
      }
    }
    Realize(matched_);
  }
  const RECT bounds = DrawBounds(state, vertices, indices, triangleCount);
  Record(nullptr, 0, &state, vertices, vertexCount, indices, triangleCount, bounds);
  filled_ = false;
  drawer_.draw(state, vertices, indices, triangleCount);
  g_opsDrawn.fetch_add(1, std::memory_order_relaxed);
  drawnSinceSave_ = Union(drawnSinceSave_, bounds);
  drawnSincePresent_ = Union(drawnSincePresent_, bounds);
}

void FrameRepeat::StartFrame() {
  changesAtFirstOp_ = link_->changes.load();
  if (!GetProfile().repeatFrames) lastWhole_ = false;
}

void FrameRepeat::DrawPending() {
  if (Pending()) Realize(matched_);
}

FrameRepeat::FrameRepeat(DeviceLink* link, Drawer drawer) : link_(link), drawer_(std::move(drawer)) {
  // Room for every op a frame may keep, set aside once: a frame with many more calls than the ones before
  // it (the first wave of a picture, a strip of rows each) then only fills in entries, where growing the
  // array would move it to fresh pages at every doubling, all on that frame. Only the entries in use are
  // ever touched.
  ops_.reserve(kMaxOps);
}

FrameRepeat::~FrameRepeat() { g_keptBytes.fetch_sub(static_cast<int64_t>(keptBytes_)); }

void FrameRepeat::Touch() {
  DrawPending();
  link_->changes.fetch_add(1);
}

void FrameRepeat::EndFrame(PresentFrame* frame) {
  FinishFrame();
  frame->previousSerial = serial_;
  frame->serial = serial_ = g_presents.fetch_add(1) + 1;
  const uint64_t changes = link_->changes.load();
  frame->changedKnown = sincePresentKnown_ && changes == changesAtPresent_;
  frame->changed = drawnSincePresent_;
  sincePresentKnown_ = true;
  changesAtPresent_ = changes;
  drawnSincePresent_ = RECT{};
}

void FrameRepeat::FinishFrame() {
  if (!eager_) {
    // No op since the last Present (a window repainted from the back buffer): not a frame.
    if (matched_ == 0) return;
    // Every op again, and no more: the back buffer already shows this frame.
    if (matched_ == count_ && link_->changes.load() == changesAtStart_) {
      matched_ = 0;
      link_->framePending.store(false);
      return;
    }
    Realize(matched_);  // fewer ops than the last frame: they are drawn now
  }
  // Changes before the frame's first op do not matter to the frame, only those while it was drawn.
  const bool clean = link_->changes.load() == changesAtFirstOp_;
  const bool clearsAll = count_ > 0 && ops_[0].fill && SameRect(ops_[0].rect, RECT{0, 0, target_.width, target_.height});
  lastWhole_ = clean && !overflow_ && clearsAll;
  eager_ = false;
  matched_ = 0;
  overflow_ = false;
  link_->framePending.store(false);
  changesAtStart_ = link_->changes.load();
  TrimKept();
}

void FrameRepeat::TrimKept() {
  const auto bytes = [](const Op& op, bool capacity) {
    return (capacity ? op.vertices.capacity() : op.vertices.size()) * sizeof(RasterVertex) +
           (capacity ? op.indices.capacity() : op.indices.size()) * sizeof(uint32_t);
  };
  size_t used = 0, kept = 0;
  for (size_t i = 0; i < ops_.size(); ++i) {
    kept += bytes(ops_[i], true);
    if (i < count_) used += bytes(ops_[i], false);
  }
  if (kept > 2 * used + kKeptSlackBytes) {
    kept = 0;
    for (size_t i = 0; i < ops_.size(); ++i) {
      Op& op = ops_[i];
      if (i < count_) {
        op.vertices.shrink_to_fit();
        op.indices.shrink_to_fit();
      } else {
        std::vector<RasterVertex>().swap(op.vertices);
        std::vector<uint32_t>().swap(op.indices);
      }
      kept += bytes(op, true);
    }
  }
  g_keptBytes.fetch_add(static_cast<int64_t>(kept) - static_cast<int64_t>(keptBytes_));
  keptBytes_ = kept;
}

void FrameRepeat::Realize(size_t count) {
  eager_ = true;
  matched_ = 0;
  link_->framePending.store(false);
  // The replayed draws are drawn before this returns: they may sample textures no longer bound, which
  // may go as soon as this returns.
  struct FlushAtEnd {
    Drawer& drawer;
    ~FlushAtEnd() { drawer.flush(); }
  } flushAtEnd{drawer_};
  if (count == 0) {
    // The frame parted from the last at its first op: nothing of the last frame's is used, nor the copy.
    count_ = 0;
    savedOps_ = 0;
    return;
  }
  if (count < count_) {
    if (savedOps_ > 0 && savedOps_ <= count) {
      // From the copy saved where the frames last parted: only what was drawn over it is put back.
      drawer_.flush();
      Restore(drawnSinceSave_);
      drawnSincePresent_ = Union(drawnSincePresent_, drawnSinceSave_);
      RECT replayed{};
      for (size_t i = savedOps_; i < count; ++i) {
        Run(ops_[i]);
        replayed = Union(replayed, ops_[i].rect);
      }
      drawer_.flush();
      Save(replayed);
      drawnSincePresent_ = Union(drawnSincePresent_, replayed);
    } else {
      // The last frame began with a clear of the whole back buffer, so its first ops draw this frame's
      // picture so far whatever the back buffer held.
      for (size_t i = 0; i < count; ++i) Run(ops_[i]);
      drawer_.flush();
      Save(RECT{0, 0, target_.width, target_.height});
      drawnSincePresent_ = RECT{0, 0, target_.width, target_.height};
    }
    savedOps_ = count;
    drawnSinceSave_ = RECT{};
    count_ = count;
  }
  // count == count_: the back buffer already shows all of the last frame, and the copy (if any) stays good.
}

void FrameRepeat::Run(const Op& op) {
  if (op.fill) {
    drawer_.flush();
    FillBackBuffer(op.rect, op.argb);
  } else {
    filled_ = false;
    drawer_.draw(op.state, op.vertices.data(), op.indices.data(), static_cast<int>(op.indices.size() / 3));
    g_opsDrawn.fetch_add(1, std::memory_order_relaxed);
  }
}

void FrameRepeat::FillBackBuffer(const RECT& rect, uint32_t argb) {
  const uint64_t changes = link_->changes.load();
  if (filled_ && changes == filledChanges_ && argb == filledArgb_ && rect.left >= filledRect_.left &&
      rect.top >= filledRect_.top && rect.right <= filledRect_.right && rect.bottom <= filledRect_.bottom)
    return;
  FillRect(target_, rect, argb);
  g_opsDrawn.fetch_add(1, std::memory_order_relaxed);
  filled_ = true;
  filledRect_ = rect;
  filledArgb_ = argb;
  filledChanges_ = changes;
}

void FrameRepeat::Record(const RECT* fillRect, uint32_t argb, const RasterState* state, const RasterVertex* vertices,
                         size_t vertexCount, const uint32_t* indices, int triangleCount, const RECT& bounds) {
  // With repeats off no frame is ever put off, so its calls are not kept (nor copied, a megabyte a frame for
  // a layer of thousands of drops).
  if (count_ >= kMaxOps || !GetProfile().repeatFrames) {
    overflow_ = true;
    return;
  }
  if (count_ == ops_.size()) ops_.emplace_back();
  Op& op = ops_[count_++];
  op.fill = fillRect != nullptr;
  op.rect = bounds;
  op.argb = argb;
  if (state) {
    op.state = *state;
    op.vertices.assign(vertices, vertices + vertexCount);
    op.indices.assign(indices, indices + 3 * static_cast<size_t>(triangleCount));
  } else {
    op.vertices.clear();
    op.indices.clear();
  }
}

void FrameRepeat::Save(const RECT& rect) {
  const size_t size = static_cast<size_t>(target_.pitch) * target_.height;
  if (saved_.size() != size) {
    saved_.assign(size, 0);
    savedAlphaOpaque_ = false;
  }
  // The copy's alpha bytes are all 0xFF while every part of it was saved from a back buffer whose were.
  const bool opaque = target_.alphaOpaque && target_.alphaOpaque->load(std::memory_order_relaxed);
  savedAlphaOpaque_ = opaque && (savedAlphaOpaque_ || SameRect(rect, RECT{0, 0, target_.width, target_.height}));
  if (Empty(rect)) return;
  const size_t offset = static_cast<size_t>(rect.left) * BytesPerPixel(target_.format);
  const size_t bytes = static_cast<size_t>(rect.right - rect.left) * BytesPerPixel(target_.format);
  for (LONG y = rect.top; y < rect.bottom; ++y)
    std::memcpy(saved_.data() + static_cast<size_t>(y) * target_.pitch + offset,
                target_.bits + static_cast<ptrdiff_t>(y) * target_.pitch + offset, bytes);
}

void FrameRepeat::Restore(const RECT& rect) {
  if (Empty(rect) || saved_.empty()) return;
  filled_ = false;
  if (target_.alphaOpaque && !savedAlphaOpaque_) target_.alphaOpaque->store(false, std::memory_order_relaxed);
  if (target_.opacity) target_.opacity->Forget();
  const size_t offset = static_cast<size_t>(rect.left) * BytesPerPixel(target_.format);
  const size_t bytes = static_cast<size_t>(rect.right - rect.left) * BytesPerPixel(target_.format);
  for (LONG y = rect.top; y < rect.bottom; ++y)
    std::memcpy(target_.bits + static_cast<ptrdiff_t>(y) * target_.pitch + offset,
                saved_.data() + static_cast<size_t>(y) * target_.pitch + offset, bytes);
}

}  // namespace platform::d3d8

namespace platform {

// The tests' hooks, declared for them in platform/testing/d3d8_hooks.h.
uint64_t BackBufferOpsDrawnForTesting() { return d3d8::g_opsDrawn.load(); }
uint64_t BackBufferCallBytesKeptForTesting() { return static_cast<uint64_t>(d3d8::g_keptBytes.load()); }

}  // namespace platform
