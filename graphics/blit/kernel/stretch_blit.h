#pragma once
// The stretched-transfer path: clipping and the rectangle it leaves. No part of the engine draws through a
// stretched transfer, so the kernel moves no pixels and says so in its answer.

#include "graphics/blit/pixel/blit_info.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// False for null pixel memory and when something is left after clipping (nothing is drawn); true when
// clipping leaves nothing.
bool StretchBlitRect(const StretchKernelArgs& args);
// The destination rectangle left by clipping, or all zero.
RECT CalcStretchDestRect(const StretchKernelArgs& args);

bool StretchBlitDispatch(StretchBlitInfo info);
RECT StretchDestRectDispatch(StretchBlitInfo info);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
