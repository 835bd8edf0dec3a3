#pragma once
// Blind transitions (ids 41 to 52): the new scene uncovered over the old one in bands. The first pair opens
// all 32-pixel bands at once; the others open sixteen bands one after another, overlapping, from the top,
// the left, the bottom or the right. Each has a twin that fades the uncovered parts in.

#include "graphics/transition/trans3d_base.h"

namespace VuskGameSDK4th::Base::Graphics::Graphics3D {

enum class BlindOrder {
  kTogether,   // every 32-pixel band at once, each opening from its top or left edge
  kFromStart,  // bands of a sixteenth one after another from the top or the left
  kFromEnd,    // the same from the bottom or the right, each opening from its bottom or right edge
};

struct BlindMember {
  BlindOrder order;
  bool columns;  // bands are columns (else rows)
  bool fade;
};

inline constexpr BlindMember kBlindMembers[] = {
    {BlindOrder::kTogether, false, false},  {BlindOrder::kTogether, false, true},
    {BlindOrder::kTogether, true, false},   {BlindOrder::kTogether, true, true},
    {BlindOrder::kFromStart, false, false}, {BlindOrder::kFromStart, false, true},
    {BlindOrder::kFromStart, true, false},  {BlindOrder::kFromStart, true, true},
    {BlindOrder::kFromEnd, false, false},   {BlindOrder::kFromEnd, false, true},
    {BlindOrder::kFromEnd, true, false},    {BlindOrder::kFromEnd, true, true},
};

bool DrawBlind(const BlindMember& member, CD3DDevice* device, ITexture* newScene, int32_t progress);

template <int Member>
class CTrans3DBlindFamily : public ITrans3DBase {
 public:
  int32_t GetType() override { return kTrans3DTypeNew; }
  bool DrawNew(CD3DDevice* device, ITexture* newScene, int32_t progress) override {
    return DrawBlind(kBlindMembers[Member], device, newScene, progress);
  }
};

using CTrans3DBlind1 = CTrans3DBlindFamily<0>;
using CTrans3DBlindFade1 = CTrans3DBlindFamily<1>;
using CTrans3DBlind2 = CTrans3DBlindFamily<2>;
using CTrans3DBlindFade2 = CTrans3DBlindFamily<3>;
using CTrans3DBlind3 = CTrans3DBlindFamily<4>;
using CTrans3DBlindFade3 = CTrans3DBlindFamily<5>;
using CTrans3DBlind4 = CTrans3DBlindFamily<6>;
using CTrans3DBlindFade4 = CTrans3DBlindFamily<7>;
using CTrans3DBlind5 = CTrans3DBlindFamily<8>;
using CTrans3DBlindFade5 = CTrans3DBlindFamily<9>;
using CTrans3DBlind6 = CTrans3DBlindFamily<10>;
using CTrans3DBlindFade6 = CTrans3DBlindFamily<11>;

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics3D
