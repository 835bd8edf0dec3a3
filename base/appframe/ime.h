#pragma once
// Switches the input method off for a window while this object lives, so key presses reach the game
// instead of composing text.

#include "platform/win_user.h"

namespace VuskGameSDK4th::Base::AppFrame {

class CIME {
 public:
  /// Associates no context with the window and keeps the one it had.
  explicit CIME(HWND hwnd);
  /// Gives the window its previous context back.
  virtual ~CIME();
  CIME(const CIME&) = delete;
  CIME& operator=(const CIME&) = delete;

 private:
  HWND m_hWnd;
  HIMC m_hIMC = nullptr;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
