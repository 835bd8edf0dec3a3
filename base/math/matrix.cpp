#include "base/math/matrix.h"

#include <cmath>
#include <cstring>

namespace VuskGameSDK4th::Base::Math {

CMatrix::CMatrix(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20,
                 float m21, float m22, float m23, float m30, float m31, float m32, float m33)
    : m{m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33} {}

void CMatrix::Set(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                  float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33) {
  *this = CMatrix(m00, m01, m02, m03, m10, m11, m12, m13, m20, m21, m22, m23, m30, m31, m32, m33);
}

void CMatrix::Zero() { std::memset(m, 0, sizeof m); }

void CMatrix::Multiply(CMatrix& out, const CMatrix& rhs) const {
  // Built in a temporary: writing straight into `out` would read half-overwritten elements when the
  // caller multiplies a matrix into itself.
  CMatrix product;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      float sum = m[i * 4 + 0] * rhs.m[0 * 4 + j];
      sum += m[i * 4 + 1] * rhs.m[1 * 4 + j];
      sum += m[i * 4 + 2] * rhs.m[2 * 4 + j];
      sum += m[i * 4 + 3] * rhs.m[3 * 4 + j];
      product.m[i * 4 + j] = sum;
    }
  out = product;
}

bool CMatrix::IsEqual(const CMatrix& other) const {
  for (int i = 0; i < 16; ++i)
    if (m[i] != other.m[i]) return false;
  return true;
}

CMatrix* MatrixIdentity(CMatrix* out) {
  out->Set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  return out;
}

CMatrix* MatrixTranslation(CMatrix* out, float x, float y, float z) {
  out->Set(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1);
  return out;
}

CMatrix* MatrixScaling(CMatrix* out, float x, float y, float z) {
  out->Set(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1);
  return out;
}

CMatrix* MatrixRotation(CMatrix* out, float ax, float ay, float az) {
  // Rz(roll) x Rx(pitch) x Ry(yaw) for row vectors, multiplied out.
  const float sr = std::sin(az), cr = std::cos(az);
  const float sp = std::sin(ax), cp = std::cos(ax);
  const float sy = std::sin(ay), cy = std::cos(ay);
  out->Set(cr * cy + sr * sp * sy, sr * cp, sr * sp * cy - cr * sy, 0,  //
           cr * sp * sy - sr * cy, cr * cp, sr * sy + cr * sp * cy, 0,  //
           cp * sy, -sp, cp * cy, 0,                                    //
           0, 0, 0, 1);
  return out;
}

CMatrix* MatrixLookAt(CMatrix* out, const CVector3& eye, const CVector3& at, const CVector3& up) {
  CVector3 z, x, y;
  Vec3Normalize(&z, CVector3(at.x - eye.x, at.y - eye.y, at.z - eye.z));
  Vec3Cross(&x, up, z);
  Vec3Normalize(&x, x);
  Vec3Cross(&y, z, x);
  out->Set(x.x, y.x, z.x, 0,  //
           x.y, y.y, z.y, 0,  //
           x.z, y.z, z.z, 0,  //
           -Vec3Dot(x, eye), -Vec3Dot(y, eye), -Vec3Dot(z, eye), 1);
  return out;
}

CMatrix* MatrixPerspectiveFov(CMatrix* out, float nearZ, float farZ, float fovY, int d, int e) {
  const float ys = 1.0f / std::tan(fovY * 0.5f);
  const float q = farZ / (farZ - nearZ);
  const float aspect = e == 0 ? 1.0f : static_cast<float>(d) / static_cast<float>(e);
  out->Set(aspect * ys, 0, 0, 0,  //
           0, ys, 0, 0,           //
           0, 0, q, 1,            //
           0, 0, -nearZ * q, 0);
  return out;
}

}  // namespace VuskGameSDK4th::Base::Math
