#include "gamebase/texture_filter.h"

#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_reference.h"

namespace VuskGameSDK4th::GameBase {

void SetTextureFilter(int minFilter, int magFilter) {
  Base::Graphics::Graphics3D::CD3DDeviceReference reference;
  if (auto* device = reference.GetD3DDevice())
    device->SetTextureFilter(0, static_cast<D3DTEXTUREFILTERTYPE>(minFilter), static_cast<D3DTEXTUREFILTERTYPE>(magFilter));
}

}  // namespace VuskGameSDK4th::GameBase
