#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "base/math/matrix.h"
#include "base/math/random.h"
#include "base/math/sin_table.h"
#include "gamebase/motion_texture.h"
#include "gamebase/motions.h"
#include "gamebase/testing/motion_hooks.h"
#include "graphics/blit/effect/effect_random.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics3d/texture_multi.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/profile.h"

namespace gamebasetest {
namespace {

namespace gb = VuskGameSDK4th::GameBase;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;
namespace math = VuskGameSDK4th::Base::Math;

// ---- the state machine -----------------------------------------------------------------------------------

// Logs every hook it is called with; its steps end after `steps` calls.
class HookLog : public gb::CMotionTextureBase {
 public:
  std::string log;
  int steps = 1, stepped = 0;
  void Clear() { log.clear(); }

 protected:
  void _InitIn() override { log += "InitIn "; }
  void _EndIn() override { log += "EndIn "; }
  void _InitOut() override { log += "InitOut "; }
  void _EndOut() override { log += "EndOut "; }
  void _SetToEnd() override { log += "SetToEnd "; }
  void _SetToStart() override { log += "SetToStart "; }
  bool _StepIn() override {
    log += "StepIn ";
    return ++stepped >= steps;
  }
  bool _StepOut() override {
    log += "StepOut ";
    return ++stepped >= steps;
  }
  void _UpdateShown() override { log += "UpdateShown "; }
  void _UpdateHidden() override { log += "UpdateHidden "; }
  void _DrawIn(const math::CMatrix&) override { log += "DrawIn "; }
  void _DrawOut(const math::CMatrix&) override { log += "DrawOut "; }
  void _DrawShown(const math::CMatrix&) override { log += "DrawShown "; }
  void _DrawHidden(const math::CMatrix&) override { log += "DrawHidden "; }
};

void Reach(HookLog& m, int state) {
  if (state == 1) m.StartIn();
  if (state == 2) m.Show();
  if (state == 3) {
    m.Show();
    m.StartOut();
  }
  ASSERT_EQ(m.GetState(), state);
}

TEST(MotionStateTest, EveryOperationInEveryState) {
  struct Row {
    const char* op;
    int from;
    const char* hooks;
    int to;
  };
  const Row rows[] = {
      {"StartIn", 0, "InitIn ", 1},       {"StartIn", 1, "", 1},
      {"StartIn", 2, "", 2},              {"StartIn", 3, "InitIn ", 1},
      {"StartOut", 0, "", 0},             {"StartOut", 1, "InitOut ", 3},
      {"StartOut", 2, "InitOut ", 3},     {"StartOut", 3, "", 3},
      {"Show", 0, "SetToEnd ", 2},        {"Show", 1, "EndIn SetToEnd ", 2},
      {"Show", 2, "", 2},                 {"Show", 3, "EndOut SetToEnd ", 2},
      {"Hide", 0, "", 0},                 {"Hide", 1, "EndIn SetToStart ", 0},
      {"Hide", 2, "SetToStart ", 0},      {"Hide", 3, "EndOut SetToStart ", 0},
      {"Update", 0, "UpdateHidden ", 0},  {"Update", 1, "StepIn EndIn SetToEnd ", 2},
      {"Update", 2, "UpdateShown ", 2},   {"Update", 3, "StepOut EndOut SetToStart ", 0},
      {"Draw", 0, "DrawHidden ", 0},      {"Draw", 1, "DrawIn ", 1},
      {"Draw", 2, "DrawShown ", 2},       {"Draw", 3, "DrawOut ", 3},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.op) + " from " + std::to_string(r.from));
    HookLog m;
    Reach(m, r.from);
    m.Clear();
    const std::string op = r.op;
    if (op == "StartIn") m.StartIn();
    if (op == "StartOut") m.StartOut();
    if (op == "Show") m.Show();
    if (op == "Hide") m.Hide();
    if (op == "Update") m.Update();
    if (op == "Draw") m.Draw();
    EXPECT_EQ(m.log, r.hooks);
    EXPECT_EQ(m.GetState(), r.to);
  }
  // A step that has not ended keeps the state.
  HookLog m;
  m.steps = 2;
  m.StartIn();
  m.Update();
  EXPECT_TRUE(m.IsIn());
  m.Update();
  EXPECT_EQ(m.GetState(), 2);
}

TEST(MotionStateTest, FramesReversalAndSetters) {
  gb::CFadeMotionTexture fade;
  EXPECT_EQ(fade.GetState(), 0);
  EXPECT_EQ(fade.GetAlpha(), 255);
  EXPECT_EQ(fade.GetFrameCount(), 0);
  // N frames take N updates; draws in between see positions 1 .. N-1.
  fade.SetFrameCount(4);
  fade.StartIn();
  EXPECT_EQ(fade.GetCounterPos(0), 0);
  std::vector<int> seen;
  while (fade.IsIn()) {
    fade.Update();
    if (fade.IsIn()) seen.push_back(fade.GetCounterPos(0));
  }
  EXPECT_EQ(seen, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(fade.GetCounterValue(0), 256);

  // Turning back: two out steps, then StartIn reaches shown after two updates.
  fade.StartOut();
  fade.Update();
  fade.Update();
  EXPECT_EQ(fade.GetCounterPos(0), 2);
  fade.StartIn();
  fade.Update();
  EXPECT_TRUE(fade.IsIn());
  fade.Update();
  EXPECT_EQ(fade.GetState(), 2);

  // A frame count lowered half-way takes effect at the next start, the position clamped to it.
  fade.SetFrameCount(10);
  fade.Hide();
  fade.StartIn();
  for (int i = 0; i < 6; ++i) fade.Update();
  fade.SetFrameCount(3);
  EXPECT_EQ(fade.GetCounterPos(0), 6);
  fade.StartOut();
  EXPECT_EQ(fade.GetCounterPos(0), 3);
  EXPECT_EQ(fade.GetCounterValue(0), 256);

  // A frame count of 0 is a one-update motion, a negative one its magnitude.
  fade.SetFrameCount(0);
  fade.Hide();
  fade.StartIn();
  fade.Update();
  EXPECT_EQ(fade.GetState(), 2);
  fade.SetFrameCount(-2);
  fade.Hide();
  fade.StartIn();
  fade.Update();
  EXPECT_TRUE(fade.IsIn());
  fade.Update();
  EXPECT_EQ(fade.GetState(), 2);

  for (auto [in, out] : {std::pair{-5, 0}, {0, 0}, {128, 128}, {255, 255}, {256, 255}, {1000, 255}}) {
    fade.SetAlpha(in);
    EXPECT_EQ(fade.GetAlpha(), out) << in;
  }
  fade.SetPos(3, -4);
  EXPECT_EQ(fade.GetPos().x, 3);
  EXPECT_EQ(fade.GetPos().y, -4);
  fade.SetSourceRect({1, 2, 3, 4});
  EXPECT_EQ(fade.GetSourceRect().right, 3);
}

// ---- the factory -------------------------------------------------------------------------------------------

TEST(MotionFactoryTest, EveryIdMakesItsMotion) {
  gb::CMotionTextureFactory factory;
  // family, number, fade and counter ends per id; family 0 is the motionless kind.
  enum { kNull, kFade, kZoom, kMove, kRotate, kNoise };
  struct Row {
    int id, family, number;
    bool fade;
    std::vector<int> ends;
  };
  std::vector<Row> rows = {{-1, kNull, 0, false, {}}, {0, kNull, 0, false, {}}, {44, kNull, 0, false, {}},
                           {1, kFade, 0, true, {256}}};
  const int zoomEnds[12] = {1024, 1024, 384, 640, 512, 512, 128, 128, 128, 128, 128, 128};
  for (int n = 1; n <= 12; ++n) {
    rows.push_back({2 * n, kZoom, n, false, {zoomEnds[n - 1]}});
    rows.push_back({2 * n + 1, kZoom, n, true, {zoomEnds[n - 1], 256}});
  }
  for (int n = 1; n <= 6; ++n) {
    const int end = n <= 4 ? 1024 : 128;
    rows.push_back({24 + 2 * n, kMove, n, false, {end}});
    rows.push_back({25 + 2 * n, kMove, n, true, {end, 256}});
  }
  for (int n = 1; n <= 2; ++n) {
    rows.push_back({36 + 2 * n, kRotate, n, false, {1024, 1024}});
    rows.push_back({37 + 2 * n, kRotate, n, true, {1024, 1024, 256}});
  }
  rows.push_back({42, kNoise, 1, false, {256}});
  rows.push_back({43, kNoise, 2, false, {256}});
  ASSERT_EQ(rows.size(), 3u + 43u);

  for (const Row& r : rows) {
    SCOPED_TRACE(r.id);
    gb::CMotionTextureBase* m = factory.Create(r.id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetState(), 0);
    EXPECT_EQ(m->GetTexture(), nullptr);
    EXPECT_EQ(m->GetAlpha(), 255);
    EXPECT_EQ(m->GetFrameCount(), 0);
    auto* counted = dynamic_cast<gb::CCounterMotionTexture*>(m);
    switch (r.family) {
      case kNull:
        EXPECT_NE(dynamic_cast<gb::CNullMotionTexture*>(m), nullptr);
        break;
      case kFade:
        EXPECT_NE(dynamic_cast<gb::CFadeMotionTexture*>(m), nullptr);
        break;
      case kZoom: {
        auto* z = dynamic_cast<gb::CZoomMotionTexture*>(m);
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->GetNumber(), r.number);
        break;
      }
      case kMove:
        EXPECT_NE(dynamic_cast<gb::CMoveMotionTexture*>(m), nullptr);
        break;
      case kRotate:
        EXPECT_NE(dynamic_cast<gb::CRotateMotionTexture*>(m), nullptr);
        break;
      case kNoise: {
        auto* n = dynamic_cast<gb::CZyamizyamiMotionTexture*>(m);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->IsVertical(), r.number == 2);
        break;
      }
    }
    if (r.family != kNull) {
      ASSERT_NE(counted, nullptr);
      ASSERT_EQ(counted->GetCounterCount(), static_cast<int>(r.ends.size()));
      m->SetFrameCount(5);
      m->Show();
      for (size_t i = 0; i < r.ends.size(); ++i) EXPECT_EQ(counted->GetCounterValue(static_cast<int>(i)), r.ends[i]);
    }
    factory.Release(m);
  }
  factory.Release(nullptr);
}

// A motion's name leads to the class the factory makes for its id.
TEST(MotionFactoryTest, EachNamedMotionIsWhatItsIdMakes) {
  gb::CMotionTextureFactory factory;
  const struct {
    int id;
    const std::type_info& type;
  } rows[] = {{1, typeid(gb::CFadeMotionTexture)},         {2, typeid(gb::CZoom1MotionTexture)},
              {3, typeid(gb::CZoomFade1MotionTexture)},    {24, typeid(gb::CZoom12MotionTexture)},
              {25, typeid(gb::CZoomFade12MotionTexture)},  {26, typeid(gb::CMove1MotionTexture)},
              {37, typeid(gb::CMoveFade6MotionTexture)},   {38, typeid(gb::CRotate1MotionTexture)},
              {41, typeid(gb::CRotateFade2MotionTexture)}, {42, typeid(gb::CZyamizyami1MotionTexture)},
              {43, typeid(gb::CZyamizyami2MotionTexture)}, {0, typeid(gb::CNullMotionTexture)}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.id);
    gb::CMotionTextureBase* m = factory.Create(r.id);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(typeid(*m), r.type);
    factory.Release(m);
  }
  EXPECT_TRUE(gb::CZoomFade7MotionTexture().GetNumber() == 7);
}

// ---- what each motion draws ----------------------------------------------------------------------------

constexpr int kTexW = 120, kTexH = 100;
constexpr int kPosX = 200, kPosY = 150;

class MotionDrawTest : public transitiontest::TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(texture.Create(kTexW, kTexH, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
    ASSERT_TRUE(texture.FillRect(0xFF808080, {0, 0, kTexW, kTexH}));
    recorder = Record(device);
  }
  void TearDown() override {
    texture.Release();
    TransitionTest::TearDown();
  }
  std::vector<std::vector<g3d::TexturedVertex>> DrawnBy(gb::CMotionTextureBase& m,
                                                       const math::CMatrix* matrix = nullptr) {
    recorder->ClearCalls();
    device->BeginScene();
    if (matrix)
      m.DrawTransform(*matrix);
    else
      m.Draw();
    device->EndScene();
    return Vertices(recorder);
  }
  /// The stage 0 filter calls, as "min/mag" values in order.
  std::vector<std::string> Filters() {
    std::vector<std::string> out;
    for (const auto& c : recorder->Calls())
      if (c.call.rfind("SetTextureStageState(0, 16,", 0) == 0 || c.call.rfind("SetTextureStageState(0, 17,", 0) == 0)
        out.push_back(c.call);
    return out;
  }

  g3d::CD3DDevice* device = nullptr;
  platform::RecordingDevice* recorder = nullptr;
  g3d::CTextureMulti texture;
};

// Where a motion should put the texture's local point (x, y) at counter values `values`, and its alpha.
struct Expect {
  float x, y;
};

Expect ExpectedPoint(int id, const std::vector<int>& values, float x, float y) {
  const float w = kTexW, h = kTexH;
  if (id >= 2 && id <= 25) {
    const int n = id / 2, v = values[0];
    auto s = [](int a) { return math::GetSinF(a); };
    float sx = 1, sy = 1, ax = w / 2, ay = h / 2;
    switch (n) {
      case 1: sx = sy = v / 1024.0f; break;
      case 2: sx = sy = (1024 - v) / 1024.0f + 1; break;
      case 3: case 4: sx = sy = 1 + 0.7f * s(v + 128); break;
      case 5: sx = 1 + 0.6f * s(v); sy = 1 + 0.6f * s(v + 256); break;
      case 6: sx = 1 + 0.6f * s(v + 256); sy = 1 + 0.6f * s(v); break;
      case 7: sx = 1 + s(v + 128); sy = 1 + s(v + 384); break;
      case 8: sx = 1 + s(v + 384); sy = 1 + s(v + 128); break;
      case 9: sy = s(v); ay = 0; break;
      case 10: sy = s(v); ay = h; break;
      case 11: sx = s(v); ax = 0; break;
      case 12: sx = s(v); ax = w; break;
    }
    return {(x - ax) * sx + ax + kPosX, (y - ay) * sy + ay + kPosY};
  }
  if (id >= 26 && id <= 37) {
    const int n = (id - 24) / 2, v = values[0], h2 = kTexH / 2;
    const int k[6] = {v >> 2, v >> 2, v >> 1, v >> 1, v + 128, v + 384};
    const int m[6] = {-h2, h2, -h2, h2, h2, h2};
    const int dy = (math::GetSin(k[n - 1]) * m[n - 1]) >> 16;
    return {x + kPosX, y + kPosY + dy};
  }
  if (id >= 38 && id <= 41) {
    const int n = (id - 36) / 2, q = values[1];
    const float s = n == 1 ? q / 1024.0f : (1024 - q) / 1024.0f + 1;
    const int theta = (math::GetSin(values[0] / 8) * 1024) >> 16;
    const float sn = math::GetSinF(theta), cs = math::GetSinF(theta + 128);
    const float lx = x - w / 2, ly = y - h / 2;
    return {(lx * cs - ly * sn) * s + w / 2 + kPosX, (lx * sn + ly * cs) * s + h / 2 + kPosY};
  }
  return {x + kPosX, y + kPosY};
}

TEST_F(MotionDrawTest, EveryMotionAtChosenFrames) {
  gb::CMotionTextureFactory factory;
  for (int id = 1; id <= 41; ++id) {
    for (int updates : {0, 1, 3, 6}) {
      SCOPED_TRACE("id " + std::to_string(id) + " after " + std::to_string(updates) + " updates");
      std::unique_ptr<gb::CMotionTextureBase, void (*)(gb::CMotionTextureBase*)> m(
          factory.Create(id), [](gb::CMotionTextureBase* p) { gb::CMotionTextureFactory().Release(p); });
      m->SetTexture(&texture);
      m->SetFrameCount(8);
      m->SetPos(kPosX, kPosY);
      m->SetAlpha(200);
      m->StartIn();
      for (int i = 0; i < updates; ++i) m->Update();
      auto* counted = dynamic_cast<gb::CCounterMotionTexture*>(m.get());
      ASSERT_NE(counted, nullptr);
      std::vector<int> values;
      for (int i = 0; i < counted->GetCounterCount(); ++i) {
        values.push_back(counted->GetCounterValue(i));
        EXPECT_EQ(counted->GetCounterPos(i), updates);
      }
      const auto draws = DrawnBy(*m);
      const bool fade = id == 1 || (id <= 41 && id % 2 == 1);
      const int alpha = fade ? values.back() * 200 / 256 : 200;
      const bool linear = (id >= 2 && id <= 25) || id >= 38;
      ASSERT_EQ(draws.size(), 1u);
      ASSERT_EQ(draws[0].size(), 4u);
      const float cx[4] = {0, kTexW, 0, kTexW}, cy[4] = {0, 0, kTexH, kTexH};
      for (int c = 0; c < 4; ++c) {
        const Expect e = ExpectedPoint(id, values, cx[c], cy[c]);
        EXPECT_NEAR(draws[0][c].x + 0.5f, e.x, 2e-3f) << "corner " << c;
        EXPECT_NEAR(draws[0][c].y + 0.5f, e.y, 2e-3f) << "corner " << c;
        EXPECT_EQ(draws[0][c].color >> 24, static_cast<DWORD>(alpha));
        EXPECT_EQ(draws[0][c].color & 0xFFFFFF, 0xFFFFFFu);
      }
      if (linear)
        EXPECT_EQ(Filters(), (std::vector<std::string>{"SetTextureStageState(0, 17, 2)", "SetTextureStageState(0, 16, 2)",
                                                       "SetTextureStageState(0, 17, 1)", "SetTextureStageState(0, 16, 1)"}));
      else
        EXPECT_TRUE(Filters().empty());
    }
  }
}

TEST_F(MotionDrawTest, TheFiguresTheMotionsWereTunedWith) {
  // Zoom 1 with 8 frames: 0.125 after the first update, 0.875 after the seventh, shown at the eighth.
  gb::CZoomMotionTexture zoom(1, false);
  zoom.SetTexture(&texture);
  zoom.SetFrameCount(8);
  zoom.StartIn();
  zoom.Update();
  float sx = 0, sy = 0;
  gb::CZoomMotionTexture::Scale(1, zoom.GetCounterValue(0), sx, sy);
  EXPECT_EQ(sx, 0.125f);
  for (int i = 0; i < 6; ++i) zoom.Update();
  gb::CZoomMotionTexture::Scale(1, zoom.GetCounterValue(0), sx, sy);
  EXPECT_EQ(sx, 0.875f);
  zoom.Update();
  EXPECT_EQ(zoom.GetState(), 2);

  // Zoom-fade 3, alpha 200, 4 frames: after two updates zoom value 192 and drawn alpha 100.
  gb::CZoomMotionTexture zoomFade(3, true);
  zoomFade.SetTexture(&texture);
  zoomFade.SetFrameCount(4);
  zoomFade.SetAlpha(200);
  zoomFade.StartIn();
  zoomFade.Update();
  zoomFade.Update();
  EXPECT_EQ(zoomFade.GetCounterValue(0), 192);
  auto draws = DrawnBy(zoomFade);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0][0].color >> 24, 100u);

  // Zoom 4 starts near 0.3 and ends at exactly 1.
  gb::CZoomMotionTexture::Scale(4, 256, sx, sy);
  EXPECT_NEAR(sx, 0.3f, 1e-6f);
  gb::CZoomMotionTexture::Scale(4, 640, sx, sy);
  EXPECT_EQ(sx, 1.0f);

  // Move: half the height at 512; at 256 the shift rounds towards minus infinity (-36 up, +35 down).
  EXPECT_EQ(gb::CMoveMotionTexture::Offset(1, 512, 100), -50);
  EXPECT_EQ(gb::CMoveMotionTexture::Offset(1, 256, 100), -36);
  EXPECT_EQ(gb::CMoveMotionTexture::Offset(2, 256, 100), 35);
  EXPECT_EQ(gb::CMoveMotionTexture::Offset(1, 512, 101), -50);
  EXPECT_EQ(gb::CMoveMotionTexture::Offset(5, 0, 100), 50);
  EXPECT_EQ(gb::CMoveMotionTexture::Offset(6, 0, 100), -50);
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(gb::CMoveMotionTexture::Offset(n, gb::kMoveTable[n - 1].end, 100), 0) << n;

  // Rotate: half-way the angle is 724 of 1024; the end is two whole turns.
  EXPECT_EQ(gb::CRotateMotionTexture::Angle(512), 724);
  EXPECT_EQ(gb::CRotateMotionTexture::Angle(1024), 1024);
  EXPECT_EQ(gb::CRotateMotionTexture::Angle(0), 0);

  // At the end of every appearing motion the scale is 1, so the plain draw follows without a jump.
  for (int n = 1; n <= 12; ++n) {
    gb::CZoomMotionTexture::Scale(n, gb::kZoomTable[n - 1].end, sx, sy);
    EXPECT_NEAR(sx, 1.0f, 1e-6f) << n;
    EXPECT_NEAR(sy, 1.0f, 1e-6f) << n;
  }

  // Folding back: a shown zoom 9 started out runs its value back towards 0.
  gb::CZoomMotionTexture fold(9, false);
  fold.SetTexture(&texture);
  fold.SetFrameCount(4);
  fold.Show();
  fold.StartOut();
  fold.Update();
  EXPECT_EQ(fold.GetCounterValue(0), 96);
}

TEST_F(MotionDrawTest, TheCallersMatrixComesBetweenTheEffectAndThePosition) {
  gb::CZoomMotionTexture zoom(1, false);
  zoom.SetTexture(&texture);
  zoom.SetFrameCount(2);
  zoom.SetPos(kPosX, kPosY);
  zoom.StartIn();
  zoom.Update();  // scale 0.5 about the centre
  math::CMatrix twice;
  math::MatrixScaling(&twice, 2, 2, 1);
  const auto draws = DrawnBy(zoom, &twice);
  ASSERT_EQ(draws.size(), 1u);
  // ((0 - 60) x 0.5 + 60) x 2 + 200 = 260; ((0 - 50) x 0.5 + 50) x 2 + 150 = 200.
  EXPECT_NEAR(draws[0][0].x + 0.5f, 260.0f, 1e-3f);
  EXPECT_NEAR(draws[0][0].y + 0.5f, 200.0f, 1e-3f);

  // The plain draw with a source rectangle: destination (0, 0, w, h) of it, at the position.
  gb::CNullMotionTexture plain;
  plain.SetTexture(&texture);
  EXPECT_EQ(plain.GetSourceRect().right, kTexW);
  EXPECT_EQ(plain.GetSourceRect().bottom, kTexH);
  plain.SetSourceRect({10, 20, 50, 40});
  plain.SetPos(5, 6);
  EXPECT_TRUE(DrawnBy(plain).empty());  // hidden
  plain.StartIn();
  auto shown = DrawnBy(plain);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NEAR(shown[0][3].x + 0.5f, 45.0f, 1e-3f);
  EXPECT_NEAR(shown[0][3].y + 0.5f, 26.0f, 1e-3f);
  plain.Update();
  EXPECT_EQ(plain.GetState(), 2);
  plain.StartOut();
  EXPECT_TRUE(DrawnBy(plain).empty());  // the motionless kind stops drawing at once
  plain.Update();
  EXPECT_EQ(plain.GetState(), 0);

  // Without a texture nothing is drawn, yet the state machine runs.
  gb::CFadeMotionTexture bare;
  bare.SetFrameCount(1);
  bare.StartIn();
  EXPECT_TRUE(DrawnBy(bare).empty());
  bare.Update();
  EXPECT_EQ(bare.GetState(), 2);
  // SetTexture (null) keeps the state and the source rectangle.
  plain.Show();
  plain.SetTexture(nullptr);
  EXPECT_EQ(plain.GetState(), 2);
  EXPECT_EQ(plain.GetSourceRect().left, 10);
}

// ---- the noise motions ---------------------------------------------------------------------------------

TEST(NoiseRowTest, AmplitudeRampsAndWidth) {
  EXPECT_EQ(gb::NoiseAmplitude(1, false), 126);
  EXPECT_EQ(gb::NoiseAmplitude(1, true), 63);
  EXPECT_EQ(gb::NoiseAmplitude(254, false), 0);
  EXPECT_EQ(gb::NoiseAmplitude(128, false), 63);
  EXPECT_EQ(gb::NoiseAmplitude(128, true), 31);

  math::CRandom random;
  random.Seed(1234);
  for (bool vertical : {false, true}) {
    for (int width : {1, 7, 300}) {
      for (int amplitude : {0, 1, 5, 126}) {
        SCOPED_TRACE(std::to_string(width) + " wide, amplitude " + std::to_string(amplitude));
        std::vector<uint32_t> row(width + 4, 0xDEADBEEF);
        for (int pass = 0; pass < 20; ++pass) {
          gb::FillNoiseRow(random, amplitude, vertical, row.data(), width);
          for (int i = 0; i < width; ++i) {
            const uint32_t t = row[i];
            const int moved = static_cast<int>((t >> (vertical ? 8 : 16)) & 0xFF) - 128;
            EXPECT_EQ(t & (vertical ? 0xFFFF00FFu : 0xFF00FFFFu), vertical ? 0x80800080u : 0x80008080u);
            EXPECT_LE(std::abs(moved), std::max(amplitude - 1, 0));
            if (amplitude == 0) {
              EXPECT_EQ(t, 0x80808080u);
            }
          }
          for (int i = width; i < width + 4; ++i) ASSERT_EQ(row[i], 0xDEADBEEFu);  // never past the row
        }
      }
    }
  }
  // A ramp runs from +len down to -len one texel at a time.
  random.Seed(99);
  std::vector<uint32_t> row(2000);
  gb::FillNoiseRow(random, 50, false, row.data(), 2000);
  int descents = 0;
  for (int i = 1; i < 2000; ++i) {
    const int a = static_cast<int>((row[i - 1] >> 16) & 0xFF), b = static_cast<int>((row[i] >> 16) & 0xFF);
    descents += b == a - 1;
  }
  EXPECT_GT(descents, 1500);

  math::CMatrix m;
  math::MatrixTranslation(&m, 10, 20, 0);
  const gb::ProjectedCorner p = gb::TransformPerspective(3.5f, -0.5f, m, 120, 100);
  EXPECT_FLOAT_EQ(p.x, 13.5f);
  EXPECT_FLOAT_EQ(p.y, 19.5f);
  EXPECT_FLOAT_EQ(p.z, 1.0f);
}

class NoiseMotionTest : public MotionDrawTest {
 protected:
  // The motion after `updates` updates of a 256-frame appearing motion: the noise value equals updates.
  void Prepare(gb::CZyamizyamiMotionTexture& m, int updates) {
    m.SetTexture(&texture);
    m.SetFrameCount(256);
    m.SetPos(kPosX, kPosY);
    m.StartIn();
    for (int i = 0; i < updates; ++i) m.Update();
    ASSERT_EQ(m.GetCounterValue(0), updates);
  }
  bool UsedShader() { return Count(recorder, "SetPixelShader(") > 0 && Count(recorder, "DrawPrimitive(5, 0, 2)") == 1; }
};

TEST_F(NoiseMotionTest, ThePathFollowsTheDevice) {
  for (bool vertical : {false, true}) {
    gb::CZyamizyamiMotionTexture m(vertical);
    Prepare(m, 0);
    EXPECT_TRUE(DrawnBy(m).empty());  // position 0 draws nothing at all
    m.Update();
    EXPECT_TRUE(DrawnBy(m).empty());
    EXPECT_TRUE(UsedShader());
    EXPECT_TRUE(Filters().empty());  // the noise draws leave the filters as they are
    // The shader path leaves no shader, stream or texture bound.
    EXPECT_EQ(device->GetPixelShader(), 0u);
    EXPECT_EQ(device->GetTexture(0), nullptr);
    EXPECT_EQ(device->GetTexture(1), nullptr);
    // The last frames draw plainly with the faded alpha.
    for (int i = 1; i < 255; ++i) m.Update();
    m.SetAlpha(200);
    const auto plain = DrawnBy(m);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0][0].color >> 24, 255u * 200 / 256);
    EXPECT_FALSE(UsedShader());
  }
}

// The software path: a device without pixel shader 1.4, or with one texture stage.
class NoiseSoftwareTest : public NoiseMotionTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    if (GetParam() == 0)
      platform::GetProfile().pixelShaderVersion = 0x103;
    else
      platform::GetProfile().textureBlendStages = 1;
    NoiseMotionTest::SetUp();
  }
};

TEST_P(NoiseSoftwareTest, StreaksAreMadeInSoftware) {
  gb::CZyamizyamiMotionTexture m(false);
  Prepare(m, 100);
  const auto draws = DrawnBy(m);
  EXPECT_FALSE(UsedShader());
  EXPECT_TRUE(Filters().empty());
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0][0].color, 0xFFFFFFFFu);  // the motion's alpha does not enter this path
  EXPECT_NEAR(draws[0][0].x + 0.5f, kPosX, 1e-3f);
  EXPECT_NEAR(draws[0][3].y + 0.5f, kPosY + kTexH, 1e-3f);
}
INSTANTIATE_TEST_SUITE_P(LowerCaps, NoiseSoftwareTest, ::testing::Values(0, 1));

// Both paths on the software device, compared pixel by pixel: bands across the streaks stay where they are
// on either path, and near the end of the motion the two pictures agree within a few levels.
class NoiseAgreementTest : public transitiontest::TransitionTest {
 protected:
  static constexpr uint32_t kSeed = 1;
  // The noise of either path is drawn from generators seeded once from the clock: each picture here starts
  // them all from one seed, so every run draws the same streaks.
  std::vector<uint32_t> Render(bool shader, bool vertical, int v, const std::function<uint32_t(int, int)>& colour) {
    constexpr int32_t kA8 = g2d::kFormatA8R8G8B8;
    gb::SeedNoiseMotionsForTesting(kSeed);
    g2d::EffectRandom<g2d::StreakNoiseHFamily, kA8, kA8>::Acquire().Seed(kSeed);
    g2d::EffectRandom<g2d::StreakNoiseVFamily, kA8, kA8>::Acquire().Seed(kSeed);
    platform::ResetProfile();
    if (!shader) platform::GetProfile().pixelShaderVersion = 0x103;
    g3d::CD3DDevice* device = MakeTransitionDevice();
    if (device == nullptr) return {};
    std::vector<uint32_t> screen;
    {
      g3d::CTextureMulti texture;
      if (!texture.Create(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) return {};
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) texture.FillRect(0xFF000000 | colour(x, y), {x, y, x + 1, y + 1});
      gb::CZyamizyamiMotionTexture m(vertical);
      m.SetTexture(&texture);
      m.SetFrameCount(256);
      m.SetPos(100, 100);
      m.StartIn();
      for (int i = 0; i < v; ++i) m.Update();
      device->ClearTarget(0xFF000000);
      device->BeginScene();
      m.Draw();
      device->EndScene();
      screen = Screen(device);
    }
    g3d::CDirect3D8Manager::GetInstance().Finalize(graphics3dtest::kWindow);
    return screen;
  }
};

TEST_F(NoiseAgreementTest, ShaderAndSoftwareAgree) {
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    // Bands eight texels wide across the streaks' direction.
    auto bands = [vertical](int x, int y) {
      const int band = (vertical ? x : y) / 8;
      return static_cast<uint32_t>(band * 30) << 16 | static_cast<uint32_t>(255 - band * 30) << 8 | 0x40;
    };
    for (bool shader : {true, false}) {
      const auto screen = Render(shader, vertical, 60, bands);
      ASSERT_EQ(screen.size(), 800u * 600u);
      int wrong = 0, holes = 0;
      for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
          const int across = vertical ? x : y, along = vertical ? y : x;
          if (across % 8 == 0 || across % 8 == 7 || along == 63) continue;  // band edges, the row's last texel
          const uint32_t p = screen[(100 + y) * 800 + 100 + x];
          // The software streaks leave a run out where its centre falls outside the picture.
          if (!shader && p == 0) {
            ++holes;
            continue;
          }
          wrong += p != bands(x, y);
        }
      EXPECT_EQ(wrong, 0) << (shader ? "shader" : "software");
      // About half the picture, at random; far more than an eighth is always drawn.
      EXPECT_LT(holes, 64 * 64 * 7 / 8);
    }
    // A gentle slope along the streaks, near the end of the motion: both paths barely move it.
    auto slope = [vertical](int x, int y) {
      const int t = vertical ? y : x;
      return static_cast<uint32_t>(t * 2) << 16 | static_cast<uint32_t>(t * 3) << 8 | 0x80;
    };
    // Mid-way the shader tears the slope, each picture row (column) with a noise row of its own.
    const auto torn = Render(true, vertical, 60, slope);
    ASSERT_EQ(torn.size(), 800u * 600u);
    int moved = 0, sameAsNext = 0;
    for (int y = 0; y < 64; ++y)
      for (int x = 0; x < 64; ++x) moved += torn[(100 + y) * 800 + 100 + x] != slope(x, y);
    for (int line = 0; line < 63; ++line) {
      bool same = true;
      for (int t = 0; t < 64; ++t) {
        const int x = vertical ? line : t, y = vertical ? t : line;
        same = same && torn[(100 + y) * 800 + 100 + x] == torn[(100 + y + !vertical) * 800 + 100 + x + vertical];
      }
      sameAsNext += same;
    }
    EXPECT_GT(moved, 64 * 64 / 4);
    EXPECT_LT(sameAsNext, 8);
    const auto a = Render(true, vertical, 254, slope);
    const auto b = Render(false, vertical, 254, slope);
    ASSERT_EQ(a.size(), b.size());
    int worst = 0;
    for (int y = 1; y < 63; ++y)
      for (int x = 1; x < 63; ++x) {
        const uint32_t p = a[(100 + y) * 800 + 100 + x], q = b[(100 + y) * 800 + 100 + x];
        for (int shift : {0, 8, 16})
          worst = std::max(worst, std::abs(static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF)));
      }
    EXPECT_LE(worst, 6);
  }
}

}  // namespace
}  // namespace gamebasetest
