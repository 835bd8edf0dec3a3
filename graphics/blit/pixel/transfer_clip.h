#pragma once
// Clipping of transfers and the destination rectangle a transfer touches.

#include <cstdint>

#include "graphics/blit/pixel/blit_info.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// Clips the source rectangle placed at (point) against the clip rectangle, the source and the destination.
// True when something is left, with point and rectangle clipped; false leaves both untouched. Intermediate
// edges are formed in 64 bits, so extreme rectangles cannot overflow.
bool ClipTransferRect(POINT* point, RECT* srcRect, RECT clipRect, int32_t dstWidth, int32_t dstHeight,
                      int32_t srcWidth, int32_t srcHeight);

// The same for a stretched transfer (destination and source rectangles both change).
bool ClipStretchRect(RECT* dstRect, RECT* srcRect, RECT clipRect, int32_t dstWidth, int32_t dstHeight,
                     int32_t srcWidth, int32_t srcHeight);

// The destination rectangle a transfer touches; all zero when nothing is left.
RECT CalcTransferRect(const BlitKernelArgs& args);
RECT TransferRectDispatch(BlitInfo info);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
