#pragma once
// The process-wide register of Direct3D objects, one per window handle; it owns them.

#include <utility>
#include <vector>

#include "base/thread/global_critical_section.h"
#include "base/thread/critical_section.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CDirect3D8;

class CDirect3D8Manager {
 public:
  static CDirect3D8Manager& GetInstance();
  /// Objects still registered at exit are reported and deleted.
  virtual ~CDirect3D8Manager();

  /// Creates and registers the object of a window; false for a window that already has one (logged) and
  /// when the Direct3D object could not be created (the object is deleted again).
  bool Initialize(HWND window);
  CDirect3D8* Get(HWND window);
  /// Deletes and unregisters the object of a window; an unknown window is ignored.
  void Finalize(HWND window);

 private:
  template <class T>
  friend T& Thread::GetLazySingleton();
  // Asks for the restore registry, which the devices it deletes at exit still call.
  CDirect3D8Manager();

  bool _HasWindow(HWND window);

  std::vector<CDirect3D8*> m_Objects;
  // Objects being deleted by Finalize, with the deleting thread.
  std::vector<std::pair<CDirect3D8*, DWORD>> m_Finalizing;
  Thread::CCriticalSection m_Lock;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
