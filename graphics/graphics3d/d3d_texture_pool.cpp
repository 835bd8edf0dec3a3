#include "graphics/graphics3d/d3d_texture_pool.h"

#include <algorithm>

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics3d/d3d_pool_texture.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

using Auxiliary::DebugPrint;

CD3DTexturePool::CD3DTexturePool() { _ReleaseAllTexture(); }

CD3DTexturePool::~CD3DTexturePool() { _ReleaseAllTexture(); }

CD3DPoolTexture* CD3DTexturePool::CreateTexture(int width, int height, D3DFORMAT format, D3DPOOL pool,
                                                bool renderTarget, bool keep) {
  Entry* found = nullptr;
  for (Entry& e : m_Entries) {
    if (e.references == 0 && e.width == width && e.height == height && e.format == format && e.pool == pool &&
        e.renderTarget == renderTarget) {
      found = &e;
      break;
    }
  }
  // The budget stops new textures only; one new texture may still carry the total past it.
  if (!found && m_Total < m_Budget) {
    auto* texture = new CD3DPoolTexture();
    if (texture->Create(width, height, format, pool, renderTarget)) {
      int textureWidth = 0, textureHeight = 0;
      texture->GetTextureSize(textureWidth, textureHeight);
      const DWORD bytes = static_cast<DWORD>(textureWidth) * static_cast<DWORD>(textureHeight) * 4;
      m_Entries.push_back({texture, 0, bytes, width, height, format, pool, renderTarget, keep});
      m_Total += bytes;
      found = &m_Entries.back();
    } else {
      delete texture;
    }
  }
  if (!found) {
    DebugPrint("CD3DTexturePool::CreateTexture() プールサイズオーバー");
    return nullptr;
  }
  if (++found->references > 1) DebugPrint("CD3DTexturePool::CreateTexture() 2重参照されている");
  return found->texture;
}

void CD3DTexturePool::ReleaseTexture(CD3DPoolTexture* texture) {
  const auto it = std::find_if(m_Entries.begin(), m_Entries.end(), [&](const Entry& e) { return e.texture == texture; });
  if (!texture || it == m_Entries.end()) {
    DebugPrint("CD3DTexturePool::ReleaseTexture() 2重解放されようとしている");
    return;
  }
  // This line has always carried the CreateTexture prefix; kept so the log reads as it always has.
  if (--it->references < 0) {
    DebugPrint("CD3DTexturePool::CreateTexture() 2重解放された");
    // A kept texture given back once too often stays free with a count of 0; left below 0 it could never
    // be handed out again, and every later request of its shape would allocate a duplicate.
    it->references = 0;
  }
  if (it->keep || it->references > 0) return;
  m_Total -= it->bytes;
  CD3DPoolTexture* const gone = it->texture;
  m_Entries.erase(it);
  gone->Release();
  delete gone;
}

void CD3DTexturePool::_ReleaseAllTexture() {
  for (Entry& e : m_Entries) {
    if (e.references != 0) DebugPrint("CD3DTexturePool::_ReleaseAllTexture() まだ解放されていないテクスチャが存在する");
    e.texture->Release();
    delete e.texture;
  }
  m_Entries.clear();
  m_Total = 0;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
