#pragma once
// Film grain over the screen: every few frames a different, randomly placed half-size window of a noise
// picture is shown stretched to twice its size, so the grain jumps about. The engine's own grain picture
// changes every 4th frame; a picture named by the script every 2nd. Position, scale, rotation, bright,
// blur and blend mean nothing to these layers.

#include <string>

#include "adventure/talk_cg_image_effect_base.h"
#include "graphics/graphics3d/texture.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkCgImageNoiseBase : public CTalkCgImageEffectBase {
 public:
  ~CTalkCgImageNoiseBase() override;

  void Update() override;
  void Draw() override;
  POINT GetSize() const override { return {m_Width, m_Height}; }

  /// Gives the picture back to the pool and forgets the window and the reported size.
  void Release();

  POINT GetWindow() const { return {m_WindowX, m_WindowY}; }

 protected:
  /// `period`: a new window every period-th update.
  explicit CTalkCgImageNoiseBase(int period) : m_Period(period) {}
  /// The picture from the owner's pool; false (nothing held) when it does not load. The size given is
  /// only reported back.
  bool LoadPicture(const std::string& fileName, int width, int height);

 private:
  Base::Graphics::Graphics3D::ITexture* m_pTexture = nullptr;
  const int m_Period;
  int m_Counter = 0;
  int m_WindowX = 0, m_WindowY = 0;
  int m_Width = 0, m_Height = 0;
};

/// The engine's grain picture.
class CTalkCgImageNoise : public CTalkCgImageNoiseBase {
 public:
  static constexpr const char* kPicture = "sys\\noise2_small.bmp";

  CTalkCgImageNoise() : CTalkCgImageNoiseBase(4) {}
  int GetType() const override { return kTypeNoise; }
  bool Load(int width, int height) { return LoadPicture(kPicture, width, height); }
};

/// A grain picture named by the script.
class CTalkCgImageNoiseEx : public CTalkCgImageNoiseBase {
 public:
  CTalkCgImageNoiseEx() : CTalkCgImageNoiseBase(2) {}
  int GetType() const override { return kTypeNoiseEx; }
  bool Load(const std::string& fileName, int width, int height) { return LoadPicture(fileName, width, height); }
};

}  // namespace VuskGameSDK4th::GameLibrary
