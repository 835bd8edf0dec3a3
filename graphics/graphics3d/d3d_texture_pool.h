#pragma once
// The device's pool of reusable textures (render targets of effects and transitions). A texture given back
// with its keep flag stays in the pool for the next request of the same shape; the pool stops making new
// ones once its byte total reaches the budget.

#include <vector>

#include "platform/d3d8.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DPoolTexture;

class CD3DTexturePool {
 public:
  CD3DTexturePool();
  /// Deletes every pooled texture, reporting those still handed out.
  virtual ~CD3DTexturePool();
  CD3DTexturePool(const CD3DTexturePool&) = delete;
  CD3DTexturePool& operator=(const CD3DTexturePool&) = delete;

  /// A free pooled texture of that shape, else a new one while the budget allows; null (logged) otherwise.
  CD3DPoolTexture* CreateTexture(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget, bool keep);
  void ReleaseTexture(CD3DPoolTexture* texture);
  void SetPoolSize(DWORD bytes) { m_Budget = bytes; }
  DWORD GetPoolSize() const { return m_Budget; }
  DWORD GetTotalSize() const { return m_Total; }
  int GetCount() const { return static_cast<int>(m_Entries.size()); }

 private:
  struct Entry {
    CD3DPoolTexture* texture;
    int references;
    DWORD bytes;
    int width, height;
    D3DFORMAT format;
    D3DPOOL pool;
    bool renderTarget;
    bool keep;
  };
  void _ReleaseAllTexture();

  std::vector<Entry> m_Entries;
  DWORD m_Budget = 0x1000000;
  DWORD m_Total = 0;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
