#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/math/matrix.h"
#include "base/testing/temp_folder.h"
#include "gamebase/button.h"
#include "gamebase/divide_texture.h"
#include "gamebase/sprite_texture.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/transition/testing/transition_fixture.h"

namespace gamebasetest {
namespace {

namespace gb = VuskGameSDK4th::GameBase;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
namespace math = VuskGameSDK4th::Base::Math;

// The five looks of the button picture, one solid colour a cell.
const uint32_t kLookColours[5] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};
constexpr int kCellW = 10, kCellH = 8;

class PictureTest : public transitiontest::TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
  }
  /// A picture of w x h whose pixel is colour(x, y), with an alpha plane when one is given (top row first).
  std::string Write(const std::string& name, int w, int h, const std::function<uint32_t(int, int)>& colour,
                    const std::function<uint8_t(int, int)>& alpha = nullptr) {
    enginetest::BmpPicture picture;
    picture.width = w;
    picture.height = h;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) picture.pixels.push_back(colour(x, y));
    dir.Write(name + ".bmp", enginetest::BuildBmp(picture));
    if (alpha) {
      std::string plane;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) plane.push_back(static_cast<char>(alpha(x, y)));
      dir.Write(name + ".alp", plane);
    }
    return dir.Engine(name + ".bmp");
  }
  /// The button picture: five cells in a row; the top-left 2 x 2 pixels of every cell are transparent.
  std::string ButtonPicture() {
    return Write(
        "button", 5 * kCellW, kCellH, [](int x, int) { return kLookColours[x / kCellW]; },
        [](int x, int y) -> uint8_t { return x % kCellW < 2 && y < 2 ? 0 : 255; });
  }
  uint32_t Pixel(int x, int y) {
    g3d::CD3DSurface back;
    if (!back.Attach(device->GetBackBuffer())) return 0xDEADBEEF;
    return back.GetPixel(x, y) & 0xFFFFFF;
  }
  template <class F>
  void DrawFrame(F draw) {
    ASSERT_TRUE(device->ClearTarget(0xFF000000));
    ASSERT_TRUE(device->BeginScene());
    draw();
    ASSERT_TRUE(device->EndScene());
  }

  g3d::CD3DDevice* device = nullptr;
  enginetest::TempFolder dir;
};

// ---- texture pool --------------------------------------------------------------------------------------

TEST_F(PictureTest, ThePoolSharesByNameAndOptions) {
  const std::string name = Write("shared", 4, 4, [](int, int) { return 0x123456u; });
  gb::CTexturePool pool;
  g3d::ITexture* a = pool.GetTexture(name.c_str(), false, 0xFF00FF00);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pool.GetTexture(name.c_str(), false, 0xFF00FF00), a);
  g3d::ITexture* keyed = pool.GetTexture(name.c_str(), false, 0xFF123456);
  ASSERT_NE(keyed, nullptr);
  EXPECT_NE(keyed, a);
  EXPECT_NE(pool.GetTexture(name.c_str(), true, 0xFF00FF00), a);
  EXPECT_EQ(pool.GetEntryCount(), 3);

  // Unloading keeps the entries and the objects callers hold; reloading fills them again.
  pool.UnloadAll();
  EXPECT_FALSE(a->IsValid());
  pool.ReloadAll();
  EXPECT_TRUE(a->IsValid());
  EXPECT_EQ(pool.GetTexture(name.c_str(), false, 0xFF00FF00), a);  // a third reference

  pool.ReleaseTexture(a);
  pool.ReleaseTexture(a);
  EXPECT_EQ(pool.GetEntryCount(), 3);
  EXPECT_TRUE(a->IsValid());
  pool.ReleaseTexture(a);
  EXPECT_EQ(pool.GetEntryCount(), 2);
  gb::CTextureMulti stranger;
  pool.ReleaseTexture(&stranger);
  EXPECT_EQ(pool.GetEntryCount(), 2);

  // A missing file gives nothing and keeps nothing.
  EXPECT_EQ(pool.GetTexture(dir.Engine("missing.bmp").c_str(), false, 0xFF00FF00), nullptr);
  EXPECT_EQ(pool.GetEntryCount(), 2);
}

// ---- divided textures and sprites ----------------------------------------------------------------------

TEST_F(PictureTest, ADividedTextureDrawsItsCells) {
  // 100 x 10, every column its own red level, so the source x of a screen pixel can be read back.
  const std::string name = Write("strip", 100, 10, [](int x, int) { return static_cast<uint32_t>(x * 2) << 16 | 0x40; });
  gb::CTextureMulti texture;
  ASSERT_TRUE(texture.Load(name.c_str(), 21, 1, false));
  gb::CDivideTexture divide;
  EXPECT_FALSE(divide.Draw(0, 0, 0, 0, 0xFFFFFFFF));
  divide.Create(&texture, 4, 1);
  int w = 0, h = 0;
  divide.GetCellSize(w, h);
  EXPECT_EQ(w, 25);
  EXPECT_EQ(h, 10);
  struct Case {
    int column;
    int firstSourceX;
  };
  for (const Case& c : {Case{3, 75}, Case{7, 75}, Case{-2, 0}, Case{1, 25}}) {
    DrawFrame([&] { EXPECT_TRUE(divide.Draw(c.column, 0, 10.0f, 20.0f, 0xFFFFFFFF)); });
    for (int x = 0; x < 25; ++x)
      ASSERT_EQ(Pixel(10 + x, 20), static_cast<uint32_t>((c.firstSourceX + x) * 2) << 16 | 0x40) << c.column << " " << x;
    EXPECT_EQ(Pixel(35, 20), 0u);
    EXPECT_EQ(divide.GetPixel(c.column, 0, 4, 3) & 0xFFFFFF, static_cast<uint32_t>((c.firstSourceX + 4) * 2) << 16 | 0x40);
  }
  // Through a matrix: the cell is turned about its own origin and then placed at (x, y).
  math::CMatrix identity, mirror;
  math::MatrixIdentity(&identity);
  math::MatrixScaling(&mirror, -1.0f, 1.0f, 1.0f);
  DrawFrame([&] { EXPECT_TRUE(divide.DrawTransform(1, 0, identity, 10.0f, 20.0f, 0xFFFFFFFF)); });
  EXPECT_EQ(Pixel(10, 20), static_cast<uint32_t>(25 * 2) << 16 | 0x40);
  DrawFrame([&] { EXPECT_TRUE(divide.DrawTransform(1, 0, mirror, 40.0f, 20.0f, 0xFFFFFFFF)); });
  EXPECT_EQ(Pixel(39, 20), static_cast<uint32_t>(25 * 2) << 16 | 0x40);  // the cell's first column, mirrored left of x
  EXPECT_EQ(Pixel(40, 20), 0u);
  divide.Release();
  EXPECT_EQ(divide.GetPixel(0, 0, 0, 0), 0u);
}

TEST_F(PictureTest, SpritesDrawTheirRectangleWithAlphaAndOffset) {
  const std::string name = Write("sprite", 8, 6, [](int, int) { return 0xFF8000u; });
  gb::CSpriteTexture sprite;
  for (const auto& [in, out] : std::vector<std::pair<int, int>>{{300, 255}, {256, 255}, {-1, 0}, {128, 128}})
    EXPECT_EQ(sprite.SetAlpha(in), out) << in;
  // A failed load keeps empty rectangles: nothing shows.
  EXPECT_FALSE(sprite.Load(dir.Engine("none.bmp").c_str()));
  DrawFrame([&] { sprite.Draw(); });
  EXPECT_EQ(Pixel(0, 0), 0u);

  ASSERT_TRUE(sprite.Load(name.c_str()));
  int w = 0, h = 0;
  sprite.GetSize(w, h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 6);
  sprite.SetPos(100, 50);
  sprite.SetOffset(3, 4);
  DrawFrame([&] { sprite.Draw(); });
  EXPECT_EQ(Pixel(103, 54), 0xFF8000u);
  EXPECT_EQ(Pixel(110, 59), 0xFF8000u);
  EXPECT_EQ(Pixel(111, 54), 0u);
  EXPECT_EQ(Pixel(102, 54), 0u);
  sprite.SetAlpha(128);
  DrawFrame([&] { sprite.Draw(); });
  const uint32_t half = Pixel(105, 55);
  EXPECT_NEAR(static_cast<int>(half >> 16), 0x80, 2);
  EXPECT_NEAR(static_cast<int>(half >> 8 & 0xFF), 0x40, 2);
  // Suspended, it gives the picture back; resumed, it has it again.
  sprite.Suspend();
  DrawFrame([&] { sprite.Draw(); });
  EXPECT_EQ(Pixel(105, 55), 0u);
  sprite.Resume();
  sprite.SetAlpha(255);
  DrawFrame([&] { sprite.Draw(); });
  EXPECT_EQ(Pixel(105, 55), 0xFF8000u);
}

// ---- buttons -------------------------------------------------------------------------------------------

class ButtonTest : public PictureTest {
 protected:
  void SetUp() override {
    PictureTest::SetUp();
    ASSERT_TRUE(texture.Load(ButtonPicture().c_str(), 21, 1, false));
  }
  void Make(gb::CButton& button) {
    ASSERT_TRUE(button.Create(&texture, 5, 1, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0));
  }
  gb::CTextureMulti texture;
};

TEST_F(ButtonTest, EachLookDrawsItsCell) {
  struct Case {
    const char* name;
    bool pushed, over, disabled, intersectDown;
    gb::ButtonLook look;
  };
  const Case cases[] = {
      {"normal", false, false, false, false, gb::kLookNormal},
      {"over", false, true, false, false, gb::kLookOver},
      {"pushed", true, false, false, true, gb::kLookPushed},
      {"pushed, over", true, true, false, true, gb::kLookPushedOver},
      {"pushed, over, not hit while pushed", true, true, false, false, gb::kLookPushed},
      {"disabled", false, true, true, false, gb::kLookDisabled},
  };
  for (const Case& c : cases) {
    gb::CButton button;
    Make(button);
    button.SetPos(30, 40);
    button.SetEnableIntersectDown(c.intersectDown);
    if (c.pushed) button.PushDown();
    if (c.disabled) button.Disable();
    button.UpdateInput(c.over ? 35 : 0, c.over ? 45 : 0, false);
    EXPECT_EQ(button.GetLook(), c.look) << c.name;
    DrawFrame([&] { button.Draw(0xFFFFFFFF); });
    EXPECT_EQ(Pixel(35, 45), kLookColours[c.look]) << c.name;
    EXPECT_EQ(Pixel(39, 47), kLookColours[c.look]) << c.name;
    EXPECT_EQ(Pixel(40, 45), 0u) << c.name;
  }
}

TEST_F(ButtonTest, HitRectangle) {
  gb::CButton button;
  EXPECT_FALSE(button.Create(nullptr, 5, 1, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0));
  Make(button);
  // Never positioned: one cell at (0, 0), half open.
  struct Probe {
    int x, y;
    bool hit;
  };
  for (const Probe& p : {Probe{0, 0, true}, Probe{9, 7, true}, Probe{10, 0, false}, Probe{0, 8, false},
                         Probe{-1, 0, false}}) {
    EXPECT_EQ(button.IsIntersect(p.x, p.y), p.hit) << p.x << "," << p.y;
  }
  int l, t, r, b;
  // Placed at the far end of int (a table's saturated number): the rectangle stops there, it does not wrap.
  button.SetPos(INT32_MAX - 4, INT32_MAX - 3);
  button.GetRect(l, t, r, b);
  EXPECT_EQ(r, INT32_MAX);
  EXPECT_EQ(b, INT32_MAX);
  EXPECT_TRUE(button.IsIntersect(INT32_MAX - 1, INT32_MAX - 1));
  EXPECT_FALSE(button.IsIntersect(INT32_MAX - 5, INT32_MAX - 1));
  button.SetPos(INT32_MIN, INT32_MIN);
  EXPECT_TRUE(button.IsIntersect(INT32_MIN + 9, INT32_MIN + 7));
  EXPECT_FALSE(button.IsIntersect(INT32_MIN + 10, INT32_MIN));
  button.Release();
  button.GetRect(l, t, r, b);
  EXPECT_EQ(l, gb::kNoHitRect);
  EXPECT_EQ(b, gb::kNoHitRect);
  EXPECT_FALSE(button.HitTest(gb::kNoHitRect, gb::kNoHitRect));
  EXPECT_FALSE(button.IsPush());
}

TEST_F(ButtonTest, ClicksPushesAndEvents) {
  // Frame by frame: the mouse, the click, what UpdateInput returned and the state after it.
  struct Frame {
    int x;
    bool click;
    bool acted, over, entered, down, up, pushed;
  };
  const Frame frames[] = {
      {50, false, false, false, false, false, false, false},  // away
      {2, false, false, true, true, false, false, false},     // comes over: entered once
      {3, false, false, true, false, false, false, false},    // stays over
      {3, true, true, false, false, true, false, true},       // click: pushed (not hit while pushed)
      {3, true, false, false, false, false, false, true},     // a click on a pushed button does nothing
  };
  gb::CButton button;
  Make(button);
  for (size_t i = 0; i < std::size(frames); ++i) {
    const Frame& f = frames[i];
    EXPECT_EQ(button.UpdateInput(f.x, 3, f.click), f.acted) << i;
    EXPECT_EQ(button.IsIntersectMouse(), f.over) << i;
    EXPECT_EQ(button.IsIntersectMouseFirst(), f.entered) << i;
    EXPECT_EQ(button.IsPushDown(), f.down) << i;
    EXPECT_EQ(button.IsPushUp(), f.up) << i;
    EXPECT_EQ(button.IsPush(), f.pushed) << i;
  }
  // Hit while pushed: a second click releases it with the pushed-up event.
  button.SetEnableIntersectDown(true);
  EXPECT_TRUE(button.UpdateInput(3, 3, true));
  EXPECT_TRUE(button.IsPushUp());
  EXPECT_FALSE(button.IsPush());

  // Disabled: clicks are ignored and cell 4 shows; a push-up enables it again.
  button.Disable();
  EXPECT_FALSE(button.UpdateInput(3, 3, true));
  EXPECT_FALSE(button.IsPush());
  EXPECT_EQ(button.GetLook(), gb::kLookDisabled);
  button.PushUp();
  EXPECT_FALSE(button.IsDisable());
  EXPECT_TRUE(button.UpdateInput(3, 3, true));
}

TEST_F(ButtonTest, AutomaticPopUp) {
  gb::CButton button;
  Make(button);
  button.SetAutoPushUp(true);
  EXPECT_EQ(button.GetAutoPushUpFrames(), 7);
  EXPECT_TRUE(button.UpdateInput(1, 1, true));
  EXPECT_FALSE(button.IsIntersect(1, 1));  // cannot be hit while it is pushed
  for (int frame = 1; frame <= 7; ++frame) {
    button.UpdateInput(1, 1, false);
    button.UpdateFrame();
    EXPECT_EQ(button.IsPush(), frame < 7) << frame;
    EXPECT_EQ(button.IsPushUp(), frame == 7) << frame;
  }
  button.UpdateInput(1, 1, false);  // the event holds until the next input
  EXPECT_FALSE(button.IsPushUp());
}

TEST_F(ButtonTest, AlphaHitTest) {
  gb::CButton button;
  Make(button);
  button.SetPos(20, 20);
  button.SetIntersectModeAlpha(true);
  EXPECT_FALSE(button.UpdateInput(21, 21, true));  // transparent corner of the present look
  EXPECT_FALSE(button.IsPush());
  EXPECT_FALSE(button.IsIntersectMouse());
  EXPECT_TRUE(button.UpdateInput(22, 21, true));
  EXPECT_TRUE(button.IsPush());
  button.SetIntersectModeAlpha(false);
  button.PushUp();
  EXPECT_TRUE(button.UpdateInput(21, 21, true));
}

TEST_F(ButtonTest, RestoreKeepsTheState) {
  gb::CButton button;
  Make(button);
  button.SetPos(5, 6);
  button.SetRect(0, 0, 100, 100);
  button.PushDown();
  button.Restore();
  EXPECT_TRUE(button.IsPush());
  int x, y, l, t, r, b;
  button.GetPos(x, y);
  button.GetRect(l, t, r, b);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(r, 100);
}

TEST_F(ButtonTest, ThePulseOfAnExtendedButton) {
  gb::CButtonEx button;
  Make(button);
  button.SetPos(100, 100);
  platform::RecordingDevice* recorder = Record(device);
  std::vector<std::pair<float, float>> scales;
  std::vector<std::pair<float, float>> drawnWidths;
  for (int frame = 0; frame < 10; ++frame) {
    button.UpdateInput(105, 104, false);
    button.UpdateFrame();
    float sx, sy;
    button.GetPulseScale(sx, sy);
    scales.push_back({sx, sy});
    recorder->ClearCalls();
    DrawFrame([&] { button.Draw(0xFFFFFFFF); });
    const auto draws = Vertices(recorder);
    ASSERT_FALSE(draws.empty());
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const auto& v : draws.back()) {
      minX = std::min(minX, v.x + 0.5f), maxX = std::max(maxX, v.x + 0.5f);
      minY = std::min(minY, v.y + 0.5f), maxY = std::max(maxY, v.y + 0.5f);
    }
    drawnWidths.push_back({maxX - minX, maxY - minY});
    // Scaled about the cell's centre (105, 104).
    EXPECT_NEAR((minX + maxX) / 2, 105.0f, 0.01f) << frame;
    EXPECT_NEAR((minY + maxY) / 2, 104.0f, 0.01f) << frame;
    // Linear filtering only around a pulsed draw; point filtering after every draw.
    const bool pulsed = sx != 1.0f || sy != 1.0f;
    EXPECT_EQ(Count(recorder, "SetTextureStageState(0, 16, 2)") > 0, pulsed) << frame;
    EXPECT_EQ(StageState(device, 0, D3DTSS_MAGFILTER), 1u) << frame;
  }
  // v = 16 x frame: sx = 1 + sin(128 - v) / 2, sy = 0.5 + sin(256 - v) / 2 (512 units a turn), for 7 frames.
  for (int frame = 0; frame < 10; ++frame) {
    const int v = 16 * (frame + 1);
    const double turn = 2.0 * 3.14159265358979 / 512.0;
    const float sx = frame < 7 ? static_cast<float>(1.0 + std::sin((128 - v) * turn) / 2) : 1.0f;
    const float sy = frame < 7 ? static_cast<float>(0.5 + std::sin((256 - v) * turn) / 2) : 1.0f;
    EXPECT_NEAR(scales[frame].first, sx, 1e-4) << frame;
    EXPECT_NEAR(scales[frame].second, sy, 1e-4) << frame;
    EXPECT_NEAR(drawnWidths[frame].first, kCellW * sx, 0.01) << frame;
    EXPECT_NEAR(drawnWidths[frame].second, kCellH * sy, 0.01) << frame;
  }
  EXPECT_GT(scales[0].first, scales[6].first);  // wide and flat at first, settling towards 1 x 1
  EXPECT_LT(scales[0].second, scales[6].second);
}

}  // namespace
}  // namespace gamebasetest
