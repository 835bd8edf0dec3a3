#pragma once
// The game's frame object and its loop: one message pump a frame, keyboard and mouse polled while the
// window is active, a fixed frame rate.

#include <memory>

#include "base/appframe/app_frame.h"
#include "base/input/keyboard.h"
#include "base/input/mouse.h"
#include "base/input/virtual_key.h"
#include "base/timer/fps_timer.h"
#include "graphics/graphics3d/debug_string_layer3d.h"
#include "graphics/graphics3d/direct3d_draw_frame.h"
#include "graphics/graphics3d/texture_multi.h"
#include "graphics/graphics3d/texture_text.h"

class CApp : public VuskGameSDK4th::Base::AppFrame::CAppFrame, public VuskGameSDK4th::Base::AppFrame::IWinMsgHook {
 public:
  /// On the application thread, after the window exists: the frame rate from "FPS", the input devices
  /// and the game's key bindings, the frame's own window hook, and the draw frame (the window's Direct3D
  /// object and device) with what the frame shows.
  CApp();
  ~CApp() override;

  /// The game loop; returns when the application stops.
  void Main() override;
  /// Validates WM_PAINT: the loop draws every frame anyway.
  LRESULT OnWinMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  VuskGameSDK4th::Base::Input::CVirtualKey& GetVirtualKey() { return m_VirtualKey; }

 private:
  void Frame(bool active);
  /// Clears, draws and presents one frame; a lost device is restored by the draw frame.
  void Draw();
  void KeepClientSize();
  /// Until the game's scenes exist: one picture and one line of text of the game folder.
  void LoadPlaceholder();

  VuskGameSDK4th::Base::Timer::CFPSTimer m_FPSTimer;
  std::unique_ptr<VuskGameSDK4th::Base::Input::CKeyboard> m_pKeyboard;
  std::unique_ptr<VuskGameSDK4th::Base::Input::CMouse> m_pMouse;
  VuskGameSDK4th::Base::Input::CVirtualKey m_VirtualKey;
  int m_Width = 0;
  int m_Height = 0;
  std::unique_ptr<VuskGameSDK4th::Base::Graphics::Graphics3D::CDirect3DDrawFrame> m_pDrawFrame;
  std::unique_ptr<VuskGameSDK4th::Base::Graphics::Graphics3D::CDebugStringLayer3D> m_pDebugLayer;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti m_Picture;
  VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureText m_Line;
};
