// The vertex stage under a draw, through the software device: untransformed vertices go through world *
// view * projection and the viewport, and a triangle reaching behind the eye is cut there, not turned over.

#include <vector>

#include "platform/testing/device_fixture.h"

namespace {

struct SpaceVertex {  // D3DFVF_XYZ | D3DFVF_DIFFUSE
  float x, y, z;
  DWORD colour;
};

class VertexPipelineTest : public d3dtest::DeviceTest {
 protected:
  // A perspective with the eye at the origin looking down +z (w = z, a 90-degree field of view), over a
  // world moved one unit away from it.
  void LookDownZ() {
    D3DMATRIX world{}, identity{}, projection{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    world = identity;
    world._43 = 1.0f;
    projection._11 = projection._22 = 1.0f;
    projection._33 = 0.5f;
    projection._34 = 1.0f;
    ASSERT_EQ(device->SetTransform(D3DTS_WORLD, &world), D3D_OK);
    ASSERT_EQ(device->SetTransform(D3DTS_VIEW, &identity), D3D_OK);
    ASSERT_EQ(device->SetTransform(D3DTS_PROJECTION, &projection), D3D_OK);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetVertexShader(D3DFVF_XYZ | D3DFVF_DIFFUSE);
  }

  // Which pixels of the 16 x 16 back buffer one triangle covers.
  std::vector<bool> Covered(const SpaceVertex (&triangle)[3]) {
    Clear(0xFF000000);
    EXPECT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, triangle, sizeof(SpaceVertex)), D3D_OK);
    std::vector<bool> covered;
    for (uint32_t p : ReadBack()) covered.push_back(p == 0xFF00FF00u);
    return covered;
  }
};

TEST_F(VertexPipelineTest, TransformsThroughTheMatricesAndCutsTrianglesAtTheEye) {
  LookDownZ();
  struct Case {
    const char* name;
    SpaceVertex triangle[3];
    bool (*drawn)(int x, int y);
  } cases[] = {
      // At z = 1 in view space the corners are (+-1, +-1): this is the upper left half of the screen (pixel
      // centres on the diagonal lie on its lower right edge).
      {"in front",
       {{-1, 1, 0, 0xFF00FF00}, {1, 1, 0, 0xFF00FF00}, {-1, -1, 0, 0xFF00FF00}},
       [](int x, int y) { return x + y < 16; }},
      // Two corners on the horizon line, the third behind the eye above it: what is in front fills the
      // upper half. Projected uncut, the third corner would land below the line and the lower middle be drawn.
      {"a corner behind",
       {{-1, 0, 0, 0xFF00FF00}, {1, 0, 0, 0xFF00FF00}, {0, 1, -2, 0xFF00FF00}},
       [](int, int y) { return y < 8; }},
      {"all behind",
       {{-1, 1, -2, 0xFF00FF00}, {1, 1, -2, 0xFF00FF00}, {-1, -1, -2, 0xFF00FF00}},
       [](int, int) { return false; }},
  };
  for (const Case& c : cases) {
    const std::vector<bool> covered = Covered(c.triangle);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) wrong += covered[y * 16 + x] != c.drawn(x, y);
    EXPECT_EQ(wrong, 0) << c.name;
  }
}

}  // namespace
