#include "graphics/transition/transiter3d.h"

#include <new>
#include <vector>

#include "base/auxiliary/debug_print.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_pool_texture.h"
#include "graphics/graphics3d/texture_single_in_d3d_wrapper_non_owner.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

using Auxiliary::DebugPrint;

namespace {

// The side a single render texture must reach to hold any screen.
constexpr int kWholeScreenTexture = 1024;
// Format code of the back buffer's own format.
constexpr D3DFORMAT kBackBufferFormat = 103;
constexpr DWORD kSceneClear = 0xFF000000;

bool RunTransition(ITrans3DBase* trans, CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t p) {
  switch (trans->GetType()) {
    case kTrans3DTypeNone: return trans->Draw(device, p);
    case kTrans3DTypeOld: return trans->DrawOld(device, oldScene, p);
    case kTrans3DTypeNew: return trans->DrawNew(device, newScene, p);
    case kTrans3DTypeBoth: return trans->DrawBoth(device, oldScene, newScene, p);
    default: return false;
  }
}

}  // namespace

// ---- CTransiter3D --------------------------------------------------------------------------------------

CTransiter3D::CTransiter3D() {
  const CD3DDeviceCaps* caps = GetD3DDeviceCaps();
  const bool whole = caps != nullptr && caps->GetMaxTextureWidth() >= kWholeScreenTexture &&
                     caps->GetMaxTextureHeight() >= kWholeScreenTexture;
  if (whole)
    m_pInner.reset(new (std::nothrow) CTransiter3DInner2());
  else
    m_pInner.reset(new (std::nothrow) CTransiter3DInner1());
}

void CTransiter3D::SetFactory(ITrans3DFactory* factory) {
  if (m_pInner) m_pInner->SetFactory(factory);
}
bool CTransiter3D::Create(int32_t id) { return m_pInner && m_pInner->Create(id); }
void CTransiter3D::Release() {
  if (m_pInner) m_pInner->Release();
}
bool CTransiter3D::IsActive() { return m_pInner && m_pInner->IsActive(); }
bool CTransiter3D::BeginOldScene() { return m_pInner && m_pInner->BeginOldScene(); }
bool CTransiter3D::EndOldScene() { return m_pInner && m_pInner->EndOldScene(); }
bool CTransiter3D::BeginNewScene() { return m_pInner && m_pInner->BeginNewScene(); }
bool CTransiter3D::EndNewScene() { return m_pInner && m_pInner->EndNewScene(); }
bool CTransiter3D::Draw(int32_t progress) { return m_pInner && m_pInner->Draw(progress); }
void CTransiter3D::PrepareSceneTextures(int count) {
  if (auto* whole = dynamic_cast<CTransiter3DInner2*>(m_pInner.get())) whole->PrepareSceneTextures(count);
}

// ---- CTransiter3DInner1 --------------------------------------------------------------------------------

CTransiter3DInner1::CTransiter3DInner1() { Register(); }

CTransiter3DInner1::~CTransiter3DInner1() {
  Unregister();
  Release();
}

bool CTransiter3DInner1::Create(int32_t id) {
  Release();
  if (m_pFactory == nullptr) return false;
  m_pTrans = m_pFactory->Create(id);
  m_Id = id;
  if (m_pTrans == nullptr) return false;
  const int32_t type = m_pTrans->GetType();
  if (type == kTrans3DTypeNone) return true;
  CD3DDevice* device = GetD3DDevice();
  int width = 0, height = 0;
  D3DFORMAT format = 0;
  if (device != nullptr) {
    device->GetScreenSize(width, height);
    format = device->GetBackBufferFormat();
  }
  bool ok = device != nullptr && m_OldScene.Create(width, height, format, D3DPOOL_DEFAULT, false);
  if (ok && type != kTrans3DTypeOld) ok = m_NewScene.Create(width, height, format, D3DPOOL_DEFAULT, false);
  if (!ok) {
    DebugPrint("CTransiter3DInner1::Create() レンダリングテクスチャ作成失敗");
    Release();
    return false;
  }
  return true;
}

void CTransiter3DInner1::Release() {
  m_OldScene.Release();
  m_NewScene.Release();
  if (m_pFactory != nullptr) m_pFactory->Release(m_pTrans);
  m_Id = 0;
  m_pTrans = nullptr;
  m_bRestore = false;
}

bool CTransiter3DInner1::_CopyRenderTarget(CTextureMulti* scene) {
  CD3DDevice* device = GetD3DDevice();
  if (device == nullptr) return false;
  CD3DSurface target;
  if (!target.Attach(device->GetRenderTargetSurface())) return false;
  const SIZE size = target.GetSize();
  return scene->CopyFromD3DSurface(&target, 0, 0, 0, 0, size.cx, size.cy);
}

bool CTransiter3DInner1::EndOldScene() {
  if (!IsActive()) return false;
  if (m_pTrans->GetType() == kTrans3DTypeNone) return true;
  return _CopyRenderTarget(&m_OldScene);
}

bool CTransiter3DInner1::EndNewScene() {
  if (!IsActive()) return true;
  const int32_t type = m_pTrans->GetType();
  if (type == kTrans3DTypeNew || type == kTrans3DTypeBoth) return _CopyRenderTarget(&m_NewScene);
  return true;
}

bool CTransiter3DInner1::Draw(int32_t progress) {
  if (!IsActive()) return true;
  CD3DDevice* device = GetD3DDevice();
  // The back buffer holds the new scene: a type-2 transition draws over the old one, so it goes back first.
  if (m_pTrans->GetType() == kTrans3DTypeNew) m_OldScene.Draw(0.0f, 0.0f, 0xFFFFFFFF);
  return RunTransition(m_pTrans, device, &m_OldScene, &m_NewScene, progress);
}

void CTransiter3DInner1::ReleaseResource() {
  if (!IsActive()) return;
  const int32_t id = m_Id;
  Release();
  m_RestoreId = id;
  m_bRestore = true;
}

void CTransiter3DInner1::RestoreResource() {
  if (m_bRestore) Create(m_RestoreId);
}

// ---- CTransiter3DInner2 --------------------------------------------------------------------------------

CTransiter3DInner2::CTransiter3DInner2() { Register(); }

CTransiter3DInner2::~CTransiter3DInner2() {
  Unregister();
  Release();
}

CD3DPoolTexture* CTransiter3DInner2::_TakeSceneTexture(CD3DDevice* device, int width, int height) {
  CD3DPoolTexture* texture = device->CreatePoolTexture(width, height, kBackBufferFormat, true);
  // Right after a device reset the pool may hand out a kept texture whose memory its own restore has not
  // rebuilt yet (the restore registry runs in registration order); it is rebuilt here instead.
  if (texture != nullptr && !texture->IsValid()) texture->RestoreResource();
  if (texture != nullptr && !texture->IsValid()) {
    device->ReleasePoolTexture(texture);
    return nullptr;
  }
  return texture;
}

bool CTransiter3DInner2::Create(int32_t id) {
  Release();
  if (m_pFactory == nullptr) return false;
  m_pTrans = m_pFactory->Create(id);
  m_Id = id;
  if (m_pTrans == nullptr) return false;
  const int32_t type = m_pTrans->GetType();
  if (type == kTrans3DTypeNone) return true;
  CD3DDevice* device = GetD3DDevice();
  int width = 0, height = 0;
  if (device != nullptr) device->GetScreenSize(width, height);
  bool ok = device != nullptr;
  // A type-3 transition asks for both textures before it reports a failure.
  if (ok && (type == kTrans3DTypeOld || type == kTrans3DTypeBoth)) {
    m_pOldScene = _TakeSceneTexture(device, width, height);
    ok = m_pOldScene != nullptr;
  }
  if (device != nullptr && (type == kTrans3DTypeNew || type == kTrans3DTypeBoth)) {
    m_pNewScene = _TakeSceneTexture(device, width, height);
    ok = ok && m_pNewScene != nullptr;
  }
  if (!ok) {
    DebugPrint("CTransiter3DInner2::Create() レンダリングテクスチャ作成失敗");
    Release();
    return false;
  }
  CD3DSurface deviceDepth;
  if (deviceDepth.Attach(device->GetRenderZBufferSurface())) {
    // At the texture's real size, which may exceed the screen: a depth surface must cover its target.
    const CD3DPoolTexture* sized = m_pOldScene != nullptr ? m_pOldScene : m_pNewScene;
    const SIZE size = sized->GetTextureSize();
    if (!m_OwnDepth.CreateDepthStencil(size.cx, size.cy, static_cast<D3DFORMAT>(deviceDepth.GetFormat()))) {
      DebugPrint("CTransiter3DInner2::Create() ZBuffer作成に失敗");
      Release();
      return false;
    }
  }
  return true;
}

void CTransiter3DInner2::PrepareSceneTextures(int count) {
  CD3DDevice* device = GetD3DDevice();
  if (device == nullptr || IsActive() || count <= 0) return;
  int width = 0, height = 0;
  device->GetScreenSize(width, height);
  std::vector<CD3DPoolTexture*> taken;
  for (int i = 0; i < count; ++i) {
    CD3DPoolTexture* texture = _TakeSceneTexture(device, width, height);
    if (texture == nullptr) break;
    taken.push_back(texture);
  }
  if (!taken.empty() && _SaveRenderTarget()) {
    // Each is cleared as it is set, over the screen-sized part a transition draws.
    for (CD3DPoolTexture* texture : taken) _SetSceneTarget(texture);
    _RestoreRenderTarget();
  }
  m_SavedTarget.Release();
  m_SavedDepth.Release();
  for (CD3DPoolTexture* texture : taken) device->ReleasePoolTexture(texture);
}

bool CTransiter3DInner2::_SaveRenderTarget() {
  CD3DDevice* device = GetD3DDevice();
  if (device == nullptr) return false;
  if (!m_SavedTarget.Attach(device->GetRenderTargetSurface())) return false;
  m_SavedDepth.Attach(device->GetRenderZBufferSurface());
  m_SavedViewport = device->GetViewport();
  return true;
}

bool CTransiter3DInner2::_SetSceneTarget(CD3DPoolTexture* scene) {
  CD3DDevice* device = GetD3DDevice();
  if (device == nullptr || scene == nullptr) return false;
  if (!scene->LockSurface()) return false;
  CD3DSurface* level = scene->GetD3DSurface();
  const bool set = m_OwnDepth.IsValid() ? device->SetRenderTargetAndZBuffer(level, &m_OwnDepth)
                                        : device->SetRenderTarget(level);
  scene->UnlockSurface();
  if (!set) return false;
  // The screen-sized part of the texture; the rest of a larger texture is never drawn.
  const SIZE size = scene->GetSize();
  CD3DViewport viewport;
  viewport.SetPosition(0, 0);
  viewport.Width = static_cast<DWORD>(size.cx);
  viewport.Height = static_cast<DWORD>(size.cy);
  viewport.SetZRange(0.0f, 1.0f);
  if (!device->SetViewport(&viewport)) return false;
  device->ClearTarget(kSceneClear);
  return true;
}

bool CTransiter3DInner2::_RestoreRenderTarget() {
  CD3DDevice* device = GetD3DDevice();
  if (device == nullptr) return false;
  bool ok;
  if (m_SavedTarget.IsValid()) {
    ok = m_SavedDepth.IsValid() ? device->SetRenderTargetAndZBuffer(&m_SavedTarget, &m_SavedDepth)
                                : device->SetRenderTarget(&m_SavedTarget);
    ok = ok && device->SetViewport(&m_SavedViewport);
  } else {
    ok = device->DefaultRenderTargetAndZBuffer() && device->DefaultViewport();
  }
  // A failed restore keeps what it saved, so a later Release tries again.
  if (!ok) return false;
  m_SavedTarget.Release();
  m_SavedDepth.Release();
  return true;
}

bool CTransiter3DInner2::BeginOldScene() {
  if (!IsActive()) return false;
  m_bOldRedirected = true;
  const int32_t type = m_pTrans->GetType();
  if (type == kTrans3DTypeOld || type == kTrans3DTypeBoth) return _SaveRenderTarget() && _SetOldSceneTarget();
  return true;
}

bool CTransiter3DInner2::EndOldScene() {
  m_bOldRedirected = false;
  if (!IsActive()) return false;
  // A type-3 transition keeps the redirection until the new scene takes it over.
  if (m_pTrans->GetType() == kTrans3DTypeOld) return _RestoreRenderTarget();
  return true;
}

bool CTransiter3DInner2::BeginNewScene() {
  if (!IsActive()) return true;
  m_bNewRedirected = true;
  const int32_t type = m_pTrans->GetType();
  if (type == kTrans3DTypeNew) return _SaveRenderTarget() && _SetNewSceneTarget();
  if (type == kTrans3DTypeBoth) return _SetNewSceneTarget();
  return true;
}

bool CTransiter3DInner2::EndNewScene() {
  m_bNewRedirected = false;
  if (!IsActive()) return true;
  const int32_t type = m_pTrans->GetType();
  if (type == kTrans3DTypeNew || type == kTrans3DTypeBoth) return _RestoreRenderTarget();
  return true;
}

bool CTransiter3DInner2::Draw(int32_t progress) {
  if (!IsActive()) return true;
  CTextureSingleInD3DWrapperNonOwner oldScene, newScene;
  oldScene.Attach(m_pOldScene);
  newScene.Attach(m_pNewScene);
  return RunTransition(m_pTrans, GetD3DDevice(), &oldScene, &newScene, progress);
}

void CTransiter3DInner2::Release() {
  if (m_bOldRedirected || m_bNewRedirected) {
    _RestoreRenderTarget();
    m_bOldRedirected = m_bNewRedirected = false;
  }
  // The device may already be gone (after the window's resources were finalised).
  if (CD3DDevice* device = GetD3DDevice()) {
    if (m_pOldScene != nullptr) device->ReleasePoolTexture(m_pOldScene);
    if (m_pNewScene != nullptr) device->ReleasePoolTexture(m_pNewScene);
  }
  m_SavedTarget.Release();
  m_SavedDepth.Release();
  m_OwnDepth.Release();
  if (m_pFactory != nullptr) m_pFactory->Release(m_pTrans);
  m_Id = 0;
  m_pTrans = nullptr;
  m_pOldScene = m_pNewScene = nullptr;
  m_bRestore = false;
}

void CTransiter3DInner2::ReleaseResource() {
  if (!IsActive()) return;
  const int32_t id = m_Id;
  Release();
  m_RestoreId = id;
  m_bRestore = true;
}

void CTransiter3DInner2::RestoreResource() {
  if (m_bRestore) Create(m_RestoreId);
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
