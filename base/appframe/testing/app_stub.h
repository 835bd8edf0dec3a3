#pragma once
// An application for tests that need one to be registered or looked up: it runs nothing, its window, window
// handle and interval timer are the test's, and it counts the quits asked of it.

#include "base/appframe/app_base.h"
#include "base/appframe/window.h"

namespace appframetest {

class StubApp : public VuskGameSDK4th::Base::AppFrame::IAppBase {
 public:
  StubApp() = default;
  explicit StubApp(HWND handle) : hwnd(handle) {}
  explicit StubApp(VuskGameSDK4th::Base::AppFrame::IWindow* w) : window(w) {}

  void Main() override {}
  bool Run() override { return true; }
  void Close() override {}
  void Quit() override { ++quits; }
  bool ProcessMessages() override { return true; }
  void Stop() override {}
  VuskGameSDK4th::Base::AppFrame::IWindow* GetWindow() override { return window; }
  /// The window's handle when there is a window, else `hwnd`.
  HWND GetHWnd() override { return window != nullptr ? window->GetHWnd() : hwnd; }
  VuskGameSDK4th::Base::Timer::CIntervalTimer* GetIntervalTimer() override { return timer; }

  HWND hwnd = nullptr;
  VuskGameSDK4th::Base::AppFrame::IWindow* window = nullptr;
  VuskGameSDK4th::Base::Timer::CIntervalTimer* timer = nullptr;
  int quits = 0;
};

}  // namespace appframetest
