#pragma once
// IDirect3DTexture8: a chain of levels; only level 0 is sampled (the engine makes one level).

#include <atomic>
#include <vector>

#include "platform/com_object.h"
#include "platform/d3d8/surface.h"

namespace platform::d3d8 {

class Texture final : public ComObject<IDirect3DTexture8> {
 public:
  Texture(DeviceLinkPtr link, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
  ~Texture() override;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  HRESULT GetDevice(IDirect3DDevice8** device) override { return link_->GetDevice(device); }
  DWORD SetPriority(DWORD priority) override { return priority_.exchange(priority); }
  DWORD GetPriority() override { return priority_; }
  void PreLoad() override {}
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD SetLOD(DWORD lod) override { return lod_.exchange(lod); }
  DWORD GetLOD() override { return lod_; }
  DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface8** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;
  HRESULT AddDirtyRect(const RECT* rect) override { return D3D_OK; }

  Surface* Level(UINT level) { return level < levels_.size() ? levels_[level] : nullptr; }

 private:
  DeviceLinkPtr link_;
  D3DPOOL pool_;
  std::vector<Surface*> levels_;
  std::atomic<DWORD> priority_{0};
  std::atomic<DWORD> lod_{0};
};

/// The texture behind an interface pointer handed out by this device layer (null for a foreign one).
Texture* AsTexture(IDirect3DBaseTexture8* texture);

}  // namespace platform::d3d8
