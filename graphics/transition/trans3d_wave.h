#pragma once
// Rippling transitions (ids 12 to 17): a scene cut into strips 4 pixels thick, each shifted sideways by a
// sine of its position. Rows shift horizontally, columns vertically; the old scene ripples away fading out,
// the new one ripples in fading in and calming, or both ripple together on black.

#include "graphics/transition/trans3d_base.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

enum class WaveMotion {
  kOut,   // the old scene ripples away, fading out (type 1)
  kIn,    // the new scene ripples in and calms, fading in (type 2)
  kBoth,  // both on black, the ripple growing to the middle and dying after it (type 3)
};

struct WaveMember {
  WaveMotion motion;
  bool columns;  // strips are columns shifted vertically (else rows shifted horizontally)
};

inline constexpr WaveMember kWaveMembers[] = {
    {WaveMotion::kOut, false}, {WaveMotion::kIn, false}, {WaveMotion::kBoth, false},
    {WaveMotion::kOut, true},  {WaveMotion::kIn, true},  {WaveMotion::kBoth, true},
};

/// The one scene of the kOut and kIn members, or both scenes of the kBoth members.
bool DrawWave(const WaveMember& member, CD3DDevice* device, ITexture* oldScene, ITexture* newScene,
              int32_t progress);

template <int Member>
class CTrans3DWaveFamily : public ITrans3DBase {
  static constexpr WaveMember kMember = kWaveMembers[Member];

 public:
  int32_t GetType() override {
    return kMember.motion == WaveMotion::kOut ? kTrans3DTypeOld
           : kMember.motion == WaveMotion::kIn ? kTrans3DTypeNew
                                               : kTrans3DTypeBoth;
  }
  bool DrawOld(CD3DDevice* device, ITexture* oldScene, int32_t progress) override {
    if (kMember.motion != WaveMotion::kOut) return false;
    return DrawWave(kMember, device, oldScene, nullptr, progress);
  }
  bool DrawNew(CD3DDevice* device, ITexture* newScene, int32_t progress) override {
    if (kMember.motion != WaveMotion::kIn) return false;
    return DrawWave(kMember, device, nullptr, newScene, progress);
  }
  bool DrawBoth(CD3DDevice* device, ITexture* oldScene, ITexture* newScene, int32_t progress) override {
    if (kMember.motion != WaveMotion::kBoth) return false;
    return DrawWave(kMember, device, oldScene, newScene, progress);
  }
};

using CTrans3DWave1 = CTrans3DWaveFamily<0>;
using CTrans3DWave2 = CTrans3DWaveFamily<1>;
using CTrans3DWave3 = CTrans3DWaveFamily<2>;
using CTrans3DWave4 = CTrans3DWaveFamily<3>;
using CTrans3DWave5 = CTrans3DWaveFamily<4>;
using CTrans3DWave6 = CTrans3DWaveFamily<5>;

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
