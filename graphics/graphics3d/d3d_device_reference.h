#pragma once
// The base through which device resources find the device of the application window. It looks the device
// up on every call, so nothing keeps a device pointer across a frame (or across the device's replacement).

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DDevice;
class CD3DDeviceCaps;

class CD3DDeviceReference {
 public:
  virtual ~CD3DDeviceReference() = default;

  /// The device of the calling thread's application window, or null.
  CD3DDevice* GetD3DDevice() const;
  CD3DDeviceCaps* GetD3DDeviceCaps() const;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
