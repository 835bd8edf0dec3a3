#include "graphics/transition/trans3d_common.h"

#include "graphics/graphics3d/texture.h"
#include "graphics/transition/trans3d_base.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

bool ITrans3DBase::Draw(CD3DDevice*, int32_t) { return false; }
bool ITrans3DBase::DrawOld(CD3DDevice*, ITexture*, int32_t) { return false; }
bool ITrans3DBase::DrawNew(CD3DDevice*, ITexture*, int32_t) { return false; }
bool ITrans3DBase::DrawBoth(CD3DDevice*, ITexture*, ITexture*, int32_t) { return false; }

std::optional<bool> TransEdgeOld(CD3DDevice* device, ITexture* oldScene, int32_t progress) {
  if (device == nullptr || oldScene == nullptr) return false;
  if (progress <= 0) return oldScene->Draw(0.0f, 0.0f, kTransOpaque);
  // The new scene is already on the target.
  if (progress > kTransLastEffectProgress) return true;
  return std::nullopt;
}

std::optional<bool> TransEdgeNew(CD3DDevice* device, ITexture* newScene, int32_t progress) {
  if (device == nullptr || newScene == nullptr) return false;
  // The old scene is already on the target.
  if (progress <= 0) return true;
  if (progress > kTransLastEffectProgress) return newScene->Draw(0.0f, 0.0f, kTransOpaque);
  return std::nullopt;
}

std::optional<bool> TransEdgeBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) {
  if (device == nullptr || oldScene == nullptr || newScene == nullptr) return false;
  if (progress <= 0) return oldScene->Draw(0.0f, 0.0f, kTransOpaque);
  if (progress > kTransLastEffectProgress) return newScene->Draw(0.0f, 0.0f, kTransOpaque);
  return std::nullopt;
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
