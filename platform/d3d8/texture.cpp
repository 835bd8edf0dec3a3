#include "platform/d3d8/texture.h"

namespace platform::d3d8 {

Texture::Texture(DeviceLinkPtr link, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                 D3DPOOL pool)
    : link_(std::move(link)), pool_(pool) {
  // Levels 0 asks for the whole chain down to 1x1.
  UINT w = width, h = height;
  try {
    for (UINT i = 0; levels == 0 || i < levels; ++i) {
      // Default-pool levels never lock: the engine fills them through an image surface and CopyRects.
      levels_.push_back(nullptr);
      levels_.back() = new Surface(link_, format, w, h, pool, usage, this, pool != D3DPOOL_DEFAULT, false);
      if (w == 1 && h == 1) break;
      w = w > 1 ? w / 2 : 1;
      h = h > 1 ? h / 2 : 1;
    }
  } catch (...) {
    for (Surface* s : levels_) delete s;
    throw;
  }
  if (pool_ == D3DPOOL_DEFAULT) ++link_->defaultPoolResources;
}

Texture::~Texture() {
  for (Surface* s : levels_) delete s;
  if (pool_ == D3DPOOL_DEFAULT) --link_->defaultPoolResources;
}

HRESULT Texture::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DResource8 || riid == IID_IDirect3DBaseTexture8 ||
      riid == IID_IDirect3DTexture8) {
    *object = static_cast<IDirect3DTexture8*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  Surface* s = Level(level);
  if (!s) return D3DERR_INVALIDCALL;
  return s->GetDesc(desc);
}

HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = Level(level);
  if (!*surface) return D3DERR_INVALIDCALL;
  (*surface)->AddRef();
  return D3D_OK;
}

HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  Surface* s = Level(level);
  if (!s) {
    if (locked) *locked = D3DLOCKED_RECT{0, nullptr};
    return D3DERR_INVALIDCALL;
  }
  return s->LockRect(locked, rect, flags);
}

HRESULT Texture::UnlockRect(UINT level) {
  Surface* s = Level(level);
  return s ? s->UnlockRect() : D3DERR_INVALIDCALL;
}

Texture* AsTexture(IDirect3DBaseTexture8* texture) { return dynamic_cast<Texture*>(texture); }

}  // namespace platform::d3d8
