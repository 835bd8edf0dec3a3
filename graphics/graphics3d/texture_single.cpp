#include "graphics/graphics3d/texture_single.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

CTextureSingle::CTextureSingle() { m_Texture.SetAutoRestore(false); }

CTextureSingle::~CTextureSingle() { Release(); }

void CTextureSingle::Release() {
  _UnregisterRestore();
  m_Texture.Release();
}

bool CTextureSingle::Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) {
  Release();
  const bool ok = m_Texture.Create(width, height, format, pool, renderTarget);
  _RegisterRestore();
  return ok;
}

bool CTextureSingle::LoadImage(const Graphics2D::IImageFile* picture, D3DFORMAT format, D3DPOOL pool,
                               bool colorKey) {
  Release();
  m_Texture.SetColorKey(GetColorKey());
  const bool ok = m_Texture.LoadImage(picture, format, pool, colorKey);
  if (ok) _RegisterRestore();
  return ok;
}

bool CTextureSingle::Load(const char* fileName, D3DFORMAT format, D3DPOOL pool, bool colorKey) {
  Release();
  m_Texture.SetColorKey(GetColorKey());
  const bool ok = m_Texture.Load(fileName, format, pool, colorKey);
  if (ok) _RegisterRestore();
  return ok;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
