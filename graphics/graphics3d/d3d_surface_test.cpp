#include "graphics/graphics3d/d3d_surface.h"

#include <gtest/gtest.h>

#include "base/testing/log_capture.h"
#include "graphics/graphics3d/d3d_texture.h"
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
  EXPECT_EQ(dest.GetHBitmap(), nullptr);
  EXPECT_EQ(dest.GetDC(), nullptr);
}

// The colour-only and alpha-only fills go through the shared kernels while the surface is locked.
TEST_F(D3DSurfaceTest, ColourAndAlphaFillsKeepTheOtherPart) {
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CD3DSurface argb, xrgb, a4;
  ASSERT_TRUE(argb.Create(4, 2, D3DFMT_A8R8G8B8));
  ASSERT_TRUE(xrgb.Create(4, 2, D3DFMT_X8R8G8B8));
  ASSERT_TRUE(a4.Create(4, 2, D3DFMT_A4R4G4B4));
  for (g3d::CD3DSurface* s : {&argb, &xrgb, &a4}) ASSERT_TRUE(s->Fill(0x80102030));

  ASSERT_TRUE(argb.FillColorRect(0x11AABBCC, {1, 0, 3, 1}));
  EXPECT_EQ(argb.GetPixel(1, 0), 0x80AABBCCu);
  EXPECT_EQ(argb.GetPixel(3, 0), 0x80102030u);
  EXPECT_EQ(argb.GetPixel(1, 1), 0x80102030u);
  ASSERT_TRUE(argb.FillAlphaRect(0x33, {0, 1, 9, 9}));  // cut to the surface
  EXPECT_EQ(argb.GetPixel(3, 1), 0x33102030u);
  EXPECT_EQ(argb.GetPixel(1, 0), 0x80AABBCCu);
  ASSERT_TRUE(argb.FillColor(0x00445566));
  EXPECT_EQ(argb.GetPixel(0, 0), 0x80445566u);
  EXPECT_EQ(argb.GetPixel(0, 1), 0x33445566u);
  EXPECT_FALSE(argb.IsLocked());

  ASSERT_TRUE(a4.FillAlpha(0xFF));
  EXPECT_EQ(a4.GetPixel(2, 1), 0xFF102030u);  // the colour at four bits a channel, untouched
  ASSERT_TRUE(xrgb.FillColorRect(0xFFFFFFFF, {0, 0, 1, 1}));
  EXPECT_EQ(xrgb.GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_FALSE(xrgb.FillAlphaRect(0x10, {0, 0, 4, 2}));  // nothing keeps an alpha here

  g3d::CD3DSurface empty;
  EXPECT_FALSE(empty.FillColorRect(0, {0, 0, 1, 1}));
  EXPECT_FALSE(empty.FillAlphaRect(0, {0, 0, 1, 1}));
}

TEST_F(D3DSurfaceTest, CopiesFromATextureAndGivesItsLevelBack) {
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CD3DTexture texture;
  ASSERT_TRUE(texture.Create(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(texture.Fill(0xFF112233));
  ASSERT_TRUE(texture.FillRect(0x80445566, {2, 1, 4, 3}));
  g3d::CD3DSurface dest;
  ASSERT_TRUE(dest.Create(4, 4, D3DFMT_A8R8G8B8));
  ASSERT_TRUE(dest.Fill(0));

  ASSERT_TRUE(dest.CopyFromTexture(&texture, 0, 0, 1, 1, 3, 2));
  EXPECT_FALSE(texture.IsSurfaceLocked());
  EXPECT_EQ(dest.GetPixel(0, 0), 0xFF112233u);
  EXPECT_EQ(dest.GetPixel(1, 0), 0x80445566u);
  EXPECT_EQ(dest.GetPixel(2, 1), 0x80445566u);
  EXPECT_EQ(dest.GetPixel(3, 0), 0u);
  EXPECT_EQ(dest.GetPixel(0, 2), 0u);

  // A level somebody else holds stays theirs.
  ASSERT_TRUE(texture.LockSurface());
  EXPECT_FALSE(dest.CopyFromTexture(&texture, 0, 0, 0, 0, 1, 1));
  EXPECT_TRUE(texture.IsSurfaceLocked());
  EXPECT_TRUE(texture.GetD3DSurface()->IsValid());
  texture.UnlockSurface();

  // A copy the device refuses (outside the source) still gives the level back.
  EXPECT_FALSE(dest.CopyFromTexture(&texture, 0, 0, 3, 3, 4, 4));
  EXPECT_FALSE(texture.IsSurfaceLocked());

  g3d::CD3DTexture none;
  g3d::CD3DSurface empty;
  EXPECT_FALSE(dest.CopyFromTexture(&none, 0, 0, 0, 0, 1, 1));
  EXPECT_FALSE(dest.CopyFromTexture(nullptr, 0, 0, 0, 0, 1, 1));
  EXPECT_FALSE(empty.CopyFromTexture(&texture, 0, 0, 0, 0, 1, 1));
}

TEST_F(D3DSurfaceTest, DepthSurfacesNeedADepthBuffer) {
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CD3DSurface depth;
  EXPECT_FALSE(depth.CreateDepthStencil(16, 16, D3DFMT_D16));
  EXPECT_FALSE(depth.IsValid());
}

}  // namespace
}  // namespace graphics3dtest
