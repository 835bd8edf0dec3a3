#include "graphics/graphics3d/textured_quad.h"

#include <gtest/gtest.h>

#include <cmath>

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
namespace math = VuskGameSDK4th::Base::Math;

namespace {

math::CMatrix Identity() {
  math::CMatrix m;
  math::MatrixIdentity(&m);
  return m;
}

// Rotation about the vertical (y) axis, row-vector convention.
math::CMatrix RotationY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  return math::CMatrix(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
}

TEST(TexturedQuad, RectQuadOfAPictureOnALargerTexture) {
  g3d::TexturedVertex v[4];
  g3d::BuildRectQuad({100, 50, 400, 250}, {0, 0, 300, 200}, 512, 256, 0xFFFFFFFF, v);
  const float expected[4][2] = {{99.5f, 49.5f}, {399.5f, 49.5f}, {99.5f, 249.5f}, {399.5f, 249.5f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(v[i].x, expected[i][0]);
    EXPECT_FLOAT_EQ(v[i].y, expected[i][1]);
    EXPECT_EQ(v[i].z, 0.0f);
    EXPECT_EQ(v[i].rhw, 1.0f);
  }
  EXPECT_FLOAT_EQ(v[3].u, 300.0f / 512);
  EXPECT_FLOAT_EQ(v[3].v, 200.0f / 256);
  EXPECT_EQ(v[0].u, 0.0f);
}

TEST(TexturedQuad, IdentityTransformCoversTheSamePixels) {
  g3d::TexturedVertex plain[4], moved[4];
  g3d::BuildRectQuad({10, 20, 110, 70}, {0, 0, 100, 50}, 128, 64, 0xFFFFFFFF, plain);
  ASSERT_TRUE(g3d::BuildTransformedQuad(Identity(), {10, 20, 110, 70}, {0, 0, 100, 50}, 128, 64, 0xFFFFFFFF, 50,
                                        25, moved));
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(moved[i].x, plain[i].x);
    EXPECT_FLOAT_EQ(moved[i].y, plain[i].y);
    EXPECT_FLOAT_EQ(moved[i].z, 1.0f);
    EXPECT_FLOAT_EQ(moved[i].rhw, 1.0f);
  }
}

TEST(TexturedQuad, TiltShortensTheFarEdge) {
  g3d::TexturedVertex v[4];
  // A picture centred on the origin: the eye looks at its middle.
  ASSERT_TRUE(g3d::BuildTransformedQuad(RotationY(0.3f), {-100, -50, 100, 50}, {0, 0, 200, 100}, 256, 128,
                                        0xFFFFFFFF, 100, 50, v));
  const float leftEdge = v[2].y - v[0].y;
  const float rightEdge = v[3].y - v[1].y;
  EXPECT_NE(leftEdge, rightEdge);
  EXPECT_GT(std::max(leftEdge, rightEdge), 100.0f);
  EXPECT_LT(std::min(leftEdge, rightEdge), 100.0f);
}

TEST(TexturedQuad, CornerBehindTheEyeSkipsTheQuad) {
  g3d::TexturedVertex v[4] = {};
  v[0].x = 123;
  // Turned almost edge-on, one side of a wide picture swings past the eye at 7 x 10 in front of it.
  EXPECT_FALSE(g3d::BuildTransformedQuad(RotationY(1.5f), {0, 0, 1000, 20}, {0, 0, 1000, 20}, 1024, 32,
                                         0xFFFFFFFF, 10, 10, v));
  EXPECT_EQ(v[0].x, 123);  // nothing written
  EXPECT_FALSE(g3d::BuildTransformedQuad(Identity(), {0, 0, 1, 1}, {0, 0, 1, 1}, 1, 1, 0, 0, 0, v));
}

TEST(TexturedQuad, ClipViewportIsCutToTheTarget) {
  const D3DVIEWPORT8 old{0, 0, 640, 480, 0.25f, 0.75f};
  D3DVIEWPORT8 vp{};
  ASSERT_TRUE(g3d::ClipViewport({-10, 100, 320, 900}, 640, 480, old, &vp));
  EXPECT_EQ(vp.X, 0u);
  EXPECT_EQ(vp.Y, 100u);
  EXPECT_EQ(vp.Width, 320u);
  EXPECT_EQ(vp.Height, 380u);
  EXPECT_EQ(vp.MinZ, 0.25f);
  EXPECT_EQ(vp.MaxZ, 0.75f);
  EXPECT_FALSE(g3d::ClipViewport({100, 100, 50, 200}, 640, 480, old, &vp));   // inverted
  EXPECT_FALSE(g3d::ClipViewport({700, 0, 800, 100}, 640, 480, old, &vp));    // off the target
  EXPECT_FALSE(g3d::ClipViewport({10, 10, 10, 100}, 640, 480, old, &vp));     // empty
}

}  // namespace
