#pragma once
// The keyboard: the whole key state (Windows virtual-key codes) polled once a frame.

#include <memory>

#include "base/input/key_base.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Input {

class IKeyboard : public IKeyBase {
 public:
  /// 0 up, 1 pressed this frame, 2 held, 3 released this frame.
  virtual int GetState(int code) = 0;
  virtual void DisableForTime(DWORD ms) = 0;
  virtual void DisableForFrames(DWORD frames) = 0;
  virtual bool IsDisabled() = 0;
  virtual bool IsValid() = 0;
  virtual ~IKeyboard() = default;
};

/// Owns the platform implementation and forwards to it; queries read false or 0 without one.
class CKeyboard : public IKeyboard {
 public:
  /// Build on the application thread: the implementation finds the thread's window.
  CKeyboard();
  ~CKeyboard() override;

  bool Update() override;
  bool IsDown(int code) override;
  bool IsPressed(int code) override;
  bool IsReleased(int code) override;
  int GetState(int code) override;
  void DisableForTime(DWORD ms) override;
  void DisableForFrames(DWORD frames) override;
  bool IsDisabled() override;
  bool IsValid() override;

 private:
  std::unique_ptr<IKeyboard> m_Impl;
};

}  // namespace VuskGameSDK4th::Base::Input
