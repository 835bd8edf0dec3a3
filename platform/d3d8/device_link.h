#pragma once
// What resources keep of the device that made them: the count of live default-pool resources (Reset
// is refused while it is above zero) and a way back to the device while it exists.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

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

  /// From a lost Present to the first Present after the reset: the pixel storage of large surfaces that go
  /// meanwhile is kept, and surfaces of the same size made again (the restore after the reset) take it.
  /// Without this each restore gives megabytes back to the system and asks for them again at once, and the
  /// frame that restores pays for clearing fresh pages (most of a restore's processor time).
  void KeepSpareStorage(bool keep) {
    std::vector<std::vector<uint8_t>> freed;
    std::lock_guard<std::mutex> lock(mutex);
    keepSpare_ = keep;
    if (!keep) {
      freed.swap(spare_);
      spareBytes_ = 0;
    }
  }
  /// Keeps storage (true) while spare storage is kept and there is room; otherwise leaves it.
  bool GiveSpareStorage(std::vector<uint8_t>& storage) {
    if (storage.size() < kSpareMinBytes) return false;
    std::lock_guard<std::mutex> lock(mutex);
    if (!keepSpare_ || spareBytes_ + storage.size() > kSpareMaxBytes) return false;
    spareBytes_ += storage.size();
    spare_.push_back(std::move(storage));
    return true;
  }
  /// Kept storage of exactly bytes, or an empty vector.
  std::vector<uint8_t> TakeSpareStorage(size_t bytes) {
    std::vector<uint8_t> storage;
    if (bytes < kSpareMinBytes) return storage;
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& s : spare_) {
      if (s.size() != bytes) continue;
      storage.swap(s);
      std::swap(s, spare_.back());
      spare_.pop_back();
      spareBytes_ -= bytes;
      break;
    }
    return storage;
  }
  size_t SpareBytes() {
    std::lock_guard<std::mutex> lock(mutex);
    return spareBytes_;
  }

  /// The device with a reference added, or D3DERR_INVALIDCALL once it is gone.
  HRESULT GetDevice(IDirect3DDevice8** out) {
    if (!out) return D3DERR_INVALIDCALL;
    std::lock_guard<std::mutex> lock(mutex);
    *out = device;
    if (!device) return D3DERR_INVALIDCALL;
    device->AddRef();
    return D3D_OK;
  }

 private:
  // Small blocks come from the heap's own free lists anyway; the cap bounds what a long loss holds.
  static constexpr size_t kSpareMinBytes = 64 * 1024;
  static constexpr size_t kSpareMaxBytes = 64 * 1024 * 1024;
  bool keepSpare_ = false;  // under mutex, as the two below
  std::vector<std::vector<uint8_t>> spare_;
  size_t spareBytes_ = 0;
};

using DeviceLinkPtr = std::shared_ptr<DeviceLink>;

}  // namespace platform::d3d8
