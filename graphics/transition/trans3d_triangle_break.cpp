#include "graphics/transition/trans3d_triangle_break.h"

#include <algorithm>
#include <cmath>

#include "base/math/matrix.h"
#include "base/math/random.h"
#include "base/math/sin_table.h"
#include "base/math/vector3.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/texture.h"
#include "graphics/transition/trans3d_common.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {
namespace {

using Math::CMatrix;
using Math::GetSinF;

constexpr int kCell = kTriangleBreakCell;
constexpr int kHalf = kCell / 2;

CMatrix Translate(float a, float b) { return CMatrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, a, b, 0, 1); }
CMatrix RotateX(int t) {
  const float s = GetSinF(t), c = GetSinF(t + 128);
  return CMatrix(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
}
CMatrix RotateZ(int t) {
  const float s = GetSinF(t), c = GetSinF(t + 128);
  return CMatrix(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
}
// The tumble about the vertical axis; the zoom transitions' tilt runs the other way.
CMatrix TumbleY(int t) {
  const float s = GetSinF(t), c = GetSinF(t + 128);
  return CMatrix(c, 0, s, 0, 0, 1, 0, 0, -s, 0, c, 0, 0, 0, 0, 1);
}

struct Corner {
  float x, y, u, v;
};

}  // namespace

bool DrawTriangleBreak(const TriangleBreakMember& m, CD3DDevice* device, ITexture* scene, int32_t p) {
  const std::optional<bool> edge =
      m.type == kTrans3DTypeOld ? TransEdgeOld(device, scene, p) : TransEdgeNew(device, scene, p);
  if (edge) return *edge;
  const int32_t e = m.type == kTrans3DTypeOld ? p : 1024 - p;
  const DWORD color = !m.fade ? kTransOpaque : m.type == kTrans3DTypeOld ? TransFadeOutColor(p) : TransFadeInColor(p);
  const SIZE size = scene->GetSize();
  const int w = size.cx, h = size.cy;

  Math::CRandom random;
  random.Seed(kTriangleBreakSeed);
  // Radial: the half diagonal of a w x w square; scatter: the scene's diagonal.
  const float reach = m.scatter ? static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(w * w + h * h))))
                                : static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(2 * (w / 2) * (w / 2)))));
  device->SetRenderState(D3DCULL_NONE);

  int tileRow = 0, oy = 0;
  for (int y = 0; y < h; y += kCell) {
    int tileColumn = 0, ox = 0;
    for (int x = 0; x < w; x += kCell) {
      CD3DTexture* tile = scene->GetTile(tileColumn, tileRow);
      // The cells of the last column and row end with the scene: the texture past it was never drawn, and
      // once the cells fly apart that part would come on screen.
      const int cw = std::min(kCell, w - x), ch = std::min(kCell, h - y);
      float uL = 0, uR = 0, vT = 0, vB = 0;
      if (tile != nullptr) {
        const SIZE ts = tile->GetTextureSize();
        uL = static_cast<float>(ox) / static_cast<float>(ts.cx);
        uR = static_cast<float>(ox + cw) / static_cast<float>(ts.cx);
        vT = static_cast<float>(oy) / static_cast<float>(ts.cy);
        vB = static_cast<float>(oy + ch) / static_cast<float>(ts.cy);
      }
      const int xc = x + kHalf, yc = y + kHalf;
      const float fw = static_cast<float>(cw), fh = static_cast<float>(ch);
      const Corner triangles[2][3] = {
          {{0, 0, uL, vT}, {fw, 0, uR, vT}, {0, fh, uL, vB}},
          {{fw, 0, uR, vT}, {fw, fh, uR, vB}, {0, fh, uL, vB}},
      };
      for (const auto& corners : triangles) {
        // Every value is drawn whether or not the cell has a tile, so the sequence never depends on it.
        const int32_t rz = static_cast<int32_t>(random.Get(2048));
        const int32_t rx = static_cast<int32_t>(random.Get(512));
        const int32_t ry = static_cast<int32_t>(random.Get(512));
        const int az = rz * e / 1024, ax = rx * e / 1024, ay = ry * e / 1024;
        float dx = 0, dy = 0;
        if (m.scatter) {
          const int32_t rd = static_cast<int32_t>(random.Get(512));
          const float distance = reach * GetSinF(e >> 3);
          dx = GetSinF(rd + 128) * distance;
          dy = GetSinF(rd) * distance;
        } else {
          const int ddx = xc - w / 2, ddy = yc - h / 2;
          const float dist = static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(ddx * ddx + ddy * ddy))));
          // Straight right where the arc tangent's second argument would be 0.
          const double angle = ddx + 1 == 0 ? 0.0 : std::atan2(static_cast<double>(ddy), static_cast<double>(ddx + 1));
          const float k = reach - dist;
          dx = static_cast<float>(std::cos(angle) * k * e * 0.0009765625);
          dy = static_cast<float>(std::sin(angle) * k * e * 0.0009765625);
        }
        CMatrix matrix = Translate(-kHalf, -kHalf);
        matrix.Multiply(matrix, RotateX(ax));
        matrix.Multiply(matrix, RotateZ(az));
        matrix.Multiply(matrix, TumbleY(ay));
        matrix.Multiply(matrix, Translate(static_cast<float>(xc) + dx, static_cast<float>(yc) + dy));
        TexturedVertex vertices[3];
        for (int i = 0; i < 3; ++i) {
          Math::CVector3 point(corners[i].x, corners[i].y, 0.0f);
          point.Transform(matrix);
          vertices[i] = {point.x, point.y, 0.0f, 1.0f, color, corners[i].u, corners[i].v};
        }
        if (tile != nullptr)
          tile->DrawVertices(vertices, sizeof(TexturedVertex), kTexturedVertexFVF, D3DPT_TRIANGLESTRIP, 1);
      }
      ox += kCell;
      if (tile != nullptr && ox >= tile->GetSize().cx) {
        ox = 0;
        ++tileColumn;
      }
    }
    oy += kCell;
    const CD3DTexture* first = scene->GetTile(0, tileRow);
    if (first != nullptr && oy >= first->GetSize().cy) {
      oy = 0;
      ++tileRow;
    }
  }
  device->SetRenderState(D3DCULL_CCW);
  return true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
