#pragma once
// Lends the whole texture interface (draw families, copies, fills) to a CD3DTexture owned by someone else.
// Device resets stay the owner's business: nothing here registers or releases.

#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/texture.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CTextureSingleInD3DWrapperNonOwner : public ITexture {
 public:
  /// Null allowed (the wrapper is then not valid).
  bool Attach(CD3DTexture* texture) {
    m_pTexture = texture;
    return true;
  }

  void Release() override {}
  bool IsValid() const override { return m_pTexture != nullptr && m_pTexture->IsValid(); }
  D3DFORMAT GetFormat() const override {
    return m_pTexture ? static_cast<D3DFORMAT>(m_pTexture->GetFormat()) : 0;
  }
  D3DPOOL GetPool() const override { return m_pTexture ? m_pTexture->GetPool() : 0; }
  SIZE GetTileCount() const override { return {1, 1}; }
  SIZE GetTileSize(int, int) const override { return GetSize(); }
  SIZE GetSize() const override { return m_pTexture ? m_pTexture->GetSize() : SIZE{0, 0}; }
  SIZE GetTileTextureSize(int, int) const override { return GetTextureSize(); }
  SIZE GetTextureSize() const override { return m_pTexture ? m_pTexture->GetTextureSize() : SIZE{0, 0}; }
  CD3DTexture* GetTile(int, int) const override { return m_pTexture; }
  void Unload() override {
    if (m_pTexture) m_pTexture->Unload();
  }
  void Reload() override {
    if (m_pTexture) m_pTexture->Reload();
  }

  void ReleaseResource() override {}
  void RestoreResource() override {}
  void FinalizeResource() override {}

 private:
  CD3DTexture* m_pTexture = nullptr;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
