#pragma once
// The register of DirectDraw surfaces by the DirectDraw object they were made on, so that a DirectDraw object
// that goes away releases its surfaces first. A surface may be registered or unregistered while a release
// pass runs (a release that deletes or makes surfaces): such changes wait in a pending list or as a cleared
// alive flag until the pass ends.

#include <vector>

#include "base/thread/global_critical_section.h"
#include "base/thread/critical_section.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class CDirectDraw;
class IDDrawSurface;

class CDirectDrawSurfaceManager {
 public:
  static CDirectDrawSurfaceManager& GetInstance();
  virtual ~CDirectDrawSurfaceManager() = default;

  void Register(IDDrawSurface* surface, CDirectDraw* directDraw);
  void Unregister(IDDrawSurface* surface);
  /// Releases (does not delete) every live surface made on the object, detaches it from the object and drops
  /// it from the register.
  void ReleaseSurfacesOf(CDirectDraw* directDraw);
  /// For tests: whether a surface is registered and alive.
  bool Contains(const IDDrawSurface* surface);

 private:
  template <class T>
  friend T& Thread::GetLazySingleton();
  CDirectDrawSurfaceManager() = default;

  struct Entry {
    IDDrawSurface* surface;
    CDirectDraw* directDraw;
    bool alive;
  };
  std::vector<Entry> m_Entries;
  std::vector<Entry> m_Pending;
  bool m_Busy = false;
  IDDrawSurface* m_pCurrent = nullptr;
  Thread::CCriticalSection m_Lock;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
