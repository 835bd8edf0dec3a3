#pragma once
// A display changer: switches the display to a full-screen mode and gives the mode back.

namespace VuskGameSDK4th::Base::AppFrame {

class IChangeDisplay {
 public:
  /// 0 bits per pixel means Reset.
  virtual bool ChangeDisplay(int width, int height, int bits) = 0;
  virtual bool IsSupported(int width, int height, int bits) = 0;
  virtual bool Reset() = 0;
  /// Set from the moment a switch is attempted until a successful Reset.
  virtual bool IsChanged() = 0;
  /// 1 the Win32-API changer, 2 the DirectDraw one.
  virtual int GetKind() = 0;
  virtual ~IChangeDisplay() = default;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
