#pragma once
// Text is drawn with the system's font smoothing on: switched on when the first font is made, and set back
// to what it was when the process ends.

#include "base/thread/global_critical_section.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class CFontInitializer {
 public:
  static CFontInitializer& GetInstance();
  /// Puts the setting found at start back.
  virtual ~CFontInitializer();

 private:
  template <class T>
  friend T& Thread::GetLazySingleton();
  CFontInitializer();

  BOOL m_SavedSmoothing = FALSE;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
