#pragma once
// Bits per pixel of a Direct3D format code.

#include "platform/d3d8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

/// 0 for a code the table does not know (four-character codes included).
int GetFormatBitCount(D3DFORMAT format);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
