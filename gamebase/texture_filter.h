#pragma once
// The filters of texture stage 0 on the calling thread's device: 1 point, 2 linear. Drawers that scale or
// turn a picture switch to linear around their draw and back to point after it.

namespace VuskGameSDK4th::GameBase {

void SetTextureFilter(int minFilter, int magFilter);

}  // namespace VuskGameSDK4th::GameBase
