#pragma once
// The dispatch shape shared by every format-pair family: choose on the destination format, then on the
// source format, and run that pair's instance of the family. Any other code, A8 included, gives the
// family's empty answer without touching anything.

#include <cstdint>

#include "graphics/blit/pixel/pixel_format.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

// Op<D, S>::Run(args...) is the family's one definition, instantiated for the 100 pairs.
template <int32_t D, template <int32_t, int32_t> class Op, typename R, typename... A>
R DispatchSourceFormat(int32_t src, R empty, A&... args) {
  switch (src) {
    case kFormatR8G8B8: return Op<D, kFormatR8G8B8>::Run(args...);
    case kFormatA8R8G8B8: return Op<D, kFormatA8R8G8B8>::Run(args...);
    case kFormatX8R8G8B8: return Op<D, kFormatX8R8G8B8>::Run(args...);
    case kFormatR5G6B5: return Op<D, kFormatR5G6B5>::Run(args...);
    case kFormatX1R5G5B5: return Op<D, kFormatX1R5G5B5>::Run(args...);
    case kFormatA1R5G5B5: return Op<D, kFormatA1R5G5B5>::Run(args...);
    case kFormatA4R4G4B4: return Op<D, kFormatA4R4G4B4>::Run(args...);
    case kFormatR3G3B2: return Op<D, kFormatR3G3B2>::Run(args...);
    case kFormatA8R3G3B2: return Op<D, kFormatA8R3G3B2>::Run(args...);
    case kFormatX4R4G4B4: return Op<D, kFormatX4R4G4B4>::Run(args...);
    default: return empty;
  }
}

template <template <int32_t, int32_t> class Op, typename R, typename... A>
R DispatchFormatPair(int32_t dst, int32_t src, R empty, A&... args) {
  switch (dst) {
    case kFormatR8G8B8: return DispatchSourceFormat<kFormatR8G8B8, Op>(src, empty, args...);
    case kFormatA8R8G8B8: return DispatchSourceFormat<kFormatA8R8G8B8, Op>(src, empty, args...);
    case kFormatX8R8G8B8: return DispatchSourceFormat<kFormatX8R8G8B8, Op>(src, empty, args...);
    case kFormatR5G6B5: return DispatchSourceFormat<kFormatR5G6B5, Op>(src, empty, args...);
    case kFormatX1R5G5B5: return DispatchSourceFormat<kFormatX1R5G5B5, Op>(src, empty, args...);
    case kFormatA1R5G5B5: return DispatchSourceFormat<kFormatA1R5G5B5, Op>(src, empty, args...);
    case kFormatA4R4G4B4: return DispatchSourceFormat<kFormatA4R4G4B4, Op>(src, empty, args...);
    case kFormatR3G3B2: return DispatchSourceFormat<kFormatR3G3B2, Op>(src, empty, args...);
    case kFormatA8R3G3B2: return DispatchSourceFormat<kFormatA8R3G3B2, Op>(src, empty, args...);
    case kFormatX4R4G4B4: return DispatchSourceFormat<kFormatX4R4G4B4, Op>(src, empty, args...);
    default: return empty;
  }
}

// Bytes per pixel of a served format, 0 for anything else.
constexpr int BlitBytesPerPixel(int32_t format) {
  switch (format) {
    case kFormatR8G8B8: return 3;
    case kFormatA8R8G8B8:
    case kFormatX8R8G8B8: return 4;
    case kFormatR3G3B2: return 1;
    case kFormatR5G6B5:
    case kFormatX1R5G5B5:
    case kFormatA1R5G5B5:
    case kFormatA4R4G4B4:
    case kFormatA8R3G3B2:
    case kFormatX4R4G4B4: return 2;
    default: return 0;
  }
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
