#pragma once
// The convert-copy that writes the source rows in reverse order (the source's top row becomes the
// destination's last row), which is the row order of a BMP file.

#include "graphics/blit/pixel/blit_info.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// As ConvertCopyDispatch, with the rows flipped. When a destination row is written across the destination's
// whole width, the bytes between the row's last pixel and the next row (the pitch's padding) are zeroed.
bool ConvertCopyFlippedDispatch(BlitInfo info);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
