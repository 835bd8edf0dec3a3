#pragma once
// The process-wide registry of device resources, by window. A pass (release, restore or finalise) may be
// re-entered by the resources it calls: they register, unregister, create and delete other resources from
// inside their own operation, so entries only change their alive flag during a pass and additions wait in
// a pending list until it ends.

#include <shared_mutex>
#include <vector>

#include "base/thread/global_critical_section.h"
#include "base/thread/critical_section.h"
#include "graphics/graphics3d/restore3d_resource.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CRestore3DResourceManager {
 public:
  static CRestore3DResourceManager& GetInstance();
  /// Frees the lists; the resources are not called.
  virtual ~CRestore3DResourceManager() = default;

  void Add(IRestore3DResource* resource, HWND window);
  void Remove(IRestore3DResource* resource);
  void ReleaseAll(HWND window);
  void RestoreAll(HWND window);
  void FinalizeAll(HWND window);

  /// The registry's lock, second in the 3D layer's lock order (see d3d_device.h).
  Thread::CCriticalSection& GetLock() { return m_Lock; }
  /// The lock that keeps a device restore and a build of device resources on another thread apart, ahead
  /// of the device's lock in the 3D layer's lock order. A restore holds it alone (CD3DDevice::RestoreDevice);
  /// a thread that makes resources and goes on reading them until its build ends (the picture preload
  /// thread) holds it shared around the whole build. So a restore waits for a build under way to end and a
  /// build waits while a restore runs, and no release pass takes a texture away between its making and its
  /// last read. Not re-entrant: a thread holding it shared never restores the device.
  std::shared_mutex& GetBuildLock() { return m_BuildLock; }

  /// Live entries of the window (tests).
  int GetCount(HWND window);

 private:
  template <class T>
  friend T& Thread::GetLazySingleton();
  CRestore3DResourceManager() = default;

  struct Entry {
    IRestore3DResource* resource;
    HWND window;
    bool alive;
  };
  void _Pass(HWND window, void (IRestore3DResource::*operation)());
  static bool _HasAlive(const std::vector<Entry>& list, IRestore3DResource* resource, HWND window);

  std::vector<Entry> m_Entries;
  std::vector<Entry> m_Pending;
  IRestore3DResource* m_pCurrent = nullptr;
  bool m_bInPass = false;
  Thread::CCriticalSection m_Lock;
  std::shared_mutex m_BuildLock;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
