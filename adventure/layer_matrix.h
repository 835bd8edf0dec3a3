#pragma once
// The matrices the talk layers build their draws from.

#include <cstdint>

#include "base/math/matrix.h"
#include "base/math/sin_table.h"

namespace VuskGameSDK4th::GameLibrary {

/// Matrices of the layers' draws, for row vectors (a point is transformed as p x M): a product A x B applies
/// A first.
namespace LayerMatrix {

/// A coordinate moved by an offset, summed wide: a position a script or a save puts at the end of the int
/// range lies far off screen, it does not wrap round.
inline float Moved(int64_t pos, int64_t by) { return static_cast<float>(pos + by); }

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
  const float c = Base::Math::GetCosF(angle);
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
