#pragma once
// One Direct3D surface (an image surface, a depth surface, the back buffer or a texture level) seen as a
// CPU surface while it is locked, and as a render target by the device. It is never registered for restore:
// image surfaces live in system memory and the others belong to someone else.

#include "graphics/graphics2d/image_file.h"
#include "graphics/graphics2d/surface.h"
#include "graphics/graphics3d/d3d_device_reference.h"
#include "platform/d3d8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DTexture;

class CD3DSurface : public CD3DDeviceReference, public Graphics2D::ISurface {
 public:
  static constexpr int kSurfaceType = 5;

  CD3DSurface() = default;
  ~CD3DSurface() override;

  virtual bool IsLocked() const { return m_pBits != nullptr; }

  /// Unlocks and lets the surface go.
  void Release() override;
  /// Takes over the caller's reference; false (after releasing the old one) for null.
  bool Attach(IDirect3DSurface8* surface);
  /// An image surface in system memory; 103 is the back-buffer format. A8R8G8B8 and X8R8G8B8 fall back to
  /// A4R4G4B4 when the device refuses them.
  bool Create(int width, int height, D3DFORMAT format);
  /// Only with a depth buffer.
  bool CreateDepthStencil(int width, int height, D3DFORMAT format);
  /// Zeroed when the surface is empty or the call fails.
  D3DSURFACE_DESC GetDesc() const;
  /// CopyRects of (x, y, x + width, y + height) of the source to (destX, destY) of this surface.
  bool CopyFromSurface(CD3DSurface* source, int destX, int destY, int sourceX, int sourceY, int width, int height);
  /// The same from the texture's level 0, held only for the copy. A texture whose level is already held
  /// elsewhere is refused and left as it was.
  bool CopyFromTexture(CD3DTexture* source, int destX, int destY, int sourceX, int sourceY, int width, int height);
  /// Created at the picture's size in the format and the picture converted in, upright: with the key flag,
  /// pixels of this surface's colour key get alpha 0; without it, alpha comes from the picture's plane (255
  /// without one). False for a null picture, a failed creation, lock or conversion.
  bool LoadImage(const Graphics2D::IImageFile* picture, D3DFORMAT format, bool useKey);
  /// The same, writing only the alpha, from the picture's blue channel; the colour fields are cleared first.
  bool LoadImageAlpha(const Graphics2D::IImageFile* picture, D3DFORMAT format);

  IDirect3DSurface8* GetD3DSurface() const { return m_pSurface; }
  bool HasAlphaPlane() const override { return false; }
  int GetSurfaceType() const override { return kSurfaceType; }
  // Direct3D 8 surfaces give GDI nothing to draw into.
  HBITMAP GetHBitmap() override { return nullptr; }
  HDC GetDC() override { return nullptr; }
  void ReleaseDC() override {}
  bool Restore() override { return false; }

  bool IsValid() const override { return m_pSurface != nullptr; }
  uint8_t GetCreateOption() const override { return 0; }
  SIZE GetSize() const override;
  int32_t GetFormat() const override;
  /// Fails (silently) on an empty or already locked surface.
  bool Lock() override;
  void Unlock() override;
  uint8_t* GetBits() override { return m_pBits; }
  uint8_t* GetAlphaBits() override { return nullptr; }
  int32_t GetPitch() const override { return m_Pitch; }
  int32_t GetAlphaPitch() const override { return 0; }

 private:
  IDirect3DSurface8* m_pSurface = nullptr;
  int32_t m_Pitch = 0;
  uint8_t* m_pBits = nullptr;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
