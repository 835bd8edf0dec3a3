// The family's 100 kernels live in this unit of their own, so the five families build side by side.
#include "graphics/blit/effect/effect_dispatch.h"
#include "graphics/blit/effect/effect_kernels.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

bool DissolveBlocksDispatch(BlitInfo info) { return DispatchEffect<DissolveBlocksOp>(info); }

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
