/*
 * Implements the stateless helpers behind the sand and rain layers. Emission count and speed are
 * drawn from the caller's generator, so a seeded run repeats exactly. Each drop then advances
 * through its own fields, in sixteenths of a pixel. For drawing, a picture is scanned for its
 * visible part, and quads are gathered into one triangle list that goes to the device in a single
 * call.
 */
#include "adventure/talk_cg_image_drops.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "base/math/sin_table.h"
#include "graphics/graphics3d/d3d_texture.h"

namespace VuskGameSDK4th::GameLibrary::EffectDropRules {

namespace {

// For n of 0 or less the generator is not advanced, so small settings shift the later numbers of a
// seeded sequence.
int Below(Base::Math::CRandom& random, int n) { return n > 0 ? static_cast<int>(random.Get(static_cast<uint32_t>(n))) : 0; }

}  // namespace

int EmitCount(int alive, int maximum, Base::Math::CRandom& random) {
  if (alive > maximum) return 0;
  // With a maximum of 2400, 100 alive draws from 0..17 and 900 alive from 0..99. The count may
  // pass the maximum by one batch, as the check above precedes the addition.
  const int k = Below(random, alive < maximum / 3 ? maximum / 128 : maximum / 24);
  return k < 5 ? 5 : k;
}

// Speed 160 gives 120..199 for kind 0, 60..99 for kind 1 and 33..72 for the others.
int KindSpeed(int kind, int speed, Base::Math::CRandom& random) {
  const int s = speed;
  switch (kind) {
    case 0: return Below(random, s / 2) + s - s / 4;
    case 1: return Below(random, s / 4) + s / 2 - s / 8;
    default: return Below(random, s / 4) + s / 3 - s / 8;
  }
}

void Move(EffectDrop& drop) {
  using Base::Math::GetSin;
  // sin(d + 384) is -cos(d) and sin(d + 256) is -sin(d): x grows with the cosine, y falls with the sine.
  drop.x -= static_cast<int>((static_cast<int64_t>(drop.speed) * GetSin(drop.direction + 384)) >> 16);
  drop.y += static_cast<int>((static_cast<int64_t>(drop.speed) * GetSin(drop.direction + 256)) >> 16);
  // Division truncates toward zero, so -17 sixteenths draws at -1, whereas the shift above rounds
  // negative products down.
  drop.drawX = drop.x / 16;
  drop.drawY = drop.y / 16;
}

bool VisibleBounds(Base::Graphics::Graphics3D::ITexture& texture, Base::Graphics::Graphics3D::FRect* bounds) {
  if (!texture.IsValid()) return false;
  const SIZE size = texture.GetSize();
  *bounds = {0.0f, 0.0f, static_cast<float>(size.cx), static_cast<float>(size.cy)};
  if (texture.GetFormat() != D3DFMT_A8R8G8B8) return true;
  // Inclusive texel bounds that start inverted; right stays -1 if no texel has alpha.
  int left = size.cx, top = size.cy, right = -1, bottom = -1;
  const SIZE tiles = texture.GetTileCount();
  int y0 = 0;
  for (int row = 0; row < tiles.cy; ++row) {
    int x0 = 0;
    for (int column = 0; column < tiles.cx; ++column) {
      const SIZE piece = texture.GetTileSize(column, row);
      Base::Graphics::Graphics3D::CD3DTexture* tile = texture.GetTile(column, row);
      // Only read: a picture loaded from its file stays as loaded, so a device reset keeps it.
      if (tile == nullptr || !tile->LockToRead()) return true;
      const uint8_t* bits = tile->GetBits();
      const int32_t pitch = tile->GetPitch();
      for (int y = 0; bits != nullptr && y < piece.cy; ++y) {
        for (int x = 0; x < piece.cx; ++x) {
          uint32_t texel;
          std::memcpy(&texel, bits + static_cast<ptrdiff_t>(y) * pitch + 4 * x, 4);
          if ((texel >> 24) == 0) continue;
          left = std::min(left, x0 + x), right = std::max(right, x0 + x);
          top = std::min(top, y0 + y), bottom = std::max(bottom, y0 + y);
        }
      }
      tile->Unlock();
      // Checked only after Unlock, so the tile is not left locked; the bounds still hold the whole
      // picture.
      if (bits == nullptr) return true;
      x0 += piece.cx;
    }
    y0 += texture.GetTileSize(0, row).cy;
  }
  if (right < 0) return false;
  *bounds = {static_cast<float>(std::max(left - 1, 0)), static_cast<float>(std::max(top - 1, 0)),
             static_cast<float>(std::min(right + 2, static_cast<int>(size.cx))),
             static_cast<float>(std::min(bottom + 2, static_cast<int>(size.cy)))};
  return true;
}

void AppendQuad(std::vector<Base::Graphics::Graphics3D::TexturedVertex>& list,
                const Base::Graphics::Graphics3D::TexturedVertex quad[4]) {
  // The strip's second triangle runs 2, 1, 3, as the device takes it.
  list.insert(list.end(), {quad[0], quad[1], quad[2], quad[2], quad[1], quad[3]});
}

void DrawQuads(Base::Graphics::Graphics3D::CD3DTexture* tile,
               const std::vector<Base::Graphics::Graphics3D::TexturedVertex>& list) {
  using Base::Graphics::Graphics3D::TexturedVertex;
  if (tile == nullptr || list.empty()) return;
  // Six vertices a quad make two triangles; list order decides which blended quad lies on top.
  tile->DrawVertices(list.data(), sizeof(TexturedVertex), Base::Graphics::Graphics3D::kTexturedVertexFVF,
                     D3DPT_TRIANGLELIST, static_cast<UINT>(list.size() / 3));
}

}  // namespace VuskGameSDK4th::GameLibrary::EffectDropRules
