#pragma once
// The effect transfers: one definition per family, instantiated for the 100 format pairs by the dispatches.
// Every kernel takes the transfer description without its flag and formats, clamps alpha to 0..255 and
// progress (the description's parameter) to 0..1024, answers false only for null pixel memory and true
// when clipping leaves nothing. Each selected pixel goes through the cursor's mode with the clamped alpha,
// so planes and the colour key act on it as on a plain blend.
//
// The cursor positions are only ever set or advanced onto pixels inside the surfaces: a row is advanced
// only when another row follows, and offset pixels are addressed from the position without moving it.

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>
#include <vector>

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

// The 32-bit pairs the engine's transitions use most, in the plain mode at alpha 255 from a source without
// alpha: there the per-pixel blend comes down to one word operation with the same bytes. A destination of
// the same format keeps its own pixel when the colour is already the source's (its spare byte included) and
// takes the whole source word otherwise; an A8R8G8B8 destination always ends as the opaque source colour.
template <int32_t D, int32_t S>
struct OpaqueWordPut {
  static constexpr bool kAvailable = false;
};
// Put4 is the same on four pixels at once, for the lanes of `take` that are all ones; the others keep `d`.
template <>
struct OpaqueWordPut<kFormatX8R8G8B8, kFormatX8R8G8B8> {
  static constexpr bool kAvailable = true;
  static uint32_t Put(uint32_t d, uint32_t s) { return ((d ^ s) & 0x00FFFFFFu) != 0 ? s : d; }
  static __m128i Put4(__m128i d, __m128i s, __m128i take) {
    const __m128i colour = _mm_and_si128(_mm_xor_si128(d, s), _mm_set1_epi32(0x00FFFFFF));
    const __m128i write = _mm_andnot_si128(_mm_cmpeq_epi32(colour, _mm_setzero_si128()), take);
    return _mm_or_si128(_mm_and_si128(write, s), _mm_andnot_si128(write, d));
  }
};
template <>
struct OpaqueWordPut<kFormatA8R8G8B8, kFormatX8R8G8B8> {
  static constexpr bool kAvailable = true;
  static uint32_t Put(uint32_t, uint32_t s) { return s | 0xFF000000u; }
  static __m128i Put4(__m128i d, __m128i s, __m128i take) {
    const __m128i opaque = _mm_or_si128(s, _mm_set1_epi32(static_cast<int>(0xFF000000u)));
    return _mm_or_si128(_mm_and_si128(take, opaque), _mm_andnot_si128(take, d));
  }
};
static_assert(std::endian::native == std::endian::little, "the word forms read B, G, R, A as one little-endian word");

// The kernels' own mode for those pairs, beside the cursor's modes and "read the mode per pixel".
inline constexpr int32_t kModeOpaqueWords = -2;

// Whether the destination's and the source's pixel rows or planes may share bytes, from the surfaces' whole
// extents (pitches may be negative).
inline bool PixelMemoryMayOverlap(const BlitKernelArgs& a, int dstBytes, int srcBytes) {
  auto extent = [](const uint8_t* base, int64_t pitch, int64_t rows, int64_t rowBytes) {
    const auto b = reinterpret_cast<uintptr_t>(base);
    const int64_t last = (rows > 0 ? rows - 1 : 0) * pitch;
    const uintptr_t lo = last < 0 ? b - static_cast<uintptr_t>(-last) : b;
    const uintptr_t hi = (last < 0 ? b : b + static_cast<uintptr_t>(last)) + static_cast<uintptr_t>(rowBytes);
    return std::pair<uintptr_t, uintptr_t>{lo, hi};
  };
  auto overlap = [](std::pair<uintptr_t, uintptr_t> x, std::pair<uintptr_t, uintptr_t> y) {
    return x.first < y.second && y.first < x.second;
  };
  const auto d = extent(a.dstBits, a.dstPitch, a.dstHeight, static_cast<int64_t>(a.dstWidth) * dstBytes);
  const auto s = extent(a.srcBits, a.srcPitch, a.srcHeight, static_cast<int64_t>(a.srcWidth) * srcBytes);
  const bool srcPlane = a.srcAlphaBits != nullptr, dstPlane = a.dstAlphaBits != nullptr;
  const auto sp = srcPlane ? extent(a.srcAlphaBits, a.srcAlphaPitch, a.srcHeight, a.srcWidth) : s;
  const auto dp = dstPlane ? extent(a.dstAlphaBits, a.dstAlphaPitch, a.dstHeight, a.dstWidth) : d;
  return overlap(d, s) || (srcPlane && overlap(d, sp)) ||
         (dstPlane && (overlap(dp, s) || (srcPlane && overlap(dp, sp))));
}

// Whether a transfer takes the four-pixel word runs below: one of the word pairs in the plain mode at alpha
// 255, on surfaces that share no memory. There every pixel is written once from a pixel the transfer never
// writes, so pixels may be written four at a time and in any order with the bytes of one at a time. A
// surface given as its own source keeps the one-pixel writers and their order.
template <int32_t D, int32_t S>
bool TakesWordRuns(const BlitState& st, int32_t alpha, const BlitKernelArgs& a) {
  static_assert(OpaqueWordPut<D, S>::kAvailable);
  return st.mode == kBlitModePlain && alpha == 255 && !PixelMemoryMayOverlap(a, 4, 4);
}

namespace effect_words {

inline __m128i Load4(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store4(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t w;
  std::memcpy(&w, p, 4);
  return w;
}
inline void PutWord(uint8_t* d, uint32_t w) { std::memcpy(d, &w, 4); }

// The four lanes of a pattern: lane k all ones when bit k of `lanes` is set.
inline __m128i LaneMask(uint32_t lanes) {
  return _mm_set_epi32(-static_cast<int>((lanes >> 3) & 1u), -static_cast<int>((lanes >> 2) & 1u),
                       -static_cast<int>((lanes >> 1) & 1u), -static_cast<int>(lanes & 1u));
}

// `n` pixels from `n` source pixels, pixel j written when bit (j mod 4) of `lanes` is set.
template <int32_t D, int32_t S>
void PutPattern(uint8_t* d, const uint8_t* s, int32_t n, uint32_t lanes) {
  using Op = OpaqueWordPut<D, S>;
  const __m128i take = LaneMask(lanes);
  int32_t j = 0;
  for (; j + 4 <= n; j += 4) {
    Store4(d + 4 * j, Op::Put4(Load4(d + 4 * j), Load4(s + 4 * j), take));
  }
  for (; j < n; ++j) {
    if ((lanes >> (j & 3)) & 1u) PutWord(d + 4 * j, Op::Put(LoadWord(d + 4 * j), LoadWord(s + 4 * j)));
  }
}

// `blocks` blocks of four pixels side by side, pixel j written where takes[j] is all ones.
template <int32_t D, int32_t S>
void PutBlocks(uint8_t* d, const uint8_t* s, int32_t blocks, const uint32_t* takes) {
  using Op = OpaqueWordPut<D, S>;
  const auto* t = reinterpret_cast<const uint8_t*>(takes);
  for (int32_t k = 0; k < blocks; ++k) {
    Store4(d + 16 * k, Op::Put4(Load4(d + 16 * k), Load4(s + 16 * k), Load4(t + 16 * k)));
  }
}

// `n` pixels from one source word.
template <int32_t D, int32_t S>
void PutRun(uint8_t* d, uint32_t word, int64_t n) {
  using Op = OpaqueWordPut<D, S>;
  const __m128i s = _mm_set1_epi32(static_cast<int>(word)), all = _mm_set1_epi32(-1);
  int64_t j = 0;
  for (; j + 4 <= n; j += 4) {
    Store4(d + 4 * j, Op::Put4(Load4(d + 4 * j), s, all));
  }
  for (; j < n; ++j) PutWord(d + 4 * j, Op::Put(LoadWord(d + 4 * j), word));
}

// `n` pixels, pixel j from words[j] where takes[j] is all ones and left alone where it is 0.
template <int32_t D, int32_t S>
void PutEach(uint8_t* d, const uint32_t* words, const uint32_t* takes, int32_t n) {
  using Op = OpaqueWordPut<D, S>;
  const auto* w = reinterpret_cast<const uint8_t*>(words);
  const auto* t = reinterpret_cast<const uint8_t*>(takes);
  int32_t j = 0;
  for (; j + 4 <= n; j += 4) {
    Store4(d + 4 * j, Op::Put4(Load4(d + 4 * j), Load4(w + 4 * j), Load4(t + 4 * j)));
  }
  for (; j < n; ++j) {
    if (takes[j] != 0) PutWord(d + 4 * j, Op::Put(LoadWord(d + 4 * j), words[j]));
  }
}

}  // namespace effect_words

// Runs `body` with the way of writing as a compile-time constant: the word form or the plain mode, which the
// engine's own callers use, so the per-pixel choice leaves the loops; any other mode is read per pixel.
template <int32_t D, int32_t S, class Body>
void WithModeHoisted(const BlitState& st, int32_t alpha, Body&& body) {
  if (st.mode != kBlitModePlain) {
    body(std::integral_constant<int32_t, BlitState::kModeOfState>{});
    return;
  }
  if constexpr (OpaqueWordPut<D, S>::kAvailable) {
    if (alpha == 255) {
      body(std::integral_constant<int32_t, kModeOpaqueWords>{});
      return;
    }
  }
  body(std::integral_constant<int32_t, kBlitModePlain>{});
}

// The cursor's writers in the hoisted way of writing. The loops write through a copy of the cursor that never
// leaves the kernel: the original's address has been handed out, so every pixel store would otherwise make
// the compiler fetch the positions again. The copy is taken afresh for every line and only the original moves.
template <int32_t D, int32_t S, int32_t kMode>
struct EffectWriter {
  static void Word(uint8_t* d, const uint8_t* s) {
    uint32_t dw, sw;
    std::memcpy(&dw, d, 4);
    std::memcpy(&sw, s, 4);
    dw = OpaqueWordPut<D, S>::Put(dw, sw);
    std::memcpy(d, &dw, 4);
  }
  static void Pixel(BlitState& c, int32_t dstIndex, int32_t srcIndex, int32_t alpha) {
    if constexpr (kMode == kModeOpaqueWords) {
      Word(c.dstCursor + static_cast<int64_t>(dstIndex) * 4, c.srcCursor + static_cast<int64_t>(srcIndex) * 4);
    } else {
      c.PutPixel<D, S, kMode>(dstIndex, srcIndex, alpha);
    }
  }
  static void PixelAt(BlitState& c, int32_t dstRow, int32_t srcRow, int32_t alpha) {
    if constexpr (kMode == kModeOpaqueWords) {
      Word(c.dstCursor + static_cast<int64_t>(dstRow) * c.dstPitch,
           c.srcCursor + static_cast<int64_t>(srcRow) * c.srcPitch);
    } else {
      c.PutPixelAt<D, S, kMode>(0, dstRow, 0, srcRow, alpha);
    }
  }
  static void Block(BlitState& c, int32_t x, int32_t alpha, int32_t w, int32_t h) {
    if constexpr (kMode == kModeOpaqueWords) {
      for (int32_t r = 0; r < h; ++r) {
        uint8_t* d = c.dstCursor + static_cast<int64_t>(r) * c.dstPitch + static_cast<int64_t>(x) * 4;
        const uint8_t* s = c.srcCursor + static_cast<int64_t>(r) * c.srcPitch + static_cast<int64_t>(x) * 4;
        for (int32_t j = 0; j < w; ++j) Word(d + 4 * j, s + 4 * j);
      }
    } else {
      c.PutBlock<D, S, kMode>(x, x, alpha, w, h);
    }
  }
};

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
  if constexpr (OpaqueWordPut<D, S>::kAvailable) {
    if (TakesWordRuns<D, S>(st, v.alpha, a)) {
      for (int32_t i = 0; i < height; ++i) {
        // The pattern repeats every four pixels: pixel j has column phase (colPhase0 + j) mod 4, whose cell
        // in the row is bit 2 * phase + 1.
        const uint32_t row = mask >> (8 * rowPhase);
        uint32_t lanes = 0;
        for (uint32_t k = 0; k < 4; ++k) lanes |= ((row >> (2 * ((colPhase0 + k) & 3u) + 1)) & 1u) << k;
        if (lanes != 0) effect_words::PutPattern<D, S>(st.dstCursor, st.srcCursor, width, lanes);
        if (i + 1 < height) st.NextRow();
        rowPhase = (rowPhase + 1) & 3u;
      }
      return true;
    }
  }
  WithModeHoisted<D, S>(st, v.alpha, [&](auto mode) {
    using Writer = EffectWriter<D, S, decltype(mode)::value>;
    const int32_t alpha = v.alpha;
    for (int32_t i = 0; i < height; ++i) {
      // The row's four cells, column phase c at bit 2c + 1.
      const uint32_t row = mask >> (8 * rowPhase);
      if ((row & 0xAAu) != 0) {
        BlitState cur = st;
        uint32_t c = colPhase0;
        for (int32_t j = 0; j < width; ++j) {
          if ((row >> (2 * c + 1)) & 1u) Writer::Pixel(cur, j, j, alpha);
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

// Draws `count` (at most 64) blocks in order: bit k is set when the k-th draw of 0..1023 is at most the
// progress. Get(1024) is the next output modulo 1024, its low ten bits; the batch's outputs are drawn
// together.
inline uint64_t DrawBlockChoices(Math::CRandom& random, int32_t count, uint32_t progress) {
  uint32_t draws[64];
  random.Next(draws, count);
  uint64_t chosen = 0;
  for (int32_t k = 0; k < count; ++k) chosen |= uint64_t{(draws[k] & 1023u) <= progress} << k;
  return chosen;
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
  // A band's blocks are drawn first, in their order and up to 64 at a time, then written. The draws do not
  // depend on the pixels, and each pixel is written once from a pixel of the other surface, so writing the
  // chosen blocks row by row across the band gives the block-by-block result with memory walked in order.
  // Only when the two surfaces share memory (one surface given as both) can the order show; then the blocks
  // are written one after the other as they were drawn.
  const bool rowOrder = !PixelMemoryMayOverlap(a, PixelLayout<D>::kBytes, PixelLayout<S>::kBytes);
  const int32_t blocksPerBand = fullWidth / 4 + (narrow != 0 ? 1 : 0);
  if constexpr (OpaqueWordPut<D, S>::kAvailable) {
    if (TakesWordRuns<D, S>(st, v.alpha, a)) {
      // Surfaces apart and word pixels: all of a band's blocks are drawn, then each of its rows is written
      // across the whole width, chosen blocks or not, four pixels at a time, so every row is walked from end
      // to end as a plain blend walks it.
      const int32_t full = fullWidth / 4;
      // Four lane masks a block: all ones when the block is chosen.
      std::vector<uint32_t> takes(4 * static_cast<size_t>(blocksPerBand));
      auto band = [&](int32_t h) {
        for (int32_t first = 0; first < blocksPerBand; first += 64) {
          const int32_t count = std::min<int32_t>(64, blocksPerBand - first);
          const uint64_t chosen = DrawBlockChoices(random, count, progress);
          for (int32_t k = 0; k < count; ++k) {
            const uint32_t take = ((chosen >> k) & 1u) != 0 ? ~0u : 0u;
            std::fill_n(takes.begin() + 4 * static_cast<ptrdiff_t>(first + k), 4, take);
          }
        }
        const bool narrowChosen = narrow != 0 && takes[4 * static_cast<size_t>(full)] != 0;
        for (int32_t r = 0; r < h; ++r) {
          uint8_t* d = st.dstCursor + static_cast<int64_t>(r) * st.dstPitch;
          const uint8_t* s = st.srcCursor + static_cast<int64_t>(r) * st.srcPitch;
          effect_words::PutBlocks<D, S>(d, s, full, takes.data());
          if (narrowChosen) effect_words::PutPattern<D, S>(d + 16 * full, s + 16 * full, narrow, 0xFu);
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
      return true;
    }
  }
  WithModeHoisted<D, S>(st, v.alpha, [&](auto mode) {
    using Writer = EffectWriter<D, S, decltype(mode)::value>;
    const int32_t alpha = v.alpha;
    auto band = [&](int32_t h) {
      BlitState cur = st;
      for (int32_t first = 0; first < blocksPerBand; first += 64) {
        const int32_t count = std::min<int32_t>(64, blocksPerBand - first);
        const uint64_t chosen = DrawBlockChoices(random, count, progress);
        if (!rowOrder) {
          for (uint64_t bits = chosen; bits != 0; bits &= bits - 1) {
            const int32_t x = (first + std::countr_zero(bits)) * 4;
            Writer::Block(cur, x, alpha, x < fullWidth ? 4 : narrow, h);
          }
          continue;
        }
        for (int32_t r = 0; r < h; ++r) {
          BlitState row = cur;
          row.MoveDst<PixelLayout<D>::kBytes>(0, r);
          row.MoveSrc<PixelLayout<S>::kBytes>(0, r);
          for (uint64_t bits = chosen; bits != 0; bits &= bits - 1) {
            const int32_t x = (first + std::countr_zero(bits)) * 4;
            Writer::Block(row, x, alpha, x < fullWidth ? 4 : narrow, 1);
          }
        }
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
// surface. Run pixels outside the destination or the clip's span are skipped alone. `put(from, to, src)`
// writes destination pixels from..to-1 from source pixel `src`, all counted along the line; it is called
// only for runs that write something, in the order of the line, and the runs never share a pixel.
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
      if (from < to) put(from, to, centre);
    }
    i += run;
  }
}

// The horizontal streaks in word runs. A run reads one source pixel and writes many, so the source pixels
// are the ones that miss the caches: a row's runs are drawn, and their source pixels fetched, while the row
// before is written.
template <int32_t D, int32_t S>
void StreakNoiseHWords(Math::CRandom& random, const BlitKernelArgs& a, POINT p, RECT r, int32_t spread) {
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  struct Run {
    int64_t from, to;
    const uint8_t* src;
  };
  if (height <= 0) return;
  std::vector<Run> runs, next;
  auto draw = [&](int32_t row, std::vector<Run>& out) {
    out.clear();
    const uint8_t* s = a.srcBits + static_cast<int64_t>(r.top + row) * a.srcPitch;
    StreakLine(random, spread, width, p.x, r.left, a.srcWidth, a.dstWidth, a.clipRect.left, a.clipRect.right,
               [&out, s](int64_t from, int64_t to, int64_t c) {
                 _mm_prefetch(reinterpret_cast<const char*>(s + 4 * c), _MM_HINT_T0);
                 out.push_back({from, to, s + 4 * c});
               });
  };
  draw(0, runs);
  for (int32_t row = 0; row < height; ++row) {
    if (row + 1 < height) draw(row + 1, next);
    uint8_t* d = a.dstBits + static_cast<int64_t>(p.y + row) * a.dstPitch;
    for (const Run& run : runs) {
      effect_words::PutRun<D, S>(d + 4 * run.from, effect_words::LoadWord(run.src), run.to - run.from);
    }
    runs.swap(next);
  }
}

// Runs average half the spread; at the last few progress steps they are a pixel or two long, and the
// one-pixel writers along the row are faster than handling them run by run.
inline constexpr int32_t kStreakHRunsMinSpread = 8;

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
  if constexpr (OpaqueWordPut<D, S>::kAvailable) {
    if (spread >= kStreakHRunsMinSpread && TakesWordRuns<D, S>(st, v.alpha, a)) {
      StreakNoiseHWords<D, S>(random, a, p, r, spread);
      return true;
    }
  }
  WithModeHoisted<D, S>(st, v.alpha, [&](auto mode) {
    using Writer = EffectWriter<D, S, decltype(mode)::value>;
    const int32_t alpha = v.alpha;
    for (int32_t row = 0; row < height; ++row) {
      BlitState cur = st;
      StreakLine(random, spread, width, p.x, r.left, a.srcWidth, a.dstWidth, a.clipRect.left, a.clipRect.right,
                 [&cur, alpha](int64_t from, int64_t to, int64_t c) {
                   for (int64_t x = from; x < to; ++x) {
                     Writer::Pixel(cur, static_cast<int32_t>(x), static_cast<int32_t>(c), alpha);
                   }
                 });
      if (row + 1 < height) st.NextRow();
    }
  });
  return true;
}

// The vertical streaks in word runs. Walking down columns touches a new cache line with every pixel, so the
// columns' runs are drawn first, in their order, as changes of a column's state at the rows where a run
// starts or a gap begins, and the destination is then written row by row, each column from the word its
// current run took. A column changes at most once a row (its runs never share a pixel, and a gap begins
// only where no run follows at once), so a row's changes may be applied in any order.
template <int32_t D, int32_t S>
void StreakNoiseVWords(Math::CRandom& random, const BlitKernelArgs& a, POINT p, RECT r, int32_t spread) {
  const int32_t width = r.right - r.left, height = r.bottom - r.top;
  const int32_t lo = std::max(0, a.clipRect.top), hi = std::min(a.dstHeight, a.clipRect.bottom);
  const int32_t rows = std::max(0, hi - lo);
  // From `row` on, column `column` takes the word at `src`, or nothing when that is null.
  struct Change {
    int32_t row, column;
    const uint8_t* src;
  };
  std::vector<Change> changes;
  std::vector<int32_t> rowStart(static_cast<size_t>(rows) + 1, 0);
  auto change = [&](int64_t row, int32_t column, const uint8_t* src) {
    if (row >= hi) return;
    changes.push_back({static_cast<int32_t>(row), column, src});
    ++rowStart[static_cast<size_t>(row - lo) + 1];
  };
  for (int32_t n = 0; n < width; ++n) {
    const uint8_t* srcColumn = a.srcBits + static_cast<int64_t>(r.left + n) * 4;
    int64_t written = -1;  // where the column's last run ended; -1 before its first
    StreakLine(random, spread, height, p.y, r.top, a.srcHeight, a.dstHeight, a.clipRect.top, a.clipRect.bottom,
               [&](int64_t from, int64_t to, int64_t c) {
                 if (written >= 0 && written != from) change(written, n, nullptr);
                 const uint8_t* src = srcColumn + c * a.srcPitch;
                 // Each source pixel is likely a cache miss; it is fetched now and read when sorted below.
                 _mm_prefetch(reinterpret_cast<const char*>(src), _MM_HINT_T0);
                 change(from, n, src);
                 written = to;
               });
    if (written >= 0) change(written, n, nullptr);
  }
  if (rows == 0) return;  // the draws are made even when no row can be written
  // The changes sorted by row (a counting sort, stable), each with its word read.
  for (int32_t y = 0; y < rows; ++y) rowStart[static_cast<size_t>(y) + 1] += rowStart[static_cast<size_t>(y)];
  struct Set {
    int32_t column;
    uint32_t word, take;
  };
  std::vector<Set> sets(changes.size());
  {
    std::vector<int32_t> at(rowStart.begin(), rowStart.end() - 1);
    for (const Change& c : changes) {
      const uint32_t word = c.src != nullptr ? effect_words::LoadWord(c.src) : 0u;
      sets[static_cast<size_t>(at[static_cast<size_t>(c.row - lo)]++)] = {c.column, word,
                                                                            c.src != nullptr ? ~0u : 0u};
    }
  }
  std::vector<uint32_t> words(static_cast<size_t>(width), 0), takes(static_cast<size_t>(width), 0);
  uint8_t* d = a.dstBits + static_cast<int64_t>(lo) * a.dstPitch + static_cast<int64_t>(p.x) * 4;
  for (int32_t y = 0; y < rows; ++y, d += a.dstPitch) {
    for (int32_t k = rowStart[static_cast<size_t>(y)]; k < rowStart[static_cast<size_t>(y) + 1]; ++k) {
      const Set& c = sets[static_cast<size_t>(k)];
      words[static_cast<size_t>(c.column)] = c.word;
      takes[static_cast<size_t>(c.column)] = c.take;
    }
    effect_words::PutEach<D, S>(d, words.data(), takes.data(), width);
  }
}

// The row-wise vertical streaks pay for every run they draw; runs average half the spread, and below a spread
// of 16 (progress above 1008) the runs are so short that walking down the columns is the faster way.
inline constexpr int32_t kStreakVRowsMinSpread = 16;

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
  if constexpr (OpaqueWordPut<D, S>::kAvailable) {
    if (spread >= kStreakVRowsMinSpread && TakesWordRuns<D, S>(st, v.alpha, a)) {
      StreakNoiseVWords<D, S>(random, a, p, r, spread);
      return true;
    }
  }
  WithModeHoisted<D, S>(st, v.alpha, [&](auto mode) {
    using Writer = EffectWriter<D, S, decltype(mode)::value>;
    const int32_t alpha = v.alpha;
    for (int32_t n = 0; n < width; ++n) {
      st.SetDstPos<PixelLayout<D>::kBytes>(p.x + n, 0);
      st.SetSrcPos<PixelLayout<S>::kBytes>(r.left + n, 0);
      BlitState cur = st;
      StreakLine(random, spread, height, p.y, r.top, a.srcHeight, a.dstHeight, a.clipRect.top, a.clipRect.bottom,
                 [&cur, alpha](int64_t from, int64_t to, int64_t c) {
                   for (int64_t y = from; y < to; ++y) {
                     Writer::PixelAt(cur, static_cast<int32_t>(y), static_cast<int32_t>(c), alpha);
                   }
                 });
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
