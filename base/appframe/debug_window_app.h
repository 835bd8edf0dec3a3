#pragma once
// The debug window's application object: its own thread with a list-box window ("デバッグ表示") that shows
// the newest debug lines while "DebugMode" is set. The list box paints its rows with GDI text; on a screen the
// game's display thread shows the painted picture, headless it stays in memory. The debug output below the application frame cannot make it
// itself, so the start-up object registers the starter (RegisterDebugWindowApp) before anything can ask
// for the window.

#include "base/appframe/app_base.h"

namespace VuskGameSDK4th::Base::AppFrame {

class CDebugWindowApp : public CAppBase {
 public:
  /// Closing the debug window neither posts a quit message nor stops the other threads.
  CDebugWindowApp();
  ~CDebugWindowApp() override;

  /// A list box of its own: class "LISTBOX", "デバッグ表示", at (0, 0), client 300 x 150, not centred,
  /// WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_VSCROLL | LBS_NOINTEGRALHEIGHT.
  void SetWindowInfo(CWindowInfo& info) override;
};

/// Makes the debug output start a CDebugWindowApp when the window is first asked for; its shutdown callback
/// closes and ends it. Once per process is enough; later calls change nothing.
void RegisterDebugWindowApp();

}  // namespace VuskGameSDK4th::Base::AppFrame
