#include <gtest/gtest.h>

#include <cstdlib>

#include "graphics/graphics2d/dib.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/testing/graphics3d_fixture.h"

namespace graphics3dtest {
namespace {

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

class ExitOrderTest : public Graphics3DTest {};

// A game that ends without tidying up: a Direct3D object still registered, a restorable texture and a
// surface of static lifetime alive. The process must end normally, whatever order the long-lived objects
// were first used in.
TEST_F(ExitOrderTest, ResourcesAliveAtExitEndCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Built before anything that registers for restore or with the surface manager.
        static g2d::CDIB dib;
        if (MakeDevice() == nullptr) std::_Exit(2);
        static g3d::CD3DTexture texture;  // ends at exit, after the Direct3D manager was first used
        if (!texture.Create(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false)) std::_Exit(3);
        if (!dib.Create(8, 8, false, 0, g2d::kFormatX8R8G8B8, false)) std::_Exit(4);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace graphics3dtest
