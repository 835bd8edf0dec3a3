#include "graphics/graphics3d/d3d_surface.h"

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "graphics/graphics3d/testing/graphics3d_fixture.h"

namespace graphics3dtest {
namespace {

using D3DSurfaceTest = Graphics3DTest;

TEST_F(D3DSurfaceTest, CreationFallsBackToA4R4G4B4ForRefusedThirtyTwoBitFormats) {
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CD3DSurface surface;
  ASSERT_TRUE(surface.Create(8, 4, D3DFMT_A8R8G8B8));
  EXPECT_EQ(surface.GetFormat(), static_cast<int32_t>(D3DFMT_A8R8G8B8));
  EXPECT_EQ(surface.GetSize().cx, 8);
  EXPECT_EQ(surface.GetSize().cy, 4);
  ASSERT_TRUE(surface.Create(8, 4, 103));
  EXPECT_EQ(surface.GetFormat(), static_cast<int32_t>(D3DFMT_X8R8G8B8));

  platform::GetProfile().refusedTextureFormats = {D3DFMT_A8R8G8B8, D3DFMT_R5G6B5};
  ASSERT_TRUE(surface.Create(8, 4, D3DFMT_A8R8G8B8));
  EXPECT_EQ(surface.GetFormat(), static_cast<int32_t>(D3DFMT_A4R4G4B4));
  EXPECT_FALSE(surface.Create(8, 4, D3DFMT_R5G6B5));
  EXPECT_FALSE(surface.IsValid());
  EXPECT_EQ(surface.GetSize().cx, 0);
  EXPECT_FALSE(surface.Lock());
}

TEST_F(D3DSurfaceTest, LockingAttachingAndCopying) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DSurface source, dest;
  ASSERT_TRUE(source.Create(4, 4, D3DFMT_A8R8G8B8));
  ASSERT_TRUE(dest.Create(4, 4, D3DFMT_A8R8G8B8));
  EXPECT_EQ(source.GetBits(), nullptr);
  ASSERT_TRUE(source.FillRect(0xFF112233, {0, 0, 4, 4}));
  ASSERT_TRUE(source.FillRect(0x80445566, {1, 1, 3, 2}));
  ASSERT_TRUE(dest.Fill(0));

  enginetest::LogCapture log;
  ASSERT_TRUE(source.Lock());
  EXPECT_TRUE(source.IsLocked());
  EXPECT_NE(source.GetBits(), nullptr);
  EXPECT_EQ(source.GetPitch(), 16);
  EXPECT_FALSE(source.Lock());  // a second lock fails without a line
  source.Unlock();
  EXPECT_EQ(source.GetBits(), nullptr);
  EXPECT_EQ(source.GetPitch(), 0);
  EXPECT_TRUE(log.Lines().empty());

  ASSERT_TRUE(dest.CopyFromSurface(&source, 2, 0, 1, 1, 2, 1));
  EXPECT_EQ(dest.GetPixel(2, 0), 0x80445566u);
  EXPECT_EQ(dest.GetPixel(3, 0), 0x80445566u);
  EXPECT_EQ(dest.GetPixel(1, 0), 0u);
  EXPECT_EQ(dest.GetPixel(2, 1), 0u);
  EXPECT_FALSE(dest.CopyFromSurface(nullptr, 0, 0, 0, 0, 1, 1));

  platform::InjectFailure("LockRect", 1);
  EXPECT_FALSE(dest.Lock());
  EXPECT_EQ(log.Count("CD3DSurface::Lock() LockRect()に失敗[APIReturnValue:D3DERR_INVALIDCALL]"), 1u);

  // The back buffer is a surface too; Attach takes over the reference.
  g3d::CD3DSurface backBuffer;
  ASSERT_TRUE(backBuffer.Attach(device->GetBackBuffer()));
  EXPECT_EQ(backBuffer.GetSize().cx, 800);
  EXPECT_TRUE(device->SetRenderTarget(&backBuffer));
  EXPECT_FALSE(backBuffer.Attach(nullptr));
  EXPECT_FALSE(backBuffer.IsValid());
  EXPECT_FALSE(device->SetRenderTarget(nullptr));
  EXPECT_TRUE(device->DefaultRenderTargetAndZBuffer());
  EXPECT_EQ(backBuffer.GetSurfaceType(), 5);
}

TEST_F(D3DSurfaceTest, DepthSurfacesNeedADepthBuffer) {
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CD3DSurface depth;
  EXPECT_FALSE(depth.CreateDepthStencil(16, 16, D3DFMT_D16));
  EXPECT_FALSE(depth.IsValid());
}

}  // namespace
}  // namespace graphics3dtest
