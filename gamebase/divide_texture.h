#pragma once
// Looks at a texture it does not own as a grid of equal cells (button looks, digits, animation frames) and
// draws one cell. Cells outside the grid are clamped into it.

#include <cstdint>

#include "base/math/matrix.h"
#include "graphics/graphics3d/texture.h"

namespace VuskGameSDK4th::GameBase {

using Base::Graphics::Graphics3D::ITexture;

class CDivideTexture {
 public:
  CDivideTexture() = default;
  virtual ~CDivideTexture() { Release(); }

  /// A grid below 1 x 1 counts as 1 x 1.
  void Create(ITexture* texture, int columns, int rows);
  bool IsValid() const { return m_pTexture != nullptr; }
  void Release();
  void GetCellSize(int& width, int& height) const;

  bool Draw(int column, int row, float x, float y, DWORD color);
  bool DrawTransform(int column, int row, const Base::Math::CMatrix& matrix, float x, float y, DWORD color);
  bool DrawAddTransform(int column, int row, const Base::Math::CMatrix& matrix, float x, float y, DWORD color);
  bool DrawSubTransform(int column, int row, const Base::Math::CMatrix& matrix, float x, float y, DWORD color);
  /// The texture's A8R8G8B8 pixel at (px, py) of the cell; 0 without a texture.
  DWORD GetPixel(int column, int row, int px, int py);

  ITexture* GetTexture() const { return m_pTexture; }

 private:
  void _Clamp(int& column, int& row) const;
  Base::Graphics::Graphics3D::FRect _Source(int column, int row) const;
  enum class Blend { kNormal, kAdd, kSub };
  bool _DrawTransform(Blend blend, int column, int row, const Base::Math::CMatrix& matrix, float x, float y,
                      DWORD color);

  ITexture* m_pTexture = nullptr;
  int32_t m_Columns = 0;
  int32_t m_Rows = 0;
};

}  // namespace VuskGameSDK4th::GameBase
