#pragma once
// The device's draws into its back buffer, kept from one Present to the next so that a frame made of the
// same calls as the last one is not drawn again. A game redraws its whole screen every frame, and a waiting
// screen (a title waiting for a click) gives the same frame, or the same frame but for its last few draws,
// sixty times a second. The back buffer already holds the last frame's picture; calls that repeat the last
// frame's are put off (pending), and only when a call differs are the pending ones drawn (from a saved copy
// of the back buffer taken where the frames last parted, when there is one) and the frame goes on as usual.
//
// The back buffer is therefore always as the calls made it whenever anything can see it: every pending call
// is drawn first when a surface is locked or destroyed, pixels are copied, another target is drawn into, a
// pixel shader is deleted, the device is reset, or at Present when the frame has fewer calls than the last.
// Calls are only put off when the last frame was whole on its own: it began by clearing the whole back
// buffer (so its picture does not depend on what was there before) and no surface changed while it was
// drawn or since (DeviceLink::changes); the rasteriser draws the same pixels for the same calls.
//
// Draws go through the device's own path (which may batch them); clears and copies of the back buffer
// flush that first. Called under the device's lock.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/d3d8/device_link.h"
#include "platform/d3d8/rasterizer.h"
#include "platform/present_target.h"

namespace platform::d3d8 {

class FrameRepeat {
 public:
  /// How the device draws: draw (in order; it may hold draws back) and flush (every draw is in the pixels).
  struct Drawer {
    std::function<void(const RasterState&, const RasterVertex*, const uint32_t*, int)> draw;
    std::function<void()> flush;
  };
  FrameRepeat(DeviceLink* link, Drawer drawer);
  ~FrameRepeat();
  FrameRepeat(const FrameRepeat&) = delete;
  FrameRepeat& operator=(const FrameRepeat&) = delete;

  /// A new (or no) back buffer: everything kept is forgotten, nothing is drawn.
  void Reset(const RasterTarget& backBuffer);
  /// A clear of rect (inside the back buffer) to a colour given as 0xAARRGGBB.
  void Fill(const RECT& rect, uint32_t argb);
  /// A draw into the back buffer (state.target is the back buffer).
  void Draw(const RasterState& state, const RasterVertex* vertices, size_t vertexCount, const uint32_t* indices,
            int triangleCount);
  /// Draws what is pending; the rest of the frame is drawn as it comes. For anything about to read or
  /// change pixels: the device before a copy, a draw into another target and the like, surfaces before a
  /// lock or their end.
  void DrawPending();
  /// DrawPending, and a change of pixels outside the back buffer's draws is counted.
  void Touch();
  /// At Present: the frame is complete, and the back buffer shows it. Fills in the present's serials and
  /// what changed in the back buffer since the last Present.
  void EndFrame(PresentFrame* frame);

 private:
  struct Op {
    bool fill = false;
    RECT rect{};  // a clear's rectangle; for a draw, the pixels it may touch
    uint32_t argb = 0;
    RasterState state;
    std::vector<RasterVertex> vertices;
    std::vector<uint32_t> indices;
  };

  bool Matches(const Op& op, const RECT* fillRect, uint32_t argb, const RasterState* state,
               const RasterVertex* vertices, size_t vertexCount, const uint32_t* indices, int triangleCount) const;
  /// Makes the back buffer what ops_[0, count) drew (those ops are this frame's so far): nothing is pending.
  void Realize(size_t count);
  void Run(const Op& op);
  void StartFrame();  // at a frame's first op
  void FinishFrame();
  void Record(const RECT* fillRect, uint32_t argb, const RasterState* state, const RasterVertex* vertices,
              size_t vertexCount, const uint32_t* indices, int triangleCount, const RECT& bounds);
  /// At the end of a frame: storage kept for calls far beyond what the last frame's calls need is let go.
  void TrimKept();
  /// Fills rect of the back buffer, unless it already shows that: the last thing drawn into the back buffer
  /// was a fill of the same colour over it (the frame's clears one after another), and nothing changed since.
  void FillBackBuffer(const RECT& rect, uint32_t argb);
  void Save(const RECT& rect);     // back buffer to saved_
  void Restore(const RECT& rect);  // saved_ to back buffer
  bool Pending() const { return !eager_ && matched_ > 0; }

  DeviceLink* link_;
  Drawer drawer_;
  RasterTarget target_;
  // The last frame's ops (while `eager_`, the first `count_` are this frame's: the ones it shared with the
  // last frame, then the ones drawn since). Entries keep their storage for reuse, within a bound (TrimKept).
  std::vector<Op> ops_;
  size_t count_ = 0;
  size_t keptBytes_ = 0;  // the storage of ops_' vertices and indices at the last TrimKept
  bool lastWhole_ = false;  // ops_[0, count_) are the whole last frame, which is whole on its own
  bool eager_ = false;      // this frame has parted from the last: every op is drawn as it comes
  size_t matched_ = 0;      // while not eager_: this frame's ops so far, all equal to the last frame's, pending
  bool overflow_ = false;   // this frame had more ops than are kept
  uint64_t changesAtStart_ = 0;    // at the last Present: an op is put off only while nothing changed since
  uint64_t changesAtFirstOp_ = 0;  // at this frame's first op: the frame is whole only if nothing changed since
  // The back buffer as ops_[0, savedOps_) left it, and the part of the back buffer drawn since.
  std::vector<uint8_t> saved_;
  bool savedAlphaOpaque_ = false;  // every alpha byte of saved_ is 0xFF (see RasterTarget::alphaOpaque)
  size_t savedOps_ = 0;
  RECT drawnSinceSave_{};
  // The part of the back buffer drawn since the last Present (known while the changes count stood still).
  RECT drawnSincePresent_{};
  bool sincePresentKnown_ = false;
  uint64_t changesAtPresent_ = 0;
  uint64_t serial_ = 0;  // of the last Present
  // The last fill, while it is the last thing drawn into the back buffer (filled_), and the changes count then.
  bool filled_ = false;
  RECT filledRect_{};
  uint32_t filledArgb_ = 0;
  uint64_t filledChanges_ = 0;
};

}  // namespace platform::d3d8
