#include "adventure/talk_cg_image_drops.h"

#include <cstdint>

#include "base/math/sin_table.h"

namespace VuskGameSDK4th::GameLibrary::EffectDropRules {

namespace {

int Below(Base::Math::CRandom& random, int n) { return n > 0 ? static_cast<int>(random.Get(static_cast<uint32_t>(n))) : 0; }

}  // namespace

int EmitCount(int alive, int maximum, Base::Math::CRandom& random) {
  if (alive > maximum) return 0;
  const int k = Below(random, alive < maximum / 3 ? maximum / 128 : maximum / 24);
  return k < 5 ? 5 : k;
}

int KindSpeed(int kind, int speed, Base::Math::CRandom& random) {
  const int s = speed;
  switch (kind) {
    case 0: return Below(random, s / 2) + s - s / 4;
    case 1: return Below(random, s / 4) + s / 2 - s / 8;
    default: return Below(random, s / 4) + s / 3 - s / 8;
  }
}

void Move(EffectDrop& drop) {
  using Base::Math::GetSin;
  // sin(d + 384) is -cos(d) and sin(d + 256) is -sin(d): x grows with the cosine, y falls with the sine.
  drop.x -= static_cast<int>((static_cast<int64_t>(drop.speed) * GetSin(drop.direction + 384)) >> 16);
  drop.y += static_cast<int>((static_cast<int64_t>(drop.speed) * GetSin(drop.direction + 256)) >> 16);
  drop.drawX = drop.x / 16;
  drop.drawY = drop.y / 16;
}

}  // namespace VuskGameSDK4th::GameLibrary::EffectDropRules
