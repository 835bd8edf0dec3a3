#pragma once
// The screen motion blur a task container lays over its finished frame: the picture shown last is kept in
// a screen-size texture and laid over the new one with the blur's strength as alpha, then the result is
// kept for the next frame, so moving things leave fading trails. It runs only where the device has more
// than 40 MiB of texture memory; with less it stays off without a word.

#include <cstdint>

#include "base/math/linear_counter.h"
#include "graphics/graphics3d/d3d_device_reference.h"
#include "graphics/graphics3d/restore3d_resource.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DPoolTexture;

class CMotionBlur3D : public IRestore3DResource, public CD3DDeviceReference {
 public:
  CMotionBlur3D();
  ~CMotionBlur3D() override;
  CMotionBlur3D(const CMotionBlur3D&) = delete;
  CMotionBlur3D& operator=(const CMotionBlur3D&) = delete;

  /// Stops a running blur, then starts one at the strength (0 to 255) when the memory allows. The first
  /// frame after a start only keeps its picture.
  void Start(int32_t strength);
  /// Fades the strength to 0 over the frames, then stops; 0 or fewer frames stop at once.
  void FadeOut(int32_t frames);
  void Stop();
  /// A screen texture is held.
  bool IsActive() const { return m_pTexture != nullptr; }
  /// Steps a fade once; a finished fade stops the blur.
  void Update();
  /// Lays the kept picture over the finished frame and keeps the result; nothing while off. Always true.
  bool Draw();

  int32_t GetStrength() const { return m_Strength; }
  bool IsFading() const { return m_bFading; }
  bool IsFirstFrame() const { return m_bFirstFrame; }
  CD3DPoolTexture* GetTexture() const { return m_pTexture; }

  void ReleaseResource() override;
  void RestoreResource() override;
  void FinalizeResource() override { Stop(); }

 private:
  bool _Create();
  void _Release();

  int32_t m_Strength = 0;
  CD3DPoolTexture* m_pTexture = nullptr;
  bool m_bFirstFrame = false;
  bool m_bFading = false;
  bool m_bRestore = false;
  Math::CLinearCounter m_Counter;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
