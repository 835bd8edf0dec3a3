// The geometric families on a recording device: the rectangles, vertices and states each member hands the
// device at the progress values where its motion changes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "base/math/random.h"
#include "base/math/sin_table.h"
#include "graphics/graphics3d/texture_single_in_d3d_wrapper_non_owner.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "graphics/transition/trans3d_blind.h"
#include "graphics/transition/trans3d_mosaic.h"
#include "graphics/transition/trans3d_triangle_break.h"
#include "graphics/transition/trans3d_wave.h"
#include "graphics/transition/trans3d_zoom.h"

namespace transitiontest {
namespace {

using namespace g3d;
using VuskGameSDK4th::Base::Math::GetSin;
using VuskGameSDK4th::Base::Math::GetSinF;

constexpr DWORD kOpaque = 0xFFFFFFFF;
DWORD Alpha(int a) { return static_cast<DWORD>(a) << 24 | 0x00FFFFFF; }

class FamilyTest : public TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    m_Device = MakeTransitionDevice();
    ASSERT_NE(m_Device, nullptr);
    m_Recorder = Record(m_Device);
  }
  /// A scene of any size, as the transiter hands it over: a pool render texture seen as an ITexture.
  ITexture* Scene(int w, int h) {
    CD3DPoolTexture* texture = m_Device->CreatePoolTexture(w, h, 103, false);
    m_Pool.push_back(texture);
    auto wrapper = std::make_unique<CTextureSingleInD3DWrapperNonOwner>();
    wrapper->Attach(texture);
    m_Wrappers.push_back(std::move(wrapper));
    return m_Wrappers.back().get();
  }
  std::vector<DrawnQuad> Quads() { return TransitionTest::Quads(m_Recorder); }
  std::vector<RECT> CopiedRects() {
    std::vector<RECT> rects;
    for (const auto& c : m_Recorder->Calls())
      if (c.call.rfind("CopyRects(", 0) == 0 && c.data.size() >= sizeof(RECT)) {
        RECT r;
        std::memcpy(&r, c.data.data(), sizeof(r));
        rects.push_back(r);
      }
    return rects;
  }
  DWORD Stage0(D3DTEXTURESTAGESTATETYPE type) { return StageState(m_Device, 0, type); }
  DWORD Cull() { return RenderState(m_Device, D3DRS_CULLMODE); }
  // The calls whose text begins with one of the prefixes, in order.
  std::vector<std::string> Only(std::initializer_list<const char*> prefixes) {
    std::vector<std::string> out;
    for (const auto& c : m_Recorder->Calls())
      for (const char* p : prefixes)
        if (c.call.rfind(p, 0) == 0) out.push_back(c.call.substr(0, c.call.find(", ptr") == std::string::npos
                                                                         ? c.call.size()
                                                                         : c.call.find(", ptr")));
    return out;
  }

  CD3DDevice* m_Device = nullptr;
  platform::RecordingDevice* m_Recorder = nullptr;
  std::vector<std::unique_ptr<CTextureSingleInD3DWrapperNonOwner>> m_Wrappers;
};

void ExpectQuad(const DrawnQuad& q, float l, float t, float r, float b, float sl, float st, float sr, float sb,
                DWORD color, const std::string& what) {
  EXPECT_FLOAT_EQ(q.left, l) << what;
  EXPECT_FLOAT_EQ(q.top, t) << what;
  EXPECT_FLOAT_EQ(q.right, r) << what;
  EXPECT_FLOAT_EQ(q.bottom, b) << what;
  EXPECT_NEAR(q.srcLeft, sl, 1e-3) << what;
  EXPECT_NEAR(q.srcTop, st, 1e-3) << what;
  EXPECT_NEAR(q.srcRight, sr, 1e-3) << what;
  EXPECT_NEAR(q.srcBottom, sb, 1e-3) << what;
  EXPECT_EQ(q.color, color) << what;
}

// ---- mosaic ------------------------------------------------------------------------------------------------

TEST_F(FamilyTest, MosaicShrinksCopiesBackAndStretchesByTheFactorOfTheProgress) {
  ITexture* oldScene = Scene(800, 600);
  ITexture* newScene = Scene(800, 600);
  struct Case {
    int member;
    int progress;
    float sw, sh;  // the shrunken block of the scene drawn
  };
  const Case cases[] = {
      {4, 1, 800, 600},  {4, 15, 800, 600},  {4, 16, 400, 300}, {4, 511, 12, 9},  // n = 1, 1, 2, 63 (old)
      {4, 512, 12, 9},   {4, 1016, 800, 600}, {4, 1022, 800, 600},                   // n = 64, 1, 1 (new)
      {0, 511, 12, 600}, {2, 511, 800, 9},                                         // one axis only
  };
  for (const Case& c : cases) {
    m_Recorder->ClearCalls();
    EXPECT_TRUE(DrawMosaic(kMosaicMembers[c.member], m_Device, oldScene, newScene, c.progress));
    const auto quads = Quads();
    const std::string what = "member " + std::to_string(c.member) + " at " + std::to_string(c.progress);
    ASSERT_EQ(quads.size(), 2u) << what;
    ExpectQuad(quads[0], 0, 0, c.sw, c.sh, 0, 0, 800, 600, kOpaque, what);
    ExpectQuad(quads[1], 0, 0, 800, 600, 0, 0, c.sw, c.sh, kOpaque, what);
    const auto copies = CopiedRects();
    ASSERT_EQ(copies.size(), 1u) << what;
    EXPECT_EQ(copies[0].right, static_cast<LONG>(c.sw)) << what;
    EXPECT_EQ(copies[0].bottom, static_cast<LONG>(c.sh)) << what;
    EXPECT_EQ(copies[0].left, 0);
  }
}

TEST_F(FamilyTest, MosaicFadePixelatesBothScenesAndFadesTheNewOneIn) {
  ITexture* oldScene = Scene(800, 600);
  ITexture* newScene = Scene(800, 600);
  struct Case {
    int progress;
    float oldW, newW;
    DWORD alpha;
  };
  // Old factor p >> 4, new factor (1024 - p) >> 4, each at least 1.
  for (const Case& c : {Case{1, 800, 12, Alpha(0)}, Case{512, 25, 25, Alpha(128)}, Case{1022, 12, 800, Alpha(255)}}) {
    m_Recorder->ClearCalls();
    EXPECT_TRUE(DrawMosaic(kMosaicMembers[1], m_Device, oldScene, newScene, c.progress));
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 4u);
    const std::string what = std::to_string(c.progress);
    ExpectQuad(quads[0], 0, 0, c.oldW, 600, 0, 0, 800, 600, kOpaque, what);
    ExpectQuad(quads[1], 0, 0, c.newW, 600, 0, 0, 800, 600, kOpaque, what);
    ExpectQuad(quads[2], 0, 0, 800, 600, 0, 0, c.oldW, 600, kOpaque, what);
    ExpectQuad(quads[3], 0, 0, 800, 600, 0, 0, c.newW, 600, c.alpha, what);
    EXPECT_EQ(CopiedRects().size(), 2u);
  }
}

TEST_F(FamilyTest, MosaicLeavesPointSamplingAndTheEdgesAreDrawnPlain) {
  ITexture* oldScene = Scene(800, 600);
  ITexture* newScene = Scene(800, 600);
  m_Device->SetTextureFilter(0, D3DTEXF_LINEAR, D3DTEXF_LINEAR);
  for (int p : {0, -3, 1023, 1024}) {
    m_Recorder->ClearCalls();
    EXPECT_TRUE(DrawMosaic(kMosaicMembers[5], m_Device, oldScene, newScene, p));
    EXPECT_EQ(Quads().size(), 1u);
    EXPECT_TRUE(CopiedRects().empty());
  }
  EXPECT_EQ(Stage0(D3DTSS_MINFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
  // Without the render target nothing is drawn and the filter stays.
  m_Recorder->FailCalls("GetRenderTarget", D3DERR_INVALIDCALL, 1);
  m_Recorder->ClearCalls();
  EXPECT_FALSE(DrawMosaic(kMosaicMembers[5], m_Device, oldScene, newScene, 300));
  EXPECT_TRUE(Quads().empty());
  EXPECT_EQ(Stage0(D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_LINEAR));
  EXPECT_TRUE(DrawMosaic(kMosaicMembers[5], m_Device, oldScene, newScene, 300));
  EXPECT_EQ(Stage0(D3DTSS_MINFILTER), static_cast<DWORD>(D3DTEXF_POINT));
  EXPECT_EQ(Stage0(D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));
  EXPECT_FALSE(DrawMosaic(kMosaicMembers[5], m_Device, nullptr, newScene, 300));
  EXPECT_FALSE(DrawMosaic(kMosaicMembers[5], nullptr, oldScene, newScene, 300));
}

// ---- wave --------------------------------------------------------------------------------------------------

TEST_F(FamilyTest, WaveCutsWholeStripsAndShiftsEachBySineTimesAmplitude) {
  // 602 rows make 150 strips, as 600 do: the last two rows are left to what is under them.
  for (int h : {600, 602}) {
    ITexture* scene = Scene(800, h);
    m_Recorder->ClearCalls();
    EXPECT_TRUE(DrawWave(kWaveMembers[0], m_Device, scene, nullptr, 4));
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), 150u) << h;
    for (int k = 0; k < 150; ++k) {
      // Amplitude 1: a negative sine shifts by -1 (rounding down), only the peak by +1.
      const int sine = GetSin(4 + 4 * k);
      const float d = sine < 0 ? -1.0f : sine == 65536 ? 1.0f : 0.0f;
      ExpectQuad(quads[k], d, 4.0f * k, 800 + d, 4.0f * k + 4, 0, 4.0f * k, 800, 4.0f * k + 4, Alpha(254),
                 "strip " + std::to_string(k));
    }
  }
}

TEST_F(FamilyTest, WaveAmplitudesAndColoursAtTheEdgesOfTheirRange) {
  ITexture* oldScene = Scene(800, 600);
  ITexture* newScene = Scene(800, 600);
  struct Case {
    int member, progress;
    int strip;         // a strip whose phase sits at the sine's peak
    float shift;       // its shift
    size_t draws;
    DWORD lastColor;
  };
  const Case cases[] = {
      {0, 1022, 0, static_cast<float>((GetSin(1022) * 255) >> 16), 150, Alpha(0)},
      {2, 511, 16, static_cast<float>((GetSin(511 + 128) * 255) >> 16), 300, Alpha(127)},  // A = 255
      {2, 512, 16, 256, 300, Alpha(128)},   // 512 + 8 x 16 = 640: the peak, 256 pixels
      {2, 1022, 16, static_cast<float>((GetSin(1022 + 128) * 1) >> 16), 300, Alpha(255)},
      {1, 1, 0, static_cast<float>((GetSin(1023) * 255) >> 16), 150, Alpha(0)},
      {1, 1022, 0, 0, 150, Alpha(255)},     // amplitude 0: no shift
  };
  for (const Case& c : cases) {
    m_Recorder->ClearCalls();
    EXPECT_TRUE(DrawWave(kWaveMembers[c.member], m_Device, oldScene, newScene, c.progress));
    const auto quads = Quads();
    const std::string what = "member " + std::to_string(c.member) + " at " + std::to_string(c.progress);
    ASSERT_EQ(quads.size(), c.draws) << what;
    const size_t index = c.draws == 300 ? 2 * c.strip : c.strip;
    EXPECT_FLOAT_EQ(quads[index].left, c.shift) << what;
    EXPECT_EQ(quads.back().color, c.lastColor) << what;
    if (c.draws == 300) {
      // Old strip opaque, then the new one with the same shift.
      EXPECT_EQ(quads[index].color, kOpaque);
      EXPECT_FLOAT_EQ(quads[index + 1].left, c.shift);
    }
  }
}

TEST_F(FamilyTest, WaveColumnsShiftVerticallyAndTheBothMembersClearFirst) {
  ITexture* oldScene = Scene(800, 600);
  EXPECT_TRUE(DrawWave(kWaveMembers[3], m_Device, oldScene, nullptr, 512));
  auto quads = Quads();
  ASSERT_EQ(quads.size(), 200u);
  const float d = static_cast<float>((GetSin(512 + 4 * 7) * 128) >> 16);
  ExpectQuad(quads[7], 28, d, 32, 600 + d, 28, 0, 32, 600, Alpha(127), "column 7");
  // A scene under one strip high: the target is still cleared to black, nothing else is drawn.
  ITexture* flat = Scene(800, 3);
  m_Recorder->ClearCalls();
  EXPECT_TRUE(DrawWave(kWaveMembers[2], m_Device, flat, flat, 300));
  EXPECT_TRUE(Quads().empty());
  EXPECT_EQ(Only({"Clear("}), std::vector<std::string>{"Clear(0, null, 1, 4278190080, 0, 0)"});
  EXPECT_FALSE(DrawWave(kWaveMembers[1], m_Device, nullptr, nullptr, 300));
}

// ---- zoom and rotate-zoom ----------------------------------------------------------------------------------

struct Point {
  float x, y;
};
// Where the matrix product C x middle x T(w/2, h/2) takes a corner, worked out by hand in doubles.
Point AboutCentre(double x, double y, double scale, int spin) {
  const double s = GetSinF(spin), c = GetSinF(spin + 128);
  const double rx = (x - 400) * c - (y - 300) * s, ry = (x - 400) * s + (y - 300) * c;
  return {static_cast<float>(rx * scale + 400), static_cast<float>(ry * scale + 300)};
}

TEST_F(FamilyTest, ZoomAndSpinPutTheCornersWhereScaleAndAngleSay) {
  ITexture* oldScene = Scene(800, 600);
  ITexture* newScene = Scene(800, 600);
  struct Case {
    int member, progress;
    double scale;
    int spin;
    DWORD color;
  };
  const Case cases[] = {
      {0, 512, GetSinF(64), 0, kOpaque},          // zoom 1: grows with a quarter sine of p / 8
      {0, 7, 0.0, 0, kOpaque},                    // still drawn, at scale 0
      {0, 1022, GetSinF(127), 0, kOpaque},
      {1, 512, GetSinF(64), 0, Alpha(128)},
      {2, 1000, GetSinF(3), 0, kOpaque},          // zoom 2 shrinks with q = 24
      {3, 1000, GetSinF(3), 0, Alpha(5)},
      {4, 8, 8 / 1024.0, 12, kOpaque},            // GetSin (1) >> 6 = 12 units
      {4, 15, 15 / 1024.0, 12, kOpaque},
      {4, 800, 800 / 1024.0, (GetSin(100) << 10) >> 16, kOpaque},
      {7, 100, 924 / 1024.0, (GetSin(115) << 10) >> 16, Alpha(230)},
      {8, 1022, 1022 / 1024.0, (GetSin(127) << 10) >> 16, kOpaque},  // tilt member with its tilts at 0
  };
  for (const Case& c : cases) {
    m_Recorder->ClearCalls();
    const ZoomMember& m = kZoomMembers[c.member];
    EXPECT_TRUE(DrawZoom(m, m_Device, oldScene, newScene, c.progress));
    const auto draws = Vertices(m_Recorder);
    const std::string what = "member " + std::to_string(c.member) + " at " + std::to_string(c.progress);
    ASSERT_EQ(draws.size(), 1u) << what;
    const Point corners[4] = {AboutCentre(0, 0, c.scale, c.spin), AboutCentre(800, 0, c.scale, c.spin),
                              AboutCentre(0, 600, c.scale, c.spin), AboutCentre(800, 600, c.scale, c.spin)};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(draws[0][i].x + 0.5f, corners[i].x, 0.01) << what << " corner " << i;
      EXPECT_NEAR(draws[0][i].y + 0.5f, corners[i].y, 0.01) << what << " corner " << i;
      EXPECT_EQ(draws[0][i].color, c.color) << what;
    }
    EXPECT_EQ(Stage0(D3DTSS_MINFILTER), static_cast<DWORD>(D3DTEXF_POINT)) << what;
  }
}

TEST_F(FamilyTest, ZoomThreeScalesBothScenesUnderLinearFiltering) {
  ITexture* oldScene = Scene(800, 600);
  ITexture* newScene = Scene(800, 600);
  struct Case {
    int progress;
    double oldScale, newScale;
    DWORD newColor;
  };
  for (const Case& c : {Case{1, 1.0, 1.5 - 0.5 * GetSinF(255), Alpha(0)},
                        Case{1022, 1.0 + 0.5 * GetSinF(127), 1.0, Alpha(255)}}) {
    m_Recorder->ClearCalls();
    EXPECT_TRUE(DrawZoom(kZoomMembers[12], m_Device, oldScene, newScene, c.progress));
    const auto draws = Vertices(m_Recorder);
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_NEAR(draws[0][0].x + 0.5f, AboutCentre(0, 0, c.oldScale, 0).x, 0.01);
    EXPECT_NEAR(draws[0][3].y + 0.5f, AboutCentre(800, 600, c.oldScale, 0).y, 0.01);
    EXPECT_NEAR(draws[1][0].x + 0.5f, AboutCentre(0, 0, c.newScale, 0).x, 0.01);
    EXPECT_EQ(draws[0][0].color, kOpaque);
    EXPECT_EQ(draws[1][0].color, c.newColor);
    // Linear while drawing, point afterwards.
    const auto filters = Only({"SetTextureStageState(0, 16", "SetTextureStageState(0, 17", "DrawPrimitiveUP"});
    ASSERT_GE(filters.size(), 6u);
    EXPECT_EQ(filters[0], "SetTextureStageState(0, 17, 2)");  // minification first, then magnification
    EXPECT_EQ(filters[1], "SetTextureStageState(0, 16, 2)");
    EXPECT_EQ(filters[filters.size() - 1], "SetTextureStageState(0, 16, 1)");
  }
}

TEST_F(FamilyTest, TiltedMembersDrawWithoutCullingAndLeaveCullingOnAndDepthOff) {
  ITexture* oldScene = Scene(800, 600);
  for (int member : {10, 11}) {
    m_Device->SetRenderState(D3DCULL_CW);
    m_Recorder->ClearCalls();
    // At progress 300 the old scene is tilted by 75 and 50 units: drawn in perspective, not flat.
    EXPECT_TRUE(DrawZoom(kZoomMembers[member], m_Device, oldScene, nullptr, 300));
    const auto draws = Vertices(m_Recorder);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_NE(draws[0][0].rhw, draws[0][3].rhw);
    const auto states = Only({"SetRenderState(22", "DrawPrimitiveUP"});
    ASSERT_GE(states.size(), 3u);
    EXPECT_EQ(states[0], "SetRenderState(22, 1)");
    EXPECT_EQ(states.back(), "SetRenderState(22, 3)");
    EXPECT_EQ(Cull(), static_cast<DWORD>(D3DCULL_CCW));
    EXPECT_EQ(RenderState(m_Device, D3DRS_ZENABLE), 0u);
    EXPECT_EQ(RenderState(m_Device, D3DRS_ZWRITEENABLE), 0u);
    EXPECT_EQ(Stage0(D3DTSS_MAGFILTER), static_cast<DWORD>(D3DTEXF_POINT));
  }
}

// ---- triangle break ----------------------------------------------------------------------------------------

TEST_F(FamilyTest, TriangleBreakCutsTheSceneIntoTwoTrianglesPerCell) {
  ITexture* scene = Scene(800, 600);
  m_Device->SetRenderState(D3DCULL_CW);
  m_Recorder->ClearCalls();
  EXPECT_TRUE(DrawTriangleBreak(kTriangleBreakMembers[0], m_Device, scene, 300));
  const auto draws = Vertices(m_Recorder);
  // 13 columns (left edges 0 to 768) by 10 rows (tops 0 to 576).
  ASSERT_EQ(draws.size(), 260u);
  EXPECT_EQ(Count(m_Recorder, "DrawPrimitiveUP(5, 1, ptr, 28)"), 260);
  // The last cell's triangle B maps the texels under the cell, which ends with the scene: u 768 / 1024 to
  // 800 / 1024, v to 600 / 1024.
  const auto& last = draws.back();
  ASSERT_EQ(last.size(), 3u);
  EXPECT_FLOAT_EQ(last[0].u, 800.0f / 1024);
  EXPECT_FLOAT_EQ(last[2].u, 768.0f / 1024);
  EXPECT_FLOAT_EQ(last[1].v, 600.0f / 1024);
  EXPECT_EQ(last[0].z, 0.0f);
  EXPECT_EQ(last[0].rhw, 1.0f);
  const auto cull = Only({"SetRenderState(22"});
  EXPECT_EQ(cull.front(), "SetRenderState(22, 1)");
  EXPECT_EQ(Cull(), static_cast<DWORD>(D3DCULL_CCW));
  // The same progress draws the very same triangles again.
  m_Recorder->ClearCalls();
  EXPECT_TRUE(DrawTriangleBreak(kTriangleBreakMembers[0], m_Device, scene, 300));
  const auto again = Vertices(m_Recorder);
  ASSERT_EQ(again.size(), draws.size());
  for (size_t i = 0; i < draws.size(); ++i)
    ASSERT_EQ(std::memcmp(again[i].data(), draws[i].data(), 3 * sizeof(TexturedVertex)), 0) << i;
}

// The midpoint of each triangle's hypotenuse is its cell's centre carried along: the tumbling turns about it.
// (The cells of the last column and row end with the scene, so there it is not.)
bool WholeCell(int x, int y, int w, int h) { return x + 64 <= w && y + 64 <= h; }
Point Carried(const std::vector<TexturedVertex>& v, bool triangleA) {
  const TexturedVertex& a = triangleA ? v[1] : v[0];
  const TexturedVertex& b = v[2];
  return {(a.x + b.x) / 2, (a.y + b.y) / 2};
}

TEST_F(FamilyTest, RadialBreakMovesEachCellAwayFromTheCentreByItsDistanceToTheReach) {
  for (int w : {800, 66}) {
    const int h = 600;
    ITexture* scene = Scene(w, h);
    m_Recorder->ClearCalls();
    const int e = 512;
    EXPECT_TRUE(DrawTriangleBreak(kTriangleBreakMembers[0], m_Device, scene, e));
    const auto draws = Vertices(m_Recorder);
    const double reach = std::sqrt(2.0 * (w / 2) * (w / 2));
    size_t i = 0;
    for (int y = 0; y < h; y += 64)
      for (int x = 0; x < w; x += 64) {
        const int ddx = x + 32 - w / 2, ddy = y + 32 - h / 2;
        const double angle = ddx + 1 == 0 ? 0.0 : std::atan2(ddy, ddx + 1);
        const double k = reach - std::sqrt(static_cast<double>(ddx * ddx + ddy * ddy));
        const double dx = std::cos(angle) * k * e / 1024, dy = std::sin(angle) * k * e / 1024;
        for (bool a : {true, false}) {
          ASSERT_LT(i, draws.size());
          const Point p = Carried(draws[i++], a);
          if (!WholeCell(x, y, w, h)) continue;
          EXPECT_NEAR(p.x, x + 32 + dx, 0.02) << w << " cell " << x << "," << y;
          EXPECT_NEAR(p.y, y + 32 + dy, 0.02) << w << " cell " << x << "," << y;
        }
      }
    EXPECT_EQ(i, draws.size());
  }
}

TEST_F(FamilyTest, ScatterBreakSendsEveryTriangleTheSameDistanceInItsOwnDirection) {
  ITexture* scene = Scene(800, 600);
  const int p = 700;  // member 4 runs backwards: e = 324
  const int e = 1024 - p;
  EXPECT_TRUE(DrawTriangleBreak(kTriangleBreakMembers[7], m_Device, scene, p));
  const auto draws = Vertices(m_Recorder);
  ASSERT_EQ(draws.size(), 260u);
  // The generator of the frame, seeded afresh: three angles and then the direction, per triangle.
  VuskGameSDK4th::Base::Math::CRandom random;
  random.Seed(32143);
  const double distance = 1000.0 * GetSinF(e >> 3);  // the diagonal of 800 x 600
  size_t i = 0;
  for (int y = 0; y < 600; y += 64)
    for (int x = 0; x < 800; x += 64)
      for (bool a : {true, false}) {
        random.Get(2048), random.Get(512), random.Get(512);
        const int direction = static_cast<int>(random.Get(512));
        const Point c = Carried(draws[i], a);
        if (WholeCell(x, y, 800, 600)) {
          EXPECT_NEAR(c.x, x + 32 + GetSinF(direction + 128) * distance, 0.05) << i;
          EXPECT_NEAR(c.y, y + 32 + GetSinF(direction) * distance, 0.05) << i;
        }
        EXPECT_EQ(draws[i][0].color, Alpha(p >> 2));
        ++i;
      }
}

TEST_F(FamilyTest, TriangleBreakColoursAndTheWholeSceneAtTheStart) {
  ITexture* scene = Scene(800, 600);
  struct Case {
    int member, progress;
    DWORD color;
  };
  for (const Case& c : {Case{1, 1022, Alpha(0)}, Case{3, 1022, Alpha(255)}, Case{2, 1, kOpaque}, Case{5, 4, Alpha(254)}}) {
    m_Recorder->ClearCalls();
    EXPECT_TRUE(DrawTriangleBreak(kTriangleBreakMembers[c.member], m_Device, scene, c.progress));
    const auto draws = Vertices(m_Recorder);
    ASSERT_EQ(draws.size(), 260u);
    EXPECT_EQ(draws[17][1].color, c.color) << c.member;
  }
  // At progress 1 the old scene is whole: every corner within a pixel of its cell corner.
  m_Recorder->ClearCalls();
  EXPECT_TRUE(DrawTriangleBreak(kTriangleBreakMembers[0], m_Device, scene, 1));
  const auto draws = Vertices(m_Recorder);
  EXPECT_NEAR(draws[0][0].x, 0.0f, 1.5f);
  EXPECT_NEAR(draws[0][1].x, 64.0f, 1.5f);
  EXPECT_NEAR(draws[0][2].y, 64.0f, 1.5f);
}

// ---- blinds ------------------------------------------------------------------------------------------------

TEST_F(FamilyTest, BlindsOpeningTogetherShowTheFirstLinesOfEveryBand) {
  ITexture* scene = Scene(800, 600);
  struct Case {
    int member, progress;
    size_t draws;
    float g;
  };
  // g = p x 32 / 1024; 0 makes empty draws, which reach no device.
  for (const Case& c : {Case{0, 31, 0, 0}, Case{0, 32, 19, 1}, Case{0, 1022, 19, 31}, Case{2, 512, 25, 16}}) {
    m_Recorder->ClearCalls();
    EXPECT_TRUE(DrawBlind(kBlindMembers[c.member], m_Device, scene, c.progress));
    const auto quads = Quads();
    ASSERT_EQ(quads.size(), c.draws) << c.progress;
    for (size_t i = 0; i < quads.size(); ++i) {
      // The last band of rows reaches past the scene and is cut at its edge.
      const float s = 32.0f * i, e = std::min(s + c.g, c.member == 0 ? 600.0f : 800.0f);
      if (c.member == 0)
        ExpectQuad(quads[i], 0, s, 800, e, 0, s, 800, e, kOpaque, "band " + std::to_string(i));
      else
        ExpectQuad(quads[i], s, 0, e, 600, s, 0, e, 600, kOpaque, "band " + std::to_string(i));
    }
  }
}

TEST_F(FamilyTest, BlindsOpeningInTurnFollowTheirBudget) {
  ITexture* scene = Scene(800, 600);
  // h = 600: bands of 37, budget p x 101 / 1024 = 50 at 512: bands 0-3 open, 4-12 opening, 13 ends the call.
  EXPECT_FALSE(DrawBlind(kBlindMembers[4], m_Device, scene, 512));
  auto quads = Quads();
  ASSERT_EQ(quads.size(), 13u);
  for (int i = 0; i < 13; ++i) {
    const float top = 37.0f * i, k = std::min(37.0f, 50.0f - 4 * i);
    ExpectQuad(quads[i], 0, top, 800, top + k, 0, top, 800, top + k, kOpaque, "band " + std::to_string(i));
  }
  m_Recorder->ClearCalls();
  EXPECT_FALSE(DrawBlind(kBlindMembers[4], m_Device, scene, 10));  // budget 0
  EXPECT_TRUE(Quads().empty());
  // From the bottom at 1022 (budget 100): every band open but the last, whose part above the scene is cut.
  m_Recorder->ClearCalls();
  EXPECT_TRUE(DrawBlind(kBlindMembers[9], m_Device, scene, 1022));
  quads = Quads();
  ASSERT_EQ(quads.size(), 17u);
  ExpectQuad(quads[0], 0, 563, 800, 600, 0, 563, 800, 600, Alpha(255), "band 0");
  ExpectQuad(quads[16], 0, 0, 800, 8, 0, 0, 800, 8, Alpha(255), "band 16");
  // From the right, columns of 50.
  m_Recorder->ClearCalls();
  EXPECT_TRUE(DrawBlind(kBlindMembers[10], m_Device, scene, 1022));
  quads = Quads();
  ASSERT_EQ(quads.size(), 16u);
  ExpectQuad(quads[0], 750, 0, 800, 600, 750, 0, 800, 600, kOpaque, "column 0");
}

TEST_F(FamilyTest, BlindsInTurnRefuseScenesUnderSixteenLines) {
  ITexture* scene = Scene(800, 15);
  EXPECT_FALSE(DrawBlind(kBlindMembers[4], m_Device, scene, 500));
  EXPECT_FALSE(DrawBlind(kBlindMembers[8], m_Device, scene, 500));
  EXPECT_TRUE(Quads().empty());
  EXPECT_TRUE(DrawBlind(kBlindMembers[0], m_Device, scene, 500));
  EXPECT_EQ(Quads().size(), 1u);
  // The edges: nothing before the start, the new scene plain from 1023.
  m_Recorder->ClearCalls();
  EXPECT_TRUE(DrawBlind(kBlindMembers[4], m_Device, scene, 0));
  EXPECT_TRUE(Quads().empty());
  EXPECT_TRUE(DrawBlind(kBlindMembers[4], m_Device, scene, 1023));
  EXPECT_EQ(Quads().size(), 1u);
}

}  // namespace
}  // namespace transitiontest
