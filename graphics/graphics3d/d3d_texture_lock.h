#pragma once
// The lock every texture operation takes (inside the texture's own sources only).

#include <optional>

#include "base/thread/critical_section.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/restore3d_resource_manager.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

// Takes the device's and the registry's locks before the texture's own, in the 3D layer's lock order (see
// d3d_device.h): whatever the operation meets inside (creation, release, registration, the device's calls)
// is then a lock this thread already holds. Without a device there is no device lock to take.
class CD3DTexture::OrderedLock {
 public:
  explicit OrderedLock(CD3DTexture* texture) : m_pDevice(texture->GetD3DDevice()) {
    if (m_pDevice) m_DeviceLock.emplace(&m_pDevice->GetLock());
    m_RegistryLock.emplace(&CRestore3DResourceManager::GetInstance().GetLock());
    m_OwnLock.emplace(&texture->m_Lock);
  }
  OrderedLock(const OrderedLock&) = delete;
  OrderedLock& operator=(const OrderedLock&) = delete;

  /// The device whose lock is held, found when the lock was taken, or null. It cannot go while its lock is
  /// held (its destructor takes the lock first), so an operation may use it to its end without looking it
  /// up again.
  CD3DDevice* Device() const { return m_pDevice; }

 private:
  CD3DDevice* m_pDevice;
  // Destroyed in reverse: the texture's own lock is left first.
  std::optional<Thread::CCriticalLock> m_DeviceLock;
  std::optional<Thread::CCriticalLock> m_RegistryLock;
  std::optional<Thread::CCriticalLock> m_OwnLock;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
