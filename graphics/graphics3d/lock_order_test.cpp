#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/restore3d_resource_manager.h"
#include "graphics/graphics3d/testing/graphics3d_fixture.h"

namespace graphics3dtest {
namespace {

class LockOrderTest : public Graphics3DTest {};

// What the picture preload thread does while the application thread restores a lost device: textures
// created, filled, locked, copied and released on a worker, device resets on the test thread, at once. It
// must neither deadlock nor race (the ThreadSanitizer build checks the lock order), and everything the
// worker kept must come through the resets whole.
TEST_F(LockOrderTest, WorkerTexturesWhileTheDeviceIsLostAndRestored) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  constexpr int kWorkerRounds = 150;
  constexpr int kResets = 60;
  std::latch started(2);
  std::atomic<bool> workerDone{false};
  std::vector<g3d::CD3DTexture*> kept;

  std::thread worker([&] {
    started.arrive_and_wait();
    g3d::CD3DTexture scratch;
    scratch.Create(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
    for (int i = 0; i < kWorkerRounds; ++i) {
      const D3DPOOL pool = i % 2 == 0 ? D3DPOOL_MANAGED : D3DPOOL_DEFAULT;
      auto* texture = new g3d::CD3DTexture;
      // Any step may fail while the device is lost; none may hang or crash.
      if (texture->Create(32, 32, D3DFMT_A8R8G8B8, pool, false)) {
        texture->Fill(0xFF000000u | static_cast<uint32_t>(i));
        texture->FillRect(0x80FFFFFFu, {4, 4, 12, 12});
        if (texture->Lock()) texture->Unlock();
        if (texture->LockSurface()) texture->UnlockSurface();
        texture->CopyFromD3DTexture(&scratch, 0, 0, 0, 0, 8, 8);
      }
      if (i % 10 == 0) {
        kept.push_back(texture);
      } else {
        delete texture;
      }
    }
    workerDone = true;
  });

  started.arrive_and_wait();
  for (int i = 0; i < kResets || !workerDone; ++i) {
    platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
    device->RestoreDevice();
  }
  worker.join();
  // Every kept texture that was made is registered once and survives one more reset with its shape.
  platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
  ASSERT_TRUE(device->RestoreDevice());
  int registered = 0;
  for (g3d::CD3DTexture* texture : kept) {
    if (!texture->IsValid()) continue;
    ++registered;
    EXPECT_EQ(texture->GetSize().cx, 32);
    EXPECT_TRUE(texture->Fill(0xFF123456u));
  }
  EXPECT_GE(g3d::CRestore3DResourceManager::GetInstance().GetCount(kWindow), registered);
  for (g3d::CD3DTexture* texture : kept) delete texture;
}

}  // namespace
}  // namespace graphics3dtest
