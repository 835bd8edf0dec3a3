// Transitions drawn for real on the software device: whole scene changes from progress 0 to 1024, a device
// reset in the middle of one, and a contact sheet of every transition for a person to look at.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "base/auxiliary/little_endian.h"
#include "base/testing/log_capture.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "graphics/transition/trans3d_factory.h"

namespace transitiontest {
namespace {

using namespace g3d;

// Whole scene changes frame after frame: a smaller screen keeps them quick, also under the sanitizers.
constexpr int kSmallWidth = 320;
constexpr int kSmallHeight = 240;

class SoftwareTransitionTest : public TransitionTest {
 protected:
  std::vector<uint32_t> Reference(CD3DDevice* device, void (*scene)(CD3DDevice*)) {
    device->ClearTarget(0xFF000000);
    scene(device);
    return Screen(device);
  }
  static void Solid(CD3DDevice* device, DWORD color) { DrawFillRect(device, 0, 0, kScreenWidth, kScreenHeight, color); }

  // Every transition from start to end: no failure reported by the device, and the new scene exactly at the end.
  void RunEveryId(CD3DDevice* device, ITransiter3D& transiter, const std::vector<uint32_t>& newScene,
                  const std::vector<uint32_t>& oldScene,
                  std::vector<int> progresses = {0, 1, 7, 64, 256, 511, 512, 513, 768, 1000, 1022, 1023, 1024}) {
    for (int32_t id = 0; id <= 55; ++id) {
      enginetest::LogCapture log;
      ASSERT_TRUE(transiter.Create(id)) << id;
      for (int p : progresses) {
        Frame(device, transiter, p);
        if (p == 0 && id != 0) {
          // The cut shows the new scene from the start; every other transition begins on the old one.
          EXPECT_TRUE(Screen(device) == oldScene) << "id " << id << " at progress 0";
        }
      }
      EXPECT_TRUE(Screen(device) == newScene) << "id " << id << " does not end on the new scene";
      transiter.Release();
      EXPECT_TRUE(log.Lines().empty()) << "id " << id << ": " << (log.Lines().empty() ? "" : log.Lines()[0]);
    }
  }
};

int Channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

TEST_F(SoftwareTransitionTest, CrossFadeHalfWayMixesTheTwoScenes) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CTrans3DFactory factory;
  for (bool copies : {false, true}) {
    std::unique_ptr<ITransiter3D> transiter;
    if (copies)
      transiter = std::make_unique<CTransiter3DInner1>();
    else
      transiter = std::make_unique<CTransiter3DInner2>();
    transiter->SetFactory(&factory);
    ASSERT_TRUE(transiter->Create(1));
    ASSERT_TRUE(Frame(
        device, *transiter, 512, [](CD3DDevice* d) { Solid(d, 0xFFC86400); }, [](CD3DDevice* d) { Solid(d, 0xFF0064FA); }));
    const auto screen = Screen(device);
    // Old alpha 255 - 512 / 4 = 127 over the new scene.
    const uint32_t p = screen[300 * kScreenWidth + 400];
    EXPECT_NEAR(Channel(p, 16), 200 * 127 / 255.0, 1.0) << copies;
    EXPECT_NEAR(Channel(p, 8), 100, 1.0) << copies;
    EXPECT_NEAR(Channel(p, 0), 250 * 128 / 255.0, 1.0) << copies;
    for (uint32_t q : screen) ASSERT_EQ(q, p) << "a solid cross-fade is uniform";
  }
}

// The breaking transitions carry only the scene: the cells of the last column and row end with it, so no
// fragment brings the never drawn (black) texture beyond the scene on screen as the cells fly apart. Both
// scenes are coloured everywhere, so a black pixel can only come from there.
TEST_F(SoftwareTransitionTest, BrokenCellsAtTheEdgesCarryNothingBeyondTheScene) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CTrans3DFactory factory;
  CTransiter3DInner2 transiter;
  transiter.SetFactory(&factory);
  for (int32_t id : {30, 32, 34, 36}) {
    ASSERT_TRUE(transiter.Create(id));
    for (int p : {100, 300, 600, 900}) {
      Frame(device, transiter, p);
      const auto screen = Screen(device);
      int black = 0;
      for (uint32_t q : screen) black += q == 0;
      EXPECT_EQ(black, 0) << "id " << id << " at progress " << p;
    }
    transiter.Release();
  }
}

// The wave transitions carry only the scene: a strip shifted sideways brings nothing from past the scene's
// edge on screen. The members that ripple one scene over the other show no black at all; the two that ripple
// both scenes on black (ids 14 and 17) show it only where a shifted strip uncovers the screen's edge: in each
// row (id 14) or column (id 17), black is one run from one end, never inside the scene. Both scenes are
// coloured everywhere, so black can only come from the uncovered edges or from past the scene.
TEST_F(SoftwareTransitionTest, WavesShowBlackOnlyWhereAShiftedStripUncoversTheEdge) {
  CD3DDevice* device = MakeTransitionDevice();
  ASSERT_NE(device, nullptr);
  CTrans3DFactory factory;
  CTransiter3DInner2 transiter;
  transiter.SetFactory(&factory);
  for (int32_t id = 12; id <= 17; ++id) {
    const bool onBlack = id == 14 || id == 17, columns = id >= 15;
    ASSERT_TRUE(transiter.Create(id));
    for (int p : {100, 300, 512, 900}) {
      SCOPED_TRACE("id " + std::to_string(id) + " at progress " + std::to_string(p));
      Frame(device, transiter, p);
      const auto screen = Screen(device);
      const int lines = columns ? kScreenWidth : kScreenHeight, length = columns ? kScreenHeight : kScreenWidth;
      int black = 0, inside = 0;
      for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) {
          return screen[columns ? static_cast<size_t>(i) * kScreenWidth + line : static_cast<size_t>(line) * kScreenWidth + i];
        };
        int from = 0, to = length;  // the pixels between the black runs at either end
        while (from < length && at(from) == 0) ++from;
        while (to > from && at(to - 1) == 0) --to;
        black += length - (to - from);
        for (int i = from; i < to; ++i) inside += at(i) == 0;
        if (from > 0 && to < length) ++inside;  // uncovered at both ends: more than a shift can do
      }
      EXPECT_EQ(inside, 0) << "black inside the scene";
      if (!onBlack) {
        EXPECT_EQ(black, 0);
      } else if (p == 512) {
        EXPECT_GT(black, 0) << "the largest shift uncovers the edges";
      }
    }
    transiter.Release();
  }
}

TEST_F(SoftwareTransitionTest, EveryIdRunsToTheNewSceneOnRenderTextures) {
  CD3DDevice* device = MakeTransitionDevice(kSmallWidth, kSmallHeight);
  ASSERT_NE(device, nullptr);
  const auto newScene = Reference(device, DrawNewScene);
  const auto oldScene = Reference(device, DrawOldScene);
  CTrans3DFactory factory;
  CTransiter3DInner2 transiter;
  transiter.SetFactory(&factory);
  RunEveryId(device, transiter, newScene, oldScene);
}

TEST_F(SoftwareTransitionTest, EveryIdRunsToTheNewSceneOnBackBufferCopies) {
  // Tiles of at most 128: the scenes are cut into several textures each.
  platform::GetProfile().maxTextureWidth = 128;
  platform::GetProfile().maxTextureHeight = 128;
  CD3DDevice* device = MakeTransitionDevice(kSmallWidth, kSmallHeight);
  ASSERT_NE(device, nullptr);
  const auto newScene = Reference(device, DrawNewScene);
  const auto oldScene = Reference(device, DrawOldScene);
  CTrans3DFactory factory;
  CTransiter3D transiter;
  ASSERT_NE(dynamic_cast<CTransiter3DInner1*>(transiter.GetInner()), nullptr);
  transiter.SetFactory(&factory);
  RunEveryId(device, transiter, newScene, oldScene);
}

TEST_F(SoftwareTransitionTest, EveryIdRunsToTheNewSceneOnASixteenBitDesktop) {
  // The back buffer and so the scene textures in R5G6B5.
  platform::GetProfile().desktopBits = 16;
  CD3DDevice* device = MakeTransitionDevice(kSmallWidth, kSmallHeight);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(device->GetBackBufferFormat(), D3DFMT_R5G6B5);
  const auto newScene = Reference(device, DrawNewScene);
  const auto oldScene = Reference(device, DrawOldScene);
  CTrans3DFactory factory;
  CTransiter3DInner2 transiter;
  transiter.SetFactory(&factory);
  RunEveryId(device, transiter, newScene, oldScene, {0, 1, 300, 512, 1022, 1024});
}

TEST_F(SoftwareTransitionTest, AResetInTheMiddleRebuildsTheTransitionWhichThenFinishes) {
  CD3DDevice* device = MakeTransitionDevice(kSmallWidth, kSmallHeight);
  ASSERT_NE(device, nullptr);
  const auto newScene = Reference(device, DrawNewScene);
  CTrans3DFactory factory;
  for (int32_t id : {53, 41, 30, 7, 1}) {
    CTransiter3DInner2 textures;
    CTransiter3DInner1 copies;
    for (ITransiter3D* transiter : {static_cast<ITransiter3D*>(&textures), static_cast<ITransiter3D*>(&copies)}) {
      transiter->SetFactory(&factory);
      ASSERT_TRUE(transiter->Create(id));
      for (int p = 0; p <= 400; p += 100) Frame(device, *transiter, p);
      Frame(device, *transiter, 600);
      const auto before = Screen(device);
      // Direct3D refuses the reset while a default-pool texture lives: the transiter must give all of its up.
      ASSERT_TRUE(device->RestoreDevice()) << id;
      ASSERT_TRUE(transiter->IsActive()) << id;
      // The scene textures its type needs exist again, with device memory behind them.
      if (transiter == &textures) {
        const CD3DPoolTexture* scenes[] = {textures.GetOldSceneTexture(), textures.GetNewSceneTexture()};
        EXPECT_TRUE(scenes[0] != nullptr || scenes[1] != nullptr) << id;
        for (const CD3DPoolTexture* scene : scenes) EXPECT_TRUE(scene == nullptr || scene->IsValid()) << id;
      } else {
        EXPECT_TRUE(copies.GetOldSceneTexture()->IsValid()) << id;
        // Types 2 and 3 copy the new scene as well; the fade and the triangle break are type 1.
        EXPECT_EQ(copies.GetNewSceneTexture()->IsValid(), id != 1 && id != 30) << id;
      }
      // The rebuilt transition draws the same frame again.
      Frame(device, *transiter, 600);
      EXPECT_TRUE(Screen(device) == before) << id;
      for (int p = 700; p <= 1024; p += 81) Frame(device, *transiter, p);
      Frame(device, *transiter, 1024);
      EXPECT_TRUE(Screen(device) == newScene) << id;
      transiter->Release();
    }
  }
}

TEST_F(SoftwareTransitionTest, ContactSheetOfEveryTransition) {
  CD3DDevice* device = MakeTransitionDevice(kSmallWidth, kSmallHeight);
  ASSERT_NE(device, nullptr);
  const auto newScene = Reference(device, DrawNewScene);
  const auto oldScene = Reference(device, DrawOldScene);
  CTrans3DFactory factory;
  CTransiter3DInner2 transiter;
  transiter.SetFactory(&factory);
  // Eight transitions a row, each at three progress values, every thumbnail half the screen.
  constexpr int kThumbW = kSmallWidth / 2, kThumbH = kSmallHeight / 2, kPerRow = 8, kGap = 4;
  constexpr int kIds = 56, kRows = (kIds + kPerRow - 1) / kPerRow;
  constexpr int kSheetW = kPerRow * (3 * kThumbW + kGap), kSheetH = kRows * (kThumbH + kGap);
  std::vector<uint32_t> sheet(static_cast<size_t>(kSheetW) * kSheetH, 0x404040);
  int unchanged = 0;
  for (int32_t id = 0; id < kIds; ++id) {
    ASSERT_TRUE(transiter.Create(id));
    const int progresses[] = {256, 512, 768};
    for (int k = 0; k < 3; ++k) {
      Frame(device, transiter, progresses[k]);
      const auto screen = Screen(device);
      // Half way, every transition but the cut shows something of its own: neither scene as it is.
      if (progresses[k] == 512 && id != 0) {
        EXPECT_FALSE(screen == newScene) << "id " << id;
        EXPECT_FALSE(screen == oldScene) << "id " << id;
      }
      if (progresses[k] == 512 && (screen == newScene || screen == oldScene)) ++unchanged;
      const int x0 = (id % kPerRow) * (3 * kThumbW + kGap) + k * kThumbW, y0 = (id / kPerRow) * (kThumbH + kGap);
      for (int y = 0; y < kThumbH; ++y)
        for (int x = 0; x < kThumbW; ++x)
          sheet[static_cast<size_t>(y0 + y) * kSheetW + x0 + x] = screen[static_cast<size_t>(y * 2) * kSmallWidth + x * 2];
    }
    transiter.Release();
  }
  EXPECT_EQ(unchanged, 1);  // the cut alone

  // A 24-bit bottom-up picture in the build folder.
  const int stride = (kSheetW * 3 + 3) & ~3;
  std::vector<uint8_t> file(54 + static_cast<size_t>(stride) * kSheetH, 0);
  auto put32 = [&](size_t at, uint32_t v) { VuskGameSDK4th::Base::Auxiliary::WriteLE32(file.data() + at, v); };
  file[0] = 'B';
  file[1] = 'M';
  put32(2, static_cast<uint32_t>(file.size()));
  put32(10, 54);
  put32(14, 40);
  put32(18, kSheetW);
  put32(22, kSheetH);
  file[26] = 1;
  file[28] = 24;
  for (int y = 0; y < kSheetH; ++y)
    for (int x = 0; x < kSheetW; ++x) {
      const uint32_t p = sheet[static_cast<size_t>(kSheetH - 1 - y) * kSheetW + x];
      uint8_t* out = &file[54 + static_cast<size_t>(y) * stride + 3 * x];
      out[0] = static_cast<uint8_t>(p);
      out[1] = static_cast<uint8_t>(p >> 8);
      out[2] = static_cast<uint8_t>(p >> 16);
    }
  // Beside the test program, in the build folder, wherever the test is started from.
  const std::string name =
      (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "transition_contact_sheet.bmp").string();
  std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              static_cast<std::streamsize>(file.size()));
  std::ifstream back(name, std::ios::binary | std::ios::ate);
  EXPECT_EQ(static_cast<size_t>(back.tellg()), file.size());
}

}  // namespace
}  // namespace transitiontest
