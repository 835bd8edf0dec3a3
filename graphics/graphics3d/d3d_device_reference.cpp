#include "graphics/graphics3d/d3d_device_reference.h"

#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/direct3d8_manager.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

CD3DDevice* CD3DDeviceReference::GetD3DDevice() const {
  CDirect3D8* d3d = CDirect3D8Manager::GetInstance().Get(GetAppHWnd());
  return d3d ? d3d->GetDevice() : nullptr;
}

CD3DDeviceCaps* CD3DDeviceReference::GetD3DDeviceCaps() const {
  CDirect3D8* d3d = CDirect3D8Manager::GetInstance().Get(GetAppHWnd());
  return d3d ? d3d->GetDeviceCaps() : nullptr;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
