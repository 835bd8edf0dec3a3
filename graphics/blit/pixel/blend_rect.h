#pragma once
// Constant-alpha blend of a rectangle between any two of the ten formats, combined with the separate alpha
// planes and the source's colour key where they are present.

#include <algorithm>
#include <cstdint>

#include "graphics/blit/pixel/blend_row_routines.h"
#include "graphics/blit/pixel/blit_info.h"
#include "graphics/blit/pixel/blit_state.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// False for a format outside the ten (A8 included) on either side, or for null pixel memory; true when done
// or when clipping leaves nothing. The alpha is clamped to 0..255.
bool BlendDispatch(BlitInfo info);

// The formats with processor routines.
template <int32_t F>
constexpr bool kHasBlendRowRoutines = F == kFormatR8G8B8 || F == kFormatX8R8G8B8 || F == kFormatR5G6B5 ||
                                      F == kFormatX1R5G5B5;

// The processor routines of a format: plain and plane, MMX and SSE. Null for formats without them.
struct BlendRowRoutines {
  BlendRowRoutine mmx, sse, mmxPlane, ssePlane;
};
template <int32_t F>
constexpr BlendRowRoutines kBlendRowRoutines{nullptr, nullptr, nullptr, nullptr};
template <>
inline constexpr BlendRowRoutines kBlendRowRoutines<kFormatR8G8B8>{BlendRectMmx_R8G8B8, BlendRectSse_R8G8B8,
                                                                   BlendRectMmxPlane_R8G8B8,
                                                                   BlendRectSsePlane_R8G8B8};
template <>
inline constexpr BlendRowRoutines kBlendRowRoutines<kFormatX8R8G8B8>{BlendRectMmx_X8R8G8B8, BlendRectSse_X8R8G8B8,
                                                                     BlendRectMmxPlane_X8R8G8B8,
                                                                     BlendRectSsePlane_X8R8G8B8};
template <>
inline constexpr BlendRowRoutines kBlendRowRoutines<kFormatR5G6B5>{BlendRectMmx_R5G6B5, BlendRectSse_R5G6B5,
                                                                   BlendRectMmxPlane_R5G6B5,
                                                                   BlendRectSsePlane_R5G6B5};
template <>
inline constexpr BlendRowRoutines kBlendRowRoutines<kFormatX1R5G5B5>{BlendRectMmx_X1R5G5B5, BlendRectSse_X1R5G5B5,
                                                                     BlendRectMmxPlane_X1R5G5B5,
                                                                     BlendRectSsePlane_X1R5G5B5};

// The processor routine a transfer takes, or null for the per-pixel path. `features` is called only when a
// routine is possible at all (bit 0 MMX, bit 1 SSE; SSE wins when both are present). With a source plane
// the colour key plays no part; a destination plane, or an active key without a source plane, always takes
// the per-pixel path.
template <int32_t F, typename Features>
BlendRowRoutine ChooseBlendRowRoutine(const BlitKernelArgs& a, Features&& features) {
  if constexpr (!kHasBlendRowRoutines<F>) {
    return nullptr;
  } else {
    constexpr BlendRowRoutines r = kBlendRowRoutines<F>;
    if (a.dstAlphaBits != nullptr) return nullptr;
    if (a.srcAlphaBits == nullptr && a.keyFlag != 0) return nullptr;
    const uint32_t f = static_cast<uint32_t>(features()) & 3u;
    if (f == 0) return nullptr;
    if (a.srcAlphaBits != nullptr) return f == 1 ? r.mmxPlane : r.ssePlane;
    return f == 1 ? r.mmx : r.sse;
  }
}

// The worker of one pair, with the feature bits supplied by the caller (the dispatcher asks the processor).
template <int32_t D, int32_t S, typename Features>
bool BlendRectWith(const BlitKernelArgs& a, Features&& features) {
  if constexpr (D != S || !kHasBlendRowRoutines<D>) {
    return PutPixelRect<D, S>(a);
  } else {
    if (a.dstBits == nullptr || a.srcBits == nullptr) return false;
    BlitKernelArgs c = a;
    POINT p{a.x, a.y};
    if (!ClipTransferRect(&p, &c.srcRect, a.clipRect, a.dstWidth, a.dstHeight, a.srcWidth, a.srcHeight)) return true;
    const BlendRowRoutine routine = ChooseBlendRowRoutine<D>(a, features);
    if (routine == nullptr) return PutPixelRect<D, S>(a);
    c.x = p.x;
    c.y = p.y;
    c.alpha = std::clamp(a.alpha, 0, 255);
    c.dstAlphaBits = nullptr;
    if (c.srcAlphaBits == nullptr) c.keyFlag = 0;
    routine(c);
    return true;
  }
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
