#pragma once
// A row-major 4 x 4 float matrix in the Direct3D layout: row vectors multiply on the left, the
// translation sits in elements 12, 13 and 14.

#include "base/math/vector3.h"

namespace VuskGameSDK4th::Base::Math {

class CMatrix {
 public:
  /// All zero.
  CMatrix() = default;
  CMatrix(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20,
          float m21, float m22, float m23, float m30, float m31, float m32, float m33);

  void Set(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13, float m20,
           float m21, float m22, float m23, float m30, float m31, float m32, float m33);
  void Zero();
  /// out = this x rhs, each element summed left to right in single precision. `out` may be this or rhs.
  void Multiply(CMatrix& out, const CMatrix& rhs) const;
  /// Every element exactly equal.
  bool IsEqual(const CMatrix& other) const;

  float m[16] = {};
};

/// Each builder writes `out` and returns it.
CMatrix* MatrixIdentity(CMatrix* out);
CMatrix* MatrixTranslation(CMatrix* out, float x, float y, float z);
CMatrix* MatrixScaling(CMatrix* out, float x, float y, float z);
/// Rotation about z by az first, then about x by ax, then about y by ay (radians; roll, pitch, yaw).
CMatrix* MatrixRotation(CMatrix* out, float ax, float ay, float az);
/// The left-handed view matrix looking from `eye` to `at`. With `up` along the line of sight the x axis
/// comes out zero (no division by zero).
CMatrix* MatrixLookAt(CMatrix* out, const CVector3& eye, const CVector3& at, const CVector3& up);
/// The left-handed perspective projection; the x scale is cot (fovY / 2) x d / e (the device passes the
/// client width and height). A height e of 0 (a minimised window) gives the aspect 1, so the matrix stays
/// finite.
CMatrix* MatrixPerspectiveFov(CMatrix* out, float nearZ, float farZ, float fovY, int d, int e);

}  // namespace VuskGameSDK4th::Base::Math
