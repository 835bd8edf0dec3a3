#pragma once
// The fills every lockable surface shares: the whole pixel, only the colour channels, or only the alpha
// (the plane when there is one, else the alpha channel). The rectangle is clipped to the surface.

#include <cstdint>

#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class ISurface;

enum class SurfaceFill {
  kAll,     // the colour converted to the format; a plane receives the colour's alpha
  kColour,  // red, green and blue only; alpha channel and plane stay
  kAlpha,   // the colour's alpha only
};

/// False for an invalid surface, a failed lock or a format outside the ten; true otherwise (also when the
/// clipped rectangle is empty).
bool FillSurfaceRect(ISurface* surface, uint32_t color, RECT rect, SurfaceFill mode);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
