#pragma once
// A screen transition: a small object that draws one frame of the change from the outgoing scene to the
// incoming one for a progress of 0 to 1024. Its type tells the transiter which scenes to capture and which
// of the four drawing operations to call; each class overrides exactly the one of its type.

#include <cstdint>

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CD3DDevice;
class ITexture;

/// What a transition needs captured.
enum Trans3DType : int32_t {
  kTrans3DTypeNone = 0,  // nothing: the new scene is drawn straight onto the target
  kTrans3DTypeOld = 1,   // the old scene; the new one is already on the target when the transition draws
  kTrans3DTypeNew = 2,   // the new scene; the old one is on the target
  kTrans3DTypeBoth = 3,  // both; the transition draws everything
};

class ITrans3DBase {
 public:
  virtual int32_t GetType() = 0;
  virtual bool Draw(CD3DDevice* device, int32_t progress);
  virtual bool DrawOld(CD3DDevice* device, ITexture* oldScene, int32_t progress);
  virtual bool DrawNew(CD3DDevice* device, ITexture* newScene, int32_t progress);
  virtual bool DrawBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress);
  virtual ~ITrans3DBase() = default;
};

class ITrans3DFactory {
 public:
  /// A new transition for the id, null when it cannot be allocated.
  virtual ITrans3DBase* Create(int32_t id) = 0;
  /// Destroys a transition this factory made; null does nothing.
  virtual void Release(ITrans3DBase* transition) = 0;
  virtual ~ITrans3DFactory() = default;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
