#pragma once
// The reusable render-target texture the device's texture pool hands out: one level, power-of-two sides,
// rebuilt without contents after a device reset (what it held was drawn for one frame's effect).

#include "graphics/graphics3d/d3d_device_reference.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/id3d_texture.h"
#include "graphics/graphics3d/restore3d_resource.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DPoolTexture : public CD3DDeviceReference, public IRestore3DResource, public ID3DTexture {
 public:
  CD3DPoolTexture() = default;
  ~CD3DPoolTexture() override;

  /// Sides are rounded up to powers of two; 103 is the back-buffer format. Registered for restore.
  bool Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget);
  /// Unbinds the texture from every stage it is bound to, unregisters it and lets it go.
  void Release() override;
  void GetTextureSize(int& width, int& height) const {
    width = m_TextureWidth;
    height = m_TextureHeight;
  }
  D3DPOOL GetPool() const { return m_Pool; }
  bool IsRenderTarget() const { return m_bRenderTarget; }

  void ReleaseResource() override;
  void RestoreResource() override;
  void FinalizeResource() override;

  IDirect3DTexture8* GetD3DTexture() override { return m_pTexture; }
  bool LockSurface() override;
  void UnlockSurface() override;
  CD3DSurface* GetD3DSurface() override { return &m_Surface; }

  bool IsValid() const override { return m_pTexture != nullptr; }
  uint8_t GetCreateOption() const override { return 0; }
  SIZE GetSize() const override { return {m_Width, m_Height}; }
  int32_t GetFormat() const override { return static_cast<int32_t>(m_Format); }
  /// Managed and system-memory textures only; Direct3D refuses to lock default-pool ones.
  bool Lock() override;
  void Unlock() override;
  uint8_t* GetBits() override { return m_pBits; }
  uint8_t* GetAlphaBits() override { return nullptr; }
  int32_t GetPitch() const override { return m_Pitch; }
  int32_t GetAlphaPitch() const override { return 0; }
  /// Pool textures are filled by drawing into them, never from the CPU.
  bool FillRect(uint32_t, RECT) override { return false; }
  bool FillColorRect(uint32_t, RECT) override { return false; }
  bool FillAlphaRect(uint8_t, RECT) override { return false; }

 private:
  void _Free();

  IDirect3DTexture8* m_pTexture = nullptr;
  LONG m_Width = 0;
  LONG m_Height = 0;
  int m_TextureWidth = 0;
  int m_TextureHeight = 0;
  D3DFORMAT m_Format = 0;
  D3DFORMAT m_AskedFormat = 0;  // 103 stays 103, so a rebuild resolves it again
  D3DPOOL m_Pool = D3DPOOL_DEFAULT;
  bool m_bRenderTarget = false;
  bool m_bReleasedForReset = false;
  uint8_t* m_pBits = nullptr;
  int32_t m_Pitch = 0;
  CD3DSurface m_Surface;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
