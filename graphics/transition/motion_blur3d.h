#pragma once
// The screen motion blur a task container lays over its finished frame: the frames before are kept in a
// screen-size texture and blended over the new one with the blur's strength as alpha. It runs only where the
// device has more than 40 MiB of texture memory; with less it stays off without a word.
//
// This is the blur's state (strength, fade, activity); the blending itself is not drawn yet, so Draw leaves
// the frame as it is.

#include <cstdint>

#include "base/math/linear_counter.h"
#include "graphics/graphics3d/d3d_device_reference.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CMotionBlur3D : public CD3DDeviceReference {
 public:
  CMotionBlur3D() = default;
  ~CMotionBlur3D() override { Stop(); }
  CMotionBlur3D(const CMotionBlur3D&) = delete;
  CMotionBlur3D& operator=(const CMotionBlur3D&) = delete;

  /// Stops a running blur, then starts one at the strength (0 to 255) when the memory allows.
  void Start(int32_t strength);
  /// Fades the strength to 0 over the frames; 0 or fewer frames stop at once.
  void FadeOut(int32_t frames);
  void Stop();
  bool IsActive() const { return m_bActive; }
  /// Steps a fade once; a finished fade stops the blur.
  void Update();
  /// Lays the kept frames over the finished one; nothing while inactive.
  void Draw();

  int32_t GetStrength() const { return m_Strength; }
  bool IsFading() const { return m_bFading; }

 private:
  int32_t m_Strength = 0;
  bool m_bActive = false;
  bool m_bFading = false;
  Math::CLinearCounter m_Counter;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
