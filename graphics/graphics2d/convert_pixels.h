#pragma once
// Turning a loaded picture upright into a surface of any of the ten formats. Source rows are the picture's
// bottom-up BMP rows (the kernels start at the last stored row and step back); the alpha plane and the
// destination run top-down. Four families: plain, alpha from the plane, alpha from the plane with the colour
// key cutting holes, and alpha from the picture's blue channel.

#include "graphics/blit/pixel/blit_info.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// All four read: both pixel pointers, both formats, the source plane and its pitch, the colour key, the
// source width and height and both pitches. The destination must hold source width x height pixels.
// False, with nothing written, for a format outside the ten on either side or a null pixel pointer.

/// An alpha destination takes the source pixel's own alpha (255 from a format without one).
bool ConvertPixels(BlitInfo info);
/// An alpha destination takes the plane's value, or 255 without a plane.
bool ConvertPixelsAlphaBits(BlitInfo info);
/// As ConvertPixelsAlphaBits, but a source pixel whose colour equals the key's gets alpha 0.
bool ConvertPixelsKeyed(BlitInfo info);
/// Writes only the alpha field of an alpha destination, from the source's blue channel; true at once for a
/// destination without alpha.
bool ConvertAlphaFromBlue(BlitInfo info);

/// The source format of a picture's bit count (15, 16, 24, 32); 0 for any other.
int32_t PictureFormatOfBitCount(int32_t bitCount);

class IImageFile;
class ISurface;

/// Converts a picture into a surface already created at the picture's size, under the surface's lock: with
/// the key, a keyed conversion against the surface's GetColorKey, else alpha from the picture's plane. False
/// when the sizes differ, the lock fails or the formats have no kernel; the pixels are then not to be used.
bool ConvertPictureToSurface(ISurface* surface, const IImageFile& picture, bool useKey);
/// The same, writing only the surface's alpha from the picture's blue channel.
bool ConvertPictureAlphaToSurface(ISurface* surface, const IImageFile& picture);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
