// A small picture in the game folder that forged files can name, so what they ask of a picture (grids,
// cells, button looks) meets a real one.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/graphics2d/dib.h"
#include "graphics/blit/pixel/pixel_format.h"

namespace fuzzfile {

// Writes "<name>" (an engine path in the game folder) as a 24-bit BMP of w x h in a colour ramp; false when it
// cannot be written.
inline bool WritePicture(const char* name, int w, int h) {
  namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;
  g2d::CDIB dib;
  if (!dib.Create(w, h, false, 0, g2d::kFormatX8R8G8B8, false)) return false;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      dib.SetPixel(x, y, 0xFF000000u | static_cast<uint32_t>((x * 255 / w) << 16 | (y * 255 / h) << 8 | 0x40));
  return dib.SaveBMP(name);
}

}  // namespace fuzzfile
