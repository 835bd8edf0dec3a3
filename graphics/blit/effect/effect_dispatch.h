#pragma once
// The format-pair dispatches of the five effect transfers: each chooses its family's kernel for the
// description's (destination, source) formats and returns the kernel's answer; false for a format outside
// the ten (A8 included) on either side.

#include "graphics/blit/pixel/blit_info.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

bool DitherOrderedDispatch(BlitInfo info);
bool DitherSpiralDispatch(BlitInfo info);
bool DissolveBlocksDispatch(BlitInfo info);
bool StreakNoiseHDispatch(BlitInfo info);
bool StreakNoiseVDispatch(BlitInfo info);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
