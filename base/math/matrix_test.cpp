#include "base/math/matrix.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace VuskGameSDK4th::Base::Math;

namespace {

void ExpectNear(const CMatrix& a, const CMatrix& b, float tolerance = 1e-6f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

void ExpectNear(const CVector3& v, float x, float y, float z, float tolerance = 1e-6f) {
  EXPECT_NEAR(v.x, x, tolerance);
  EXPECT_NEAR(v.y, y, tolerance);
  EXPECT_NEAR(v.z, z, tolerance);
}

const float kQuarter = 1.5707963267948966f;

}  // namespace

TEST(Matrix, IdentityProductsAreExact) {
  CMatrix identity, t, product;
  MatrixIdentity(&identity);
  MatrixTranslation(&t, 1.5f, -2.0f, 3.25f);
  EXPECT_TRUE(t.IsEqual(t));
  identity.Multiply(product, t);
  EXPECT_TRUE(product.IsEqual(t));
  CMatrix s;
  MatrixScaling(&s, 2, 3, 4);
  s.Multiply(product, t);
  EXPECT_FALSE(product.IsEqual(t));
  EXPECT_EQ(product.m[0], 2.0f);
  EXPECT_EQ(product.m[12], 1.5f);  // translation kept in the last row
  // Multiplying into an operand gives the same product as into a fresh matrix.
  CMatrix aliased = s;
  aliased.Multiply(aliased, t);
  EXPECT_TRUE(aliased.IsEqual(product));
  CMatrix zero = t;
  zero.Zero();
  EXPECT_TRUE(zero.IsEqual(CMatrix()));
}

TEST(Matrix, RotationAppliesRollThenPitchThenYaw) {
  const float ax = 0.3f, ay = -1.1f, az = 2.0f;
  CMatrix rx(1, 0, 0, 0, 0, std::cos(ax), std::sin(ax), 0, 0, -std::sin(ax), std::cos(ax), 0, 0, 0, 0, 1);
  CMatrix ry(std::cos(ay), 0, -std::sin(ay), 0, 0, 1, 0, 0, std::sin(ay), 0, std::cos(ay), 0, 0, 0, 0, 1);
  CMatrix rz(std::cos(az), std::sin(az), 0, 0, -std::sin(az), std::cos(az), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
  CMatrix zx, expected, rotation;
  rz.Multiply(zx, rx);
  zx.Multiply(expected, ry);
  ExpectNear(*MatrixRotation(&rotation, ax, ay, az), expected);

  // Left-handed quarter turns: yaw takes +x to -z, pitch takes +y to +z, roll takes +x to +y.
  ExpectNear(CVector3(1, 0, 0).Transform(*MatrixRotation(&rotation, 0, kQuarter, 0)), 0, 0, -1);
  ExpectNear(CVector3(0, 1, 0).Transform(*MatrixRotation(&rotation, kQuarter, 0, 0)), 0, 0, 1);
  ExpectNear(CVector3(1, 0, 0).Transform(*MatrixRotation(&rotation, 0, 0, kQuarter)), 0, 1, 0);
}

TEST(Matrix, TransformDividesByW) {
  CMatrix m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 5, 6, 7, 0);  // w = z
  CVector3 v(2, 4, 8);
  CVector3 copy = v.Transform(m);
  ExpectNear(v, 7.0f / 8, 10.0f / 8, 15.0f / 8);
  ExpectNear(copy, v.x, v.y, v.z, 0);
}

TEST(Matrix, LookAtAndProjection) {
  CMatrix view;
  MatrixLookAt(&view, CVector3(0, 0, -10), CVector3(0, 0, 0), CVector3(0, 1, 0));
  ExpectNear(CVector3(0, 0, 0).Transform(view), 0, 0, 10);
  ExpectNear(CVector3(1, 2, 0).Transform(view), 1, 2, 10);
  // Up along the line of sight: the x axis normalises to zero instead of dividing by zero.
  MatrixLookAt(&view, CVector3(0, 0, 0), CVector3(0, 5, 0), CVector3(0, 1, 0));
  EXPECT_EQ(view.m[0], 0.0f);
  EXPECT_EQ(view.m[4], 0.0f);
  EXPECT_EQ(view.m[8], 0.0f);
  for (float e : view.m) EXPECT_FALSE(std::isnan(e));

  CMatrix projection;
  MatrixPerspectiveFov(&projection, 1.0f, 101.0f, kQuarter, 800, 600);
  EXPECT_NEAR(projection.m[5], 1.0f, 1e-6f);
  EXPECT_NEAR(projection.m[0], 800.0f / 600.0f, 1e-6f);
  EXPECT_NEAR(projection.m[10], 1.01f, 1e-6f);
  EXPECT_EQ(projection.m[11], 1.0f);
  EXPECT_NEAR(projection.m[14], -1.01f, 1e-6f);
  ExpectNear(CVector3(0, 0, 1).Transform(projection), 0, 0, 0);     // the near plane maps to depth 0
  ExpectNear(CVector3(0, 0, 101).Transform(projection), 0, 0, 1, 1e-5f);  // the far plane to 1
  MatrixPerspectiveFov(&projection, 1.0f, 101.0f, kQuarter, 800, 0);
  EXPECT_NEAR(projection.m[0], 1.0f, 1e-6f);
}

TEST(Vector3, Functions) {
  EXPECT_EQ(Vec3Dot(CVector3(1, 2, 3), CVector3(4, -5, 6)), 12.0f);
  EXPECT_EQ(Vec3Length(CVector3(3, 4, 12)), 13.0f);
  EXPECT_EQ(Vec3Length(CVector3()), 0.0f);
  CVector3 v(0, 3, 4);
  ExpectNear(*Vec3Normalize(&v, v), 0, 0.6f, 0.8f);
  ExpectNear(*Vec3Normalize(&v, CVector3()), 0, 0, 0, 0);
  CVector3 a(1, 0, 0);
  ExpectNear(*Vec3Cross(&a, a, CVector3(0, 1, 0)), 0, 0, 1, 0);
}
