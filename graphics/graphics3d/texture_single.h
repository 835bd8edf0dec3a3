#pragma once
// A texture of exactly one tile that owns its CD3DTexture; every tile walk reduces to one call on it.

#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/texture.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CTextureSingle : public IImageTexture {
 public:
  /// The texture's own restore flag is cleared: only this object registers.
  CTextureSingle();
  ~CTextureSingle() override;

  void Release() override;
  bool IsValid() const override { return m_Texture.IsValid(); }
  D3DFORMAT GetFormat() const override { return static_cast<D3DFORMAT>(m_Texture.GetFormat()); }
  D3DPOOL GetPool() const override { return m_Texture.GetPool(); }
  SIZE GetTileCount() const override { return {1, 1}; }
  SIZE GetTileSize(int, int) const override { return m_Texture.GetSize(); }
  SIZE GetSize() const override { return m_Texture.GetSize(); }
  SIZE GetTileTextureSize(int, int) const override { return m_Texture.GetTextureSize(); }
  SIZE GetTextureSize() const override { return m_Texture.GetTextureSize(); }
  CD3DTexture* GetTile(int, int) const override { return &m_Texture; }
  void Unload() override { m_Texture.Unload(); }
  void Reload() override { m_Texture.Reload(); }

  /// Registered for restore whether the creation worked or not; a reset re-runs it harmlessly.
  bool Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) override;
  /// Loads register too, so a default-pool picture is let go before a reset and read again after it.
  bool LoadImage(const Graphics2D::IImageFile* picture, D3DFORMAT format, D3DPOOL pool, bool colorKey) override;
  bool Load(const char* fileName, D3DFORMAT format, D3DPOOL pool, bool colorKey) override;

  void ReleaseResource() override { m_Texture.ReleaseResource(); }
  void RestoreResource() override { m_Texture.RestoreResource(); }
  void FinalizeResource() override { Release(); }

 private:
  mutable CD3DTexture m_Texture;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
