#include "gamebase/divide_texture.h"

#include <algorithm>

namespace VuskGameSDK4th::GameBase {

using Base::Graphics::Graphics3D::FRect;
using Base::Math::CMatrix;

void CDivideTexture::Create(ITexture* texture, int columns, int rows) {
  m_pTexture = texture;
  if (texture == nullptr) {
    Release();
    return;
  }
  // A grid of no cells has nothing to draw; it is taken as one cell.
  m_Columns = std::max(columns, 1);
  m_Rows = std::max(rows, 1);
}

void CDivideTexture::Release() {
  m_pTexture = nullptr;
  m_Columns = 0;
  m_Rows = 0;
}

void CDivideTexture::GetCellSize(int& width, int& height) const {
  if (m_pTexture == nullptr) {
    width = height = 0;
    return;
  }
  const SIZE size = m_pTexture->GetSize();
  width = size.cx / m_Columns;
  height = size.cy / m_Rows;
}

void CDivideTexture::_Clamp(int& column, int& row) const {
  column = std::max(column, 0);
  row = std::max(row, 0);
  if (column >= m_Columns) column = m_Columns - 1;
  if (row >= m_Rows) row = m_Rows - 1;
}

FRect CDivideTexture::_Source(int column, int row) const {
  const SIZE size = m_pTexture->GetSize();
  const float w = static_cast<float>(size.cx), h = static_cast<float>(size.cy);
  const float columns = static_cast<float>(m_Columns), rows = static_cast<float>(m_Rows);
  return {static_cast<float>(column) * w / columns, static_cast<float>(row) * h / rows,
          w * static_cast<float>(column + 1) / columns, h * static_cast<float>(row + 1) / rows};
}

bool CDivideTexture::Draw(int column, int row, float x, float y, DWORD color) {
  if (m_pTexture == nullptr) return false;
  _Clamp(column, row);
  const FRect src = _Source(column, row);
  const FRect dst{x, y, x + (src.right - src.left), y + (src.bottom - src.top)};
  return m_pTexture->DrawRect(dst, src, color);
}

bool CDivideTexture::_DrawTransform(Blend blend, int column, int row, const CMatrix& matrix, float x, float y,
                                    DWORD color) {
  if (m_pTexture == nullptr) return false;
  _Clamp(column, row);
  const FRect src = _Source(column, row);
  // The cell is placed at the origin; the translation in the product carries it to (x, y) after the
  // caller's matrix has turned or scaled it there.
  const FRect dst{0.0f, 0.0f, src.right - src.left, src.bottom - src.top};
  CMatrix translation, product;
  Base::Math::MatrixTranslation(&translation, x, y, 0.0f);
  matrix.Multiply(product, translation);
  switch (blend) {
    case Blend::kAdd: return m_pTexture->DrawAddRectTransform(&product, dst, src, color);
    case Blend::kSub: return m_pTexture->DrawSubRectTransform(&product, dst, src, color);
    default: return m_pTexture->DrawRectTransform(&product, dst, src, color);
  }
}

bool CDivideTexture::DrawTransform(int column, int row, const CMatrix& matrix, float x, float y, DWORD color) {
  return _DrawTransform(Blend::kNormal, column, row, matrix, x, y, color);
}
bool CDivideTexture::DrawAddTransform(int column, int row, const CMatrix& matrix, float x, float y, DWORD color) {
  return _DrawTransform(Blend::kAdd, column, row, matrix, x, y, color);
}
bool CDivideTexture::DrawSubTransform(int column, int row, const CMatrix& matrix, float x, float y, DWORD color) {
  return _DrawTransform(Blend::kSub, column, row, matrix, x, y, color);
}

DWORD CDivideTexture::GetPixel(int column, int row, int px, int py) {
  if (m_pTexture == nullptr) return 0;
  _Clamp(column, row);
  const SIZE size = m_pTexture->GetSize();
  const int x = column * size.cx / m_Columns + px;
  const int y = row * size.cy / m_Rows + py;
  return m_pTexture->GetPixel(x, y);
}

}  // namespace VuskGameSDK4th::GameBase
