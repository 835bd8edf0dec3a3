#pragma once
// What resources keep of the device that made them: the count of live default-pool resources (Reset
// is refused while it is above zero) and a way back to the device while it exists.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/d3d8.h"

namespace platform::d3d8 {

struct DeviceLink {
  std::mutex mutex;
  IDirect3DDevice8* device = nullptr;  // cleared when the device goes
  std::atomic<int> defaultPoolResources{0};
  // Counts changes to pixels other than the device's draws into its back buffer (locks, surfaces going,
  // copies, draws into other targets): a frame is drawn from the same calls as the last one only while this
  // stands still (see FrameRepeat).
  std::atomic<uint64_t> changes{0};
  // Whether the device has put off calls of a frame that repeats the last: a surface about to change then has
  // them drawn first (Device::DrawPendingFrame).
  std::atomic<bool> framePending{false};
  // Whether the device holds draws back (see Device::FlushDrawsTouching): a lock looks only then.
  std::atomic<bool> drawsHeld{false};

  /// The device with a reference added, or D3DERR_INVALIDCALL once it is gone.
  HRESULT GetDevice(IDirect3DDevice8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(mutex);
    *out = device;
    if (!device) return D3DERR_INVALIDCALL;
    device->AddRef();
    return D3D_OK;
  }
};

using DeviceLinkPtr = std::shared_ptr<DeviceLink>;

}  // namespace platform::d3d8
