#pragma once
// Blowing sand: grains of three kinds enter at a random screen edge, fly in a common direction with a
// little spread, each at its own speed and scale, and are dropped once they have left the screen on the
// side they fly towards. The whole field can be turned about the screen's origin.

#include <vector>

#include "adventure/talk_cg_image_drops.h"
#include "adventure/talk_cg_image_effect_base.h"
#include "graphics/graphics3d/texture_multi.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkCgImageSand : public CTalkCgImageEffectBase {
 public:
  static constexpr const char* kGrainPictures[3] = {"parts\\0_000_000.bmp", "parts\\0_000_001.bmp",
                                                    "parts\\0_000_002.bmp"};

  ~CTalkCgImageSand() override;

  void Update() override;
  void Draw() override;
  void Suspend() override;
  void Resume() override;
  int GetType() const override { return kTypeSand; }
  void SetPos(int x, int y) override { m_X = x, m_Y = y; }
  POINT GetPos() const override { return {m_X, m_Y}; }
  void SetBright(int bright) override { m_Bright = bright; }
  int GetBright() const override { return m_Bright; }
  void SetOffset(int dx, int dy) override { m_OffsetX = dx, m_OffsetY = dy; }
  POINT GetOffset() const override { return {m_OffsetX, m_OffsetY}; }

  /// Speed in sixteenths of a pixel a frame, the field's turn in 256ths, the most grains kept; runs 1000
  /// updates so that the screen is full of sand at once. A missing grain picture only hides its grains.
  bool Load(int speed, int fieldRotation, int maximumCount);

  const std::vector<EffectDrop>& GetGrains() const { return m_Grains; }
  /// The margin (pixels) a grain of that scale needs beyond the screen edges.
  static int Margin(float scale) { return static_cast<int>(scale * 64 * 2); }

 private:
  void _Emit();
  void _Move(EffectDrop& grain) const;

  Base::Graphics::Graphics3D::CTextureMulti m_Textures[3];
  // The part of each grain picture that can show, and whether anything can.
  Base::Graphics::Graphics3D::FRect m_Visible[3] = {};
  bool m_bVisible[3] = {};
  std::vector<EffectDrop> m_Grains;
  std::vector<Base::Graphics::Graphics3D::TexturedVertex> m_Batch;
  int m_X = 0, m_Y = 0;
  int m_OffsetX = 0, m_OffsetY = 0;
  int m_Bright = 0;
  int m_Speed = 0;
  int m_BaseDirection = 0;
  int m_FieldRotation = 0;
  int m_MaximumCount = 0;
  bool m_bLoaded = false;
};

}  // namespace VuskGameSDK4th::GameLibrary
