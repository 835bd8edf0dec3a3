#pragma once
// The keyboard over GetKeyboardState: two 256-byte state buffers, the current and the previous frame.

#include "base/input/input_disable.h"
#include "base/input/keyboard.h"

namespace VuskGameSDK4th::Base::AppFrame {
class IWindow;
}

namespace VuskGameSDK4th::Base::Input {

class CKeyboardWin32API : public IKeyboard {
 public:
  /// Takes the window object of the calling thread's application (none on other threads).
  CKeyboardWin32API();
  ~CKeyboardWin32API() override = default;

  /// Reads the key state while the window is active (or there is no window); an inactive window clears it.
  /// False when the key state could not be read (the state is then cleared too).
  bool Update() override;
  /// Codes outside 0..255 read false. With swapped mouse buttons, VK_LBUTTON and VK_RBUTTON trade places
  /// so that they name the logical buttons.
  bool IsDown(int code) override;
  bool IsPressed(int code) override;
  bool IsReleased(int code) override;
  int GetState(int code) override;
  void DisableForTime(DWORD ms) override;
  void DisableForFrames(DWORD frames) override;
  bool IsDisabled() override;
  bool IsValid() override { return true; }

 private:
  bool Bit(int buffer, int code) const;
  int Code(int code) const;
  void ClearAll();

  AppFrame::IWindow* m_pWindow;
  int m_Index = 0;
  BYTE m_Buffer[2][256] = {};
  CInputDisable m_Disable;
};

}  // namespace VuskGameSDK4th::Base::Input
