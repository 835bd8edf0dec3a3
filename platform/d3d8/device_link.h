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
#include "platform/zeroed_allocator.h"

namespace platform::d3d8 {

/// The pixel storage of a surface. A new block comes from the system already zero and is not written or paged
/// in until the surface's pixels are; only storage taken back from the spare below needs clearing.
using SurfaceStorage = std::vector<uint8_t, ZeroedAllocator<uint8_t>>;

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
    std::vector<SurfaceStorage> freed;
    std::lock_guard<std::mutex> lock(mutex);
    keepSpare_ = keep;
    if (!keep) DropOldestSpare(kIdleSpareMaxBytes, &freed);
  }
  /// Keeps storage (true) while there is room, or (outside a restore) room can be made by dropping the
  /// oldest kept; otherwise leaves it.
  bool GiveSpareStorage(SurfaceStorage& storage) {
    if (storage.size() < kSpareMinBytes) return false;
    std::vector<SurfaceStorage> freed;  // given back to the system after the lock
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
  /// Kept storage of at least bytes and at most a quarter more (the smallest such, the latest kept of those
  /// of equal size), or an empty vector. It keeps its own size and whatever was written in it before.
  SurfaceStorage TakeSpareStorage(size_t bytes) {
    SurfaceStorage storage;
    if (bytes < kSpareMinBytes) return storage;
    const size_t most = bytes + bytes / kSpareSlackDivisor;
    std::lock_guard<std::mutex> lock(mutex);
    size_t best = spare_.size();
    for (size_t i = spare_.size(); i-- > 0;) {
      const size_t size = spare_[i].size();
      if (size < bytes || size > most) continue;
      if (best == spare_.size() || size < spare_[best].size()) best = i;
      if (size == bytes) break;
    }
    if (best == spare_.size()) return storage;
    storage.swap(spare_[best]);
    spare_.erase(spare_.begin() + static_cast<std::ptrdiff_t>(best));
    spareBytes_ -= storage.size();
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
  // A larger kept block serves a request of up to a fifth less than its size (one picture's temporary surface
  // the next one's, a tile a temporary): what is left over stays unused while the surface lives.
  static constexpr size_t kSpareSlackDivisor = 4;
  // Room for a story background's tiles and the surface it is converted in, twice over.
  static constexpr size_t kIdleSpareMaxBytes = 12 * 1024 * 1024;
  // Under mutex: the oldest kept storage moves to freed until at most maxBytes are kept.
  void DropOldestSpare(size_t maxBytes, std::vector<SurfaceStorage>* freed) {
    size_t drop = 0;
    size_t bytes = spareBytes_;
    while (drop < spare_.size() && bytes > maxBytes) bytes -= spare_[drop++].size();
    if (drop == 0) return;
    for (size_t i = 0; i < drop; ++i) freed->push_back(std::move(spare_[i]));
    spare_.erase(spare_.begin(), spare_.begin() + static_cast<std::ptrdiff_t>(drop));
    spareBytes_ = bytes;
  }
  bool keepSpare_ = false;  // under mutex, as the two below
  std::vector<SurfaceStorage> spare_;
  size_t spareBytes_ = 0;
};

using DeviceLinkPtr = std::shared_ptr<DeviceLink>;

}  // namespace platform::d3d8
