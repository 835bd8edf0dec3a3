#include "platform/d3d8/surface.h"

#include <algorithm>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

#include "platform/d3d8/device.h"
#include "platform/d3d8/pixel_format.h"
#include "platform/d3d8/rasterizer.h"
#include "platform/profile.h"

namespace platform::d3d8 {

#if defined(__linux__)
namespace {
#ifdef MADV_POPULATE_WRITE
constexpr int kAdvisePopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kAdvisePopulateWrite = 23;  // Linux 5.14's value, for older headers
#endif
}  // namespace
#endif

Surface::Surface(DeviceLinkPtr link, D3DFORMAT format, UINT width, UINT height, D3DPOOL pool, DWORD usage,
                 IDirect3DBaseTexture8* container, bool lockable, bool countsAsDefault)
    : link_(std::move(link)), format_(format), width_(width), height_(height), pool_(pool), usage_(usage),
      container_(container), lockable_(lockable), countsAsDefault_(countsAsDefault) {
  const int bpp = BytesPerPixel(format);
  // Rows start 16-byte aligned for the row kernels.
  pitch_ = (static_cast<int>(width) * bpp + 15) & ~15;
  const size_t bytes = static_cast<size_t>(pitch_) * height + 64;
  // A new surface reads as zero. Fresh storage already is (and stays untouched until its pixels are written);
  // kept storage is cleared as far as this surface reaches into it.
  storage_ = link_->TakeSpareStorage(bytes);
  if (storage_.empty()) {
    // Failure injection: this memory comes from calloc, past the global new and its own point.
    if (ShouldFail("SurfaceStorage")) throw std::bad_alloc();
    storage_.resize(bytes);
    fresh_.store(true, std::memory_order_relaxed);
  } else {
    std::memset(storage_.data(), 0, bytes);
  }
  const uintptr_t raw = reinterpret_cast<uintptr_t>(storage_.data());
  bits_ = storage_.data() + ((64 - (raw & 63)) & 63);
  if (countsAsDefault_) ++link_->defaultPoolResources;
}

Surface::~Surface() {
  BeforeChange();
  // Held draws may still sample these pixels (a texture unbound and released right after its draw): they
  // are drawn while the pixels are still here.
  FlushHeldDraws();
  if (countsAsDefault_) --link_->defaultPoolResources;
  link_->GiveSpareStorage(storage_);
}

void Surface::BeforeChange() {
  // Counted before the device's framePending is read: the device sets it before it reads the count, so one
  // of the two sees the other (see FrameRepeat).
  link_->changes.fetch_add(1);
  if (!link_->framePending.load()) return;
  IDirect3DDevice8* device = nullptr;
  if (FAILED(link_->GetDevice(&device))) return;
  static_cast<Device*>(device)->DrawPendingFrame();
  device->Release();
}

void Surface::FlushHeldDraws() {
  if (!link_->drawsHeld.load()) return;
  IDirect3DDevice8* device = nullptr;
  if (FAILED(link_->GetDevice(&device))) return;
  static_cast<Device*>(device)->FlushDrawsTouching(bits_);
  device->Release();
}

HRESULT Surface::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DSurface8) {
    *object = static_cast<IDirect3DSurface8*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

// A level of a texture lives and dies with its texture: its references are the texture's.
ULONG Surface::AddRef() {
  if (container_) return container_->AddRef();
  return ComObject::AddRef();
}

ULONG Surface::Release() {
  if (container_) return container_->Release();
  return ComObject::Release();
}

HRESULT Surface::GetContainer(REFIID riid, void** container) {
  if (!container) return D3DERR_INVALIDCALL;
  *container = nullptr;
  if (!container_) return E_NOINTERFACE;
  return container_->QueryInterface(riid, container);
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (!desc) return D3DERR_INVALIDCALL;
  desc->Format = format_;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->Size = static_cast<UINT>(pitch_ * height_);
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->Width = width_;
  desc->Height = height_;
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (!locked) return D3DERR_INVALIDCALL;
  locked->pBits = nullptr;
  locked->Pitch = 0;
  if (!lockable_) return D3DERR_INVALIDCALL;
  RECT r{0, 0, static_cast<LONG>(width_), static_cast<LONG>(height_)};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        rect->right > r.right || rect->bottom > r.bottom)
      return D3DERR_INVALIDCALL;
    r = *rect;
  }
  if (ShouldFail("LockRect")) return D3DERR_INVALIDCALL;
  // Said before the held draws are drawn: a draw made ready from here on stores every alpha byte, and those
  // made ready before are drawn below, before anything is written under the lock.
  ForgetAlphaOpaque();
  opacity_.Forget();
  // Calls of a repeated frame that the device has put off may read these pixels (or, for the back buffer, be
  // what a reader expects in them): they are drawn before the lock hands the pixels out.
  BeforeChange();
  // Draws the device holds back that write or read these pixels are drawn first, so the lock sees them
  // drawn and they see nothing written under it.
  FlushHeldDraws();
  // And again: a put-off frame drawn above may have begun with a clear of all of it, which says its alpha
  // bytes are all 0xFF, but what is written under the lock comes after.
  ForgetAlphaOpaque();
  std::lock_guard<std::mutex> lock(lockMutex_);
  if (locked_) return D3DERR_INVALIDCALL;
  locked_ = true;
  locked->Pitch = pitch_;
  locked->pBits = bits_ + static_cast<ptrdiff_t>(r.top) * pitch_ + r.left * BytesPerPixel(format_);
  return D3D_OK;
}

HRESULT Surface::UnlockRect() {
  std::lock_guard<std::mutex> lock(lockMutex_);
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  // Again once written: a draw made ready while the lock was out may have looked at half-written texels.
  opacity_.Forget();
  link_->changes.fetch_add(1);  // what was written under the lock
  return D3D_OK;
}

void Surface::MapFreshRows(int top, int bottom) {
  top = std::max(top, 0);
  bottom = std::min(bottom, Height());
  if (top >= bottom || !fresh_.exchange(false, std::memory_order_relaxed)) return;
#if defined(__linux__)
  static const uintptr_t page = [] {
    const long size = sysconf(_SC_PAGESIZE);
    return static_cast<uintptr_t>(size > 0 ? size : 4096);
  }();
  // Whole pages inside the rows only: the storage's first and last pages may hold the heap's own data.
  const uintptr_t from = reinterpret_cast<uintptr_t>(bits_ + static_cast<ptrdiff_t>(top) * pitch_);
  const uintptr_t to = reinterpret_cast<uintptr_t>(bits_ + static_cast<ptrdiff_t>(bottom) * pitch_);
  const uintptr_t first = (from + page - 1) & ~(page - 1), end = to & ~(page - 1);
  // The advice only maps zero pages in as a write would (older kernels refuse it; the fill then faults them).
  if (first < end) madvise(reinterpret_cast<void*>(first), end - first, kAdvisePopulateWrite);
#endif
}

RasterTarget Surface::Target() {
  return RasterTarget{bits_, Width(), Height(), pitch_, format_, format_ == D3DFMT_X8R8G8B8 ? &alphaOpaque_ : nullptr,
                      &opacity_};
}

Surface* AsSurface(IDirect3DSurface8* surface) { return dynamic_cast<Surface*>(surface); }

}  // namespace platform::d3d8
