#pragma once
// The symbolic name of a Direct3D result for the "[APIReturnValue:%s]" part of failure lines.

#include <string>

#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

/// DXGetErrorString8's name, copied through a 2048-byte buffer (at most 2047 characters).
std::string GetD3DErrorString(HRESULT result);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
