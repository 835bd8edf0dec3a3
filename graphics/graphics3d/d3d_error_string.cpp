#include "graphics/graphics3d/d3d_error_string.h"

#include <cstdio>

#include "platform/d3dx8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

std::string GetD3DErrorString(HRESULT result) {
  char buffer[2048];
  const char* name = DXGetErrorString8(result);
  std::snprintf(buffer, sizeof(buffer), "%s", name ? name : "");
  return buffer;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
