#pragma once
// The base of the game's frame object, built on the application thread.

#include "base/appframe/app_base.h"

namespace VuskGameSDK4th::Base::AppFrame {

class IAppFrame {
 public:
  virtual void Main() = 0;
  virtual void Run() = 0;
  virtual void Close() = 0;
  virtual void Quit() = 0;
  virtual bool ProcessMessages() = 0;
  virtual void Stop() = 0;
  virtual IAppBase* GetAppBase() = 0;
  virtual HWND GetHWnd() = 0;
  virtual bool SetFullScreen(int bits) = 0;
  virtual bool IsModeSupported(int bits) = 0;
  virtual bool IsFullScreen() = 0;
  virtual int GetFullScreenBpp() = 0;
  virtual ~IAppFrame() = default;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
