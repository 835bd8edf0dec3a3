#pragma once
// Pixelating transitions (ids 6 to 11), made on the graphics card: a scene is drawn shrunken onto the
// render target, the shrunken block is copied back into the scene texture and stretched over the screen
// with point sampling. The plain members coarsen the old scene to the middle and refine the new one after
// it; the fade members pixelate both at once and cross-fade.

#include "graphics/transition/trans3d_base.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

struct MosaicMember {
  bool blocksWide;  // blocks n pixels wide (else 1)
  bool blocksHigh;  // blocks n pixels high (else 1)
  bool fade;        // both scenes at once, the new one fading in
};

inline constexpr MosaicMember kMosaicMembers[] = {
    {true, false, false}, {true, false, true}, {false, true, false},
    {false, true, true},  {true, true, false}, {true, true, true},
};

bool DrawMosaic(const MosaicMember& member, CD3DDevice* device, ITexture* oldScene, ITexture* newScene,
                int32_t progress);

template <int Member>
class CTrans3DMosaicFamily : public ITrans3DBase {
 public:
  int32_t GetType() override { return kTrans3DTypeBoth; }
  bool DrawBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) override {
    return DrawMosaic(kMosaicMembers[Member], device, oldScene, newScene, progress);
  }
};

using CTrans3DMosaic1 = CTrans3DMosaicFamily<0>;
using CTrans3DMosaicFade1 = CTrans3DMosaicFamily<1>;
using CTrans3DMosaic2 = CTrans3DMosaicFamily<2>;
using CTrans3DMosaicFade2 = CTrans3DMosaicFamily<3>;
using CTrans3DMosaic3 = CTrans3DMosaicFamily<4>;
using CTrans3DMosaicFade3 = CTrans3DMosaicFamily<5>;

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
