#pragma once
// What the effect layers (noise, scrolling pictures, sand, rain, movie) have in common: most of the layer
// interface means nothing to them, so every attribute, wave, motion and show operation does nothing and
// every getter answers neutrally, and each kind overrides only the few it keeps. Thumbnails are drawn as
// the screen is, and each kind owns a random generator that tests may seed.

#include <array>

#include "adventure/layer_matrix.h"
#include "adventure/talk_cg_image_fixed_base.h"
#include "adventure/talk_cg_image_task_base.h"
#include "base/math/random.h"

namespace VuskGameSDK4th::GameLibrary {

class CTalkCgImageEffectBase : public CTalkCgImageFixedBase {
 public:
  /// The layer's own generator, seeded from the clock; a test seeds it before the load.
  Base::Math::CRandom& GetRandom() { return m_Random; }

 protected:
  /// A random number below n (0 when n is 0 or less, without drawing).
  int Random(int n) { return n > 0 ? static_cast<int>(m_Random.Get(static_cast<uint32_t>(n))) : 0; }

 private:
  Base::Math::CRandom m_Random;
};

}  // namespace VuskGameSDK4th::GameLibrary
