#pragma once
// The placement of a layer that is drawn like a picture (the single picture, and through it the text layer;
// the cell animation): position, shake offset, scale and rotation each about a centre of their own, a
// further matrix, bright, blur and blend mode, held here with the operations of the layer contract that set
// and read them, and the transform they make. What a kind does with bright and blur when drawing, its wave,
// motions and showing are its own (the fixed layers' base answers them for a kind that has none).

#include <array>

#include "adventure/talk_cg_image_fixed_base.h"
#include "base/math/matrix.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkCgImagePlacedBase : public CTalkCgImageFixedBase {
 public:
  static constexpr std::array<float, 16> kIdentityMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

  void SetPos(int x, int y) override { m_X = x, m_Y = y; }
  void SetScale(float sx, float sy, int cx, int cy) override;
  void SetRotate(int angle, int cx, int cy) override;
  void SetMatrix(const std::array<float, 16>& matrix) override { m_Matrix = matrix; }
  void SetBright(int bright) override;
  void SetBlur(int blur) override;
  void SetBlendMode(int mode) override { m_BlendMode = mode; }
  POINT GetPos() const override { return {m_X, m_Y}; }
  void GetScale(float* sx, float* sy, POINT* center) const override;
  void GetRotate(int* angle, POINT* center) const override;
  std::array<float, 16> GetMatrix() const override { return m_Matrix; }
  int GetBright() const override { return m_Bright; }
  int GetBlur() const override { return m_Blur; }
  int GetBlendMode() const override { return m_BlendMode; }
  void SetOffset(int dx, int dy) override { m_OffsetX = dx, m_OffsetY = dy; }
  POINT GetOffset() const override { return {m_OffsetX, m_OffsetY}; }

  /// The transform of a layer pixel to the screen with the layer's top left at (px, py): the rotation
  /// about its centre, then the scale about its centre, then the further matrix, then the move to (px, py).
  Base::Math::CMatrix BuildTransform(float px, float py) const;

 protected:
  /// Position, scale, rotation, matrix, bright and blur back at rest; blend mode and offset stay.
  void ResetPlacement();

  // Read by the kinds' draws; the setters above are the only writers but for a kind's own resets.
  int m_X = 0, m_Y = 0;
  int m_OffsetX = 0, m_OffsetY = 0;
  float m_ScaleX = 1.0f, m_ScaleY = 1.0f;
  int m_ScaleCenterX = 0, m_ScaleCenterY = 0;
  int m_Angle = 0;
  int m_RotateCenterX = 0, m_RotateCenterY = 0;
  std::array<float, 16> m_Matrix = kIdentityMatrix;
  int m_Bright = 255;
  int m_Blur = 0;
  int m_BlendMode = 0;
};

}  // namespace VuskGameSDK4th::GameLibrary
