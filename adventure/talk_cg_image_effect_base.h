#pragma once
// What the effect layers (noise, scrolling pictures, sand, rain, movie) have in common: most of the layer
// interface means nothing to them, so every attribute, wave, motion and show operation does nothing and
// every getter answers neutrally, and each kind overrides only the few it keeps. Thumbnails are drawn as
// the screen is, and each kind owns a random generator that tests may seed.

#include <array>

#include "adventure/talk_cg_image_fixed_base.h"
#include "adventure/talk_cg_image_task_base.h"
#include "base/math/matrix.h"
#include "base/math/random.h"
#include "base/math/sin_table.h"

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

/// Matrices of the layers' draws, for row vectors (a point is transformed as p x M): a product A x B applies
/// A first.
namespace LayerMatrix {

inline Base::Math::CMatrix Translation(float x, float y) {
  Base::Math::CMatrix m;
  Base::Math::MatrixTranslation(&m, x, y, 0.0f);
  return m;
}

inline Base::Math::CMatrix Scaling(float x, float y) {
  Base::Math::CMatrix m;
  Base::Math::MatrixScaling(&m, x, y, 1.0f);
  return m;
}

/// x' = x cos - y sin, y' = x sin + y cos, from the sine table (512 steps a turn; cosine = sine of angle + 128).
inline Base::Math::CMatrix Rotation(int angle) {
  const float s = Base::Math::GetSinF(angle);
  const float c = Base::Math::GetSinF(angle + 128);
  Base::Math::CMatrix m;
  Base::Math::MatrixIdentity(&m);
  m.m[0] = c, m.m[1] = s, m.m[4] = -s, m.m[5] = c;
  return m;
}

inline Base::Math::CMatrix Then(const Base::Math::CMatrix& first, const Base::Math::CMatrix& second) {
  Base::Math::CMatrix out;
  first.Multiply(out, second);
  return out;
}

}  // namespace LayerMatrix

}  // namespace VuskGameSDK4th::GameLibrary
