#pragma once
// The effect transfers: one definition per family, instantiated for the 100 format pairs by the dispatches.
// Every kernel takes the transfer description without its flag and formats, clamps alpha to 0..255 and
// progress (the description's parameter) to 0..1024, answers false only for null pixel memory and true
// when clipping leaves nothing. Each selected pixel goes through the cursor's mode with the clamped alpha,
// so planes and the colour key act on it as on a plain blend.
//
// The cursor positions are only ever set or advanced onto pixels inside the surfaces: a row is advanced
// only when another row follows, and offset pixels are addressed from the position without moving it.

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "graphics/blit/effect/effect_random.h"
#include "graphics/blit/pixel/blit_info.h"
#include "graphics/blit/pixel/blit_state.h"
#include "graphics/blit/pixel/format_dispatch.h"
#include "graphics/blit/pixel/transfer_clip.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// 4 x 4 cell thresholds, row-major (row phase, column phase): a cell is selected from progress value - 64.
// The ordered pattern opens two cells at a time, each with the cell two rows and two columns away.
inline constexpr int32_t kDitherOrderedThresholds[16] = {256, 640, 128, 768, 896, 512, 1024, 384,
                                                         128, 768, 256, 640, 1024, 384, 896, 512};
// The spiral runs clockwise round the rim from the top-left corner, then through the inner 2 x 2.
inline constexpr int32_t kDitherSpiralThresholds[16] = {64,  128, 192,  256, 768, 832, 896, 320,
                                                        704, 1024, 960, 384, 640, 576, 512, 448};

// Cell k = 4 * row phase + column phase owns bits 2k and 2k + 1, both set when the cell is selected.
inline uint32_t DitherSelectionMask(const int32_t (&thresholds)[16], int32_t progress) {
  uint32_t mask = 0;
  for (int k = 0; k < 16; ++k) {
    if (progress >= thresholds[k] - 64) mask |= 3u << (2 * k);
  }
  return mask;
}

struct EffectClamp {
  int32_t alpha, progress;
  explicit EffectClamp(const BlitKernelArgs& a)
      : alpha(std::clamp(a.alpha, 0, 255)), progress(std::clamp(a.param, 0, 1024)) {}
};

inline void InitializeState(BlitState* st, const BlitKernelArgs& a) {
  st->Initialize(a.dstBits, a.srcBits, a.dstAlphaBits, a.srcAlphaBits, a.keyFlag, a.colorKey, a.dstPitch, a.srcPitch,
                 a.dstAlphaPitch, a.srcAlphaPitch);
}

// Runs `body` with the cursor's mode as a compile-time constant when it is the plain mode the engine's own
// callers use, so the per-pixel choice leaves the loops; any other mode is read per pixel. The loops write
// through a copy of the cursor that never leaves the kernel: the original's address has been handed out, so
// every pixel store would otherwise make the compiler fetch the positions again. The copy is taken afresh for
// every line and only the original is moved, so the copy is never handed to anything.
template <class Body>
void WithPlainModeHoisted(const BlitState& st, Body&& body) {
  if (st.mode == kBlitModePlain) {
    body(std::integral_constant<int32_t, kBlitModePlain>{});
  } else {
    body(std::integral_constant<int32_t, BlitState::kModeOfState>{});
  }
}

// The dithers: the pattern is anchored at the destination point as passed, so a pixel (X, Y) takes the cell
// ((Y - y) mod 4, (X - x) mod 4) wherever clipping cuts the transfer.
template <int32_t D, int32_t S, const int32_t (&kThresholds)[16]>
bool DitherRect(const BlitKernelArgs& a) {
  if (a.dstBits == nullptr || a.srcBits == nullptr) return false;
  const EffectClamp v(a);
  POINT p{a.x, a.y};
  RECT r = a.srcRect;
  if (!ClipTransferRect(&p, &r, a.clipRect, a.dstWidth, a.dstHeight, a.srcWidth, a.srcHeight)) return true;
  BlitState st;
  InitializeState(&st, a);
  const uint32_t mask = DitherSelectionMask(kThresholds, v.progress);
  // Clipping only moves the point right and down; unsigned differences keep the phase right for any point.
  uint32_t rowPhase = (static_cast<uint32_t>(p.y) - static_cast<uint32_t>(a.y)) & 3u;
  const uint32_t colPhase0 = (static_cast<uint32_t>(p.x) - static_cast<uint32_t>(a.x)) & 3u;
  st.SetDstPos<PixelLayout<D>::kBytes>(p.x, p.y);
  st.SetSrcPos<PixelLayout<S>::kBytes>(r.left, r.top);
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  WithPlainModeHoisted(st, [&](auto mode) {
    constexpr int32_t kMode = decltype(mode)::value;
    const int32_t alpha = v.alpha;
    for (int32_t i = 0; i < height; ++i) {
      // The row's four cells, column phase c at bit 2c + 1.
      const uint32_t row = mask >> (8 * rowPhase);
      if ((row & 0xAAu) != 0) {
        BlitState cur = st;
        uint32_t c = colPhase0;
        for (int32_t j = 0; j < width; ++j) {
          if ((row >> (2 * c + 1)) & 1u) cur.PutPixel<D, S, kMode>(j, j, alpha);
          c = (c + 1) & 3u;
        }
      }
      if (i + 1 < height) st.NextRow();
      rowPhase = (rowPhase + 1) & 3u;
    }
  });
  return true;
}

template <int32_t D, int32_t S>
bool DitherOrderedRect(const BlitKernelArgs& a) {
  return DitherRect<D, S, kDitherOrderedThresholds>(a);
}

template <int32_t D, int32_t S>
bool DitherSpiralRect(const BlitKernelArgs& a) {
  return DitherRect<D, S, kDitherSpiralThresholds>(a);
}

// The dissolve: a grid of 4 x 4 blocks from the clipped corner (narrower and lower blocks along the right and
// bottom), one draw of 0..1023 per block in row-major order, and the block written whole when the draw is
// at most the progress.
template <int32_t D, int32_t S>
bool DissolveBlocksRect(const BlitKernelArgs& a) {
  if (a.dstBits == nullptr || a.srcBits == nullptr) return false;
  const EffectClamp v(a);
  POINT p{a.x, a.y};
  RECT r = a.srcRect;
  if (!ClipTransferRect(&p, &r, a.clipRect, a.dstWidth, a.dstHeight, a.srcWidth, a.srcHeight)) return true;
  BlitState st;
  InitializeState(&st, a);
  Math::CRandom& random = EffectRandom<DissolveBlocksFamily, D, S>::Acquire();
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  const int32_t narrow = width % 4, low = height % 4;
  const int32_t fullWidth = width - narrow, bands = (height - low) / 4;
  const uint32_t progress = static_cast<uint32_t>(v.progress);
  st.SetDstPos<PixelLayout<D>::kBytes>(p.x, p.y);
  st.SetSrcPos<PixelLayout<S>::kBytes>(r.left, r.top);
  // Get(1024) is the next output modulo 1024: its low ten bits, taken here without a division per block.
  auto draw = [&random] { return random.Next() & 1023u; };
  WithPlainModeHoisted(st, [&](auto mode) {
    constexpr int32_t kMode = decltype(mode)::value;
    const int32_t alpha = v.alpha;
    auto band = [&](int32_t h) {
      BlitState cur = st;
      for (int32_t c = 0; c < fullWidth; c += 4) {
        if (draw() <= progress) cur.PutBlock<D, S, kMode>(c, c, alpha, 4, h);
      }
      if (narrow != 0 && draw() <= progress) {
        cur.PutBlock<D, S, kMode>(fullWidth, fullWidth, alpha, narrow, h);
      }
    };
    for (int32_t b = 0; b < bands; ++b) {
      band(4);
      if (b + 1 < bands || low != 0) {
        st.MoveDst<PixelLayout<D>::kBytes>(0, 4);
        st.MoveSrc<PixelLayout<S>::kBytes>(0, 4);
      }
    }
    if (low != 0) band(low);
  });
  return true;
}

// One line of streak noise (a row for the horizontal transfer, a column for the vertical one): a phase draw,
// then runs of drawn length (0 and 1 become 2) while a run starts before `length + spread`; each run takes
// the colour of the source pixel under its centre and is skipped whole when that lies outside the source
// surface. Run pixels outside the destination or the clip's span are skipped alone. `put(dst, src)` writes
// destination pixel `dst` from source pixel `src`, both counted along the line.
template <class Put>
void StreakLine(Math::CRandom& random, int32_t spread, int32_t length, int32_t dst0, int32_t src0, int32_t srcLimit,
                int32_t dstLimit, int32_t clipLo, int32_t clipHi, Put&& put) {
  const int64_t half = spread / 2;
  const int64_t end = static_cast<int64_t>(length) + spread;
  const int64_t lo = std::max<int64_t>(0, clipLo), hi = std::min<int64_t>(dstLimit, clipHi);
  int64_t i = static_cast<int64_t>(random.Get(static_cast<uint32_t>(spread))) - half;
  while (i < end) {
    int64_t run = random.Get(static_cast<uint32_t>(spread));
    if (run / 2 <= 0) run = 2;
    const int64_t centre = src0 + i + run / 2;
    if (centre >= 0 && centre < srcLimit) {
      const int64_t from = std::max(dst0 + i, lo), to = std::min(dst0 + i + run, hi);
      for (int64_t x = from; x < to; ++x) put(static_cast<int32_t>(x), static_cast<int32_t>(centre));
    }
    i += run;
  }
}

// Horizontal streaks: rows top to bottom, the cursor at column 0 of the current rows and the writer given
// absolute column numbers.
template <int32_t D, int32_t S>
bool StreakNoiseHRect(const BlitKernelArgs& a) {
  if (a.dstBits == nullptr || a.srcBits == nullptr) return false;
  const EffectClamp v(a);
  POINT p{a.x, a.y};
  RECT r = a.srcRect;
  if (!ClipTransferRect(&p, &r, a.clipRect, a.dstWidth, a.dstHeight, a.srcWidth, a.srcHeight)) return true;
  BlitState st;
  InitializeState(&st, a);
  Math::CRandom& random = EffectRandom<StreakNoiseHFamily, D, S>::Acquire();
  const int32_t spread = 1024 - v.progress;
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  st.SetDstPos<PixelLayout<D>::kBytes>(0, p.y);
  st.SetSrcPos<PixelLayout<S>::kBytes>(0, r.top);
  WithPlainModeHoisted(st, [&](auto mode) {
    constexpr int32_t kMode = decltype(mode)::value;
    const int32_t alpha = v.alpha;
    for (int32_t row = 0; row < height; ++row) {
      BlitState cur = st;
      StreakLine(random, spread, width, p.x, r.left, a.srcWidth, a.dstWidth, a.clipRect.left, a.clipRect.right,
                 [&cur, alpha](int32_t x, int32_t c) { cur.PutPixel<D, S, kMode>(x, c, alpha); });
      if (row + 1 < height) st.NextRow();
    }
  });
  return true;
}

// Vertical streaks: columns left to right, the cursor at row 0 of the current column and each pixel put by
// its absolute row numbers.
template <int32_t D, int32_t S>
bool StreakNoiseVRect(const BlitKernelArgs& a) {
  if (a.dstBits == nullptr || a.srcBits == nullptr) return false;
  const EffectClamp v(a);
  POINT p{a.x, a.y};
  RECT r = a.srcRect;
  if (!ClipTransferRect(&p, &r, a.clipRect, a.dstWidth, a.dstHeight, a.srcWidth, a.srcHeight)) return true;
  BlitState st;
  InitializeState(&st, a);
  Math::CRandom& random = EffectRandom<StreakNoiseVFamily, D, S>::Acquire();
  const int32_t spread = 1024 - v.progress;
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  WithPlainModeHoisted(st, [&](auto mode) {
    constexpr int32_t kMode = decltype(mode)::value;
    const int32_t alpha = v.alpha;
    for (int32_t n = 0; n < width; ++n) {
      st.SetDstPos<PixelLayout<D>::kBytes>(p.x + n, 0);
      st.SetSrcPos<PixelLayout<S>::kBytes>(r.left + n, 0);
      BlitState cur = st;
      StreakLine(random, spread, height, p.y, r.top, a.srcHeight, a.dstHeight, a.clipRect.top, a.clipRect.bottom,
                 [&cur, alpha](int32_t y, int32_t c) { cur.PutPixelAt<D, S, kMode>(0, y, 0, c, alpha); });
    }
  });
  return true;
}

// The kernels as dispatch operations, and the dispatch every family shares.
template <int32_t D, int32_t S>
struct DitherOrderedOp {
  static bool Run(const BlitKernelArgs& a) { return DitherOrderedRect<D, S>(a); }
};
template <int32_t D, int32_t S>
struct DitherSpiralOp {
  static bool Run(const BlitKernelArgs& a) { return DitherSpiralRect<D, S>(a); }
};
template <int32_t D, int32_t S>
struct DissolveBlocksOp {
  static bool Run(const BlitKernelArgs& a) { return DissolveBlocksRect<D, S>(a); }
};
template <int32_t D, int32_t S>
struct StreakNoiseHOp {
  static bool Run(const BlitKernelArgs& a) { return StreakNoiseHRect<D, S>(a); }
};
template <int32_t D, int32_t S>
struct StreakNoiseVOp {
  static bool Run(const BlitKernelArgs& a) { return StreakNoiseVRect<D, S>(a); }
};

template <template <int32_t, int32_t> class Op>
bool DispatchEffect(const BlitInfo& info) {
  const BlitKernelArgs args = ToKernelArgs(info);
  return DispatchFormatPair<Op>(info.dstFormat, info.srcFormat, false, args);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
