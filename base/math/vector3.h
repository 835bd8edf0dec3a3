#pragma once
// Three-component float vectors and the functions the view and effect code use.

namespace VuskGameSDK4th::Base::Math {

class CMatrix;

class CVector3 {
 public:
  CVector3() = default;
  CVector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

  /// (x, y, z, 1) times the matrix, divided by the resulting w; changes this vector and returns a copy.
  CVector3 Transform(const CMatrix& matrix);

  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

/// a.y b.y + a.x b.x + a.z b.z, in this order (the order shows in the last bit of float results).
float Vec3Dot(const CVector3& a, const CVector3& b);
/// 0 for the zero vector.
float Vec3Length(const CVector3& v);
/// v divided by its length; the zero vector stays zero. `out` may be `v`. Returns `out`.
CVector3* Vec3Normalize(CVector3* out, const CVector3& v);
/// a x b. `out` may be either operand. Returns `out`.
CVector3* Vec3Cross(CVector3* out, const CVector3& a, const CVector3& b);

}  // namespace VuskGameSDK4th::Base::Math
