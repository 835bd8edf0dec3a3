#pragma once
// Test hooks of the Direct3D stand-in beyond the profile (platform/profile.h), which already gives the
// caps (shader versions, texture limits, stages, refused formats) and failure injection.

#include "platform/d3d8.h"

namespace platform {

/// What TestCooperativeLevel of every device answers from now on: D3D_OK (the default),
/// D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET. While lost, Present answers D3DERR_DEVICELOST and Reset
/// answers D3DERR_DEVICELOST; a successful Reset on D3DERR_DEVICENOTRESET ends the loss.
void ForceCooperativeLevel(HRESULT result);

/// With true, the software rasteriser draws pixel shaders and blends through its general interpreter and
/// blend formula only, skipping the specialised loops for common programs and blend pairs (which must
/// give the same pixels); false (the default) uses them again. For tests that draw both ways.
void UseGeneralRasterPathsForTesting(bool on);

}  // namespace platform
