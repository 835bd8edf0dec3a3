#include "gamebase/texture_pool.h"

#include <cstring>

namespace VuskGameSDK4th::GameBase {

using Base::Thread::CCriticalLock;

namespace {
// Pooled pictures are A8R8G8B8 in the managed pool.
constexpr D3DFORMAT kPoolFormat = 21;
constexpr D3DPOOL kPoolManaged = 1;
}  // namespace

CTexturePool::~CTexturePool() {
  CCriticalLock lock(&m_Lock);
  for (TexturePoolEntry* e : m_Entries) {
    e->texture.Release();
    delete e;
  }
  m_Entries.clear();
}

ITexture* CTexturePool::GetTexture(const char* fileName, bool colorKey, uint32_t key) {
  if (fileName == nullptr) return nullptr;
  CCriticalLock lock(&m_Lock);
  for (TexturePoolEntry* e : m_Entries) {
    if (e->fileName == fileName && e->colorKey == colorKey && e->key == key) {
      ++e->refCount;
      return &e->texture;
    }
  }
  auto* e = new TexturePoolEntry;
  e->refCount = 1;
  e->fileName = fileName;
  e->colorKey = colorKey;
  e->key = key;
  e->texture.SetColorKey(key);
  if (!e->texture.Load(fileName, kPoolFormat, kPoolManaged, colorKey)) {
    delete e;
    return nullptr;
  }
  m_Entries.push_back(e);
  return &e->texture;
}

void CTexturePool::ReleaseTexture(ITexture* texture) {
  CCriticalLock lock(&m_Lock);
  for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
    TexturePoolEntry* e = *it;
    if (&e->texture != texture) continue;
    if (--e->refCount <= 0) {
      e->texture.Release();
      delete e;
      m_Entries.erase(it);
    }
    return;
  }
}

void CTexturePool::UnloadAll() {
  CCriticalLock lock(&m_Lock);
  for (TexturePoolEntry* e : m_Entries) e->texture.Release();
}

void CTexturePool::ReloadAll() {
  CCriticalLock lock(&m_Lock);
  for (TexturePoolEntry* e : m_Entries) e->texture.Load(e->fileName.c_str(), kPoolFormat, kPoolManaged, e->colorKey);
}

int CTexturePool::GetEntryCount() {
  CCriticalLock lock(&m_Lock);
  return static_cast<int>(m_Entries.size());
}

}  // namespace VuskGameSDK4th::GameBase
