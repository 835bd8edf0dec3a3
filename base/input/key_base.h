#pragma once
// What every input device offers to the virtual keys: per-frame polling and per-code state.

namespace VuskGameSDK4th::Base::Input {

class IKeyBase {
 public:
  /// Called once a frame; false when the device state could not be read.
  virtual bool Update() = 0;
  virtual bool IsDown(int code) = 0;
  /// Down now, up at the previous Update.
  virtual bool IsPressed(int code) = 0;
  /// Up now, down at the previous Update.
  virtual bool IsReleased(int code) = 0;

 protected:
  ~IKeyBase() = default;
};

}  // namespace VuskGameSDK4th::Base::Input
