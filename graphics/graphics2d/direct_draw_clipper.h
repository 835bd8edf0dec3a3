#pragma once
// The window clipper of a DirectDraw object. Nothing attaches it to a surface; it only exists bound to the
// window, as the DirectDraw object of a window has one.

#include "platform/ddraw.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class CDirectDrawClipper {
 public:
  /// Creates the clipper and binds it to the window; a failure is logged and no clipper is kept.
  CDirectDrawClipper(IDirectDraw7* directDraw, HWND window);
  virtual ~CDirectDrawClipper();
  CDirectDrawClipper(const CDirectDrawClipper&) = delete;
  CDirectDrawClipper& operator=(const CDirectDrawClipper&) = delete;

  IDirectDrawClipper* GetClipper() const { return m_pClipper; }

 private:
  IDirectDrawClipper* m_pClipper = nullptr;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
