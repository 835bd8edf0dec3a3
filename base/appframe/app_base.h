#pragma once
// The application object: one thread, one window and one interval timer.

#include "base/appframe/window.h"

namespace VuskGameSDK4th::Base::Timer {
class CIntervalTimer;
}

namespace VuskGameSDK4th::Base::AppFrame {

class IAppBase {
 public:
  /// The application's main function, run on the application thread.
  virtual void Main() = 0;
  /// Starts the application thread and waits for its window (main thread).
  virtual bool Run() = 0;
  /// Posts WM_CLOSE: the close question is asked.
  virtual void Close() = 0;
  /// Closes without the question.
  virtual void Quit() = 0;
  /// Pumps the thread's messages; false once the application is stopping.
  virtual bool ProcessMessages() = 0;
  virtual void Stop() = 0;
  virtual IWindow* GetWindow() = 0;
  virtual HWND GetHWnd() = 0;
  virtual Timer::CIntervalTimer* GetIntervalTimer() = 0;
  virtual ~IAppBase() = default;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
