#include "platform/d3d8/device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/d3d8/direct3d.h"
#include "platform/d3d8/pixel_format.h"
#include "platform/d3d8/surface.h"
#include "platform/d3d8/texture.h"
#include "platform/d3d8/vertex_buffer.h"
#include "platform/present_target.h"
#include "platform/profile.h"

namespace platform {

namespace {
std::atomic<HRESULT> g_cooperativeLevel{D3D_OK};
std::atomic<uint64_t> g_heldBatchesDrawn{0};
std::atomic<uint64_t> g_heldBytesKept{0};
}  // namespace

// The tests' hooks, declared for them in platform/testing/d3d8_hooks.h.
void ForceCooperativeLevel(HRESULT result) { g_cooperativeLevel = result; }

uint64_t HeldDrawBatchesDrawnForTesting() { return g_heldBatchesDrawn.load(); }
uint64_t HeldDrawBytesKeptForTesting() { return g_heldBytesKept.load(); }

}  // namespace platform

namespace platform::d3d8 {

// The largest side of a surface or back buffer the device makes; a larger request is refused before any
// memory is asked for (a side this large already takes 1 GiB at 32 bits).
constexpr UINT kMaxSurfaceSide = 16384;
namespace {

// Memory runs out as E_OUTOFMEMORY, never as an exception leaving the device.
template <typename Out, typename Make>
HRESULT Allocate(Out** out, Make make) {
  try {
    *out = make();
    return D3D_OK;
  } catch (const std::bad_alloc&) {
    *out = nullptr;
    return E_OUTOFMEMORY;
  }
}

D3DMATRIX Identity() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

D3DMATRIX Multiply(const D3DMATRIX& a, const D3DMATRIX& b) {
  D3DMATRIX r{};
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a.m[i][k] * b.m[k][j];
      r.m[i][j] = s;
    }
  return r;
}

}  // namespace

// ----------------------------------------------------------------------------------------------------
// Creation, lifetime and reset.

Device::Device(IDirect3D8* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags)
    : link_(std::make_shared<DeviceLink>()), d3d_(d3d) {
  d3d_->AddRef();
  creation_ = {adapter, type, focus, flags};
  link_->device = this;
}

Device* Device::Create(IDirect3D8* d3d, UINT adapter, D3DDEVTYPE type, HWND focus, DWORD flags,
                       D3DPRESENT_PARAMETERS* parameters, HRESULT* result) {
  Device* device = new Device(d3d, adapter, type, focus, flags);
  *result = device->ApplyPresentParameters(parameters);
  if (FAILED(*result)) {
    device->Release();
    return nullptr;
  }
  return device;
}

Device::~Device() {
  // First, so that surfaces going from here on do not call back into a device that is going.
  {
    std::lock_guard<std::mutex> lock(link_->mutex);
    link_->device = nullptr;
  }
  repeat_.Reset(RasterTarget{});
  ReleaseBindings();
  if (backBuffer_) backBuffer_->Release();
  d3d_->Release();
}

HRESULT Device::QueryInterface(REFIID riid, void** object) {
  if (!object) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IDirect3DDevice8) {
    *object = static_cast<IDirect3DDevice8*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

void Device::ReleaseBindings() {
  FlushDraws();
  for (auto& t : textures_) {
    if (t) t->Release();
    t = nullptr;
  }
  if (stream_) stream_->Release();
  stream_ = nullptr;
  streamStride_ = 0;
  if (renderTarget_) renderTarget_->Release();
  renderTarget_ = nullptr;
  if (depth_) depth_->Release();
  depth_ = nullptr;
}

HRESULT Device::ApplyPresentParameters(D3DPRESENT_PARAMETERS* pp) {
  D3DPRESENT_PARAMETERS p = *pp;
  const D3DFORMAT display = DisplayFormat();
  if (p.BackBufferFormat == D3DFMT_UNKNOWN && p.Windowed) p.BackBufferFormat = display;
  if (p.BackBufferFormat != D3DFMT_X8R8G8B8 && p.BackBufferFormat != D3DFMT_A8R8G8B8 &&
      p.BackBufferFormat != D3DFMT_R5G6B5)
    return D3DERR_INVALIDCALL;
  if (p.BackBufferCount > 1 || p.MultiSampleType != D3DMULTISAMPLE_NONE) return D3DERR_INVALIDCALL;
  if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY_VSYNC) return D3DERR_INVALIDCALL;
  if (p.EnableAutoDepthStencil && !IsDepthFormat(p.AutoDepthStencilFormat)) return D3DERR_INVALIDCALL;
  if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
    UINT w, h;
    WindowClientSize(p.hDeviceWindow ? p.hDeviceWindow : creation_.hFocusWindow, &w, &h);
    if (p.BackBufferWidth == 0) p.BackBufferWidth = w;
    if (p.BackBufferHeight == 0) p.BackBufferHeight = h;
  }
  if (p.BackBufferWidth > kMaxSurfaceSide || p.BackBufferHeight > kMaxSurfaceSide) return D3DERR_INVALIDCALL;
  p.BackBufferCount = 1;
  // The new surfaces come first, so a failed allocation leaves the device as it was.
  Surface* back = nullptr;
  Surface* depth = nullptr;
  try {
    // The back buffer locks so that tests (and screenshots) can read it back.
    back = new Surface(link_, p.BackBufferFormat, p.BackBufferWidth, p.BackBufferHeight, D3DPOOL_DEFAULT,
                       D3DUSAGE_RENDERTARGET, nullptr, true, false);
    if (p.EnableAutoDepthStencil)
      depth = new Surface(link_, p.AutoDepthStencilFormat, p.BackBufferWidth, p.BackBufferHeight, D3DPOOL_DEFAULT,
                          D3DUSAGE_DEPTHSTENCIL, nullptr, false, false);
  } catch (const std::bad_alloc&) {
    if (back) back->Release();
    return E_OUTOFMEMORY;
  }
  repeat_.Touch();
  repeat_.Reset(back->Target());
  ReleaseBindings();
  if (backBuffer_) backBuffer_->Release();
  backBuffer_ = back;
  renderTarget_ = backBuffer_;
  renderTarget_->AddRef();
  depth_ = depth;
  present_ = p;
  *pp = p;
  viewport_ = {0, 0, p.BackBufferWidth, p.BackBufferHeight, 0.0f, 1.0f};
  SetDefaultStates();
  return D3D_OK;
}

void Device::SetDefaultStates() {
  DWORD renderStates[D3DRS_LAST]{};
  DWORD stageStates[kMaxStages][D3DTSS_LAST]{};
  auto rs = [&](DWORD s, DWORD v) { renderStates[s] = v; };
  rs(D3DRS_ZENABLE, present_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE);
  rs(D3DRS_FILLMODE, D3DFILL_SOLID);
  rs(D3DRS_SHADEMODE, D3DSHADE_GOURAUD);
  rs(D3DRS_ZWRITEENABLE, TRUE);
  rs(D3DRS_LASTPIXEL, TRUE);
  rs(D3DRS_SRCBLEND, D3DBLEND_ONE);
  rs(D3DRS_DESTBLEND, D3DBLEND_ZERO);
  rs(D3DRS_CULLMODE, D3DCULL_CCW);
  rs(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  rs(D3DRS_ALPHAFUNC, D3DCMP_ALWAYS);
  rs(D3DRS_FOGEND, 0x3F800000u);
  rs(D3DRS_FOGDENSITY, 0x3F800000u);
  rs(D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu);
  rs(D3DRS_CLIPPING, TRUE);
  rs(D3DRS_LIGHTING, TRUE);
  rs(D3DRS_COLORVERTEX, TRUE);
  rs(D3DRS_SOFTWAREVERTEXPROCESSING, (creation_.BehaviorFlags & D3DCREATE_SOFTWARE_VERTEXPROCESSING) ? TRUE : FALSE);
  rs(D3DRS_COLORWRITEENABLE, 0xF);
  for (DWORD s = 0; s < kMaxStages; ++s) {
    DWORD* st = stageStates[s];
    st[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    st[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    st[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    st[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    st[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    st[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    st[D3DTSS_TEXCOORDINDEX] = s;
    st[D3DTSS_ADDRESSU] = D3DTADDRESS_WRAP;
    st[D3DTSS_ADDRESSV] = D3DTADDRESS_WRAP;
    st[D3DTSS_MAGFILTER] = D3DTEXF_POINT;
    st[D3DTSS_MINFILTER] = D3DTEXF_POINT;
    st[D3DTSS_MIPFILTER] = D3DTEXF_NONE;
  }
  for (DWORD s = 0; s < D3DRS_LAST; ++s) StoreState(renderStates_[s], renderStates[s]);
  for (DWORD s = 0; s < kMaxStages; ++s)
    for (DWORD t = 0; t < D3DTSS_LAST; ++t) StoreState(stageStates_[s][t], stageStates[s][t]);
  transforms_.clear();
  material_ = D3DMATERIAL8{};
  lights_.clear();
  StoreState(vertexShader_, 0);
  pixelShader_ = 0;
  inScene_ = false;
}

HRESULT Device::TestCooperativeLevel() { return g_cooperativeLevel.load(); }

UINT Device::GetAvailableTextureMem() {
  return static_cast<UINT>(std::min<uint64_t>(GetProfile().textureMemoryBytes, 0xFFFFFFFFu));
}

HRESULT Device::GetDirect3D(IDirect3D8** d3d) {
  if (!d3d) return D3DERR_INVALIDCALL;
  *d3d = d3d_;
  d3d_->AddRef();
  return D3D_OK;
}

HRESULT Device::GetDeviceCaps(D3DCAPS8* caps) {
  if (!caps) return D3DERR_INVALIDCALL;
  FillCaps(creation_.DeviceType, caps);
  return D3D_OK;
}

HRESULT Device::GetDisplayMode(D3DDISPLAYMODE* mode) { return d3d_->GetAdapterDisplayMode(0, mode); }

HRESULT Device::GetCreationParameters(D3DDEVICE_CREATION_PARAMETERS* parameters) {
  if (!parameters) return D3DERR_INVALIDCALL;
  *parameters = creation_;
  return D3D_OK;
}

HRESULT Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!parameters) return D3DERR_INVALIDCALL;
  if (g_cooperativeLevel.load() == D3DERR_DEVICELOST) return D3DERR_DEVICELOST;
  if (ShouldFail("Reset")) return D3DERR_INVALIDCALL;
  // Direct3D refuses a reset while default-pool resources live: the restore registry must have given
  // them all up first. Bindings held by the device count, as they keep the resource alive.
  if (link_->defaultPoolResources.load() > 0) return D3DERR_INVALIDCALL;
  const HRESULT hr = ApplyPresentParameters(parameters);
  if (SUCCEEDED(hr)) {
    HRESULT expected = D3DERR_DEVICENOTRESET;
    g_cooperativeLevel.compare_exchange_strong(expected, D3D_OK);
  }
  return hr;
}

namespace {
struct PresentCall {
  PresentFrame frame;
  HWND window;
  bool hasDest;
  bool shown = true;
};
}  // namespace

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride, const void*) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  FlushDraws();
  PresentCall call;
  repeat_.EndFrame(&call.frame);
  if (g_cooperativeLevel.load() != D3D_OK) {
    link_->KeepSpareStorage(true);
    return D3DERR_DEVICELOST;
  }
  // A loss the profile asks for: this Present is refused and the device waits for its Reset.
  const uint32_t loseAt = GetProfile().loseDeviceAtPresent;
  const uint32_t loseEvery = GetProfile().loseDeviceEveryPresents;
  if (loseAt != 0 || loseEvery != 0) {
    ++presents_;
    if (presents_ == loseAt || (loseEvery != 0 && presents_ % loseEvery == 0)) {
      g_cooperativeLevel = D3DERR_DEVICENOTRESET;
      link_->KeepSpareStorage(true);
      return D3DERR_DEVICELOST;
    }
  }
  // The restore is over (or there was none): what it did not take back goes.
  link_->KeepSpareStorage(false);
  RECT src{0, 0, backBuffer_->Width(), backBuffer_->Height()};
  if (sourceRect) {
    src.left = std::max<LONG>(src.left, sourceRect->left);
    src.top = std::max<LONG>(src.top, sourceRect->top);
    src.right = std::min<LONG>(src.right, sourceRect->right);
    src.bottom = std::min<LONG>(src.bottom, sourceRect->bottom);
    if (src.left >= src.right || src.top >= src.bottom) return D3D_OK;
  }
  call.frame.pixels = backBuffer_->Bits();
  call.frame.width = backBuffer_->Width();
  call.frame.height = backBuffer_->Height();
  call.frame.pitch = backBuffer_->Pitch();
  call.frame.format = backBuffer_->Format();
  call.frame.source = call.frame.dest = src;
  call.hasDest = destRect != nullptr;
  if (destRect) call.frame.dest = *destRect;
  call.window = destWindowOverride ? destWindowOverride
                                   : (present_.hDeviceWindow ? present_.hDeviceWindow : creation_.hFocusWindow);
  WithPresentTarget(
      call.window,
      [](PresentTarget* target, void* context) {
        if (!target) return;  // no window behind it: the frame stays in the back buffer
        auto* c = static_cast<PresentCall*>(context);
        int w = 0, h = 0;
        if (!c->hasDest) {
          // Without a destination rectangle the whole client area receives the frame.
          if (target->GetClientSize(&w, &h))
            c->frame.dest = RECT{0, 0, w, h};
          else
            c->frame.dest = RECT{0, 0, c->frame.width, c->frame.height};
        }
        c->shown = target->TryPresent(c->frame);
      },
      &call);
  // A window that shows frames but could not show this one (presented off its thread): the frame is not on
  // the screen, so the call fails; the back buffer still holds it.
  return call.shown ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT Device::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface8** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *surface = nullptr;
  if (index != 0 || type != D3DBACKBUFFER_TYPE_MONO) return D3DERR_INVALIDCALL;
  *surface = backBuffer_;
  backBuffer_->AddRef();
  return D3D_OK;
}

// ----------------------------------------------------------------------------------------------------
// Resources.

HRESULT Device::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DTexture8** texture) {
  if (!texture) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  const Profile& profile = GetProfile();
  if (width == 0 || height == 0 || width > profile.maxTextureWidth || height > profile.maxTextureHeight)
    return D3DERR_INVALIDCALL;
  if (profile.squareTexturesOnly && width != height) return D3DERR_INVALIDCALL;
  if (pool > D3DPOOL_SYSTEMMEM || (usage & D3DUSAGE_DEPTHSTENCIL)) return D3DERR_INVALIDCALL;
  // A render target lives in the default pool only; the engine's managed retry relies on this refusal.
  if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  if (!FormatSupported(format, usage, D3DRTYPE_TEXTURE)) return D3DERR_INVALIDCALL;
  if (ShouldFail("CreateTexture")) return D3DERR_OUTOFVIDEOMEMORY;
  return Allocate(texture, [&] {
    return new Texture(link_, width, height, levels, usage & (D3DUSAGE_RENDERTARGET | D3DUSAGE_DYNAMIC), format, pool);
  });
}

HRESULT Device::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer8** buffer) {
  if (!buffer) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (length == 0 || length > (256u << 20) || pool > D3DPOOL_SYSTEMMEM) return D3DERR_INVALIDCALL;
  if (ShouldFail("CreateVertexBuffer")) return D3DERR_OUTOFVIDEOMEMORY;
  return Allocate(buffer, [&] { return new VertexBuffer(link_, length, usage, fvf, pool); });
}

HRESULT Device::CreateRenderTarget(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms, BOOL lockable,
                                   IDirect3DSurface8** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide || ms != D3DMULTISAMPLE_NONE ||
      !FormatSupported(format, D3DUSAGE_RENDERTARGET, D3DRTYPE_SURFACE))
    return D3DERR_INVALIDCALL;
  return Allocate(surface, [&] {
    return new Surface(link_, format, width, height, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET, nullptr, lockable != 0, true);
  });
}

HRESULT Device::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE ms,
                                          IDirect3DSurface8** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide || ms != D3DMULTISAMPLE_NONE ||
      !FormatSupported(format, D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE))
    return D3DERR_INVALIDCALL;
  return Allocate(surface, [&] {
    return new Surface(link_, format, width, height, D3DPOOL_DEFAULT, D3DUSAGE_DEPTHSTENCIL, nullptr,
                       format == D3DFMT_D16_LOCKABLE, true);
  });
}

HRESULT Device::CreateImageSurface(UINT width, UINT height, D3DFORMAT format, IDirect3DSurface8** surface) {
  if (!surface) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (width == 0 || height == 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide || !FormatSupported(format, 0, D3DRTYPE_SURFACE))
    return D3DERR_INVALIDCALL;
  return Allocate(surface, [&] { return new Surface(link_, format, width, height, D3DPOOL_SYSTEMMEM, 0, nullptr, true, false); });
}

HRESULT Device::CopyRects(IDirect3DSurface8* source, const RECT* sourceRects, UINT count, IDirect3DSurface8* dest,
                          const POINT* destPoints) {
  Surface* src = AsSurface(source);
  Surface* dst = AsSurface(dest);
  if (!src || !dst) return D3DERR_INVALIDCALL;
  if (src->Format() != dst->Format() || IsDepthFormat(src->Format())) return D3DERR_INVALIDCALL;
  const RECT whole{0, 0, src->Width(), src->Height()};
  const UINT n = sourceRects ? count : 1;
  if (sourceRects && count == 0) return D3DERR_INVALIDCALL;
  // Every rectangle is checked before anything is copied, so a bad call changes nothing.
  for (UINT i = 0; i < n; ++i) {
    const RECT r = sourceRects ? sourceRects[i] : whole;
    const POINT p = destPoints ? destPoints[i] : POINT{r.left, r.top};
    if (r.left < 0 || r.top < 0 || r.right > src->Width() || r.bottom > src->Height() || r.left >= r.right ||
        r.top >= r.bottom)
      return D3DERR_INVALIDCALL;
    if (p.x < 0 || p.y < 0 || p.x + (r.right - r.left) > dst->Width() || p.y + (r.bottom - r.top) > dst->Height())
      return D3DERR_INVALIDCALL;
  }
  if (ShouldFail("CopyRects")) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  FlushDraws();
  repeat_.Touch();
  // The same format both sides: copied alpha bytes are all 0xFF only when the source's are.
  if (!src->AlphaOpaque()) dst->ForgetAlphaOpaque();
  dst->Opacity()->Forget();
  const int bpp = BytesPerPixel(src->Format());
  for (UINT i = 0; i < n; ++i) {
    const RECT r = sourceRects ? sourceRects[i] : whole;
    const POINT p = destPoints ? destPoints[i] : POINT{r.left, r.top};
    const size_t bytes = static_cast<size_t>(r.right - r.left) * bpp;
    const int rows = r.bottom - r.top;
    // Overlapping copies within one surface walk rows in the safe direction.
    const bool upward = src == dst && p.y > r.top;
    for (int k = 0; k < rows; ++k) {
      const int row = upward ? rows - 1 - k : k;
      std::memmove(dst->Bits() + static_cast<ptrdiff_t>(p.y + row) * dst->Pitch() + p.x * bpp,
                   src->Bits() + static_cast<ptrdiff_t>(r.top + row) * src->Pitch() + r.left * bpp, bytes);
    }
  }
  return D3D_OK;
}

HRESULT Device::SetRenderTarget(IDirect3DSurface8* target, IDirect3DSurface8* depth) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Surface* colour = target ? AsSurface(target) : renderTarget_;
  if (!colour || !colour->IsRenderTarget() || BytesPerPixel(colour->Format()) < 2) return D3DERR_INVALIDCALL;
  Surface* z = depth ? AsSurface(depth) : nullptr;
  if (depth && (!z || !IsDepthFormat(z->Format()))) return D3DERR_INVALIDCALL;
  // A depth surface must cover its render target.
  if (z && (z->Width() < colour->Width() || z->Height() < colour->Height())) return D3DERR_INVALIDCALL;
  if (colour != renderTarget_) FlushDraws();
  colour->AddRef();
  if (renderTarget_) renderTarget_->Release();
  renderTarget_ = colour;
  if (z) z->AddRef();
  if (depth_) depth_->Release();
  depth_ = z;
  viewport_ = {0, 0, static_cast<DWORD>(colour->Width()), static_cast<DWORD>(colour->Height()), 0.0f, 1.0f};
  return D3D_OK;
}

HRESULT Device::GetRenderTarget(IDirect3DSurface8** target) {
  if (!target) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *target = renderTarget_;
  renderTarget_->AddRef();
  return D3D_OK;
}

HRESULT Device::GetDepthStencilSurface(IDirect3DSurface8** depth) {
  if (!depth) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *depth = depth_;
  if (!depth_) return D3DERR_NOTFOUND;
  depth_->AddRef();
  return D3D_OK;
}

// ----------------------------------------------------------------------------------------------------
// Frame and state.

HRESULT Device::BeginScene() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

HRESULT Device::EndScene() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  // A scene's draws are done when it ends: a frame's time is its own, and nothing is held across frames.
  FlushDraws();
  return D3D_OK;
}

RECT Device::Scissor() const {
  // The viewport clipped to the render target; an empty result draws nothing.
  RECT r;
  r.left = static_cast<LONG>(std::min<DWORD>(viewport_.X, 1u << 30));
  r.top = static_cast<LONG>(std::min<DWORD>(viewport_.Y, 1u << 30));
  r.right = static_cast<LONG>(std::min<uint64_t>(static_cast<uint64_t>(viewport_.X) + viewport_.Width, 1u << 30));
  r.bottom = static_cast<LONG>(std::min<uint64_t>(static_cast<uint64_t>(viewport_.Y) + viewport_.Height, 1u << 30));
  r.right = std::min<LONG>(r.right, renderTarget_->Width());
  r.bottom = std::min<LONG>(r.bottom, renderTarget_->Height());
  return r;
}

HRESULT Device::Clear(DWORD count, const RECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!(flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL))) return D3DERR_INVALIDCALL;
  if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !depth_) return D3DERR_INVALIDCALL;
  if (!(flags & D3DCLEAR_TARGET)) return D3D_OK;
  FlushDraws();
  const RECT vp = Scissor();
  const RasterTarget target = renderTarget_->Target();
  const bool backBuffer = renderTarget_ == backBuffer_;
  if (!backBuffer) repeat_.Touch();  // a texture's pixels change
  auto fill = [&](RECT r) {
    r.left = std::max(r.left, vp.left);
    r.top = std::max(r.top, vp.top);
    r.right = std::min(r.right, vp.right);
    r.bottom = std::min(r.bottom, vp.bottom);
    if (r.left >= r.right || r.top >= r.bottom) return;
    if (backBuffer) {
      repeat_.Fill(r, color);
    } else {
      renderTarget_->MapFreshRows(r.top, r.bottom);
      FillRect(target, r, color);
    }
  };
  if (count == 0 || !rects)
    fill(vp);
  else
    for (DWORD i = 0; i < count; ++i) fill(rects[i]);
  return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  transforms_[state] = *matrix;
  return D3D_OK;
}

HRESULT Device::GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) {
  if (!matrix) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = transforms_.find(state);
  *matrix = it == transforms_.end() ? Identity() : it->second;
  return D3D_OK;
}

HRESULT Device::SetViewport(const D3DVIEWPORT8* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  viewport_ = *viewport;
  return D3D_OK;
}

HRESULT Device::GetViewport(D3DVIEWPORT8* viewport) {
  if (!viewport) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *viewport = viewport_;
  return D3D_OK;
}

HRESULT Device::SetMaterial(const D3DMATERIAL8* material) {
  if (!material) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  material_ = *material;
  return D3D_OK;
}

HRESULT Device::GetMaterial(D3DMATERIAL8* material) {
  if (!material) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *material = material_;
  return D3D_OK;
}

HRESULT Device::SetLight(DWORD index, const D3DLIGHT8* light) {
  if (!light) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = lights_.find(index);
  const BOOL enabled = it == lights_.end() ? FALSE : it->second.second;
  lights_[index] = {*light, enabled};
  return D3D_OK;
}

HRESULT Device::GetLight(DWORD index, D3DLIGHT8* light) {
  if (!light) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = lights_.find(index);
  if (it == lights_.end()) return D3DERR_INVALIDCALL;
  *light = it->second.first;
  return D3D_OK;
}

HRESULT Device::LightEnable(DWORD index, BOOL enable) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = lights_.find(index);
  if (it == lights_.end()) {
    // Enabling a light never set gives it Direct3D's default light (a white directional one).
    D3DLIGHT8 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    it = lights_.emplace(index, std::make_pair(light, FALSE)).first;
  }
  it->second.second = enable ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT Device::GetLightEnable(DWORD index, BOOL* enable) {
  if (!enable) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  auto it = lights_.find(index);
  if (it == lights_.end()) return D3DERR_INVALIDCALL;
  *enable = it->second.second;
  return D3D_OK;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
  if (state >= D3DRS_LAST) return D3DERR_INVALIDCALL;
  // The engine sends every state before every draw, most of them as they already are (see LoadState).
  if (LoadState(renderStates_[state]) == value) return D3D_OK;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  StoreState(renderStates_[state], value);
  return D3D_OK;
}

HRESULT Device::GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) {
  if (state >= D3DRS_LAST || !value) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *value = renderStates_[state];
  return D3D_OK;
}

HRESULT Device::GetTexture(DWORD stage, IDirect3DBaseTexture8** texture) {
  if (stage >= kMaxStages || !texture) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *texture = textures_[stage];
  if (*texture) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT Device::SetTexture(DWORD stage, IDirect3DBaseTexture8* texture) {
  if (stage >= kMaxStages) return D3DERR_INVALIDCALL;
  if (texture && !AsTexture(texture)) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Held draws keep what they sample (the engine unbinds after every draw and binds again before the next):
  // a texture they read is drawn from before it is locked, copied into, drawn into or destroyed.
  if (texture) texture->AddRef();
  if (textures_[stage]) textures_[stage]->Release();
  textures_[stage] = texture;
  return D3D_OK;
}

HRESULT Device::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  if (stage >= kMaxStages || type >= D3DTSS_LAST || !value) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *value = stageStates_[stage][type];
  return D3D_OK;
}

HRESULT Device::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  if (stage >= kMaxStages || type >= D3DTSS_LAST) return D3DERR_INVALIDCALL;
  if (LoadState(stageStates_[stage][type]) == value) return D3D_OK;  // as SetRenderState
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  StoreState(stageStates_[stage][type], value);
  return D3D_OK;
}

// ----------------------------------------------------------------------------------------------------
// Shaders.

HRESULT Device::CreateVertexShader(const DWORD* declaration, const DWORD* function, DWORD* handle, DWORD usage) {
  if (!declaration || !handle) return D3DERR_INVALIDCALL;
  *handle = 0;
  // Shaders without a function (declaration-only, fixed-function) are not run by this device.
  if (!function) return D3DERR_INVALIDCALL;
  auto shader = std::make_unique<VertexShader>();
  UINT offset = 0;
  bool stream = false;
  for (int i = 0; i < 64; ++i) {
    const DWORD token = declaration[i];
    if (token == D3DVSD_END()) {
      if (!stream || shader->elements.empty()) return D3DERR_INVALIDCALL;
      std::string error;
      if (!DecodeShader(function, false, &shader->program, &error)) return D3DERR_INVALIDCALL;
      const DWORD version = (shader->program.major << 8) | shader->program.minor;
      if (version > (GetProfile().vertexShaderVersion & 0xFFFF)) return D3DERR_INVALIDCALL;
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      const DWORD h = nextVertexShader_++ * 2 + 1;  // odd: never an FVF code
      vertexShaders_[h] = std::move(shader);
      *handle = h;
      return D3D_OK;
    }
    const DWORD kind = token >> 29;
    if (kind == 1) {  // stream selector: only stream 0 is read
      if ((token & 0xF) != 0) return D3DERR_INVALIDCALL;
      stream = true;
    } else if (kind == 2 && !(token & 0x10000000u)) {  // register load
      const DWORD type = (token >> 16) & 0xF;
      const DWORD reg = token & 0x1F;
      static const UINT kSizes[] = {4, 8, 12, 16, 4};
      if (type > D3DVSDT_D3DCOLOR || reg >= 16) return D3DERR_INVALIDCALL;
      shader->elements.push_back({reg, type, offset});
      offset += kSizes[type];
    } else if (kind == 2) {  // skip of some DWORDs
      offset += 4 * ((token >> 16) & 0xF);
    } else if (kind != 0) {
      return D3DERR_INVALIDCALL;
    }
  }
  return D3DERR_INVALIDCALL;
}

HRESULT Device::SetVertexShader(DWORD handleOrFvf) {
  if (handleOrFvf == 0) return D3DERR_INVALIDCALL;
  // As SetRenderState: the engine sets its vertex format before every draw. A shader handle in use is one
  // that lives (deleting it resets the one in use).
  if (LoadState(vertexShader_) == handleOrFvf) return D3D_OK;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if ((handleOrFvf & 1) && !vertexShaders_.count(handleOrFvf)) return D3DERR_INVALIDCALL;
  StoreState(vertexShader_, handleOrFvf);
  return D3D_OK;
}

HRESULT Device::GetVertexShader(DWORD* handle) {
  if (!handle) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *handle = vertexShader_;
  return D3D_OK;
}

HRESULT Device::DeleteVertexShader(DWORD handle) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!vertexShaders_.erase(handle)) return D3DERR_INVALIDCALL;
  if (vertexShader_ == handle) StoreState(vertexShader_, 0);
  return D3D_OK;
}

HRESULT Device::SetVertexShaderConstant(DWORD reg, const void* data, DWORD count) {
  if (!data || reg >= 96 || count > 96 - reg) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::memcpy(vsConst_[reg], data, count * 16);
  return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) {
  if (stream != 0) return D3DERR_INVALIDCALL;
  VertexBuffer* vb = buffer ? AsVertexBuffer(buffer) : nullptr;
  if (buffer && !vb) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (vb) vb->AddRef();
  if (stream_) stream_->Release();
  stream_ = vb;
  streamStride_ = vb ? stride : 0;
  return D3D_OK;
}

HRESULT Device::GetStreamSource(UINT stream, IDirect3DVertexBuffer8** buffer, UINT* stride) {
  if (stream != 0 || !buffer || !stride) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *buffer = stream_;
  if (stream_) stream_->AddRef();
  *stride = streamStride_;
  return D3D_OK;
}

HRESULT Device::CreatePixelShader(const DWORD* function, DWORD* handle) {
  if (!function || !handle) return D3DERR_INVALIDCALL;
  *handle = 0;
  auto program = std::make_unique<ShaderProgram>();
  std::string error;
  if (!DecodeShader(function, true, program.get(), &error)) return D3DERR_INVALIDCALL;
  const DWORD version = (program->major << 8) | program->minor;
  if (version > (GetProfile().pixelShaderVersion & 0xFFFF)) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  const DWORD h = nextPixelShader_++;
  pixelShaders_[h] = std::move(program);
  *handle = h;
  return D3D_OK;
}

HRESULT Device::SetPixelShader(DWORD handle) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (handle != 0 && !pixelShaders_.count(handle)) return D3DERR_INVALIDCALL;
  pixelShader_ = handle;
  return D3D_OK;
}

HRESULT Device::GetPixelShader(DWORD* handle) {
  if (!handle) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *handle = pixelShader_;
  return D3D_OK;
}

HRESULT Device::DeletePixelShader(DWORD handle) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  FlushDraws();
  repeat_.Touch();  // held draws may run it
  if (!pixelShaders_.erase(handle)) return D3DERR_INVALIDCALL;
  if (pixelShader_ == handle) pixelShader_ = 0;
  return D3D_OK;
}

HRESULT Device::SetPixelShaderConstant(DWORD reg, const void* data, DWORD count) {
  if (!data || reg >= 8 || count > 8 - reg) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  std::memcpy(psConst_[reg], data, count * 16);
  return D3D_OK;
}

// ----------------------------------------------------------------------------------------------------
// Drawing.

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (!stream_ || streamStride_ == 0) return D3DERR_INVALIDCALL;
  const size_t offset = static_cast<size_t>(startVertex) * streamStride_;
  if (offset > stream_->Length()) return D3DERR_INVALIDCALL;
  try {
    return Draw(type, primitiveCount, stream_->Data() + offset, stream_->Length() - offset, streamStride_);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Device::DrawPrimitiveUP(D3DPRIMITIVETYPE type, UINT primitiveCount, const void* vertices, UINT stride) {
  if (!vertices) return D3DERR_INVALIDCALL;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  try {
    return Draw(type, primitiveCount, static_cast<const uint8_t*>(vertices), SIZE_MAX, stride);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Device::BuildRasterState(RasterState* s) {
  s->target = renderTarget_->Target();
  s->scissor = Scissor();
  s->cullMode = renderStates_[D3DRS_CULLMODE];
  s->blend = renderStates_[D3DRS_ALPHABLENDENABLE] != 0;
  s->srcBlend = renderStates_[D3DRS_SRCBLEND];
  s->destBlend = renderStates_[D3DRS_DESTBLEND];
  s->alphaTest = renderStates_[D3DRS_ALPHATESTENABLE] != 0;
  s->alphaFunc = renderStates_[D3DRS_ALPHAFUNC];
  s->alphaRef = renderStates_[D3DRS_ALPHAREF];
  s->textureFactor = renderStates_[D3DRS_TEXTUREFACTOR];
  for (int i = 0; i < kMaxStages; ++i) {
    const DWORD* st = stageStates_[i];
    s->stages[i] = {st[D3DTSS_COLOROP],       st[D3DTSS_COLORARG1], st[D3DTSS_COLORARG2], st[D3DTSS_ALPHAOP],
                    st[D3DTSS_ALPHAARG1],     st[D3DTSS_ALPHAARG2], st[D3DTSS_TEXCOORDINDEX], st[D3DTSS_ADDRESSU],
                    st[D3DTSS_ADDRESSV],      st[D3DTSS_MAGFILTER], st[D3DTSS_MINFILTER], st[D3DTSS_BORDERCOLOR]};
    Texture* t = textures_[i] ? AsTexture(textures_[i]) : nullptr;
    Surface* level = t ? t->Level(0) : nullptr;
    if (level)
      s->textures[i] = {level->Bits(), level->Width(), level->Height(), level->Pitch(), level->Format(), level->Opacity()};
  }
  s->pixelShader = nullptr;
  if (pixelShader_) {
    s->pixelShader = pixelShaders_.at(pixelShader_).get();
    std::memcpy(s->psConst, psConst_, sizeof(psConst_));
  }
  return ValidateRasterState(*s);
}

HRESULT Device::Draw(D3DPRIMITIVETYPE type, UINT primitiveCount, const uint8_t* data, size_t available, UINT stride) {
  if (type != D3DPT_TRIANGLELIST && type != D3DPT_TRIANGLESTRIP && type != D3DPT_TRIANGLEFAN)
    return D3DERR_INVALIDCALL;  // points and lines are not drawn by this device
  if (primitiveCount == 0) return D3D_OK;
  if (primitiveCount > 0xFFFFF || stride == 0 || stride > 1024 || vertexShader_ == 0) return D3DERR_INVALIDCALL;
  const size_t vertexCount = type == D3DPT_TRIANGLELIST ? 3 * static_cast<size_t>(primitiveCount) : primitiveCount + 2;
  if (available != SIZE_MAX && vertexCount * stride > available) return D3DERR_INVALIDCALL;

  const VertexShader* shader = nullptr;
  FvfLayout fvf;
  if (vertexShader_ & 1) {
    shader = vertexShaders_.at(vertexShader_).get();
    static const UINT kSizes[] = {4, 8, 12, 16, 4};
    for (const VertexElement& e : shader->elements)
      if (e.offset + kSizes[e.type] > stride) return D3DERR_INVALIDCALL;
  } else if (!ParseFvf(vertexShader_, &fvf) || fvf.stride > stride) {
    return D3DERR_INVALIDCALL;
  }
  RasterState state;
  const HRESULT valid = BuildRasterState(&state);
  if (FAILED(valid)) return valid;

  VertexPipeline::Source source;
  source.data = data;
  source.stride = stride;
  source.shader = shader;
  source.fvf = fvf;
  if (!shader && !fvf.pretransformed) {
    D3DMATRIX world, view, projection;
    GetTransform(D3DTS_WORLD, &world);
    GetTransform(D3DTS_VIEW, &view);
    GetTransform(D3DTS_PROJECTION, &projection);
    source.worldViewProjection = Multiply(Multiply(world, view), projection);
  }
  source.constants = vsConst_;
  source.viewport = viewport_;
  pipeline_.Run(type, primitiveCount, source);
  Rasterize(state, pipeline_.Vertices(), pipeline_.VertexCount(), pipeline_.Triangles());
  return D3D_OK;
}

void Device::Rasterize(const RasterState& state, const RasterVertex* vertices, size_t vertexCount,
                       const std::vector<uint32_t>& indices) {
  const int triangles = static_cast<int>(indices.size() / 3);
  if (renderTarget_ == backBuffer_) {
    repeat_.Draw(state, vertices, vertexCount, indices.data(), triangles);
    return;
  }
  repeat_.Touch();  // a texture's pixels change
  Submit(state, vertices, indices.data(), triangles);
}

void Device::DrawPendingFrame() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  repeat_.DrawPending();
}

// Held draws are bounded, so that a frame of many small draws into one target keeps its memory small.
constexpr size_t kMaxHeldDraws = 256;

void Device::Submit(const RasterState& state, const RasterVertex* vertices, const uint32_t* indices,
                    int triangleCount) {
  if (!held_.Accepts(state) || held_.Size() >= kMaxHeldDraws) FlushDraws();
  held_.Add(state, vertices, indices, triangleCount);
  link_->drawsHeld.store(!held_.Empty());
}

void Device::FlushDraws() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (held_.Empty()) return;
  platform::g_heldBatchesDrawn.fetch_add(1, std::memory_order_relaxed);
  held_.Flush();
  platform::g_heldBytesKept.store(held_.KeptTriangleBytes(), std::memory_order_relaxed);
  link_->drawsHeld.store(false);
}

void Device::FlushDrawsTouching(const uint8_t* bits) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (held_.Touches(bits)) FlushDraws();
}

}  // namespace platform::d3d8
