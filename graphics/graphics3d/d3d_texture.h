#pragma once
// One Direct3D texture of one mip level whose sides are powers of two, holding a picture of any size in its
// top-left corner. It is a CPU surface while locked (the software operations reach its pixels), a restorable
// device resource (it keeps what rebuilds it across a device reset), and a drawable quad in four blends.

#include <cstdint>
#include <functional>
#include <string>

#include "base/math/matrix.h"
#include "base/thread/critical_section.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/graphics3d/d3d_device_reference.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/id3d_texture.h"
#include "graphics/graphics3d/restore3d_resource.h"
#include "graphics/graphics3d/textured_quad.h"
#include "platform/d3d8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DDevice;

/// What rebuilds a texture after a reset or an unload.
struct TextureRestoreInfo {
  bool releasedForReset = false;
  bool unloaded = false;
  int width = 0;
  int height = 0;
  int format = 0;  // 103 when the texture was asked for in the back buffer's format
  int pool = 0;
  bool renderTarget = false;
  bool colorKey = false;
  std::string fileName;
  bool alphaFromBlue = false;
};

/// The four blends of the draw groups.
enum class TextureBlend { kNormal, kAdd, kSub, kAlphaAdd };

// The fifteen members of one draw group, the prefix being the group's name.
#define ENGINE_TEXTURE_DRAW_GROUP(P)                                                                           \
  bool P##RectTransform(const Math::CMatrix* matrix, const FRect& dst, const FRect& src, DWORD color, float cx, \
                        float cy);                                                                             \
  bool P##RectTransformClip(const Math::CMatrix* matrix, const FRect& dst, const FRect& src, const RECT& clip, \
                            DWORD color);                                                                      \
  bool P##RectTransform(const Math::CMatrix* matrix, const FRect& dst, const FRect& src, DWORD color);         \
  bool P##Transform(const Math::CMatrix* matrix, float x, float y, const FRect& src, DWORD color, float cx,    \
                    float cy);                                                                                 \
  bool P##TransformClip(const Math::CMatrix* matrix, float x, float y, const FRect& src, const RECT& clip,     \
                        DWORD color);                                                                          \
  bool P##TransformClip(const Math::CMatrix* matrix, float x, float y, const RECT& clip, DWORD color);         \
  bool P##Transform(const Math::CMatrix* matrix, float x, float y, const FRect& src, DWORD color);             \
  bool P##Transform(const Math::CMatrix* matrix, float x, float y, DWORD color);                               \
  bool P##RectClip(const FRect& dst, const FRect& src, const RECT& clip, DWORD color);                         \
  bool P##Rect(const FRect& dst, const FRect& src, DWORD color);                                               \
  bool P##Clip(float x, float y, const FRect& src, const RECT& clip, DWORD color);                             \
  bool P##Clip(float x, float y, const RECT& clip, DWORD color);                                               \
  bool P(float x, float y, const FRect& src, DWORD color);                                                     \
  bool P(float x, float y, DWORD color);                                                                       \
  bool P##Vertices(const void* vertices, UINT stride, DWORD fvf, D3DPRIMITIVETYPE type, UINT count);

class CD3DTexture : public CD3DDeviceReference, public IRestore3DResource, public ID3DTexture {
 public:
  CD3DTexture() = default;
  ~CD3DTexture() override;

  // ---- ISurface ---------------------------------------------------------------------------------------
  void Release() override;
  bool IsValid() const override { return m_pTexture != nullptr; }
  uint8_t GetCreateOption() const override { return 0; }
  SIZE GetSize() const override { return {m_Width, m_Height}; }
  int32_t GetFormat() const override { return static_cast<int32_t>(m_Format); }
  int GetSurfaceType() const override { return kTypeD3DTexture; }
  /// Fails on an empty or already locked texture; a refused LockRect is logged.
  bool Lock() override;
  /// Lock for a caller that only reads the pixels: the texture stays as it was made (see LockSurfaceToRead).
  bool LockToRead();
  void Unlock() override;
  uint8_t* GetBits() override { return IsLocked() ? m_pLockedBits : nullptr; }
  uint8_t* GetAlphaBits() override { return nullptr; }
  int32_t GetPitch() const override { return IsLocked() ? m_LockedPitch : 0; }
  int32_t GetAlphaPitch() const override { return 0; }
  bool Restore() override;
  /// Reading pixels leaves the texture as it was made (see GetWriteStamp).
  uint32_t GetPixel(int32_t x, int32_t y) override;
  uint32_t GetPixelAlpha(int32_t x, int32_t y) override;
  /// Lockable pools clear through a lock; the default pool is filled with 0 through the device.
  bool Clear() override;
  /// The whole allocated level, not only the picture.
  bool Fill(uint32_t color) override;
  /// Lockable pools fill through a lock; the default pool through a filled system-memory surface.
  bool FillRect(uint32_t color, RECT rect) override;

  // ---- ID3DTexture ------------------------------------------------------------------------------------
  SIZE GetTextureSize() const { return {m_TextureWidth, m_TextureHeight}; }
  D3DPOOL GetPool() const { return m_Pool; }
  bool IsRenderTarget() const { return m_bRenderTarget; }
  IDirect3DTexture8* GetD3DTexture() override { return m_pTexture; }
  bool IsLocked() const { return m_bLocked && m_pLockedBits != nullptr; }
  bool LockSurface() override;
  /// LockSurface for a caller that only reads the level (the source of a copy): the texture stays as it was
  /// made, so a picture copied from is still kept through a device reset rather than read again.
  bool LockSurfaceToRead();
  void UnlockSurface() override;
  bool IsSurfaceLocked() const { return m_bSurfaceLocked; }
  CD3DSurface* GetD3DSurface() override { return &m_Surface; }
  void ReleaseResource() override;
  void RestoreResource() override;
  void FinalizeResource() override { Release(); }
  /// Keeps what rebuilds the texture and lets its device memory go; a device reset passes it by.
  void Unload();
  void Reload();
  bool CopyFromD3DSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height);
  bool CopyFromD3DTexture(CD3DTexture* source, int dx, int dy, int sx, int sy, int width, int height);

  // ---- own operations ---------------------------------------------------------------------------------
  /// 103 is the back buffer's format. Unsupported 21-24 fall back to A4R4G4B4; a default-pool texture the
  /// device refuses is made in the managed pool.
  bool Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget);
  bool LoadImage(const Graphics2D::IImageFile* picture, D3DFORMAT format, D3DPOOL pool, bool colorKey);
  bool Load(const char* fileName, D3DFORMAT format, D3DPOOL pool, bool colorKey);
  /// Only the alpha is written, from the picture's blue channel.
  bool LoadImageEx(const Graphics2D::IImageFile* picture, D3DFORMAT format, D3DPOOL pool);
  bool LoadEx(const char* fileName, D3DFORMAT format, D3DPOOL pool);
  bool CopyFromSurface(Graphics2D::ISurface* source, int dx, int dy, int sx, int sy, int width, int height);
  /// Locks the pixels and hands them (with the lock's pitch) to `write`, all under the texture's locks, so
  /// that a draw or a restore of this texture on another thread waits until the write is done. False (and
  /// `write` not called) when the texture cannot be locked.
  bool WriteLocked(const std::function<void(uint8_t* bits, int32_t pitch)>& write);

  /// Level 0, AddRef'd; null (logged) when it cannot be had.
  IDirect3DSurface8* GetSurface();
  /// Level 0's description; zeroed when empty or unreadable.
  D3DSURFACE_DESC GetDesc();
  const std::string& GetFileName() const { return m_FileName; }
  /// Changes whenever the pixels could have been written (a lock, the surface handed out for a copy or as a
  /// render target) or the Direct3D texture itself was made, taken back or let go. Each new value is drawn
  /// from one process-wide sequence, so no two textures (nor one texture at two moments) ever share one: an
  /// owner that noted it after making the picture (or something made from it) knows, while it is
  /// unchanged, that the texture still holds exactly those pixels, even if the object was re-made at the
  /// same address in between.
  uint64_t GetWriteStamp() const { return m_WriteStamp; }
  /// (0, 0, width, height) of GetSize.
  FRect FullSource() const { return {0.0f, 0.0f, static_cast<float>(m_Width), static_cast<float>(m_Height)}; }

  ENGINE_TEXTURE_DRAW_GROUP(Draw)
  ENGINE_TEXTURE_DRAW_GROUP(DrawAdd)
  ENGINE_TEXTURE_DRAW_GROUP(DrawSub)
  ENGINE_TEXTURE_DRAW_GROUP(DrawAlphaAdd)

  /// The group bodies, shared by the four prefixes.
  bool DrawRectTransformAs(TextureBlend blend, const Math::CMatrix* matrix, const FRect& dst, const FRect& src,
                           DWORD color, float cx, float cy);
  bool DrawRectAs(TextureBlend blend, const FRect& dst, const FRect& src, DWORD color);
  bool DrawVerticesAs(TextureBlend blend, const void* vertices, UINT stride, DWORD fvf, D3DPRIMITIVETYPE type,
                      UINT count);

 private:
  // A lock through `lock` for a caller that only reads the pixels: the record of how the texture was made
  // stays, so a picture loaded from its file is still kept through a device reset rather than read again.
  bool _LockKeepingContent(bool (CD3DTexture::*lock)());
  bool _LoadImage(const Graphics2D::IImageFile* picture, D3DFORMAT format, D3DPOOL pool, bool colorKey,
                  bool alphaFromBlue);
  TextureRestoreInfo _MakeRecord(bool releasedForReset, bool unloaded) const;
  void _Rebuild(const TextureRestoreInfo& record);
  bool _TakeBackKept(IDirect3DTexture8* kept, const TextureRestoreInfo& record);
  /// The core of every draw, under the locks of an OrderedLock that found `device` (false when null).
  bool _DrawVertices(CD3DDevice* device, TextureBlend blend, const void* vertices, UINT stride, DWORD fvf,
                     D3DPRIMITIVETYPE type, UINT count);

  // Third in the 3D layer's lock order; taken through OrderedLock only.
  class OrderedLock;
  Thread::CCriticalSection m_Lock;
  IDirect3DTexture8* m_pTexture = nullptr;
  std::string m_FileName;
  bool m_bAlphaFromBlue = false;
  int m_Width = 0;
  int m_Height = 0;
  int m_TextureWidth = 0;
  int m_TextureHeight = 0;
  D3DFORMAT m_Format = 0;
  D3DPOOL m_Pool = 0;
  bool m_bRenderTarget = false;
  bool m_bLocked = false;
  int32_t m_LockedPitch = 0;
  uint8_t* m_pLockedBits = nullptr;
  bool m_bColorKey = false;
  bool m_bSurfaceLocked = false;
  CD3DSurface m_Surface;
  bool m_bBackBufferFormat = false;
  TextureRestoreInfo m_Restore;
  // A picture loaded from a file, as long as nothing may have written to it since: a device reset can
  // then keep the texture itself (see ReleaseResource) rather than decode the file again.
  bool m_bAsLoaded = false;
  uint64_t m_WriteStamp = 0;
  uint32_t m_LoadedKey = 0;  // the key plane the picture was loaded with
  // The texture the release pass kept, one reference; taken back or let go by the restore pass.
  IDirect3DTexture8* m_pKept = nullptr;
};

/// An untextured quad in the colour, normally blended; false only without a device.
bool DrawFillRect(CD3DDevice* device, float left, float top, float right, float bottom, DWORD color);
/// Every pixel of the rectangle becomes one minus itself.
bool InvertScreenRect(CD3DDevice* device, float left, float top, float right, float bottom);

/// Runs a draw inside a clip rectangle: the viewport is cut to the render target and put back afterwards. A
/// clip rectangle that leaves nothing on the target draws nothing and succeeds; false without a device.
bool DrawInsideClip(CD3DDevice* device, const RECT& clip, const std::function<bool()>& draw);

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
