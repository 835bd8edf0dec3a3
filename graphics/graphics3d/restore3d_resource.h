#pragma once
// What every object that owns device memory implements, so that it survives a device reset: Direct3D 8
// refuses Reset while any default-pool resource lives, so each one lets go of its memory before the reset
// and rebuilds it afterwards.

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class IRestore3DResource {
 public:
  /// Keep what rebuilds the resource (sizes, formats, source texts, pixels), then free the device memory.
  virtual void ReleaseResource() = 0;
  /// Rebuild from what ReleaseResource kept; nothing when nothing was kept.
  virtual void RestoreResource() = 0;
  /// Free the device memory for good (the device is going).
  virtual void FinalizeResource() = 0;
  /// Asks for the registry, which the resource's destructor calls (see the engine's exit order).
  IRestore3DResource();
  IRestore3DResource(const IRestore3DResource&) : IRestore3DResource() {}
  IRestore3DResource& operator=(const IRestore3DResource&) = default;
  /// Unregistering is each implementation's own business, in its own destructor.
  virtual ~IRestore3DResource() = default;

  /// Enters the resource for the calling thread's application window.
  void Register();
  void Unregister();
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
