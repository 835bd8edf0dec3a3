#pragma once
// The three simplest transitions: the cut, the cross-fade of the old scene over the new one, and the flush
// that fills the screen with one colour for the whole length of the transition.

#include "graphics/transition/trans3d_base.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

/// The flush colour, process-wide; opaque white until the flush command sets another.
DWORD GetTransFlushColor();
/// The adventure engine's flush command stores its colour here (always opaque) before it starts id -1.
void SetTransFlushColor(DWORD argb);

/// The cut: the new scene, drawn last by the task container, shows at once.
class CTrans3DNone : public ITrans3DBase {
 public:
  int32_t GetType() override { return kTrans3DTypeNone; }
  bool Draw(CD3DDevice* device, int32_t progress) override;
};

/// Clears the target to the flush colour every frame; the progress is not used.
class CTrans3DFlush : public ITrans3DBase {
 public:
  int32_t GetType() override { return kTrans3DTypeNone; }
  bool Draw(CD3DDevice* device, int32_t progress) override;
};

/// The old scene over the new one, its alpha falling with the progress.
class CTrans3DFade : public ITrans3DBase {
 public:
  int32_t GetType() override { return kTrans3DTypeOld; }
  bool DrawOld(CD3DDevice* device, ITexture* oldScene, int32_t progress) override;
};

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
