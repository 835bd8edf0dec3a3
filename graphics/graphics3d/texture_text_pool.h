#pragma once
// CTextureTextPool: the process-wide cache of text textures, keyed by the string and every parameter it is
// rendered with. Identical requests share one texture; a texture nobody uses stays cached until the pool
// holds 3 MiB, and then the least recently used unused ones go first. Used from the application thread
// only: the list itself is not locked.

#include <list>
#include <string>

#include "base/thread/global_critical_section.h"
#include "graphics/graphics3d/texture_text.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CTextureTextPool {
 public:
  /// The size from which the pool drops unused textures.
  static constexpr int kSweepBytes = 0x300000;

  static CTextureTextPool& GetInstance();
  /// Keeps over-released textures when the calling thread's window has more than 65 MiB of texture memory
  /// (a pool of its own, for example in a test; the process uses GetInstance).
  CTextureTextPool();
  /// Deletes every texture it holds.
  virtual ~CTextureTextPool();
  CTextureTextPool(const CTextureTextPool&) = delete;
  CTextureTextPool& operator=(const CTextureTextPool&) = delete;

  /// The cached texture of exactly these parameters (one more user), else a new one rendered now; null when
  /// the text cannot be rendered.
  CTextureText* Get(const std::string& text, const Graphics2D::CFont& font, int mode, int quality, D3DFORMAT format,
                    D3DPOOL pool, uint32_t color, int offsetX, int offsetY, uint32_t edgeColor, int edgeAlpha);
  /// One user fewer. A texture left with no user stays cached; one given back more often than it was
  /// taken is deleted, unless the pool keeps textures (then it stays, unused).
  void Release(CTextureText* texture);

  /// For tests and diagnosis: the users of a cached texture (-1 when it is not cached), the cache's size.
  int GetCount(const CTextureText* texture) const;
  int GetTotalBytes() const { return m_TotalBytes; }
  bool IsKeep() const { return m_Keep; }

 private:
  struct Entry {
    CTextureText* texture;
    int count;
    int bytes;
  };
  void _Sweep();

  std::list<Entry> m_Entries;  // least recently used first
  int m_TotalBytes = 0;
  bool m_Keep = false;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
