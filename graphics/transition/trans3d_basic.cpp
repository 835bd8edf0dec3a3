#include "graphics/transition/trans3d_basic.h"

#include <atomic>

#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/texture.h"
#include "graphics/transition/trans3d_common.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {
namespace {

std::atomic<DWORD> g_FlushColor{0xFFFFFFFF};

}  // namespace

DWORD GetTransFlushColor() { return g_FlushColor.load(std::memory_order_relaxed); }

void SetTransFlushColor(DWORD argb) { g_FlushColor.store(argb, std::memory_order_relaxed); }

bool CTrans3DNone::Draw(CD3DDevice*, int32_t) { return true; }

bool CTrans3DFlush::Draw(CD3DDevice* device, int32_t) {
  if (device == nullptr) return false;
  return device->ClearTarget(GetTransFlushColor());
}

bool CTrans3DFade::DrawOld(CD3DDevice* device, ITexture* oldScene, int32_t progress) {
  if (const auto edge = TransEdgeOld(device, oldScene, progress)) return *edge;
  return oldScene->Draw(0.0f, 0.0f, TransFadeOutColor(progress));
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
