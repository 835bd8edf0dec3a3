#include "graphics/graphics3d/texture.h"

#include <algorithm>

#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/d3d_texture.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {
namespace {

// One tile of a walk: its place in the picture.
struct TileAt {
  CD3DTexture* tile;
  int x;
  int y;
  SIZE size;
};

enum class Extent { kTileSize, kOwnSize, kTextureSize };

// Rows from the top, columns from the left; each row starts at x 0 and moves down by its first tile's height.
template <class F>
bool WalkTiles(const ITexture& texture, Extent extent, F visit) {
  const SIZE count = texture.GetTileCount();
  bool ok = true;
  int y = 0;
  for (int row = 0; row < count.cy; ++row) {
    int x = 0;
    for (int column = 0; column < count.cx; ++column) {
      CD3DTexture* tile = texture.GetTile(column, row);
      SIZE size = texture.GetTileSize(column, row);
      if (extent == Extent::kOwnSize && tile != nullptr) size = tile->GetSize();
      if (extent == Extent::kTextureSize && tile != nullptr) size = tile->GetTextureSize();
      if (!visit(TileAt{tile, x, y, size})) ok = false;
      x += size.cx;
    }
    y += texture.GetTileSize(0, row).cy;
  }
  return ok;
}

bool Intersect(const RECT& a, const RECT& b, RECT* out) {
  *out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return out->right > out->left && out->bottom > out->top;
}

RECT TileRect(const TileAt& t) { return {t.x, t.y, t.x + t.size.cx, t.y + t.size.cy}; }

// Splits a drawing of src into dst along the tiles: each tile the source rectangle touches is handed its
// own piece of the source (in tile texels) and where that piece lands, scaled as the whole.
template <class F>
bool DrawPieces(const ITexture& texture, const FRect& dst, const FRect& src, F draw) {
  const float sx = (dst.right - dst.left) / (src.right - src.left);
  const float sy = (dst.bottom - dst.top) / (src.bottom - src.top);
  return WalkTiles(texture, Extent::kTileSize, [&](const TileAt& t) {
    const float L = std::max(static_cast<float>(t.x), src.left);
    const float T = std::max(static_cast<float>(t.y), src.top);
    const float R = std::min(static_cast<float>(t.x + t.size.cx), src.right);
    const float B = std::min(static_cast<float>(t.y + t.size.cy), src.bottom);
    if (!(R > L && B > T) || t.tile == nullptr) return true;
    const float left = dst.left + (L - src.left) * sx;
    const float top = dst.top + (T - src.top) * sy;
    const FRect pieceDst{left, top, left + (R - L) * sx, top + (B - T) * sy};
    const FRect pieceSrc{L - t.x, T - t.y, R - t.x, B - t.y};
    return draw(t.tile, pieceDst, pieceSrc);
  });
}

template <int32_t F>
DWORD ReduceKey(DWORD key) {
  uint8_t pixel[4] = {};
  Graphics2D::PixelLayout<F>::Write(pixel, {static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
                                            static_cast<uint8_t>(key), 255});
  const Graphics2D::PixelChannels c = Graphics2D::PixelLayout<F>::Read(pixel);
  return static_cast<DWORD>(c.r) << 16 | static_cast<DWORD>(c.g) << 8 | c.b;
}

}  // namespace

FRect ITexture::FullSource() const {
  const SIZE size = GetSize();
  return {0.0f, 0.0f, static_cast<float>(size.cx), static_cast<float>(size.cy)};
}

void ITexture::_RegisterRestore() {
  if (IsAutoRestore()) Register();
}

void ITexture::_UnregisterRestore() { Unregister(); }

DWORD ITexture::GetColorKey() const {
  switch (IsValid() ? GetFormat() : 0) {
    case 23: return ReduceKey<Graphics2D::kFormatR5G6B5>(m_ColorKey);
    case 24:
    case 25: return ReduceKey<Graphics2D::kFormatX1R5G5B5>(m_ColorKey);
    case 26:
    case 30: return ReduceKey<Graphics2D::kFormatX4R4G4B4>(m_ColorKey);
    case 27:
    case 29: return ReduceKey<Graphics2D::kFormatR3G3B2>(m_ColorKey);
    default: return m_ColorKey;
  }
}

bool ITexture::Clear() { return Clear(0); }

bool ITexture::Clear(DWORD color) {
  const SIZE size = GetSize();
  return FillRect(color, {0, 0, size.cx, size.cy});
}

bool ITexture::FillRect(DWORD color, const RECT& rect) {
  if (!IsValid()) return false;
  return WalkTiles(*this, Extent::kTileSize, [&](const TileAt& t) {
    RECT part;
    if (t.tile == nullptr || !Intersect(TileRect(t), rect, &part)) return true;
    return t.tile->FillRect(color, {part.left - t.x, part.top - t.y, part.right - t.x, part.bottom - t.y});
  });
}

DWORD ITexture::GetPixel(int x, int y) {
  if (!IsValid()) return 0;
  DWORD pixel = 0;
  bool found = false;
  WalkTiles(*this, Extent::kTileSize, [&](const TileAt& t) {
    if (found || t.tile == nullptr) return true;
    if (x >= t.x && x < t.x + t.size.cx && y >= t.y && y < t.y + t.size.cy) {
      pixel = t.tile->GetPixel(x - t.x, y - t.y);
      found = true;
    }
    return true;
  });
  return pixel;
}

bool ITexture::DrawRectAs(TextureBlend blend, const FRect& dst, const FRect& src, DWORD color) {
  if (!IsValid()) return false;
  return DrawPieces(*this, dst, src, [&](CD3DTexture* tile, const FRect& pieceDst, const FRect& pieceSrc) {
    return tile->DrawRectAs(blend, pieceDst, pieceSrc, color);
  });
}

bool ITexture::DrawRectTransformAs(TextureBlend blend, const Math::CMatrix* matrix, const FRect& dst,
                                   const FRect& src, DWORD color) {
  if (!IsValid()) return false;
  const SIZE size = GetSize();
  const float cx = size.cx * 0.5f;
  const float cy = size.cy * 0.5f;
  return DrawPieces(*this, dst, src, [&](CD3DTexture* tile, const FRect& pieceDst, const FRect& pieceSrc) {
    return tile->DrawRectTransformAs(blend, matrix, pieceDst, pieceSrc, color, cx, cy);
  });
}

#define ENGINE_DEFINE_ITEXTURE_DRAW_FAMILY(P, BLEND)                                                                \
  bool ITexture::P##RectTransformClip(const Math::CMatrix* m, const FRect& d, const FRect& s, const RECT& clip,      \
                                      DWORD c) {                                                                    \
    if (!IsValid()) return false;                                                                                   \
    return DrawInsideClip(GetD3DDevice(), clip, [&] { return P##RectTransform(m, d, s, c); });                      \
  }                                                                                                                 \
  bool ITexture::P##RectTransform(const Math::CMatrix* m, const FRect& d, const FRect& s, DWORD c) {                \
    return DrawRectTransformAs(BLEND, m, d, s, c);                                                                  \
  }                                                                                                                 \
  bool ITexture::P##TransformClip(const Math::CMatrix* m, float x, float y, const FRect& s, const RECT& clip,       \
                                  DWORD c) {                                                                        \
    if (!IsValid()) return false;                                                                                   \
    return DrawInsideClip(GetD3DDevice(), clip, [&] { return P##Transform(m, x, y, s, c); });                       \
  }                                                                                                                 \
  bool ITexture::P##TransformClip(const Math::CMatrix* m, float x, float y, const RECT& clip, DWORD c) {            \
    return P##TransformClip(m, x, y, FullSource(), clip, c);                                                        \
  }                                                                                                                 \
  bool ITexture::P##Transform(const Math::CMatrix* m, float x, float y, const FRect& s, DWORD c) {                  \
    if (!IsValid()) return false;                                                                                   \
    return P##RectTransform(m, {x, y, x + (s.right - s.left), y + (s.bottom - s.top)}, s, c);                      \
  }                                                                                                                 \
  bool ITexture::P##Transform(const Math::CMatrix* m, float x, float y, DWORD c) {                                  \
    return P##Transform(m, x, y, FullSource(), c);                                                                  \
  }                                                                                                                 \
  bool ITexture::P##RectClip(const FRect& d, const FRect& s, const RECT& clip, DWORD c) {                           \
    if (!IsValid()) return false;                                                                                   \
    return DrawInsideClip(GetD3DDevice(), clip, [&] { return P##Rect(d, s, c); });                                  \
  }                                                                                                                 \
  bool ITexture::P##Rect(const FRect& d, const FRect& s, DWORD c) { return DrawRectAs(BLEND, d, s, c); }            \
  bool ITexture::P##Clip(float x, float y, const FRect& s, const RECT& clip, DWORD c) {                             \
    if (!IsValid()) return false;                                                                                   \
    return DrawInsideClip(GetD3DDevice(), clip, [&] { return P(x, y, s, c); });                                     \
  }                                                                                                                 \
  bool ITexture::P##Clip(float x, float y, const RECT& clip, DWORD c) { return P##Clip(x, y, FullSource(), clip, c); } \
  bool ITexture::P(float x, float y, const FRect& s, DWORD c) {                                                     \
    if (!IsValid()) return false;                                                                                   \
    return P##Rect({x, y, x + (s.right - s.left), y + (s.bottom - s.top)}, s, c);                                   \
  }                                                                                                                 \
  bool ITexture::P(float x, float y, DWORD c) { return P(x, y, FullSource(), c); }

ENGINE_DEFINE_ITEXTURE_DRAW_FAMILY(Draw, TextureBlend::kNormal)
ENGINE_DEFINE_ITEXTURE_DRAW_FAMILY(DrawAdd, TextureBlend::kAdd)
ENGINE_DEFINE_ITEXTURE_DRAW_FAMILY(DrawSub, TextureBlend::kSub)
ENGINE_DEFINE_ITEXTURE_DRAW_FAMILY(DrawAlphaAdd, TextureBlend::kAlphaAdd)
#undef ENGINE_DEFINE_ITEXTURE_DRAW_FAMILY

bool ITexture::CopyFromD3DSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height) {
  if (!IsValid() || source == nullptr) return false;
  const RECT target{dx, dy, dx + width, dy + height};
  return WalkTiles(*this, Extent::kOwnSize, [&](const TileAt& t) {
    RECT p;
    if (t.tile == nullptr || !Intersect(TileRect(t), target, &p)) return true;
    return t.tile->CopyFromD3DSurface(source, p.left - t.x, p.top - t.y, sx + (p.left - dx), sy + (p.top - dy),
                                      p.right - p.left, p.bottom - p.top);
  });
}

bool ITexture::CopyFromSurface(Graphics2D::ISurface* source, int dx, int dy, int sx, int sy, int width, int height) {
  if (!IsValid() || source == nullptr) return false;
  const RECT target{dx, dy, dx + width, dy + height};
  return WalkTiles(*this, Extent::kOwnSize, [&](const TileAt& t) {
    RECT p;
    if (t.tile == nullptr || !Intersect(TileRect(t), target, &p)) return true;
    return t.tile->CopyFromSurface(source, p.left - t.x, p.top - t.y, sx + (p.left - dx), sy + (p.top - dy),
                                   p.right - p.left, p.bottom - p.top);
  });
}

bool ITexture::CopyFromD3DTexture(CD3DTexture* source, int dx, int dy, int sx, int sy, int width, int height) {
  if (!IsValid() || source == nullptr) return false;
  if (!source->LockSurfaceToRead()) return false;
  const bool ok = CopyFromD3DSurface(source->GetD3DSurface(), dx, dy, sx, sy, width, height);
  source->UnlockSurface();
  return ok;
}

bool ITexture::CopyFromTexture(ITexture* source, int dx, int dy, int sx, int sy, int width, int height) {
  if (!IsValid() || source == nullptr) return false;
  const RECT region{sx, sy, sx + width, sy + height};
  return WalkTiles(*source, Extent::kOwnSize, [&](const TileAt& s) {
    RECT a;
    if (s.tile == nullptr || !Intersect(TileRect(s), region, &a)) return true;
    const RECT place{a.left + dx - sx, a.top + dy - sy, a.right + dx - sx, a.bottom + dy - sy};
    return WalkTiles(*this, Extent::kOwnSize, [&](const TileAt& t) {
      RECT b;
      if (t.tile == nullptr || !Intersect(TileRect(t), place, &b)) return true;
      return t.tile->CopyFromD3DTexture(s.tile, b.left - t.x, b.top - t.y, (a.left - s.x) + (b.left - place.left),
                                        (a.top - s.y) + (b.top - place.top), b.right - b.left, b.bottom - b.top);
    });
  });
}

bool BlendTextureRectToSurface(Graphics2D::ISurface* dest, CD3DTexture* tile, int dx, int dy, int sx, int sy,
                               int width, int height) {
  if (tile == nullptr || dest == nullptr || !dest->IsValid() || !tile->IsValid()) return false;
  CD3DSurface temporary;
  if (!temporary.Create(width, height, tile->GetFormat())) return false;
  return temporary.CopyFromTexture(tile, 0, 0, sx, sy, width, height) && dest->BlendFrom(&temporary, dx, dy, 255);
}

bool CopyTextureToSurface(Graphics2D::ISurface* dest, ITexture* source, int dx, int dy, int sx, int sy, int width,
                          int height) {
  if (dest == nullptr || source == nullptr || !dest->IsValid() || !source->IsValid()) return false;
  const RECT region{sx, sy, sx + width, sy + height};
  return WalkTiles(*source, Extent::kTextureSize, [&](const TileAt& t) {
    RECT p;
    if (t.tile == nullptr || !Intersect(TileRect(t), region, &p)) return true;
    return BlendTextureRectToSurface(dest, t.tile, dx + (p.left - sx), dy + (p.top - sy), p.left - t.x, p.top - t.y,
                                     p.right - p.left, p.bottom - p.top);
  });
}

bool CopyTextureToD3DTexture(CD3DTexture* dest, ITexture* source, int dx, int dy, int sx, int sy, int width,
                             int height) {
  if (dest == nullptr || source == nullptr || !dest->IsValid() || !source->IsValid()) return false;
  const RECT region{sx, sy, sx + width, sy + height};
  return WalkTiles(*source, Extent::kTextureSize, [&](const TileAt& t) {
    RECT p;
    if (t.tile == nullptr || !Intersect(TileRect(t), region, &p)) return true;
    return dest->CopyFromD3DTexture(t.tile, dx + (p.left - sx), dy + (p.top - sy), p.left - t.x, p.top - t.y,
                                    p.right - p.left, p.bottom - p.top);
  });
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
