// Draws into one render target are held back and drawn together: what any later call sees must be what
// the draws would have given one by one.

#include <gtest/gtest.h>

#include <random>

#include "platform/testing/d3d8_hooks.h"
#include "platform/testing/device_fixture.h"

namespace {

class HeldDrawsTest : public d3dtest::DeviceTest {
 protected:
  // A texture of seeded noise.
  IDirect3DTexture8* Noise(UINT w, UINT h, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> texels(static_cast<size_t>(w) * h);
    for (uint32_t& t : texels) t = static_cast<uint32_t>(random());
    return MakeTexture(w, h, D3DFMT_A8R8G8B8, texels);
  }

  // Forty overlapping additive quads of every height, tinted differently, over a noise picture.
  void DrawAdditiveQuads(bool lockAfterEach) {
    Clear(0xFF102030);
    for (int i = 0; i < 40; ++i) {
      const float x0 = static_cast<float>((i * 7) % 40), y0 = static_cast<float>((i * 37) % 150);
      const float x1 = x0 + 24.0f + static_cast<float>(i % 5), y1 = y0 + 10.0f + static_cast<float>((i * 13) % 90);
      const DWORD tint = 0xFF000000u | static_cast<DWORD>(i * 0x050709);
      ASSERT_EQ(DrawQuad(x0 - 0.5f, y0 - 0.5f, x1 - 0.5f, y1 - 0.5f, 0.9f, 0.7f, tint), D3D_OK);
      if (lockAfterEach) At(0, 0);  // the lock draws what is held
    }
  }
};

TEST_F(HeldDrawsTest, ManyBlendedDrawsGiveWhatEachGivesDrawnAlone) {
  // Tall enough that the held draws are spread over the worker threads.
  MakeDevice(64, 256);
  TexturedState(D3DTEXF_LINEAR);
  IDirect3DTexture8* texture = Noise(32, 64, 5);
  device->SetTexture(0, texture);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
  DrawAdditiveQuads(true);
  const auto alone = ReadBack();
  DrawAdditiveQuads(false);
  const auto together = ReadBack();
  ASSERT_EQ(alone.size(), together.size());
  size_t differ = 0;
  for (size_t i = 0; i < alone.size(); ++i) differ += alone[i] != together[i];
  EXPECT_EQ(differ, 0u);
  // And the blends did add up (the picture is not just the clear colour).
  EXPECT_NE(together[100 * 64 + 20], 0xFF102030u);
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(HeldDrawsTest, RoomKeptForALargeDrawIsGivenBackOnceNoRecentBatchNeedsIt) {
  // A long run mixes large and small draws over the batch's places; the room of a large one must not stay
  // for good, or the batches' storage creeps up run after run.
  MakeDevice(64, 64);
  TexturedState();
  IDirect3DTexture8* texture = Noise(16, 16, 3);
  device->SetTexture(0, texture);
  // Sixty-four small triangles apart, none of them joining another into a rectangle.
  std::vector<d3dtest::TexVertex> storm;
  for (int k = 0; k < 64; ++k) {
    const float x = static_cast<float>((k % 8) * 8), y = static_cast<float>((k / 8) * 8);
    storm.push_back({x, y, 0, 1, 0xFFFFFFFF, 0, 0});
    storm.push_back({x + 5, y, 0, 1, 0xFFFFFFFF, 1, 0});
    storm.push_back({x, y + 5, 0, 1, 0xFFFFFFFF, 0, 1});
  }
  ASSERT_EQ(device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 64, storm.data(), sizeof(d3dtest::TexVertex)), D3D_OK);
  At(0, 0);  // the lock draws what is held
  const uint64_t afterStorm = platform::HeldDrawBytesKeptForTesting();
  ASSERT_GT(afterStorm, 0u);
  // Then a long while of one quad a batch: what the storm needed is no longer kept, what a quad needs is.
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(DrawQuad(2, 2, 10, 10), D3D_OK);
    At(0, 0);
  }
  const uint64_t afterQuads = platform::HeldDrawBytesKeptForTesting();
  EXPECT_LT(afterQuads, afterStorm / 16);
  EXPECT_GT(afterQuads, 0u);
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(HeldDrawsTest, UnbindingAndRebindingTexturesBetweenDrawsKeepsThemInOneBatch) {
  // The engine's pattern: bind, draw, unbind, for every strip, with two textures taking turns and a
  // rebind of the one already bound, over one another with blending so that their order shows.
  MakeDevice(64, 64);
  TexturedState();
  IDirect3DTexture8* a = Noise(16, 16, 1);
  IDirect3DTexture8* b = Noise(16, 16, 2);
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  auto strips = [&](bool lockAfterEach) {
    Clear(0xFF204060);
    for (int i = 0; i < 24; ++i) {
      IDirect3DTexture8* t = i % 3 == 0 ? b : a;
      device->SetTexture(0, t);
      device->SetTexture(0, t);
      const float y = static_cast<float>(i * 2);
      ASSERT_EQ(DrawQuad(static_cast<float>(i % 5) - 0.5f, y - 0.5f, 40.0f - 0.5f, y + 5.5f), D3D_OK);
      device->SetTexture(0, nullptr);
      if (lockAfterEach) At(0, 0);
    }
  };
  strips(true);
  const auto alone = ReadBack();
  const uint64_t before = platform::HeldDrawBatchesDrawnForTesting();
  strips(false);
  const auto together = ReadBack();
  EXPECT_EQ(platform::HeldDrawBatchesDrawnForTesting() - before, 1u);  // all drawn by the read-back's lock
  EXPECT_EQ(together, alone);
  a->Release();
  b->Release();
}

TEST_F(HeldDrawsTest, ATextureReleasedWhileItsDrawIsHeldIsDrawnFromFirst) {
  TexturedState();
  Clear(0);
  IDirect3DTexture8* red = MakeTexture(4, 4, D3DFMT_A8R8G8B8, std::vector<uint32_t>(16, 0xFFFF0000));
  device->SetTexture(0, red);
  ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 7.5f, 15.5f), D3D_OK);
  device->SetTexture(0, nullptr);
  // Its last reference: the held draw reads it now or never (the sanitiser builds catch a read of freed
  // pixels). A texture of the same size made next may be given the same memory.
  EXPECT_EQ(red->Release(), 0u);
  IDirect3DTexture8* green = MakeTexture(4, 4, D3DFMT_A8R8G8B8, std::vector<uint32_t>(16, 0xFF00FF00));
  device->SetTexture(0, green);
  ASSERT_EQ(DrawQuad(7.5f, -0.5f, 15.5f, 15.5f), D3D_OK);
  device->SetTexture(0, nullptr);
  EXPECT_EQ(At(3, 3), 0xFFFF0000u);
  EXPECT_EQ(At(12, 3), 0xFF00FF00u);
  green->Release();

  // A default-pool texture unbound but alive still holds the reset off, and once released lets it through,
  // whether or not a draw of it was held.
  IDirect3DTexture8* pooled = nullptr;
  ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &pooled), D3D_OK);
  device->SetTexture(0, pooled);
  ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 7.5f, 7.5f), D3D_OK);
  device->SetTexture(0, nullptr);
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 16;
  pp.BackBufferHeight = 16;
  pp.BackBufferFormat = D3DFMT_A8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.Windowed = TRUE;
  EXPECT_EQ(device->Reset(&pp), D3DERR_INVALIDCALL);
  pooled->Release();
  EXPECT_EQ(device->Reset(&pp), D3D_OK);
}

TEST_F(HeldDrawsTest, ATextureChangedUnderALockLeavesTheDrawsBeforeTheLockAsTheyWere) {
  TexturedState();
  Clear(0);
  IDirect3DTexture8* texture = MakeTexture(1, 1, D3DFMT_A8R8G8B8, std::vector<uint32_t>{0xFFFF0000});
  device->SetTexture(0, texture);
  ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 7.5f, 15.5f), D3D_OK);
  // Repainted with no device call in between: the held draw must have taken the red first.
  D3DLOCKED_RECT lr;
  ASSERT_EQ(texture->LockRect(0, &lr, nullptr, 0), D3D_OK);
  *static_cast<uint32_t*>(lr.pBits) = 0xFF00FF00;
  texture->UnlockRect(0);
  ASSERT_EQ(DrawQuad(7.5f, -0.5f, 15.5f, 15.5f), D3D_OK);
  EXPECT_EQ(At(3, 3), 0xFFFF0000u);
  EXPECT_EQ(At(12, 3), 0xFF00FF00u);
  device->SetTexture(0, nullptr);
  texture->Release();
}

TEST_F(HeldDrawsTest, DrawsIntoATextureShowWhenItIsDrawnFromAndSurviveTheDevicesEnd) {
  IDirect3DTexture8* target = nullptr;
  ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target), D3D_OK);
  IDirect3DSurface8 *level = nullptr, *back = nullptr;
  ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
  ASSERT_EQ(device->GetRenderTarget(&back), D3D_OK);
  IDirect3DTexture8* blue = MakeTexture(1, 1, D3DFMT_A8R8G8B8, std::vector<uint32_t>{0xFF0000FF});
  TexturedState();
  // Into the texture, then the texture onto the back buffer: the second draw reads what the first wrote.
  ASSERT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
  device->SetTexture(0, blue);
  ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f), D3D_OK);
  ASSERT_EQ(device->SetRenderTarget(back, nullptr), D3D_OK);
  Clear(0);
  device->SetTexture(0, target);
  ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f), D3D_OK);
  EXPECT_EQ(At(8, 8), 0xFF0000FFu);
  // A draw held when every other reference is gone is drawn before the device lets its target go (the
  // sanitiser builds catch a draw into freed pixels).
  ASSERT_EQ(device->SetRenderTarget(level, nullptr), D3D_OK);
  device->SetTexture(0, blue);
  ASSERT_EQ(DrawQuad(-0.5f, -0.5f, 15.5f, 15.5f), D3D_OK);
  level->Release();
  back->Release();
  target->Release();
  blue->Release();
  device->Release();
  device = nullptr;
}

}  // namespace
