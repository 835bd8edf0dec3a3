#pragma once
// Test hook of the noise transitions. Only tests see this declaration; the hook is defined in
// graphics/transition/trans3d_noise.cpp beside the watcher it sets, which is private to it.

#include "graphics/transition/trans3d_noise.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

/// Watches every effect transfer the transitions run; null stops watching.
void SetTransEffectWatcherForTesting(TransEffectWatcher watcher);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
