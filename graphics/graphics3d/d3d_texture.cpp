/*
 * Makes, loads, writes, copies and rebuilds a one-level Direct3D texture. Release is the common
 * reset: creating, loading and restoring all pass through it, so anything that must outlive it is
 * copied out first and put back or set afterwards. Lock and GetSurface are where the pixels are
 * handed out, and both drop m_bAsLoaded and draw a new write stamp; the reading variants put the
 * two back. ReleaseResource uses that mark to decide whether the Direct3D texture itself can be
 * kept through a device reset, and RestoreResource either takes it back or rebuilds from the
 * record in m_Restore.
 */
#include "graphics/graphics3d/d3d_texture.h"

#include <algorithm>
#include <atomic>

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_error_string.h"
#include "graphics/graphics3d/d3d_texture_lock.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

using Auxiliary::DebugPrint;
using Thread::CCriticalLock;

namespace {

constexpr D3DFORMAT kBackBufferFormat = 103;

// Doubles from 1 until n is reached: 256 stays 256, 300 gives 512, and zero or less gives 1. The
// stop at 1 << 30 keeps the shift from overflowing an int, so a larger n gets a result smaller
// than itself.
int PowerOfTwoAtLeast(int n) {
  int p = 1;
  while (p < n && p < (1 << 30)) p <<= 1;
  return p;
}

// Write stamps come from one sequence for every texture of the process (any thread may make or lock one).
uint64_t NextWriteStamp() {
  // The first stamp is 1, so the 0 of a texture never yet made or released matches none handed
  // out. Relaxed order is enough because only the uniqueness of the number matters; it publishes
  // no other data.
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Create passes the answer to the caps check, so that a depth format is asked about as one.
bool IsDepthFormat(D3DFORMAT f) {
  return f == 70 || f == 71 || f == 73 || f == 75 || f == 77 || f == 79 || f == 80;
}

}  // namespace

CD3DTexture::~CD3DTexture() { Release(); }

// The old texture goes first, so a failed call leaves the object empty rather than as it was. The
// size kept in m_Width and m_Height is the one asked for; the allocated one is in m_TextureWidth
// and m_TextureHeight.
bool CD3DTexture::Create(int width, int height, D3DFORMAT format, D3DPOOL pool, bool renderTarget) {
  // Release and the nested Create calls take this lock again, so it has to be re-enterable by the
  // thread that holds it.
  OrderedLock lock(this);
  Release();
  CD3DDevice* device = GetD3DDevice();
  CD3DDeviceCaps* caps = GetD3DDeviceCaps();
  if (device == nullptr || caps == nullptr || width <= 0 || height <= 0) return false;
  // The number as the caller gave it, before 103 is replaced: the managed-pool retry passes it on,
  // so that the retry also notes a back buffer format.
  const D3DFORMAT asked = format;
  bool backBuffer = false;
  if (format == kBackBufferFormat) {
    format = device->GetBackBufferFormat();
    backBuffer = true;
  }
  if (!caps->IsTextureFormat(format, renderTarget, IsDepthFormat(format))) {
    // Runs at most once, since the substitute lies outside 21 to 24. The test is on the asked
    // number, so a 103 that resolved to an unsupported format fails instead of falling back.
    if (asked >= 21 && asked <= 24) return Create(width, height, D3DFMT_A4R4G4B4, pool, renderTarget);
    DebugPrint("CD3DTexture::Create() 対応しないテクスチャフォーマット[%d]", static_cast<int>(asked));
    return false;
  }
  // A 300 x 200 picture gets a 512 x 256 level, or 512 x 512 on a device that takes only square
  // textures. The limits are checked after this rounding, so a picture within them can still be
  // refused.
  int textureWidth = PowerOfTwoAtLeast(width);
  int textureHeight = PowerOfTwoAtLeast(height);
  if (caps->IsSquareTextureOnly()) textureWidth = textureHeight = std::max(textureWidth, textureHeight);
  if (textureWidth > caps->GetMaxTextureWidth() || textureHeight > caps->GetMaxTextureHeight()) {
    DebugPrint("CD3DTexture::Create() テクスチャサイズオーバー [作成サイズ:%d,%d][最大サイズ:%d,%d]", width, height,
               caps->GetMaxTextureWidth(), caps->GetMaxTextureHeight());
    return false;
  }
  m_pTexture = device->CreateTexture(static_cast<UINT>(textureWidth), static_cast<UINT>(textureHeight), 1, format,
                                     pool, renderTarget, false);
  if (m_pTexture == nullptr) {
    Release();
    if (pool != D3DPOOL_DEFAULT) return false;
    // The retry asks for the managed pool, so a second refusal ends at the pool test above and the
    // recursion stops.
    return Create(width, height, asked, D3DPOOL_MANAGED, renderTarget);
  }
  // The members are taken from what the device made, not from the request, so later pool tests and
  // the texture memory count follow the real level.
  const D3DSURFACE_DESC desc = GetDesc();
  m_Format = desc.Format;
  m_Pool = desc.Pool;
  m_TextureWidth = static_cast<int>(desc.Width);
  m_TextureHeight = static_cast<int>(desc.Height);
  m_bRenderTarget = renderTarget;
  m_bBackBufferFormat = backBuffer;
  m_Width = width;
  m_Height = height;
  m_bColorKey = false;
  m_WriteStamp = NextWriteStamp();  // a new texture: whatever was noted of the old one no longer holds
  if (IsAutoRestore()) Register();
  caps->AddTextureSize(m_TextureWidth, m_TextureHeight);
  return true;
}

void CD3DTexture::Release() {
  OrderedLock lock(this);
  // Unlocking needs m_pTexture and the lock flags, so it comes before they are cleared; both
  // unlock calls do nothing when no lock is held.
  Unregister();
  Unlock();
  UnlockSurface();
  if (CD3DDevice* device = GetD3DDevice()) {
    // A stage still bound to this object would be left pointing at a texture that is about to go.
    for (DWORD stage = 0; stage < 8; ++stage)
      if (device->GetTexture(stage) == this) device->SetTexture(stage, nullptr);
  }
  if (m_pTexture != nullptr) {
    // Takes back exactly what Create or _TakeBackKept added, so it must run before the sizes are
    // zeroed below.
    if (CD3DDeviceCaps* caps = GetD3DDeviceCaps()) caps->SubTextureSize(m_TextureWidth, m_TextureHeight);
    m_pTexture->Release();
  }
  m_pTexture = nullptr;
  m_WriteStamp = NextWriteStamp();
  // Drops the reference ReleaseResource may have left here. RestoreResource empties m_pKept before
  // calling Release for this reason.
  if (m_pKept != nullptr) m_pKept->Release();
  m_pKept = nullptr;
  m_bAsLoaded = false;
  m_Format = 0;
  m_Pool = 0;
  m_bRenderTarget = m_bLocked = m_bColorKey = m_bSurfaceLocked = m_bBackBufferFormat = m_bAlphaFromBlue = false;
  m_FileName.clear();
  // The restore record is wiped as well: callers that need it copy it before Release, or store it
  // after.
  m_Restore = TextureRestoreInfo{};
  m_Width = m_Height = m_TextureWidth = m_TextureHeight = 0;
  m_LockedPitch = 0;
  m_pLockedBits = nullptr;
}

bool CD3DTexture::Lock() {
  OrderedLock lock(this);
  if (!IsValid() || IsLocked()) return false;
  m_LockedPitch = 0;
  m_pLockedBits = nullptr;
  D3DLOCKED_RECT locked{};
  const HRESULT hr = m_pTexture->LockRect(0, &locked, nullptr, 0);
  // Deliberate: the lock lines print the result as a decimal after a full-width colon, unlike every other
  // failure line (which prints the error's name); they stay as the run log has always shown them.
  if (FAILED(hr)) {
    DebugPrint("CD3DTexture::Lock() LockRect()に失敗[APIReturnValue：%d]", static_cast<int>(hr));
    return false;
  }
  m_LockedPitch = locked.Pitch;
  m_pLockedBits = static_cast<uint8_t*>(locked.pBits);
  m_bLocked = true;
  m_bAsLoaded = false;  // a lock may write
  m_WriteStamp = NextWriteStamp();
  return true;
}

// For reading only: a write made under this lock would leave the stamp unchanged, and a device
// reset could then keep the altered pixels as if they were the file's.
bool CD3DTexture::LockToRead() { return _LockKeepingContent(&CD3DTexture::Lock); }

bool CD3DTexture::_LockKeepingContent(bool (CD3DTexture::*lock)()) {
  OrderedLock held(this);
  // Both values are saved before the lock, which overwrites them, and put back once it has
  // succeeded.
  const bool asLoaded = m_bAsLoaded;
  const uint64_t stamp = m_WriteStamp;
  if (!(this->*lock)()) return false;
  m_bAsLoaded = asLoaded;
  m_WriteStamp = stamp;
  return true;
}

void CD3DTexture::Unlock() {
  OrderedLock lock(this);
  if (!IsValid() || !IsLocked()) return;
  const HRESULT hr = m_pTexture->UnlockRect(0);
  // Deliberate: a decimal after a full-width colon, as the lock line.
  if (FAILED(hr)) DebugPrint("CD3DTexture::Unlock() UnlockRect()に失敗[APIReturnValue：%d]", static_cast<int>(hr));
  // The state is cleared even when UnlockRect fails, so the texture counts as unlocked and the old
  // pointer is no longer handed out.
  m_bLocked = false;
  m_LockedPitch = 0;
  m_pLockedBits = nullptr;
}

// The pointer is good only during the call to `write`, since the pixels are unlocked right after
// it. A texture that is already locked counts as one that cannot be locked.
bool CD3DTexture::WriteLocked(const std::function<void(uint8_t* bits, int32_t pitch)>& write) {
  OrderedLock lock(this);
  if (!Lock()) return false;
  write(m_pLockedBits, m_LockedPitch);
  Unlock();
  return true;
}

IDirect3DSurface8* CD3DTexture::GetSurface() {
  if (!IsValid()) return nullptr;
  // Marked when the surface is handed out, because writes made through it later cannot be seen
  // from here.
  m_bAsLoaded = false;  // the surface may be written to (a copy, a lock, a render target)
  m_WriteStamp = NextWriteStamp();
  IDirect3DSurface8* surface = nullptr;
  const HRESULT hr = m_pTexture->GetSurfaceLevel(0, &surface);
  if (FAILED(hr)) {
    DebugPrint("CD3DTexture::GetSurface() GetSurfaceLevel()に失敗[APIReturnValue:%s]", GetD3DErrorString(hr).c_str());
    return nullptr;
  }
  return surface;
}

D3DSURFACE_DESC CD3DTexture::GetDesc() {
  D3DSURFACE_DESC desc{};
  if (!IsValid()) return desc;
  const HRESULT hr = m_pTexture->GetLevelDesc(0, &desc);
  if (FAILED(hr)) {
    DebugPrint("CD3DTexture::GetDesc() GetLevelDesc()に失敗[APIReturnValue:%s]", GetD3DErrorString(hr).c_str());
    // A failed call may have left part of the description filled; _TakeBackKept relies on zero
    // sizes to recognise failure.
    desc = D3DSURFACE_DESC{};
  }
  return desc;
}

// Holds level 0 in m_Surface until UnlockSurface. It does not nest: a second call fails while the
// first is in force.
bool CD3DTexture::LockSurface() {
  OrderedLock lock(this);
  if (!IsValid() || m_bSurfaceLocked) return false;
  if (m_Surface.Attach(GetSurface())) {
    m_bSurfaceLocked = true;
    return true;
  }
  UnlockSurface();
  return false;
}

bool CD3DTexture::LockSurfaceToRead() { return _LockKeepingContent(&CD3DTexture::LockSurface); }

void CD3DTexture::UnlockSurface() {
  OrderedLock lock(this);
  if (!IsValid() || !m_bSurfaceLocked) return;
  m_Surface.Release();
  m_bSurfaceLocked = false;
}

bool CD3DTexture::CopyFromD3DSurface(CD3DSurface* source, int dx, int dy, int sx, int sy, int width, int height) {
  OrderedLock lock(this);
  if (source == nullptr || !IsValid() || !source->IsValid()) return false;
  if (!LockSurface()) return false;
  const bool ok = m_Surface.CopyFromSurface(source, dx, dy, sx, sy, width, height);
  UnlockSurface();
  return ok;
}

bool CD3DTexture::CopyFromD3DTexture(CD3DTexture* source, int dx, int dy, int sx, int sy, int width, int height) {
  OrderedLock lock(this);
  if (source == nullptr || !IsValid() || !source->IsValid()) return false;
  if (!LockSurface()) return false;
  // The source is locked for reading so that it keeps its own load mark and stamp. Copying a
  // texture onto itself fails here, because its surface is already locked as the destination.
  if (!source->LockSurfaceToRead()) {
    UnlockSurface();
    return false;
  }
  const bool ok = m_Surface.CopyFromSurface(source->GetD3DSurface(), dx, dy, sx, sy, width, height);
  source->UnlockSurface();
  UnlockSurface();
  return ok;
}

bool CD3DTexture::CopyFromSurface(Graphics2D::ISurface* source, int dx, int dy, int sx, int sy, int width,
                                  int height) {
  OrderedLock lock(this);
  if (source == nullptr || !IsValid() || !source->IsValid() || width <= 0 || height <= 0) return false;
  CD3DSurface temporary;
  if (!temporary.Create(width, height, m_Format)) return false;
  // The wanted part is converted into a surface of the texture's own format, starting at 0, 0.
  // With sx 10 and width 20 it reads columns 10 to 29, which is why the second copy starts from 0,
  // 0 and not from sx, sy.
  const bool converted = temporary.CopyFromRect(source, 0, 0, {sx, sy, sx + width, sy + height}, 255);
  return converted && CopyFromD3DSurface(&temporary, dx, dy, 0, 0, width, height);
}

uint32_t CD3DTexture::GetPixel(int32_t x, int32_t y) {
  OrderedLock lock(this);
  // Any lock the base class takes to reach the pixel would count as a write, so the mark and the
  // stamp are saved here and put back after the read.
  const bool asLoaded = m_bAsLoaded;
  const uint64_t stamp = m_WriteStamp;
  const uint32_t pixel = ISurface::GetPixel(x, y);
  m_bAsLoaded = asLoaded;
  m_WriteStamp = stamp;
  return pixel;
}

uint32_t CD3DTexture::GetPixelAlpha(int32_t x, int32_t y) {
  OrderedLock lock(this);
  const bool asLoaded = m_bAsLoaded;
  const uint64_t stamp = m_WriteStamp;
  const uint32_t alpha = ISurface::GetPixelAlpha(x, y);
  m_bAsLoaded = asLoaded;
  m_WriteStamp = stamp;
  return alpha;
}

bool CD3DTexture::Clear() {
  OrderedLock lock(this);
  // The base class clears through a lock, which the default pool does not allow, so that pool goes
  // through Fill and a device copy.
  if (GetPool() != D3DPOOL_DEFAULT) return ISurface::Clear();
  return Fill(0);
}

bool CD3DTexture::Fill(uint32_t color) {
  OrderedLock lock(this);  // the size is read under the lock too: a device reset on another thread clears it
  return FillRect(color, {0, 0, m_TextureWidth, m_TextureHeight});
}

bool CD3DTexture::FillRect(uint32_t color, RECT rect) {
  OrderedLock lock(this);
  if (!IsValid()) return false;
  if (GetPool() != D3DPOOL_DEFAULT) return ISurface::FillRect(color, rect);
  // The default pool cannot be locked: a filled system-memory surface is copied in by the device.
  const LONG left = std::max<LONG>(rect.left, 0);
  const LONG top = std::max<LONG>(rect.top, 0);
  // The rectangle is cut to the allocated level. On a 256-wide texture, -10 to 300 becomes left 0
  // and width 256, while 300 to 400 gives width -44: nothing to fill, which counts as success.
  const LONG width = std::min<LONG>(rect.right, m_TextureWidth) - left;
  const LONG height = std::min<LONG>(rect.bottom, m_TextureHeight) - top;
  if (width <= 0 || height <= 0) return true;
  CD3DSurface temporary;
  if (!temporary.Create(width, height, m_Format)) return false;
  if (!temporary.FillRect(color, {0, 0, width, height})) return false;
  return CopyFromD3DSurface(&temporary, left, top, 0, 0, width, height);
}

// Converts the picture in a temporary surface first, then creates the texture and copies the
// result in, so a picture that cannot be converted never allocates a texture. Any failure leaves
// the object empty.
bool CD3DTexture::_LoadImage(const Graphics2D::IImageFile* picture, D3DFORMAT format, D3DPOOL pool, bool colorKey,
                             bool alphaFromBlue) {
  OrderedLock lock(this);
  // The key is read once the old texture is gone: read before, it comes narrowed to the old format.
  Release();
  const uint32_t key = ISurface::GetColorKey();
  if (GetD3DDevice() == nullptr || picture == nullptr || !picture->IsValid()) return false;
  CD3DSurface temporary;
  temporary.SetColorKey(key);
  const SIZE size = picture->GetSize();
  const bool converted = alphaFromBlue ? temporary.LoadImageAlpha(picture, format)
                                       : temporary.LoadImage(picture, format, colorKey);
  if (!converted ||
      !Create(size.cx, size.cy, format, pool, false) ||
      !CopyFromD3DSurface(&temporary, 0, 0, 0, 0, size.cx, size.cy)) {
    Release();
    return false;
  }
  // Set only after Create, whose Release clears the file name and the key and alpha flags.
  m_FileName = picture->GetFileName();
  m_Width = size.cx;
  m_Height = size.cy;
  if (alphaFromBlue) {
    m_bAlphaFromBlue = true;
  } else {
    m_bColorKey = colorKey;
  }
  // Must follow the copy above, which locks the surface and so clears the mark. The key is noted
  // with it for RestoreResource to compare.
  m_bAsLoaded = true;
  m_LoadedKey = key;
  return true;
}

bool CD3DTexture::LoadImage(const Graphics2D::IImageFile* picture, D3DFORMAT format, D3DPOOL pool, bool colorKey) {
  return _LoadImage(picture, format, pool, colorKey, false);
}

bool CD3DTexture::LoadImageEx(const Graphics2D::IImageFile* picture, D3DFORMAT format, D3DPOOL pool) {
  return _LoadImage(picture, format, pool, false, true);
}

bool CD3DTexture::Load(const char* fileName, D3DFORMAT format, D3DPOOL pool, bool colorKey) {
  OrderedLock lock(this);
  // The texture is emptied before the name is read, so fileName must not point into this texture's
  // own m_FileName.
  Release();
  if (GetD3DDevice() == nullptr) return false;
  Graphics2D::CImageFile picture;
  if (fileName == nullptr || !picture.Open(fileName)) return false;
  if (LoadImage(&picture, format, pool, colorKey)) return true;
  Release();
  return false;
}

bool CD3DTexture::LoadEx(const char* fileName, D3DFORMAT format, D3DPOOL pool) {
  OrderedLock lock(this);
  Release();
  if (GetD3DDevice() == nullptr) return false;
  Graphics2D::CImageFile picture;
  if (fileName == nullptr || !picture.Open(fileName)) return false;
  if (LoadImageEx(&picture, format, pool)) return true;
  Release();
  return false;
}

// Reads the live members, so it has to be called before Release clears them.
TextureRestoreInfo CD3DTexture::_MakeRecord(bool releasedForReset, bool unloaded) const {
  TextureRestoreInfo r;
  r.releasedForReset = releasedForReset;
  r.unloaded = unloaded;
  r.width = m_Width;
  r.height = m_Height;
  // Recorded as 103, not as the resolved format, so a rebuild takes the format the back buffer has
  // by then. The pool below is the actual one: a texture that fell back to the managed pool is
  // rebuilt there.
  r.format = m_bBackBufferFormat ? kBackBufferFormat : static_cast<int>(m_Format);
  r.pool = static_cast<int>(m_Pool);
  r.renderTarget = m_bRenderTarget;
  r.colorKey = m_bColorKey;
  r.fileName = m_FileName;
  r.alphaFromBlue = m_bAlphaFromBlue;
  return r;
}

// Without a file name only an empty texture of the same shape comes back; its pixels are for the
// owner to draw again. The record must be a copy, because Create and the loaders reset m_Restore
// while it is in use.
void CD3DTexture::_Rebuild(const TextureRestoreInfo& r) {
  const D3DFORMAT format = static_cast<D3DFORMAT>(r.format);
  const D3DPOOL pool = static_cast<D3DPOOL>(r.pool);
  if (r.fileName.empty()) {
    Create(r.width, r.height, format, pool, r.renderTarget);
  } else if (r.alphaFromBlue) {
    LoadEx(r.fileName.c_str(), format, pool);
  } else {
    Load(r.fileName.c_str(), format, pool, r.colorKey);
  }
}

void CD3DTexture::ReleaseResource() {
  OrderedLock lock(this);
  // An unloaded texture already holds the record Reload needs; going on would replace it with one
  // made from empty members.
  if (!IsValid() && m_Restore.unloaded) return;
  const TextureRestoreInfo record = _MakeRecord(true, false);
  // Direct3D keeps the pixels of managed and system-memory textures across a Reset; only the default pool
  // must go. So a picture as it came from its file is kept, and the restore takes it back rather than read
  // and decode the file again (every picture of the screen, within one frame). A texture that may have
  // been written since (its restore reloads the file, dropping what was written) rebuilds as before.
  IDirect3DTexture8* kept = nullptr;
  if (IsValid() && m_bAsLoaded && !m_bRenderTarget && !m_FileName.empty() &&
      (m_Pool == D3DPOOL_MANAGED || m_Pool == D3DPOOL_SYSTEMMEM)) {
    kept = m_pTexture;
    // The extra reference keeps the Direct3D texture alive through the Release below, which gives
    // up the one m_pTexture holds.
    kept->AddRef();
  }
  const uint32_t loadedKey = m_LoadedKey;
  Release();
  // Stored after Release, which would otherwise wipe the record and let the kept texture go.
  m_Restore = record;
  m_pKept = kept;
  m_LoadedKey = loadedKey;
}

void CD3DTexture::RestoreResource() {
  OrderedLock lock(this);
  if (!m_Restore.releasedForReset || m_Restore.unloaded) return;
  const TextureRestoreInfo record = m_Restore;
  IDirect3DTexture8* const kept = m_pKept;
  m_pKept = nullptr;  // taken over here: either back in use or let go
  const uint32_t loadedKey = m_LoadedKey;
  Release();
  // The key plane counts only where the picture was cut by it; a key changed since would cut other pixels.
  CD3DDevice* device = GetD3DDevice();
  // Taken back only if the device still vouches for kept resources. A picture cut with one key
  // plane and restored under another is loaded again from its file; without a colour key the
  // planes are not compared.
  if (kept != nullptr && device != nullptr && device->AreKeptResourcesValid() &&
      (!record.colorKey || loadedKey == ISurface::GetColorKey()) && _TakeBackKept(kept, record)) {
    m_LoadedKey = loadedKey;
    return;
  }
  // Not taken back, so the reference is still owned here and has to be given up before the
  // rebuild.
  if (kept != nullptr) kept->Release();
  _Rebuild(record);
}

// Expects an object just emptied by Release. On success the reference in `kept` passes to
// m_pTexture; on failure it stays with the caller.
bool CD3DTexture::_TakeBackKept(IDirect3DTexture8* kept, const TextureRestoreInfo& record) {
  // Set before the check because GetDesc reads the level through m_pTexture, and cleared again on
  // failure so that the reference is not released twice.
  m_pTexture = kept;
  const D3DSURFACE_DESC desc = GetDesc();
  if (desc.Width == 0 || desc.Height == 0) {
    m_pTexture = nullptr;
    return false;
  }
  m_Format = desc.Format;
  m_Pool = desc.Pool;
  m_TextureWidth = static_cast<int>(desc.Width);
  m_TextureHeight = static_cast<int>(desc.Height);
  m_bRenderTarget = false;
  m_bBackBufferFormat = record.format == kBackBufferFormat;
  m_Width = record.width;
  m_Height = record.height;
  m_FileName = record.fileName;
  m_bColorKey = record.colorKey;
  m_bAlphaFromBlue = record.alphaFromBlue;
  m_bAsLoaded = true;
  m_WriteStamp = NextWriteStamp();
  if (IsAutoRestore()) Register();
  // Balances the subtraction Release made when the texture was put aside.
  if (CD3DDeviceCaps* caps = GetD3DDeviceCaps()) caps->AddTextureSize(m_TextureWidth, m_TextureHeight);
  return true;
}

void CD3DTexture::Unload() {
  OrderedLock lock(this);
  if (!IsValid()) return;
  // With releasedForReset false and unloaded true, both reset passes leave the texture alone and
  // only Reload brings it back.
  const TextureRestoreInfo record = _MakeRecord(false, true);
  Release();
  m_Restore = record;
}

void CD3DTexture::Reload() {
  OrderedLock lock(this);
  if (!m_Restore.unloaded) return;
  // Copied because Release wipes m_Restore before _Rebuild reads it.
  const TextureRestoreInfo record = m_Restore;
  Release();
  _Rebuild(record);
}

// The result does not tell whether there was anything to restore or whether the rebuild worked;
// IsValid does tell if a texture is there.
bool CD3DTexture::Restore() {
  RestoreResource();
  return true;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
