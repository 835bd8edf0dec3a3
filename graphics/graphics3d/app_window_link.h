#pragma once
// How the graphics objects reach the application window: the calling thread's window handle (through the
// application manager), whether that window may take a device reset now (its window object is active and
// not minimised), its client size and the owner-less error box. Tests replace any of them with their own.

#include <functional>

#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

struct AppWindowLink {
  std::function<HWND()> getHWnd;                                 // the calling thread's application window
  std::function<bool(HWND)> isActive;                            // active and not minimised
  std::function<bool(HWND, int& width, int& height)> clientSize; // false when the window has no size
  std::function<void(const char* text, const char* caption)> showErrorBox;  // Shift-JIS texts
};

/// Replaces the link; members left empty go to the window layer. Safe from any thread.
void SetAppWindowLink(AppWindowLink link);

HWND GetAppHWnd();
bool IsAppWindowActive(HWND window);
/// The client size of the window; 0 x 0 when it cannot be told.
void GetAppClientSize(HWND window, int& width, int& height);
void ShowAppErrorBox(const char* text, const char* caption);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
