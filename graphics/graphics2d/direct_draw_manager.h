#pragma once
// The process-wide register of DirectDraw objects, one per window handle; it owns them.

#include <vector>

#include "base/thread/global_critical_section.h"
#include "base/thread/critical_section.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class CDirectDraw;

/// Hands the application frame the way to a window's DirectDraw object (CDirectDrawManager::Get), so that
/// its DirectDraw display changer can take exclusive full screen. Called once at start-up by the program.
void RegisterDirectDrawDisplay();

class CDirectDrawManager {
 public:
  static CDirectDrawManager& GetInstance();
  /// Objects still registered at exit are reported and deleted.
  virtual ~CDirectDrawManager();

  /// Makes the window's object; false (logged) for a window that has one, false when DirectDraw could not be
  /// made (nothing is kept).
  bool Initialize(HWND window);
  CDirectDraw* Get(HWND window);
  /// Deletes the window's object; an unknown window is ignored.
  void Finalize(HWND window);

 private:
  template <class T>
  friend T& Thread::GetLazySingleton();
  CDirectDrawManager() = default;

  std::vector<CDirectDraw*> m_Objects;
  Thread::CCriticalSection m_Lock;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
