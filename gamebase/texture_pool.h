#pragma once
// Shares picture textures: every owner that shows the same file with the same colour-key options gets the
// same texture, loaded once and counted by reference. Any thread may use a pool (loader threads fill it
// ahead of the application thread).

#include <cstdint>
#include <string>
#include <vector>

#include "base/thread/critical_section.h"
#include "graphics/graphics3d/texture_multi.h"

namespace VuskGameSDK4th::GameBase {

using Base::Graphics::Graphics3D::CTextureMulti;
using Base::Graphics::Graphics3D::ITexture;

struct TexturePoolEntry {
  int32_t refCount = 0;
  std::string fileName;
  bool colorKey = false;
  uint32_t key = 0;
  CTextureMulti texture;
};

class CTexturePool {
 public:
  CTexturePool() = default;
  virtual ~CTexturePool();
  CTexturePool(const CTexturePool&) = delete;
  CTexturePool& operator=(const CTexturePool&) = delete;

  /// The shared texture of the file with these options, loaded on first use; null when it cannot be
  /// loaded (nothing is kept, so a later call tries again).
  ITexture* GetTexture(const char* fileName, bool colorKey, uint32_t key);
  /// Gives one reference back; the last frees the texture. A texture not from this pool changes nothing.
  void ReleaseTexture(ITexture* texture);
  /// Frees the device memory of every texture; entries and the texture objects stay.
  void UnloadAll();
  /// Loads every texture again from its file.
  void ReloadAll();

  /// Entries held (for tests and diagnosis).
  int GetEntryCount();

 private:
  std::vector<TexturePoolEntry*> m_Entries;
  Base::Thread::CCriticalSection m_Lock;
};

}  // namespace VuskGameSDK4th::GameBase
