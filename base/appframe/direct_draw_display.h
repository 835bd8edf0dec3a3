#pragma once
// The DirectDraw object of a window, as the DirectDraw display changer (CChangeDisplayDDraw) uses it. The
// objects live in the graphics library, which sits above base/: it hands the application frame its finder
// through SetDirectDrawDisplayFinder at start-up (as the sound library hands over its frame builder). With
// no finder no window has a DirectDraw object, and the changer works through the Win32 API.

#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::AppFrame {

class IDirectDrawDisplay {
 public:
  /// False when DirectDraw refuses the level.
  virtual bool SetCooperativeLevel(DWORD flags) = 0;
  /// True when DirectDraw accepted the mode.
  virtual bool SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate) = 0;
  virtual bool RestoreDisplayMode() = 0;

 protected:
  ~IDirectDrawDisplay() = default;
};

/// The window's DirectDraw object, or null. Called on the thread that owns the window.
using DirectDrawDisplayFinder = IDirectDrawDisplay* (*)(HWND window);
void SetDirectDrawDisplayFinder(DirectDrawDisplayFinder finder);
/// Through the registered finder; null without one.
IDirectDrawDisplay* FindDirectDrawDisplay(HWND window);

}  // namespace VuskGameSDK4th::Base::AppFrame
