#pragma once
// Coloured fill: the colour fields of every pixel in a rectangle take one colour, while the alpha field, the
// unused bits (except X1R5G5B5 bit 15, which becomes 0) and the alpha plane keep what they held. Text
// drawing colours its glyph surfaces this way so that the coverage in their alpha survives.

#include "graphics/blit/pixel/blit_info.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// False for a format outside the ten (A8 included) on either side, or for null destination or colour
// memory; true when done or when clipping leaves nothing. The colour's alpha never matters.
bool FillColorRectDispatch(BlitInfo info);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
