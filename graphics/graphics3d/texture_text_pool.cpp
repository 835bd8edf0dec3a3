#include "graphics/graphics3d/texture_text_pool.h"

#include "graphics/graphics3d/app_window_link.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/direct3d8.h"
#include "graphics/graphics3d/direct3d8_manager.h"
#include "graphics/graphics3d/restore3d_resource_manager.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

namespace {
// Above this much texture memory the machine can afford to keep every text it has drawn.
constexpr DWORD kKeepAbove = 0x40FFFFF;
}  // namespace

CTextureTextPool& CTextureTextPool::GetInstance() { return Thread::GetLazySingleton<CTextureTextPool>(); }

CTextureTextPool::CTextureTextPool() {
  // The textures unregister from the restore registry when the pool deletes them at exit, so the registry
  // is made first and thereby goes last.
  CRestore3DResourceManager::GetInstance();
  CDirect3D8* d3d = CDirect3D8Manager::GetInstance().Get(GetAppHWnd());
  CD3DDeviceCaps* caps = d3d ? d3d->GetDeviceCaps() : nullptr;
  m_Keep = caps != nullptr && caps->GetAvailableTextureMem() > kKeepAbove;
}

CTextureTextPool::~CTextureTextPool() {
  for (Entry& entry : m_Entries) delete entry.texture;
}

CTextureText* CTextureTextPool::Get(const std::string& text, const Graphics2D::CFont& font, int mode, int quality,
                                    D3DFORMAT format, D3DPOOL pool, uint32_t color, int offsetX, int offsetY,
                                    uint32_t edgeColor, int edgeAlpha) {
  // A cached texture's font carries the colour it was made with, so the caller's font is compared with that
  // colour in place of its own: otherwise a font whose colour differs from `color` would never match, and
  // every request would render a new texture.
  Graphics2D::CFont key(font);
  key.SetColor(color);
  for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
    const CTextureText* t = it->texture;
    const POINT offset = t->GetOffset();
    if (t->GetText() == text && t->GetFont().IsEqual(key) && t->GetMode() == mode && t->GetQuality() == quality &&
        t->GetFormat() == format && t->GetPool() == pool && t->GetColor() == color && offset.x == offsetX &&
        offset.y == offsetY && t->GetEdgeColor() == edgeColor && t->GetAlpha() == edgeAlpha) {
      ++it->count;
      m_Entries.splice(m_Entries.end(), m_Entries, it);
      return m_Entries.back().texture;
    }
  }
  auto* texture = new CTextureText;
  texture->GetFont() = font;
  texture->SetColor(color);
  texture->SetOffset(offsetX, offsetY);
  texture->SetEdgeColor(edgeColor);
  texture->SetAlpha(edgeAlpha);
  if (!texture->Create(text, mode, quality, format, pool)) {
    delete texture;
    return nullptr;
  }
  const SIZE size = texture->GetTextureSize();
  const int bytes = size.cx * size.cy * 4;
  m_TotalBytes += bytes;
  m_Entries.push_back({texture, 1, bytes});
  _Sweep();
  return texture;
}

void CTextureTextPool::Release(CTextureText* texture) {
  for (auto it = m_Entries.begin(); it != m_Entries.end();) {
    if (it->texture != texture || --it->count >= 0) {
      ++it;
      continue;
    }
    if (m_Keep) {
      it->count = 0;
      ++it;
      continue;
    }
    m_TotalBytes -= it->bytes;
    delete it->texture;
    it = m_Entries.erase(it);
  }
}

void CTextureTextPool::_Sweep() {
  if (m_TotalBytes < kSweepBytes) return;
  for (auto it = m_Entries.begin(); it != m_Entries.end() && m_TotalBytes >= kSweepBytes;) {
    if (it->count > 0) {
      ++it;
      continue;
    }
    m_TotalBytes -= it->bytes;
    delete it->texture;
    it = m_Entries.erase(it);
  }
}

int CTextureTextPool::GetCount(const CTextureText* texture) const {
  for (const Entry& entry : m_Entries)
    if (entry.texture == texture) return entry.count;
  return -1;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
