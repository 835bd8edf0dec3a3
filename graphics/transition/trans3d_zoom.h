#pragma once
// Zooming and spinning transitions (ids 18 to 29 and 53): a whole scene drawn through one matrix about the
// centre of the screen. The zoom members grow the new scene out of the centre or shrink the old one into
// it; the rotate-zoom members also spin it, and the last two pairs tilt it in perspective as well.

#include "base/math/matrix.h"
#include "graphics/transition/trans3d_base.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

enum class ZoomMotion {
  kZoom,        // scale only, point sampling
  kRotate,      // spin and linear scale
  kTilt,        // spin, linear scale and tilts about x and y, drawn with perspective
  kZoomBoth,    // the old scene zooms up while the new one settles from larger, fading in (type 3)
};

struct ZoomMember {
  ZoomMotion motion;
  int32_t type;  // 1: the old scene goes away, 2: the new scene comes in, 3: both
  bool fade;
};

inline constexpr ZoomMember kZoomMembers[] = {
    {ZoomMotion::kZoom, kTrans3DTypeNew, false},   {ZoomMotion::kZoom, kTrans3DTypeNew, true},
    {ZoomMotion::kZoom, kTrans3DTypeOld, false},   {ZoomMotion::kZoom, kTrans3DTypeOld, true},
    {ZoomMotion::kRotate, kTrans3DTypeNew, false}, {ZoomMotion::kRotate, kTrans3DTypeNew, true},
    {ZoomMotion::kRotate, kTrans3DTypeOld, false}, {ZoomMotion::kRotate, kTrans3DTypeOld, true},
    {ZoomMotion::kTilt, kTrans3DTypeNew, false},   {ZoomMotion::kTilt, kTrans3DTypeNew, true},
    {ZoomMotion::kTilt, kTrans3DTypeOld, false},   {ZoomMotion::kTilt, kTrans3DTypeOld, true},
    {ZoomMotion::kZoomBoth, kTrans3DTypeBoth, false},
};

/// The matrix of a one-scene member for a w x h scene at progress 1..1022.
Math::CMatrix ZoomMatrix(const ZoomMember& member, int w, int h, int32_t progress);

bool DrawZoom(const ZoomMember& member, CD3DDevice* device, ITexture* oldScene, ITexture* newScene,
              int32_t progress);

template <int Member>
class CTrans3DZoomFamily : public ITrans3DBase {
  static constexpr ZoomMember kMember = kZoomMembers[Member];

 public:
  int32_t GetType() override { return kMember.type; }
  bool DrawOld(CD3DDevice* device, ITexture* oldScene, int32_t progress) override {
    if (kMember.type != kTrans3DTypeOld) return false;
    return DrawZoom(kMember, device, oldScene, nullptr, progress);
  }
  bool DrawNew(CD3DDevice* device, ITexture* newScene, int32_t progress) override {
    if (kMember.type != kTrans3DTypeNew) return false;
    return DrawZoom(kMember, device, nullptr, newScene, progress);
  }
  bool DrawBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) override {
    if (kMember.type != kTrans3DTypeBoth) return false;
    return DrawZoom(kMember, device, oldScene, newScene, progress);
  }
};

using CTrans3DZoom1 = CTrans3DZoomFamily<0>;
using CTrans3DZoomFade1 = CTrans3DZoomFamily<1>;
using CTrans3DZoom2 = CTrans3DZoomFamily<2>;
using CTrans3DZoomFade2 = CTrans3DZoomFamily<3>;
using CTrans3DRotateZoom1 = CTrans3DZoomFamily<4>;
using CTrans3DRotateZoomFade1 = CTrans3DZoomFamily<5>;
using CTrans3DRotateZoom2 = CTrans3DZoomFamily<6>;
using CTrans3DRotateZoomFade2 = CTrans3DZoomFamily<7>;
using CTrans3DRotateZoom3 = CTrans3DZoomFamily<8>;
using CTrans3DRotateZoomFade3 = CTrans3DZoomFamily<9>;
using CTrans3DRotateZoom4 = CTrans3DZoomFamily<10>;
using CTrans3DRotateZoomFade4 = CTrans3DZoomFamily<11>;
using CTrans3DZoom3 = CTrans3DZoomFamily<12>;

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
