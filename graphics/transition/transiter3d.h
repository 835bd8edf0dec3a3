#pragma once
// Turns a transition object into a running scene change. The task container draws the outgoing scene
// between BeginOldScene and EndOldScene, the incoming one between BeginNewScene and EndNewScene, and then
// calls Draw with its counter; the transiter decides where the scenes go (the back buffer or render
// textures), keeps the textures the transition's type needs and hands them to it. Two ways exist: render
// textures straight from the pool when a texture can cover a 1024 x 1024 screen, else copies of the back
// buffer into tiled textures. Both give everything up before a device reset and start the same transition
// again after it.

#include <memory>

#include "graphics/graphics3d/d3d_device_reference.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/d3d_viewport.h"
#include "graphics/graphics3d/restore3d_resource.h"
#include "graphics/graphics3d/texture_multi.h"
#include "graphics/transition/trans3d_base.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DPoolTexture;

class ITransiter3D {
 public:
  virtual void SetFactory(ITrans3DFactory* factory) = 0;
  virtual bool Create(int32_t id) = 0;
  virtual void Release() = 0;
  virtual bool IsActive() = 0;
  virtual bool BeginOldScene() = 0;
  virtual bool EndOldScene() = 0;
  virtual bool BeginNewScene() = 0;
  virtual bool EndNewScene() = 0;
  virtual bool Draw(int32_t progress) = 0;
  virtual ~ITransiter3D() = default;
};

/// Copies of the back buffer into tiled textures, for devices whose textures stay below 1024 on a side.
class CTransiter3DInner1 : public ITransiter3D, public CD3DDeviceReference, public IRestore3DResource {
 public:
  CTransiter3DInner1();
  ~CTransiter3DInner1() override;

  void SetFactory(ITrans3DFactory* factory) override { m_pFactory = factory; }
  bool Create(int32_t id) override;
  void Release() override;
  bool IsActive() override { return m_pTrans != nullptr; }
  bool BeginOldScene() override { return IsActive(); }
  bool EndOldScene() override;
  bool BeginNewScene() override { return true; }
  bool EndNewScene() override;
  bool Draw(int32_t progress) override;

  void ReleaseResource() override;
  void RestoreResource() override;
  void FinalizeResource() override { Release(); }

  /// The scene copies (for tests and diagnosis); empty when the type does not capture them.
  ITexture* GetOldSceneTexture() { return &m_OldScene; }
  ITexture* GetNewSceneTexture() { return &m_NewScene; }

 private:
  bool _CopyRenderTarget(CTextureMulti* scene);

  ITrans3DFactory* m_pFactory = nullptr;
  int32_t m_Id = 0;
  ITrans3DBase* m_pTrans = nullptr;
  CTextureMulti m_OldScene;
  CTextureMulti m_NewScene;
  bool m_bRestore = false;
  int32_t m_RestoreId = 0;
};

/// Both scenes rendered straight into pool render textures, with a depth surface of their own when the
/// device draws with one.
class CTransiter3DInner2 : public ITransiter3D, public IRestore3DResource, public CD3DDeviceReference {
 public:
  CTransiter3DInner2();
  ~CTransiter3DInner2() override;

  void SetFactory(ITrans3DFactory* factory) override { m_pFactory = factory; }
  bool Create(int32_t id) override;
  void Release() override;
  bool IsActive() override { return m_pTrans != nullptr; }
  bool BeginOldScene() override;
  bool EndOldScene() override;
  bool BeginNewScene() override;
  bool EndNewScene() override;
  bool Draw(int32_t progress) override;

  void ReleaseResource() override;
  void RestoreResource() override;
  void FinalizeResource() override { Release(); }

  CD3DPoolTexture* GetOldSceneTexture() { return m_pOldScene; }
  CD3DPoolTexture* GetNewSceneTexture() { return m_pNewScene; }
  bool HasOwnDepthSurface() const { return m_OwnDepth.IsValid(); }
  /// Makes count screen-sized scene textures in the pool (kept there, free) and clears each as a transition
  /// clears it, so that the first transitions take textures whose memory is already in use instead of
  /// paying for fresh pages on their first frame. Does nothing while a transition runs.
  void PrepareSceneTextures(int count);

 private:
  CD3DPoolTexture* _TakeSceneTexture(CD3DDevice* device, int width, int height);
  bool _SaveRenderTarget();
  bool _SetSceneTarget(CD3DPoolTexture* scene);
  bool _SetOldSceneTarget() { return _SetSceneTarget(m_pOldScene); }
  bool _SetNewSceneTarget() { return _SetSceneTarget(m_pNewScene); }
  bool _RestoreRenderTarget();

  ITrans3DFactory* m_pFactory = nullptr;
  int32_t m_Id = 0;
  ITrans3DBase* m_pTrans = nullptr;
  CD3DPoolTexture* m_pOldScene = nullptr;
  CD3DPoolTexture* m_pNewScene = nullptr;
  CD3DSurface m_SavedTarget;
  CD3DSurface m_SavedDepth;
  CD3DSurface m_OwnDepth;
  CD3DViewport m_SavedViewport;
  bool m_bOldRedirected = false;
  bool m_bNewRedirected = false;
  bool m_bRestore = false;
  int32_t m_RestoreId = 0;
};

/// What a task container holds: the inner transiter the device's texture limits call for.
class CTransiter3D : public ITransiter3D, public CD3DDeviceReference {
 public:
  CTransiter3D();
  ~CTransiter3D() override = default;

  void SetFactory(ITrans3DFactory* factory) override;
  bool Create(int32_t id) override;
  void Release() override;
  bool IsActive() override;
  bool BeginOldScene() override;
  bool EndOldScene() override;
  bool BeginNewScene() override;
  bool EndNewScene() override;
  bool Draw(int32_t progress) override;

  ITransiter3D* GetInner() { return m_pInner.get(); }
  /// See CTransiter3DInner2::PrepareSceneTextures; the copying way keeps no textures and does nothing.
  void PrepareSceneTextures(int count);

 private:
  std::unique_ptr<ITransiter3D> m_pInner;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
