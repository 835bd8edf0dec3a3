#include "base/math/vector3.h"

#include <cmath>

#include "base/math/matrix.h"

namespace VuskGameSDK4th::Base::Math {

CVector3 CVector3::Transform(const CMatrix& matrix) {
  const float* m = matrix.m;
  const float tx = x * m[0] + y * m[4] + z * m[8] + m[12];
  const float ty = x * m[1] + y * m[5] + z * m[9] + m[13];
  const float tz = x * m[2] + y * m[6] + z * m[10] + m[14];
  const float tw = x * m[3] + y * m[7] + z * m[11] + m[15];
  // An affine matrix leaves w at 1, where each division would give back its dividend as it is.
  if (tw == 1.0f) {
    x = tx, y = ty, z = tz;
    return *this;
  }
  x = tx / tw;
  y = ty / tw;
  z = tz / tw;
  return *this;
}

float Vec3Dot(const CVector3& a, const CVector3& b) { return a.y * b.y + a.x * b.x + a.z * b.z; }

float Vec3Length(const CVector3& v) {
  const float sum = v.x * v.x + v.y * v.y + v.z * v.z;
  return sum == 0.0f ? 0.0f : std::sqrt(sum);
}

CVector3* Vec3Normalize(CVector3* out, const CVector3& v) {
  const float length = Vec3Length(v);
  if (length == 0.0f)
    *out = CVector3(0.0f, 0.0f, 0.0f);
  else
    *out = CVector3(v.x / length, v.y / length, v.z / length);
  return out;
}

CVector3* Vec3Cross(CVector3* out, const CVector3& a, const CVector3& b) {
  *out = CVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
  return out;
}

}  // namespace VuskGameSDK4th::Base::Math
