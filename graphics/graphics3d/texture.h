#pragma once
// The interface everything visible is drawn through: a picture of any size held as a grid of power-of-two
// CD3DTexture tiles. Every draw, fill, read and copy walks the tiles (rows from the top, columns from the
// left) and hands each tile its share; four draw families differ only in the blend.

#include "graphics/graphics2d/image_file.h"
#include "graphics/graphics2d/surface.h"
#include "graphics/graphics3d/d3d_device_reference.h"
#include "graphics/graphics3d/restore3d_resource.h"
#include "graphics/graphics3d/textured_quad.h"
#include "platform/d3d8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DSurface;
class CD3DTexture;
enum class TextureBlend;

// The twelve members of one draw family, the prefix being the family's name.
#define ENGINE_ITEXTURE_DRAW_FAMILY(P)                                                                          \
  bool P##RectTransformClip(const Math::CMatrix* matrix, const FRect& dst, const FRect& src, const RECT& clip,  \
                            DWORD color);                                                                       \
  bool P##RectTransform(const Math::CMatrix* matrix, const FRect& dst, const FRect& src, DWORD color);          \
  bool P##TransformClip(const Math::CMatrix* matrix, float x, float y, const FRect& src, const RECT& clip,      \
                        DWORD color);                                                                           \
  bool P##TransformClip(const Math::CMatrix* matrix, float x, float y, const RECT& clip, DWORD color);          \
  bool P##Transform(const Math::CMatrix* matrix, float x, float y, const FRect& src, DWORD color);              \
  bool P##Transform(const Math::CMatrix* matrix, float x, float y, DWORD color);                                \
  bool P##RectClip(const FRect& dst, const FRect& src, const RECT& clip, DWORD color);                          \
  bool P##Rect(const FRect& dst, const FRect& src, DWORD color);                                                \
  bool P##Clip(float x, float y, const FRect& src, const RECT& clip, DWORD color);                              \
  bool P##Clip(float x, float y, const RECT& clip, DWORD color);                                                \
  bool P(float x, float y, const FRect& src, DWORD color);                                                      \
  bool P(float x, float y, DWORD color);

class ITexture : public CD3DDeviceReference, public IRestore3DResource {
 public:
  ~ITexture() override = default;

  virtual void Release() = 0;
  virtual bool IsValid() const = 0;
  virtual D3DFORMAT GetFormat() const = 0;
  virtual D3DPOOL GetPool() const = 0;
  virtual SIZE GetTileCount() const = 0;
  /// The picture size the tile covers.
  virtual SIZE GetTileSize(int column, int row) const = 0;
  virtual SIZE GetSize() const = 0;
  virtual SIZE GetTileTextureSize(int column, int row) const = 0;
  virtual SIZE GetTextureSize() const = 0;
  /// Null outside the grid.
  virtual CD3DTexture* GetTile(int column, int row) const = 0;
  /// Keep what rebuilds the picture and free its device memory (owners' Suspend); Reload rebuilds it.
  virtual void Unload() = 0;
  virtual void Reload() = 0;

  bool Clear();
  bool Clear(DWORD color);
  bool FillRect(DWORD color, const RECT& rect);

  ENGINE_ITEXTURE_DRAW_FAMILY(Draw)
  ENGINE_ITEXTURE_DRAW_FAMILY(DrawAdd)
  ENGINE_ITEXTURE_DRAW_FAMILY(DrawSub)
  ENGINE_ITEXTURE_DRAW_FAMILY(DrawAlphaAdd)

  bool CopyFromD3DSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height);
  bool CopyFromD3DTexture(CD3DTexture* source, int dx, int dy, int sx, int sy, int width, int height);
  bool CopyFromTexture(ITexture* source, int dx, int dy, int sx, int sy, int width, int height);
  bool CopyFromSurface(Graphics2D::ISurface* source, int dx, int dy, int sx, int sy, int width, int height);

  void SetColorKey(DWORD key) { m_ColorKey = key; }
  /// The key as the texture's format can hold it.
  DWORD GetColorKey() const;
  void SetAutoRestore(bool autoRestore) { m_AutoRestore = autoRestore; }
  bool IsAutoRestore() const { return m_AutoRestore; }

  /// The pixel (A8R8G8B8) of the tile holding the point; 0 outside every tile or when not valid.
  DWORD GetPixel(int x, int y);

  /// The tile walks behind the families.
  bool DrawRectAs(TextureBlend blend, const FRect& dst, const FRect& src, DWORD color);
  bool DrawRectTransformAs(TextureBlend blend, const Math::CMatrix* matrix, const FRect& dst, const FRect& src,
                           DWORD color);
  FRect FullSource() const;

 protected:
  void _RegisterRestore();
  void _UnregisterRestore();

 private:
  bool m_AutoRestore = true;
  DWORD m_ColorKey = 0xFF00FF00;
};

class IImageTexture : public ITexture {
 public:
  virtual bool Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) = 0;
  virtual bool LoadImage(const Graphics2D::IImageFile* picture, D3DFORMAT format, D3DPOOL pool, bool colorKey) = 0;
  virtual bool Load(const char* fileName, D3DFORMAT format, D3DPOOL pool, bool colorKey) = 0;
};

/// Copies a texture's rectangle into a surface, tile by tile (each through a system-memory copy blended on).
bool CopyTextureToSurface(Graphics2D::ISurface* dest, ITexture* source, int dx, int dy, int sx, int sy, int width,
                          int height);
/// Copies a texture's rectangle into a Direct3D texture with device copies only.
bool CopyTextureToD3DTexture(CD3DTexture* dest, ITexture* source, int dx, int dy, int sx, int sy, int width,
                             int height);
bool BlendTextureRectToSurface(Graphics2D::ISurface* dest, CD3DTexture* tile, int dx, int dy, int sx, int sy,
                               int width, int height);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
