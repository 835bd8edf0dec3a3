#include "graphics/graphics3d/d3d_texture_pool.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/appframe/app_initializer.h"
#include "base/testing/log_capture.h"
#include "graphics/graphics3d/d3d_device_caps.h"
#include "graphics/graphics3d/d3d_pool_texture.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/testing/graphics3d_fixture.h"

namespace graphics3dtest {
namespace {

using TexturePoolTest = Graphics3DTest;

constexpr char kOver[] = "CD3DTexturePool::CreateTexture() プールサイズオーバー";

TEST_F(TexturePoolTest, BudgetFollowsTheTextureMemory) {
  const std::pair<uint64_t, DWORD> tiers[] = {{0x4100000, 0x1800000}, {0x4100000 - 1, 0x1000000},
                                              {0x2800000, 0x1000000}, {0x2800000 - 1, 0x800000}};
  for (const auto& [memory, budget] : tiers) {
    platform::GetProfile().textureMemoryBytes = memory;
    g3d::CD3DDevice* device = MakeDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetTexturePool()->GetPoolSize(), budget) << memory;
    g3d::CDirect3D8Manager::GetInstance().Finalize(kWindow);
  }
}

TEST_F(TexturePoolTest, KeptTexturesAreReusedByShape) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  enginetest::LogCapture log;
  g3d::CD3DPoolTexture* first = device->CreatePoolTexture(256, 256, D3DFMT_A8R8G8B8, true);
  g3d::CD3DPoolTexture* second = device->CreatePoolTexture(256, 256, D3DFMT_A8R8G8B8, true);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  EXPECT_TRUE(first->IsRenderTarget());
  EXPECT_EQ(first->GetPool(), D3DPOOL_DEFAULT);
  EXPECT_EQ(device->GetTexturePool()->GetCount(), 2);

  device->ReleasePoolTexture(first);  // kept: stays in the pool, free
  EXPECT_EQ(device->GetTexturePool()->GetCount(), 2);
  EXPECT_EQ(device->CreatePoolTexture(256, 256, D3DFMT_A8R8G8B8, true), first);
  EXPECT_NE(device->CreatePoolTexture(256, 128, D3DFMT_A8R8G8B8, false), first);  // another shape
  EXPECT_TRUE(log.Lines().empty());

  device->ReleasePoolTexture(first);
  device->ReleasePoolTexture(first);
  EXPECT_EQ(log.Count("CD3DTexturePool::CreateTexture() 2重解放された"), 1u);
  device->ReleasePoolTexture(reinterpret_cast<g3d::CD3DPoolTexture*>(&log));
  EXPECT_EQ(log.Count("CD3DTexturePool::ReleaseTexture() 2重解放されようとしている"), 1u);
  // Given back once too often, the kept texture is still free for the next request of its shape.
  const int count = device->GetTexturePool()->GetCount();
  EXPECT_EQ(device->CreatePoolTexture(256, 256, D3DFMT_A8R8G8B8, true), first);
  EXPECT_EQ(device->GetTexturePool()->GetCount(), count);
  EXPECT_EQ(log.Count("CD3DTexturePool::CreateTexture() 2重参照されている"), 0u);
  device->ReleasePoolTexture(first);
  device->ReleasePoolTexture(second);
}

// With "DebugMode" on, a texture asked to be kept is given up on release like any other, so every use of a
// pooled texture starts from a fresh one. Run in a child: the start-up object is process-wide.
TEST_F(TexturePoolTest, DebugModeKeepsNothing) {
  const std::filesystem::path game = m_DataHome / "game";
  std::filesystem::create_directories(game / "cfg");
  std::ofstream(game / "cfg" / "init.ini", std::ios::binary) << "AppName\tPoolDebugMode\r\nDebugMode\t1\r\n";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::filesystem::current_path(game);
        VuskGameSDK4th::Base::AppFrame::CAppInitializer start(nullptr, nullptr, "", 1);
        g3d::CD3DDevice* device = MakeDevice();
        if (device == nullptr) std::_Exit(2);
        g3d::CD3DPoolTexture* kept = device->CreatePoolTexture(64, 64, D3DFMT_A8R8G8B8, true);
        if (kept == nullptr) std::_Exit(3);
        device->ReleasePoolTexture(kept);
        std::_Exit(device->GetTexturePool()->GetCount() == 0 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(TexturePoolTest, BytesCountTheAllocatedPowerOfTwoSizeAndTheBudgetStopsNewTextures) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DTexturePool* pool = device->GetTexturePool();
  g3d::CD3DPoolTexture* odd = device->CreatePoolTexture(300, 200, D3DFMT_A8R8G8B8, false);
  ASSERT_NE(odd, nullptr);
  EXPECT_EQ(odd->GetSize().cx, 300);
  EXPECT_EQ(pool->GetTotalSize(), 512u * 256 * 4);
  EXPECT_EQ(device->GetDeviceCaps()->GetTextureTotalSize(), 512 * 256 * 4);
  device->ReleasePoolTexture(odd);  // not kept: gone
  EXPECT_EQ(pool->GetCount(), 0);
  EXPECT_EQ(pool->GetTotalSize(), 0u);
  EXPECT_EQ(device->GetDeviceCaps()->GetTextureTotalSize(), 0);

  pool->SetPoolSize(0x800000);
  std::vector<g3d::CD3DPoolTexture*> held;
  for (int i = 0; i < 15; ++i) held.push_back(device->CreatePoolTexture(256, 512, D3DFMT_A8R8G8B8, false));  // 7.5 MiB
  enginetest::LogCapture log;
  g3d::CD3DPoolTexture* over = device->CreatePoolTexture(512, 512, D3DFMT_A8R8G8B8, false);
  ASSERT_NE(over, nullptr);
  EXPECT_EQ(pool->GetTotalSize(), 0x880000u);  // 8.5 MiB: one new texture may pass the budget
  EXPECT_EQ(device->CreatePoolTexture(16, 16, D3DFMT_A8R8G8B8, false), nullptr);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{kOver});

  // A failed creation gives the same line.
  log.Clear();
  pool->SetPoolSize(0x1000000);
  platform::InjectFailure("CreateTexture", 1);
  EXPECT_EQ(device->CreatePoolTexture(16, 16, D3DFMT_A8R8G8B8, false), nullptr);
  EXPECT_EQ(log.Lines().back(), kOver);
  for (auto* t : held) device->ReleasePoolTexture(t);
  device->ReleasePoolTexture(over);
}

// Pool textures are default-pool render targets: the reset only works because they give their memory up,
// and they come back with their shape.
TEST_F(TexturePoolTest, PooledTexturesSurviveADeviceReset) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DPoolTexture* texture = device->CreatePoolTexture(128, 64, 103, true);
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(device->SetTexture(0, texture));
  ASSERT_TRUE(device->SetRenderTargetTexture(texture));
  ASSERT_TRUE(device->DefaultRenderTargetAndZBuffer());

  platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
  enginetest::LogCapture log;
  ASSERT_TRUE(device->RestoreDevice());
  EXPECT_TRUE(log.Lines().empty());
  ASSERT_TRUE(texture->IsValid());
  EXPECT_EQ(texture->GetFormat(), static_cast<int32_t>(D3DFMT_X8R8G8B8));
  int w = 0, h = 0;
  texture->GetTextureSize(w, h);
  EXPECT_EQ(w, 128);
  EXPECT_EQ(h, 64);
  EXPECT_EQ(device->GetTexture(0), nullptr);
  device->ReleasePoolTexture(texture);
}

TEST_F(TexturePoolTest, RenderTargetTextureLeavesALevelAnotherHolderTookAlone) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DPoolTexture* texture = device->CreatePoolTexture(32, 32, 103, false);
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(texture->LockSurface());
  EXPECT_FALSE(device->SetRenderTargetTexture(texture));
  EXPECT_TRUE(texture->IsSurfaceLocked());
  EXPECT_TRUE(texture->GetD3DSurface()->IsValid());
  texture->UnlockSurface();
  ASSERT_TRUE(device->SetRenderTargetTexture(texture));
  EXPECT_FALSE(texture->IsSurfaceLocked());
  ASSERT_TRUE(device->DefaultRenderTargetAndZBuffer());
  device->ReleasePoolTexture(texture);
}

// A pooled texture is a whole texture: filled through the device and read back through a surface.
TEST_F(TexturePoolTest, PooledTexturesDrawAndReadLikeAnyTexture) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DPoolTexture* texture = device->CreatePoolTexture(6, 3, D3DFMT_A8R8G8B8, false);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetSurfaceType(), 6);
  EXPECT_EQ(texture->GetTextureSize().cx, 8);
  ASSERT_TRUE(texture->Fill(0xFF000000));
  ASSERT_TRUE(texture->FillRect(0xFF405060, {1, 1, 3, 2}));
  g3d::CD3DSurface readBack;
  ASSERT_TRUE(readBack.Create(8, 4, D3DFMT_A8R8G8B8));
  ASSERT_TRUE(readBack.CopyFromTexture(texture, 0, 0, 0, 0, 8, 4));
  EXPECT_EQ(readBack.GetPixel(1, 1), 0xFF405060u);
  EXPECT_EQ(readBack.GetPixel(2, 1), 0xFF405060u);
  EXPECT_EQ(readBack.GetPixel(3, 1), 0xFF000000u);
  EXPECT_EQ(readBack.GetPixel(1, 0), 0xFF000000u);
  device->ReleasePoolTexture(texture);
}

TEST_F(TexturePoolTest, DestroyingTheDeviceReportsTexturesStillHandedOut) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_NE(device->CreatePoolTexture(64, 64, D3DFMT_A8R8G8B8, false), nullptr);
  enginetest::LogCapture log;
  g3d::CDirect3D8Manager::GetInstance().Finalize(kWindow);
  EXPECT_EQ(log.Count("CD3DTexturePool::_ReleaseAllTexture() まだ解放されていないテクスチャが存在する"), 1u);
}

}  // namespace
}  // namespace graphics3dtest
