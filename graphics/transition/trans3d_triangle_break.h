#pragma once
// Breaking transitions (ids 30 to 37): a scene cut into 64 x 64 cells, each into two right triangles that
// fly apart tumbling about all three axes. Radial members push every cell away from the centre, scatter
// members send each triangle its own way; the new-scene members play the motion backwards so the pieces
// gather. A generator seeded afresh every frame keeps each triangle's motion fixed for the whole change.

#include "graphics/transition/trans3d_base.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

struct TriangleBreakMember {
  int32_t type;  // 1: the old scene breaks away, 2: the new scene gathers
  bool scatter;  // each triangle its own direction (else radial from the centre)
  bool fade;
};

inline constexpr TriangleBreakMember kTriangleBreakMembers[] = {
    {kTrans3DTypeOld, false, false}, {kTrans3DTypeOld, false, true}, {kTrans3DTypeNew, false, false},
    {kTrans3DTypeNew, false, true},  {kTrans3DTypeOld, true, false}, {kTrans3DTypeOld, true, true},
    {kTrans3DTypeNew, true, false},  {kTrans3DTypeNew, true, true},
};

/// The seed of every frame's generator.
inline constexpr uint32_t kTriangleBreakSeed = 32143;
inline constexpr int kTriangleBreakCell = 64;

bool DrawTriangleBreak(const TriangleBreakMember& member, CD3DDevice* device, ITexture* scene, int32_t progress);

template <int Member>
class CTrans3DTriangleBreakFamily : public ITrans3DBase {
  static constexpr TriangleBreakMember kMember = kTriangleBreakMembers[Member];

 public:
  int32_t GetType() override { return kMember.type; }
  bool DrawOld(CD3DDevice* device, ITexture* oldScene, int32_t progress) override {
    if (kMember.type != kTrans3DTypeOld) return false;
    return DrawTriangleBreak(kMember, device, oldScene, progress);
  }
  bool DrawNew(CD3DDevice* device, ITexture* newScene, int32_t progress) override {
    if (kMember.type != kTrans3DTypeNew) return false;
    return DrawTriangleBreak(kMember, device, newScene, progress);
  }
};

using CTrans3DTriangleBreak1 = CTrans3DTriangleBreakFamily<0>;
using CTrans3DTriangleBreakFade1 = CTrans3DTriangleBreakFamily<1>;
using CTrans3DTriangleBreak2 = CTrans3DTriangleBreakFamily<2>;
using CTrans3DTriangleBreakFade2 = CTrans3DTriangleBreakFamily<3>;
using CTrans3DTriangleBreak3 = CTrans3DTriangleBreakFamily<4>;
using CTrans3DTriangleBreakFade3 = CTrans3DTriangleBreakFamily<5>;
using CTrans3DTriangleBreak4 = CTrans3DTriangleBreakFamily<6>;
using CTrans3DTriangleBreakFade4 = CTrans3DTriangleBreakFamily<7>;

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
