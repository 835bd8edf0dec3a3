#pragma once
// The transitions that break the picture up: the old scene vanishing through an ordered dither, a spiral
// dither or a random block dissolve (ids 3 to 5), computed by the effect transfers on the processor; and
// the noise streaks (ids 54 and 55) whose strength rises to the middle, where the old scene gives way to
// the new, and falls again, drawn by a pixel shader that displaces the scene by a noise texture made
// every frame, or by the streak-noise effect transfers on a device without pixel shader 1.4.

#include <cstdint>

#include "base/math/random.h"
#include "graphics/transition/trans3d_base.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

class CTrans3DBit1 : public ITrans3DBase {
 public:
  int32_t GetType() override { return kTrans3DTypeOld; }
  bool DrawOld(CD3DDevice* device, ITexture* oldScene, int32_t progress) override;
};
class CTrans3DBit2 : public ITrans3DBase {
 public:
  int32_t GetType() override { return kTrans3DTypeOld; }
  bool DrawOld(CD3DDevice* device, ITexture* oldScene, int32_t progress) override;
};
class CTrans3DBit3 : public ITrans3DBase {
 public:
  int32_t GetType() override { return kTrans3DTypeOld; }
  bool DrawOld(CD3DDevice* device, ITexture* oldScene, int32_t progress) override;
};

/// Horizontal streaks (the noise displaces along the rows).
class CTrans3DZyamiZyami1 : public ITrans3DBase {
 public:
  int32_t GetType() override { return kTrans3DTypeBoth; }
  bool DrawBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) override;
};
/// Vertical streaks (the noise displaces along the columns).
class CTrans3DZyamiZyami2 : public ITrans3DBase {
 public:
  int32_t GetType() override { return kTrans3DTypeBoth; }
  bool DrawBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) override;
};

/// The streak shaders, shared with the noise motions: a pass-through vertex shader (position, picture
/// coordinate, noise coordinate) and a pixel shader 1.4 that samples the picture at its coordinate moved by
/// c0 x (2 x noise - 1).
extern const char kNoiseVertexShader[];
extern const char kNoisePixelShader[];
extern const DWORD kNoiseDeclaration[];

/// The noise strength of a frame: rising from 0 to 126 (member 2: 99) over the old scene, falling from 127
/// (100) to 1 over the new.
int32_t ZyamiStrength(bool vertical, int32_t progress);
/// The 256 rows of a noise texture (A8R8G8B8 pixels of the given width): each row a skip count drawn
/// once, then runs of offsets j, j - 1, .., -j, each offset k stored as 128 + k in the red channel
/// (vertical: the green one) and 128 in the others.
void FillZyamiNoise(Math::CRandom& random, int32_t strength, bool vertical, uint8_t* bits, int32_t pitch,
                    int32_t width);

/// The effect transfers the transitions run, for tests that watch which one runs with which progress.
enum class TransEffectBlit { kDitherOrdered, kDitherSpiral, kDissolveBlocks, kStreakNoiseH, kStreakNoiseV };
using TransEffectWatcher = void (*)(TransEffectBlit effect, int32_t progress);
// Tests set the watcher through graphics/transition/testing/trans_hooks.h.

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
