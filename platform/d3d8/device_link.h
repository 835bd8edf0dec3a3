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
  /// Outside a restore a few megabytes of it are kept all the time, the latest first: a picture loaded on
  /// the game thread makes a surface to convert into and its tiles, drops the surface at once and often the
  /// picture it replaces, and the next load asks for the same sizes again. Taking those back spares it a
  /// page fault for every page of every new surface and texture, the larger part of such a load.
  void KeepSpareStorage(bool keep) {
    std::vector<std::vector<uint8_t>> freed;
    std::lock_guard<std::mutex> lock(mutex);
    keepSpare_ = keep;
    if (!keep) DropOldestSpare(kIdleSpareMaxBytes, &freed);
  }
  /// Keeps storage (true) while there is room, or (outside a restore) room can be made by dropping the
  /// oldest kept; otherwise leaves it.
  bool GiveSpareStorage(std::vector<uint8_t>& storage) {
    if (storage.size() < kSpareMinBytes) return false;
    std::vector<std::vector<uint8_t>> freed;  // given back to the system after the lock
    std::lock_guard<std::mutex> lock(mutex);
    if (keepSpare_) {
      if (spareBytes_ + storage.size() > kSpareMaxBytes) return false;
    } else {
      if (storage.size() > kIdleSpareMaxBytes) return false;
      DropOldestSpare(kIdleSpareMaxBytes - storage.size(), &freed);
    }
    spareBytes_ += storage.size();
    spare_.push_back(std::move(storage));
    return true;
  }
  /// Kept storage of exactly bytes (the latest kept of that size), or an empty vector.
  std::vector<uint8_t> TakeSpareStorage(size_t bytes) {
    std::vector<uint8_t> storage;
    if (bytes < kSpareMinBytes) return storage;
    std::lock_guard<std::mutex> lock(mutex);
    for (size_t i = spare_.size(); i-- > 0;) {
      if (spare_[i].size() != bytes) continue;
      storage.swap(spare_[i]);
      spare_.erase(spare_.begin() + static_cast<std::ptrdiff_t>(i));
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
  // Room for a story background's tiles and the surface it is converted in, twice over.
  static constexpr size_t kIdleSpareMaxBytes = 12 * 1024 * 1024;
  // Under mutex: the oldest kept storage moves to freed until at most maxBytes are kept.
  void DropOldestSpare(size_t maxBytes, std::vector<std::vector<uint8_t>>* freed) {
    size_t drop = 0;
    size_t bytes = spareBytes_;
    while (drop < spare_.size() && bytes > maxBytes) bytes -= spare_[drop++].size();
    if (drop == 0) return;
    for (size_t i = 0; i < drop; ++i) freed->push_back(std::move(spare_[i]));
    spare_.erase(spare_.begin(), spare_.begin() + static_cast<std::ptrdiff_t>(drop));
    spareBytes_ = bytes;
  }
  bool keepSpare_ = false;  // under mutex, as the two below
  std::vector<std::vector<uint8_t>> spare_;
  size_t spareBytes_ = 0;
};

using DeviceLinkPtr = std::shared_ptr<DeviceLink>;

}  // namespace platform::d3d8
