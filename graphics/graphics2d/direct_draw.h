#pragma once
// CDirectDraw: the DirectDraw object of one window, for display modes, the video-memory figure and optional
// offscreen surfaces (CDDSurface). Made and kept by CDirectDrawManager, at most one per window.

#include <memory>

#include "base/appframe/direct_draw_display.h"
#include "platform/ddraw.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

class CDirectDrawClipper;

/// The display changer of the application frame switches modes through it (IDirectDrawDisplay).
class CDirectDraw : public AppFrame::IDirectDrawDisplay {
 public:
  /// Creates and initialises the DirectDraw object (hardware driver, else emulation) in normal multithreaded
  /// cooperation with a clipper on the window; on failure it is logged and the object stays without one.
  explicit CDirectDraw(HWND window);
  /// Leaves full screen when it was taken, releases every surface made on it (they stay, empty) and the
  /// object.
  virtual ~CDirectDraw();
  CDirectDraw(const CDirectDraw&) = delete;
  CDirectDraw& operator=(const CDirectDraw&) = delete;

  /// False without an object or when DirectDraw refuses; remembers whether DDSCL_FULLSCREEN was asked.
  bool SetCooperativeLevel(DWORD flags) override;
  bool SetDisplayMode(DWORD width, DWORD height, DWORD bitsPerPixel, DWORD refreshRate) override;
  bool RestoreDisplayMode() override;
  IDirectDraw7* GetDirectDraw() const { return m_pDirectDraw; }
  HWND GetHWnd() const { return m_hWnd; }
  bool IsFullScreen() const { return m_FullScreen; }

 private:
  bool _Initialize();

  HWND m_hWnd = nullptr;
  IDirectDraw7* m_pDirectDraw = nullptr;
  std::unique_ptr<CDirectDrawClipper> m_pClipper;
  bool m_FullScreen = false;
  bool m_ComInitialized = false;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
