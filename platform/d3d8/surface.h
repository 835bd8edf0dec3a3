#pragma once
// IDirect3DSurface8: pixel storage for the back buffer, image surfaces, render targets, depth surfaces
// and texture levels. A texture level shares its texture's reference count.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/com_object.h"
#include "platform/d3d8/device_link.h"
#include "platform/d3d8/rasterizer.h"

namespace platform::d3d8 {

class Surface final : public ComObject<IDirect3DSurface8> {
 public:
  /// lockable: LockRect is allowed; countsAsDefault: a default-pool resource of its own (not a level).
  Surface(DeviceLinkPtr link, D3DFORMAT format, UINT width, UINT height, D3DPOOL pool, DWORD usage,
          IDirect3DBaseTexture8* container, bool lockable, bool countsAsDefault);
  ~Surface() override;

  HRESULT QueryInterface(REFIID riid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetDevice(IDirect3DDevice8** device) override { return link_->GetDevice(device); }
  HRESULT GetContainer(REFIID riid, void** container) override;
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;

  D3DFORMAT Format() const { return format_; }
  int Width() const { return static_cast<int>(width_); }
  int Height() const { return static_cast<int>(height_); }
  int Pitch() const { return pitch_; }
  uint8_t* Bits() { return bits_; }
  D3DPOOL Pool() const { return pool_; }
  DWORD Usage() const { return usage_; }
  bool IsRenderTarget() const { return (usage_ & D3DUSAGE_RENDERTARGET) != 0; }
  IDirect3DBaseTexture8* Container() const { return container_; }
  const DeviceLinkPtr& Link() const { return link_; }
  /// The draw target of these pixels (see RasterTarget::alphaOpaque).
  RasterTarget Target();
  /// Whether every alpha byte is known to be 0xFF (an X8R8G8B8 surface all filled, and only drawn since).
  bool AlphaOpaque() const { return alphaOpaque_.load(std::memory_order_relaxed); }
  /// Its pixels are about to be written by other means than a draw or a fill.
  void ForgetAlphaOpaque() { alphaOpaque_.store(false, std::memory_order_relaxed); }
  /// Which of its texels are opaque, as draws sampling it find out (see TexelOpacity).
  TexelOpacity* Opacity() { return &opacity_; }
  /// Before the first fill of storage that came fresh from the system: its pages under rows [top, bottom)
  /// are mapped in one call instead of one page fault each as the fill reaches them (a render texture's
  /// first clear; where a fault is costly, a virtual machine's, it costs the frame several milliseconds).
  /// Nothing after the first call, nor for storage taken back from the spare (already paged in).
  void MapFreshRows(int top, int bottom);

 private:
  void BeforeChange();  // these pixels are about to be read or changed from outside the device
  void FlushHeldDraws();  // draws the device holds back that touch these pixels are drawn now
  DeviceLinkPtr link_;
  D3DFORMAT format_;
  UINT width_, height_;
  D3DPOOL pool_;
  DWORD usage_;
  IDirect3DBaseTexture8* container_;
  bool lockable_;
  bool countsAsDefault_;
  int pitch_ = 0;
  SurfaceStorage storage_;
  uint8_t* bits_ = nullptr;
  std::atomic<bool> fresh_{false};  // storage new from the system and not yet mapped in by MapFreshRows
  std::mutex lockMutex_;
  bool locked_ = false;
  std::atomic<bool> alphaOpaque_{false};  // made cleared: alpha bytes 0
  TexelOpacity opacity_;
};

/// The surface behind an interface pointer handed out by this device layer (null for a foreign one).
Surface* AsSurface(IDirect3DSurface8* surface);

}  // namespace platform::d3d8
