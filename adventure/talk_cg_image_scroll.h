#pragma once
// One picture repeated without seams and moving steadily along one axis (drifting clouds, a passing
// landscape): four copies one picture apart are drawn each frame, and the moving coordinate wraps by whole
// periods so that they always cover the band.

#include <string>

#include "adventure/talk_cg_image_effect_base.h"
#include "graphics/graphics3d/texture_multi.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkCgImageScrollBase : public CTalkCgImageEffectBase {
 public:
  ~CTalkCgImageScrollBase() override;

  void Update() override;
  void Draw() override;
  /// Free and rebuild the picture's device memory.
  void Suspend() override { m_Texture.ReleaseResource(); }
  void Resume() override { m_Texture.RestoreResource(); }

  void SetPos(int x, int y) override { m_X = static_cast<float>(x), m_Y = static_cast<float>(y); }
  void SetRotate(int angle, int cx, int cy) override;
  void SetBright(int bright) override;
  void SetBlendMode(int mode) override { m_BlendMode = mode; }
  /// Each coordinate truncated toward zero.
  POINT GetPos() const override;
  void GetRotate(int* angle, POINT* center) const override;
  int GetBright() const override { return m_Bright; }
  int GetBlendMode() const override { return m_BlendMode; }
  POINT GetSize() const override;
  void SetOffset(int dx, int dy) override { m_OffsetX = dx, m_OffsetY = dy; }
  POINT GetOffset() const override { return {m_OffsetX, m_OffsetY}; }

  /// Pixels a frame along the axis (may be negative); false when the picture does not load.
  bool Load(const std::string& fileName, float speed);

  float GetScrollX() const { return m_X; }
  float GetScrollY() const { return m_Y; }

 protected:
  explicit CTalkCgImageScrollBase(bool vertical) : m_bVertical(vertical) {}

 private:
  Base::Graphics::Graphics3D::CTextureMulti m_Texture;
  const bool m_bVertical;
  float m_X = 0.0f, m_Y = 0.0f;
  int m_OffsetX = 0, m_OffsetY = 0;
  int m_Bright = 255;
  float m_Speed = 0.0f;
  int m_Angle = 0;
  int m_RotateCenterX = 0, m_RotateCenterY = 0;
  int m_BlendMode = 0;
};

class CTalkCgImageScrollX : public CTalkCgImageScrollBase {
 public:
  CTalkCgImageScrollX() : CTalkCgImageScrollBase(false) {}
  int GetType() const override { return kTypeScrollX; }
};

class CTalkCgImageScrollY : public CTalkCgImageScrollBase {
 public:
  CTalkCgImageScrollY() : CTalkCgImageScrollBase(true) {}
  int GetType() const override { return kTypeScrollY; }
};

}  // namespace VuskGameSDK4th::GameLibrary
