#pragma once
// Rain as thin streaks cut from one engine picture. The rain layer lets drops enter far outside the screen
// and fall in a common direction (the whole field can be turned about the screen centre); the spray layer
// throws drops from one point in every direction, each streak fading in along its length. Every drop kind
// shows the same streak (the picture's top rows), so one copy serves them all and a frame's drops go to the
// device together.

#include <memory>
#include <vector>

#include "adventure/talk_cg_image_drops.h"
#include "adventure/talk_cg_image_effect_base.h"
#include "graphics/graphics3d/texture_multi.h"
#include "graphics/graphics3d/texture_single.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkCgImageRainBase : public CTalkCgImageEffectBase {
 public:
  static constexpr const char* kPicture = "sys\\rain.bmp";
  /// The streak textures' height: the top rows of the picture.
  static constexpr int kStreakHeight = 20;

  ~CTalkCgImageRainBase() override;

  void Update() override;
  void Draw() override;
  /// After a device loss the streaks hold copied pixels that must be copied again.
  void Restore() override;
  void SetPos(int x, int y) override { m_X = x, m_Y = y; }
  POINT GetPos() const override { return {m_X, m_Y}; }
  void SetBright(int bright) override { m_Bright = bright; }
  int GetBright() const override { return m_Bright; }
  void SetOffset(int dx, int dy) override { m_OffsetX = dx, m_OffsetY = dy; }
  POINT GetOffset() const override { return {m_OffsetX, m_OffsetY}; }

  const std::vector<EffectDrop>& GetDrops() const { return m_Drops; }
  /// The streak every drop shows.
  Base::Graphics::Graphics3D::ITexture* GetStreak() { return &m_Streak; }
  /// The part of the streak texture that can show; false when nothing can.
  bool GetVisible(Base::Graphics::Graphics3D::FRect* bounds) const {
    *bounds = m_Visible;
    return m_bVisible;
  }

 protected:
  CTalkCgImageRainBase() = default;

  /// Keeps the numbers (bounded), builds the streak and runs 1000 updates so the screen is already full.
  void Start(int speed, int fieldRotation, int maximumCount);
  virtual void EmitOne(EffectDrop& drop) = 0;
  /// The drop's quad: four corners of a triangle strip (top-left, top-right, bottom-left, bottom-right).
  virtual bool BuildQuad(const EffectDrop& drop, const Base::Math::CMatrix& transform,
                         Base::Graphics::Graphics3D::TexturedVertex quad[4]) = 0;
  /// What a kind changes on a drop besides its move, once an update.
  virtual void StepDrop(EffectDrop&) {}
  int GetSpeed() const { return m_Speed; }

 private:
  void _BuildTextures();
  /// The streak shrunk about its point and turned along a direction (0..511).
  const Base::Math::CMatrix& TurnedStreak(int direction);

  Base::Graphics::Graphics3D::CTextureMulti m_Source;
  Base::Graphics::Graphics3D::CTextureSingle m_Streak;
  Base::Graphics::Graphics3D::FRect m_Visible = {};
  bool m_bVisible = false;
  std::vector<Base::Graphics::Graphics3D::TexturedVertex> m_Batch;
  std::vector<Base::Math::CMatrix> m_Turned;
  std::vector<EffectDrop> m_Drops;
  int m_X = 0, m_Y = 0;
  int m_OffsetX = 0, m_OffsetY = 0;
  int m_Bright = 0;
  int m_Speed = 0;
  int m_BaseDirection = 0;
  int m_FieldRotation = 0;
  int m_MaximumCount = 0;
  bool m_bLoaded = false;
};

class CTalkCgImageRain : public CTalkCgImageRainBase {
 public:
  /// The streak colour: alpha 128, grey 200.
  static constexpr DWORD kColor = 0x80C8C8C8;

  CTalkCgImageRain() = default;
  int GetType() const override { return kTypeRain; }
  /// Speed in sixteenths of a pixel a frame, the field's turn in 256ths, the most drops kept.
  bool Load(int speed, int fieldRotation, int maximumCount);

 protected:
  void EmitOne(EffectDrop& drop) override;
  bool BuildQuad(const EffectDrop& drop, const Base::Math::CMatrix& transform,
                 Base::Graphics::Graphics3D::TexturedVertex quad[4]) override;
};

class CTalkCgImageRainEx : public CTalkCgImageRainBase {
 public:
  /// The most opaque a streak end becomes.
  static constexpr int kMaxAlpha = 200;
  /// The farthest (pixels) the spray point may lie from the screen's origin.
  static constexpr int kMaxSprayDistance = 1 << 20;

  CTalkCgImageRainEx() = default;
  int GetType() const override { return kTypeRainEx; }
  /// Speed, (unused), the most drops kept, and the point the drops are thrown from.
  bool Load(int speed, int unused, int maximumCount, int sprayX, int sprayY, int unusedFlag = 1);
  /// One update's fade-in of a spray drop: both ends by speed / 50, up to 255.
  static void RiseSpray(EffectDrop& drop);

 protected:
  void EmitOne(EffectDrop& drop) override;
  bool BuildQuad(const EffectDrop& drop, const Base::Math::CMatrix& transform,
                 Base::Graphics::Graphics3D::TexturedVertex quad[4]) override;
  void StepDrop(EffectDrop& drop) override { RiseSpray(drop); }

 private:
  int m_SprayX = 0, m_SprayY = 0;
};

}  // namespace VuskGameSDK4th::GameLibrary
