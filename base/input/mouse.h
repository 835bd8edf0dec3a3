#pragma once
// The mouse: three buttons built from window messages, the cursor position and the wheel.

#include <memory>

#include "base/input/key_base.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Input {

class IMouse : public IKeyBase {
 public:
  /// Button codes for IsDown / IsPressed / IsReleased.
  static constexpr int kLeft = 1;
  static constexpr int kRight = 2;
  static constexpr int kMiddle = 4;

  virtual void SetPos(int x, int y) = 0;
  virtual void SetPos(const POINT& point) = 0;
  virtual void GetPos(POINT& point) = 0;
  virtual void GetPos(int& x, int& y) = 0;
  virtual bool IsDownLeft() = 0;
  virtual bool IsDownRight() = 0;
  virtual bool IsDownMiddle() = 0;
  virtual bool IsPressedLeft() = 0;
  virtual bool IsPressedRight() = 0;
  virtual bool IsPressedMiddle() = 0;
  virtual bool IsReleasedLeft() = 0;
  virtual bool IsReleasedRight() = 0;
  virtual bool IsReleasedMiddle() = 0;
  /// Notches turned during the last frame: negative away from the user, positive toward.
  virtual int GetWheel() = 0;
  virtual void DisableForTime(DWORD ms) = 0;
  virtual void DisableForFrames(DWORD frames) = 0;
  virtual bool IsDisabled() = 0;
  virtual bool IsValid() = 0;
  virtual ~IMouse() = default;
};

/// Owns the platform implementation and forwards to it; queries read false or 0 without one, and the
/// position reads (0, 0) while the mouse is disabled.
class CMouse : public IMouse {
 public:
  /// Build on the application thread after its window exists: the implementation hooks the window.
  CMouse();
  ~CMouse() override;

  bool Update() override;
  bool IsDown(int code) override;
  bool IsPressed(int code) override;
  bool IsReleased(int code) override;
  void SetPos(int x, int y) override;
  void SetPos(const POINT& point) override;
  void GetPos(POINT& point) override;
  void GetPos(int& x, int& y) override;
  bool IsDownLeft() override;
  bool IsDownRight() override;
  bool IsDownMiddle() override;
  bool IsPressedLeft() override;
  bool IsPressedRight() override;
  bool IsPressedMiddle() override;
  bool IsReleasedLeft() override;
  bool IsReleasedRight() override;
  bool IsReleasedMiddle() override;
  int GetWheel() override;
  void DisableForTime(DWORD ms) override;
  void DisableForFrames(DWORD frames) override;
  bool IsDisabled() override;
  bool IsValid() override;

 private:
  std::unique_ptr<IMouse> m_Impl;
};

}  // namespace VuskGameSDK4th::Base::Input
