// The slash sequences frame by frame: which sounds play when and how loud, the white flashes, the black or
// white ground, the shake every picture takes, the wipes and zooms, the sparks; and the layer that holds a
// sequence. Each frame is one Update and one Draw, drawn on the software device through the recorder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "adventure/spark_texture.h"
#include "adventure/talk_cg_image_zangeki.h"
#include "adventure/talk_manager.h"
#include "adventure/testing/recording_target.h"
#include "adventure/testing/fake_sound.h"
#include "adventure/zangeki.h"
#include "base/testing/temp_folder.h"
#include "gamebase/texture_pool.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/graphics3d/textured_quad.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/testing/wait_for.h"

using namespace VuskGameSDK4th::GameLibrary;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
namespace fs = std::filesystem;
using VuskGameSDK4th::GameBase::CSpriteTexture;

namespace {

constexpr int kEffectVolume = 80;  // so that a slot played at 50 % gets level 400 and at 100 % level 800

// A rectangle as the tests compare it.
struct Box {
  int left, top, right, bottom;
  bool operator==(const Box&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Box& r) {
    return out << '(' << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ')';
  }
};
Box ToBox(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

struct PictureState {
  bool loaded;
  int alpha;
  Box dest, source;
  POINT offset;
};

/// What one frame did: the state after its Update and what its Draw put on the device.
struct FrameLog {
  int step = 0;
  POINT shake{0, 0};
  std::vector<std::string> played;  // "file@level" for every sound started this frame
  DWORD fill = 0;                   // the colour of the full-screen fill, 0 when there was none
  int textured = 0;                 // textured draws after it
  std::vector<PictureState> pictures;
  std::vector<POINT> sparks;  // the centres of the sparks alive after the update
  bool Flash() const { return fill == 0xFFFFFFFF && textured == 0; }
};

std::vector<int> Range(int first, int last) {
  std::vector<int> r;
  for (int i = first; i <= last; ++i) r.push_back(i);
  return r;
}
std::vector<int> operator+(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class ZangekiTest : public transitiontest::TransitionTest {
 protected:
  ZangekiTest() : config(adventuretest::ScreenOf800x600()) { config.Reset(); }
  void SetUp() override {
    TransitionTest::SetUp();
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    recorder = Record(device);
    previous = fs::current_path();
    fs::current_path(dir.Path());
    config.SetSetting(CZangekiBase::kEffectVolumeSetting, kEffectVolume);
    for (int i = 0; i <= 9; ++i) Picture("zan/zan000-00" + std::to_string(i) + ".bmp", 80, 60, 0x101010 * (i + 1));
    Picture("zan/zan004-000.bmp", 80, 60, 0xA0A0A0);
    Picture("zan/zan004-001.bmp", 80, 60, 0xB0B0B0);
    Picture("zanobj/zan005-002.bmp", 200, 150, 0xFF0000);  // the three strikes
    Picture("zanobj/zan005-000.bmp", 180, 140, 0x00FF00);
    Picture("zanobj/zan005-001.bmp", 160, 130, 0x0000FF);
    for (const char* name : {"zan007-000", "zan003-000", "zan002-000", "zan002-001", "zan002-002", "zan002-003",
                             "zan001-003"})
      Picture(std::string("zanobj/") + name + ".bmp", 80, 60, 0x808080);
    Picture("zanobj/zan006-000.bmp", kLargeW, kLargeH, 0xFFFF00);
    Picture("zanobj/zan006-001.bmp", kSmallW, kSmallH, 0xFFFF80);
  }
  void TearDown() override {
    fs::current_path(previous);
    TransitionTest::TearDown();
  }

  void Picture(const std::string& name, int w, int h, uint32_t rgb) {
    enginetest::BmpPicture picture;
    picture.width = w;
    picture.height = h;
    picture.pixels.assign(static_cast<size_t>(w) * h, rgb);
    dir.Write(name, enginetest::BuildBmp(picture));
  }

  std::unique_ptr<CZangekiBase> Make(int type, int first, int second) {
    auto effect = MakeZangeki(type, &config, sounds.Factory());
    if (effect) effect->Start(first, second);
    opened = sounds.Take();
    return effect;
  }

  /// One frame: Update, then Draw into a cleared back buffer.
  FrameLog RunFrame(CZangekiBase& effect) {
    recorder->ClearCalls();
    effect.Update();
    FrameLog f;
    f.step = effect.GetStep();
    f.shake = effect.GetShakeOffset();
    std::map<int, int> level;
    for (const std::string& line : sounds.Take()) {
      int n = 0, value = 0;
      char what[32] = {};
      if (std::sscanf(line.c_str(), "#%d %31s %d", &n, what, &value) < 2) continue;
      if (std::strcmp(what, "SetVolumeLevel") == 0) level[n] = value;
      if (std::strcmp(what, "Play") == 0) f.played.push_back(sounds.made[n]->File() + "@" + std::to_string(level[n]));
    }
    for (int i = 0; const CSpriteTexture* p = effect.GetPicture(i); ++i)
      f.pictures.push_back(
          {p->IsLoaded(), p->GetAlpha(), ToBox(p->GetDestRect()), ToBox(p->GetSourceRect()), p->GetOffset()});
    if (auto* one = dynamic_cast<CZangeki1*>(&effect))
      for (const auto& spark : one->GetSparks().GetSparks()) f.sparks.push_back({spark.x, spark.y});

    device->ClearTarget(0xFF000000);
    device->BeginScene();
    recorder->ClearCalls();
    effect.Draw();
    device->EndScene();
    for (const auto& c : recorder->Calls()) {
      if (c.call.rfind("DrawPrimitiveUP(", 0) != 0) continue;
      if (c.data.size() == 4 * sizeof(g3d::ColoredVertex)) {
        g3d::ColoredVertex v[4];
        std::memcpy(v, c.data.data(), sizeof v);
        // Only a fill of the whole 800 x 600 screen counts.
        if (v[0].x + 0.5f == 0 && v[0].y + 0.5f == 0 && v[3].x + 0.5f == 800 && v[3].y + 0.5f == 600) f.fill = v[0].color;
      } else if (c.data.size() == 4 * sizeof(g3d::TexturedVertex)) {
        ++f.textured;
      }
    }
    return f;
  }
  std::vector<FrameLog> Run(CZangekiBase& effect, int frames) {
    std::vector<FrameLog> run;
    for (int i = 0; i < frames; ++i) run.push_back(RunFrame(effect));
    return run;
  }

  /// The frames (counted from 1) for which `test` holds.
  static std::vector<int> FramesWhere(const std::vector<FrameLog>& run, const std::function<bool(const FrameLog&)>& test) {
    std::vector<int> frames;
    for (size_t i = 0; i < run.size(); ++i)
      if (test(run[i])) frames.push_back(static_cast<int>(i) + 1);
    return frames;
  }
  static std::map<int, std::vector<std::string>> Played(const std::vector<FrameLog>& run) {
    std::map<int, std::vector<std::string>> played;
    for (size_t i = 0; i < run.size(); ++i)
      if (!run[i].played.empty()) played[static_cast<int>(i) + 1] = run[i].played;
    return played;
  }
  static const FrameLog& At(const std::vector<FrameLog>& run, int frame) { return run.at(static_cast<size_t>(frame - 1)); }
  /// The frames whose Draw filled the whole screen with `color` (flashes included).
  static std::vector<int> Filled(const std::vector<FrameLog>& run, DWORD color) {
    return FramesWhere(run, [color](const FrameLog& f) { return f.fill == color; });
  }
  static std::vector<int> Flashes(const std::vector<FrameLog>& run) {
    return FramesWhere(run, [](const FrameLog& f) { return f.Flash(); });
  }

  static constexpr int kLargeW = 64, kLargeH = 32, kSmallW = 16, kSmallH = 8;
  static constexpr DWORD kWhite = 0xFFFFFFFF, kBlack = 0xFF000000;

  g3d::CD3DDevice* device = nullptr;
  platform::RecordingDevice* recorder = nullptr;
  enginetest::TempFolder dir;
  fs::path previous;
  CConfigData config;
  adventuretest::FakeSounds sounds;
  std::vector<std::string> opened;
};

// A sequence whose steps a test writes: each step is called with the frame it runs in.
class ScriptedZangeki final : public CZangekiBase {
 public:
  using Action = std::function<void(ScriptedZangeki&)>;
  ScriptedZangeki(CConfigData* config, std::vector<Action> steps) : CZangekiBase(config, {}), m_Steps(std::move(steps)) {}
  void Start(int, int) override { m_Step = 1; }
  const CSpriteTexture* GetPicture(int) const override { return nullptr; }
  void Flash(int n) { SetFlash(n); }
  void Wait(int n) { SetWait(n); }
  void Shake(int mode) { SetShake(mode); }
  int frame = 0;
  std::vector<int> stepFrames;

 protected:
  void UpdateObjects() override { ++frame; }
  void Step() override {
    if (m_Step == 0) return;
    stepFrames.push_back(frame);
    if (m_Step > static_cast<int>(m_Steps.size())) {
      Stop();
      return;
    }
    m_Steps[static_cast<size_t>(m_Step - 1)](*this);
    ++m_Step;
  }
  void DrawSequence() override { FillScreen(0xFF102030); }

 private:
  std::vector<Action> m_Steps;
};

TEST_F(ZangekiTest, AWaitRunsTheNextStepOneUpdateLaterAndAFlashShowsOneFrameFewer) {
  // Step 1 (frame 1) flashes 3 and waits 5; step 2 (frame 7) flashes 1 with no wait; step 3 (frame 8) ends.
  ScriptedZangeki effect(&config, {[](ScriptedZangeki& z) {
                                     z.Flash(3);
                                     z.Wait(5);
                                   },
                                   [](ScriptedZangeki& z) { z.Flash(1); }});
  effect.Start(0, 0);
  const auto run = Run(effect, 10);
  EXPECT_EQ(effect.stepFrames, (std::vector<int>{1, 7, 8}));
  EXPECT_EQ(Flashes(run), (std::vector<int>{1, 2})) << "a flash of 1 shows nothing";
  EXPECT_EQ(Filled(run, 0xFF102030), (std::vector<int>{3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_FALSE(At(run, 7).step == 0);
  EXPECT_TRUE(effect.IsFinished());
  EXPECT_EQ(At(run, 8).step, 0);
}

TEST_F(ZangekiTest, TheShakeSwingsEveryEightFramesDecayingOrConstant) {
  // The offset the pictures take on each update after the shake was set: the first is computed as it is set.
  struct Case {
    int mode;
    std::vector<int> x;
  };
  const Case cases[] = {
      {CZangekiBase::kShakeDecaying, {20, 0, -20, -27, -19, 0, 16, 23, 15, 0, -15, -19, -13, 0, 11, 15}},
      {CZangekiBase::kShakeConstant, {20, 14, 0, -15, -20, -15, 0, 14, 20, 14, 0, -15, -20, -15, 0, 14}},
  };
  for (const Case& c : cases) {
    ScriptedZangeki effect(&config, {[&c](ScriptedZangeki& z) {
                             z.Shake(c.mode);
                             z.Wait(1000);
                           }});
    effect.Start(0, 0);
    effect.Update();
    std::vector<int> seen;
    for (size_t i = 0; i < c.x.size(); ++i) {
      EXPECT_EQ(effect.GetShakeOffset().y, 0);
      seen.push_back(effect.GetShakeOffset().x);
      effect.Update();
    }
    EXPECT_EQ(seen, c.x) << "mode " << c.mode;
    for (int i = 0; i < 40; ++i) effect.Update();
    if (c.mode == CZangekiBase::kShakeDecaying) {
      // The swing has died down after 30 updates and stays at rest.
      EXPECT_EQ(effect.GetShakeOffset().x, 0);
    } else {
      // Still swinging at full width: the offset of count 56, which is that of count 0.
      EXPECT_EQ(effect.GetShakeOffset().x, c.x[56 % 8]);
    }
    effect.Shake(CZangekiBase::kShakeNone);
    effect.Update();
    EXPECT_EQ(effect.GetShakeOffset().x, 0);
  }
}

TEST_F(ZangekiTest, OneCutWipesInOverBlackThenFlashes) {
  // Type 1 with the flag set and cut 4, which is revealed from the bottom.
  auto effect = Make(1, 1, 4);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"#0 Open se\\se_nuke25.ogg"}));
  const auto run = Run(*effect, 20);

  EXPECT_EQ(Played(run), (std::map<int, std::vector<std::string>>{{1, {"se\\se_nuke25.ogg@800"}}}));
  for (int f = 1; f <= 10; ++f) {
    const PictureState& p = At(run, f).pictures[0];
    EXPECT_EQ(p.dest, (Box{0, 600 - 60 * f, 800, 600})) << "frame " << f;
    EXPECT_EQ(p.source, p.dest);
    EXPECT_EQ(p.alpha, 255);
  }
  // The picture takes the decaying shake from the frame after the cut.
  std::vector<int> offsets;
  for (int f = 1; f <= 6; ++f) offsets.push_back(At(run, f).pictures[0].offset.x);
  EXPECT_EQ(offsets, (std::vector<int>{0, 20, 0, -20, -27, -19}));

  EXPECT_EQ(Flashes(run), (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(Filled(run, kBlack), Range(1, 10) + Range(14, 20));
  EXPECT_EQ(FramesWhere(run, [](const FrameLog& f) { return f.step == 0; }), Range(18, 20)) << "flash 4 with wait 6 at 11";
  // Finished, it keeps its last frame: black and the whole cut.
  EXPECT_EQ(At(run, 20).textured, 1);
  EXPECT_EQ(At(run, 20).pictures[0].dest, (Box{0, 0, 800, 600}));
  EXPECT_TRUE(effect->IsFinished());
}

TEST_F(ZangekiTest, TheCutTypesChooseThePictureAndTheEdge) {
  struct Case {
    int cut;
    Box first;  // the part shown after the first wipe frame
    bool loaded;
  };
  const Case cases[] = {
      {0, {0, 0, 800, 60}, true},   {5, {0, 540, 800, 600}, true}, {8, {0, 0, 80, 600}, true},
      {9, {720, 0, 800, 600}, true}, {10, {0, 0, 80, 600}, true},  {11, {720, 0, 800, 600}, true},
      // No picture for these: nothing is loaded and the wipe runs from the top.
      {12, {0, 0, 800, 60}, false}, {-1, {0, 0, 800, 60}, false},
  };
  for (const Case& c : cases) {
    auto effect = Make(1, 0, c.cut);
    EXPECT_EQ(opened, (std::vector<std::string>{"#" + std::to_string(sounds.made.size() - 1) + " Open se\\se_bun02.ogg"}));
    const FrameLog f = RunFrame(*effect);
    EXPECT_EQ(f.pictures[0].loaded, c.loaded) << "cut " << c.cut;
    EXPECT_EQ(f.pictures[0].dest, c.first) << "cut " << c.cut;
    Run(*effect, 20);
    EXPECT_TRUE(effect->IsFinished()) << "cut " << c.cut;
  }
}

TEST_F(ZangekiTest, ThreeStrikesThrowSparksThenTheCutZoomsOutOnWhite) {
  auto effect = Make(0, 7, 7);
  ASSERT_NE(effect, nullptr);
  auto& one = static_cast<CZangeki1&>(*effect);
  one.GetSparks().GetRandom().Seed(5);
  EXPECT_EQ(opened, (std::vector<std::string>{"#0 Open se\\se_kin01.ogg", "#1 Open se\\se_kin02.ogg",
                                              "#2 Open se\\se_bun01.ogg"}));
  const auto run = Run(*effect, 142);

  EXPECT_EQ(Played(run), (std::map<int, std::vector<std::string>>{{9, {"se\\se_kin01.ogg@400"}},
                                                                   {32, {"se\\se_kin01.ogg@400"}},
                                                                   {53, {"se\\se_kin01.ogg@400"}},
                                                                   {68, {"se\\se_bun01.ogg@800"}},
                                                                   {96, {"se\\se_kin02.ogg@800"}}}));
  EXPECT_EQ(Flashes(run), (std::vector<int>{2, 25, 46, 83, 84, 96, 97, 98}));
  // The effect draws over the scene until the last cut, which zooms out on white.
  EXPECT_EQ(Filled(run, kWhite), (std::vector<int>{2, 25, 46, 83, 84, 96, 97, 98}) + Range(109, 139));
  EXPECT_EQ(Filled(run, kBlack), std::vector<int>{});

  // Each strike shows its picture in place until the next; all start hidden.
  const Box places[] = {{39, -11, 239, 139}, {139, 339, 319, 479}, {513, 49, 673, 179}};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(FramesWhere(run, [i](const FrameLog& f) { return f.pictures[i].alpha == 255; }),
              (std::vector<std::vector<int>>{Range(1, 23), Range(24, 44), Range(45, 67)})[i])
        << "strike " << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(At(run, 1).pictures[i].dest, places[i]);

  // The sparks: one at each strike point, on the frame of its clash, each gone 35 updates later.
  struct Thrown {
    int frame, x, y;
  };
  for (const Thrown& t : {Thrown{9, 200, 150}, Thrown{32, 300, 500}, Thrown{53, 650, 200}}) {
    auto at = [&t](const FrameLog& f) {
      for (const POINT& s : f.sparks)
        if (s.x == t.x && s.y == t.y) return true;
      return false;
    };
    EXPECT_EQ(FramesWhere(run, at), Range(t.frame, t.frame + 34)) << t.x << ", " << t.y;
  }
  // The shake after each clash moves the strike pictures and the sparks alike.
  EXPECT_EQ(At(run, 10).pictures[0].offset.x, 20);
  EXPECT_EQ(At(run, 12).pictures[1].offset.x, -20);
  EXPECT_EQ(At(run, 68).shake.x, 0) << "the shake stops with the last clash";

  // The cut is wiped in from the top over ten frames.
  for (int f = 68; f <= 77; ++f) EXPECT_EQ(At(run, f).pictures[3].dest, (Box{0, 0, 800, 60 * (f - 67)})) << f;
  // The last cut: loaded at 109, then 30 frames of zoom whose bottom edge runs from 800.
  EXPECT_FALSE(At(run, 108).pictures[4].loaded);
  EXPECT_EQ(At(run, 109).pictures[4].alpha, 255);
  EXPECT_EQ(At(run, 110).pictures[4].dest, (Box{-26, -20, 826, 820}));
  EXPECT_EQ(At(run, 110).pictures[4].alpha, 247);
  EXPECT_EQ(At(run, 139).pictures[4].dest, (Box{-800, -600, 1600, 1400}));
  EXPECT_EQ(At(run, 139).pictures[4].alpha, 0);
  EXPECT_EQ(At(run, 139).step, 18);
  EXPECT_EQ(At(run, 140).step, 0);
  EXPECT_NE(At(run, 115).shake.x, At(run, 116).shake.x) << "a constant shake under the zoom";
}

TEST_F(ZangekiTest, ThreeCutsInARowAndAZoomOutOnWhite) {
  auto effect = Make(2, 0, 99);
  EXPECT_EQ(opened, (std::vector<std::string>{"#0 Open se\\se_bun02.ogg"}));
  const auto run = Run(*effect, 102);

  EXPECT_EQ(Played(run), (std::map<int, std::vector<std::string>>{{1, {"se\\se_bun02.ogg@800"}},
                                                                   {24, {"se\\se_bun02.ogg@800"}},
                                                                   {47, {"se\\se_bun02.ogg@800"}}}));
  // Cuts 3 (from the top), 4 (from the bottom), 2 (from the top), each in ten frames.
  EXPECT_EQ(At(run, 1).pictures[0].dest, (Box{0, 0, 800, 60}));
  EXPECT_EQ(At(run, 24).pictures[0].dest, (Box{0, 540, 800, 600}));
  EXPECT_EQ(At(run, 33).pictures[0].dest, (Box{0, 0, 800, 600}));
  EXPECT_EQ(At(run, 47).pictures[0].dest, (Box{0, 0, 800, 60}));
  EXPECT_EQ(Flashes(run), (std::vector<int>{11, 12, 13, 34, 35, 36, 57, 58, 59}));
  EXPECT_EQ(Filled(run, kWhite), (std::vector<int>{11, 12, 13, 34, 35, 36}) + Range(57, 99));
  EXPECT_EQ(Filled(run, kBlack), Range(1, 10) + Range(14, 33) + Range(37, 56) + Range(100, 102));
  // The zoom-out: 30 frames from 71, growing to 400 and 300 on each side while fading.
  EXPECT_EQ(At(run, 70).pictures[0].dest, (Box{0, 0, 800, 600}));
  EXPECT_EQ(At(run, 71).pictures[0].dest, (Box{-13, -10, 813, 610}));
  EXPECT_EQ(At(run, 100).pictures[0].dest, (Box{-400, -300, 1200, 900}));
  EXPECT_EQ(At(run, 100).pictures[0].alpha, 0);
  EXPECT_EQ(FramesWhere(run, [](const FrameLog& f) { return f.step == 0; }), Range(101, 102));
  // The last cut shakes without end.
  EXPECT_EQ(At(run, 48).pictures[0].offset.x, 20);
  EXPECT_EQ(At(run, 102).shake.x, At(run, 94).shake.x);
}

TEST_F(ZangekiTest, AWipeThreeBlowsAndTwoSlowZooms) {
  auto effect = Make(3, 0, 0);
  EXPECT_EQ(opened, (std::vector<std::string>{"#0 Open se\\se_bun02.ogg", "#1 Open se\\se_gusya.ogg"}));
  const auto run = Run(*effect, 170);

  EXPECT_EQ(Played(run), (std::map<int, std::vector<std::string>>{{1, {"se\\se_bun02.ogg@800"}},
                                                                   {30, {"se\\se_gusya.ogg@800"}}}));
  for (int f = 1; f <= 10; ++f) EXPECT_EQ(At(run, f).pictures[0].dest, (Box{0, 0, 800, 60 * f})) << f;
  EXPECT_EQ(At(run, 11).pictures[0].alpha, 0);
  EXPECT_EQ(Flashes(run), (std::vector<int>{16, 17, 18, 23, 24, 25}));
  // White behind the first blow and under the slow zoom of the last blow's picture.
  EXPECT_EQ(Filled(run, kWhite), (std::vector<int>{16, 17, 18, 23, 24, 25}) + Range(30, 40) + Range(64, 147));
  // The blows, ten frames apart, each shaking the screen anew.
  for (int f : {30, 41, 52}) {
    EXPECT_EQ(At(run, f).pictures[0].alpha, 255) << f;
    EXPECT_EQ(At(run, f).pictures[0].dest, (Box{0, 0, 80, 60})) << f;
    EXPECT_EQ(At(run, f + 1).pictures[0].offset.x, 20) << f;
  }
  EXPECT_EQ(At(run, 63).shake.x, 0);
  EXPECT_EQ(At(run, 63).pictures[1].alpha, 255);
  // First zoom: 84 frames of A only; then B over 20 frames while fading from 256.
  EXPECT_EQ(At(run, 64).pictures[1].alpha, 0);
  EXPECT_EQ(At(run, 106).pictures[0].dest, (Box{-25, -37, 825, 600}));
  EXPECT_EQ(At(run, 148).pictures[0].dest, (Box{-50, -75, 850, 600}));
  EXPECT_EQ(At(run, 149).pictures[0].alpha, 0);
  EXPECT_EQ(At(run, 149).pictures[1].dest, (Box{-58, -81, 858, 600}));
  EXPECT_EQ(At(run, 149).pictures[1].alpha, 244);
  EXPECT_EQ(At(run, 168).pictures[1].dest, (Box{-210, -200, 1010, 600}));
  EXPECT_EQ(At(run, 168).pictures[1].alpha, 0);
  EXPECT_EQ(FramesWhere(run, [](const FrameLog& f) { return f.step == 0; }), Range(169, 170));
}

TEST_F(ZangekiTest, ACutAClashAndAZoomOutUnderALongFlash) {
  auto effect = Make(4, 1, 9);  // the first argument means nothing here; cut 9 comes in from the right
  EXPECT_EQ(opened, (std::vector<std::string>{"#0 Open se\\se_bun01.ogg", "#1 Open se\\se_bakin.ogg"}));
  const auto run = Run(*effect, 58);

  EXPECT_EQ(Played(run), (std::map<int, std::vector<std::string>>{{1, {"se\\se_bun01.ogg@800"}},
                                                                   {18, {"se\\se_bakin.ogg@800"}}}));
  EXPECT_EQ(At(run, 1).pictures[0].dest, (Box{720, 0, 800, 600}));
  EXPECT_EQ(At(run, 10).pictures[0].dest, (Box{0, 0, 800, 600}));
  EXPECT_EQ(At(run, 11).pictures[0].alpha, 0);
  EXPECT_EQ(Flashes(run), (std::vector<int>{11, 12, 13}) + Range(25, 35));
  EXPECT_EQ(Filled(run, kWhite), (std::vector<int>{11, 12, 13}) + Range(25, 55));
  EXPECT_EQ(At(run, 26).pictures[0].alpha, 255);
  EXPECT_EQ(At(run, 27).pictures[0].dest, (Box{-13, -10, 813, 610}));
  EXPECT_EQ(At(run, 56).pictures[0].dest, (Box{-400, -300, 1200, 900}));
  EXPECT_EQ(At(run, 56).step, 9);
  EXPECT_EQ(FramesWhere(run, [](const FrameLog& f) { return f.step == 0; }), Range(57, 58));
}

TEST_F(ZangekiTest, TheFlagChoosesTheFirstSoundAndTheVolumeFollowsTheSetting) {
  config.SetSetting(CZangekiBase::kEffectVolumeSetting, 33);
  auto cut = Make(1, 0, 0);
  EXPECT_EQ(opened.back(), "#0 Open se\\se_bun02.ogg");
  cut->Update();
  // 33 x 100 / 100 x 10, centred, once from the start.
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"#0 SetVolumeLevel 330", "#0 SetPanLevel 0", "#0 Play 0 0"}));
  auto three = Make(2, 1, 0);
  EXPECT_EQ(opened.back(), "#1 Open se\\se_nuke25.ogg");
  auto strikes = Make(0, 0, 0);
  for (int i = 0; i < 9; ++i) strikes->Update();
  // 33 x 50 / 100 = 16 (integer division) x 10.
  EXPECT_EQ(sounds.Take()[0], "#2 SetVolumeLevel 160");
}

TEST_F(ZangekiTest, ASparkFadesOverThirtyDrawsAndGoesAfterThirtyFiveUpdates) {
  CSparkTexture sparks;
  ASSERT_TRUE(sparks.Init());
  sparks.GetRandom().Seed(1);
  sparks.Emit(100, 100);
  sparks.Update();
  sparks.Emit(400, 300);
  sparks.Emit(401, 300);
  sparks.SetOffset(7, -3);

  std::vector<std::vector<int>> alphas(3);
  std::vector<size_t> counts;
  for (int frame = 0; frame < 40; ++frame) {
    recorder->ClearCalls();
    device->BeginScene();
    sparks.Draw();
    device->EndScene();
    const auto quads = Quads(recorder);
    ASSERT_EQ(quads.size(), sparks.GetSparks().size());
    size_t i = static_cast<size_t>(3 - quads.size());
    for (const auto& q : quads) alphas[i++].push_back(static_cast<int>(q.color >> 24));
    sparks.Update();
    counts.push_back(sparks.GetSparks().size());
  }
  // The first spark had one update before its first draw, so it goes one frame before the others.
  EXPECT_EQ(counts[32], 3u);
  EXPECT_EQ(counts[33], 2u);
  EXPECT_EQ(counts[34], 0u);
  for (const auto& a : alphas) {
    ASSERT_GE(a.size(), 30u);
    EXPECT_EQ(a[0], 248) << "already below 256 on its first frame";
    EXPECT_EQ(a[14], 128);
    EXPECT_EQ(a[28], 9);
    EXPECT_EQ(a[29], 0);
    EXPECT_EQ(a.back(), 0) << "invisible until it goes";
  }
}

TEST_F(ZangekiTest, SparksAreLargeOrSmallCentredOnTheirPointAndMoveWithTheOffset) {
  CSparkTexture sparks;
  ASSERT_TRUE(sparks.Init());
  sparks.GetRandom().Seed(3);
  int large = 0, small = 0;
  for (int i = 0; i < 32; ++i) sparks.Emit(300, 200);
  for (const auto& s : sparks.GetSparks()) {
    const Box expected = s.large ? Box{300 - kLargeW / 2, 200 - kLargeH / 2, 300 + kLargeW / 2, 200 + kLargeH / 2}
                                  : Box{300 - kSmallW / 2, 200 - kSmallH / 2, 300 + kSmallW / 2, 200 + kSmallH / 2};
    EXPECT_EQ(ToBox(s.dest), expected);
    (s.large ? large : small)++;
  }
  EXPECT_GT(large, 0);
  EXPECT_GT(small, 0);

  sparks.SetOffset(-20, 15);
  recorder->ClearCalls();
  device->BeginScene();
  sparks.Draw();
  device->EndScene();
  const auto& first = sparks.GetSparks().front();
  const auto quads = Quads(recorder, first.large ? kLargeW : kSmallW, first.large ? kLargeH : kSmallH);
  ASSERT_EQ(quads.size(), 32u);
  EXPECT_EQ(quads[0].left, first.dest.left - 20);
  EXPECT_EQ(quads[0].top, first.dest.top + 15);
  EXPECT_EQ(quads[0].right, first.dest.right - 20);
  EXPECT_EQ(quads[0].bottom, first.dest.bottom + 15);
}

TEST_F(ZangekiTest, TheLayerHoldsOneSequenceAndReportsItsEnd) {
  CTalkCgImageZangeki layer(sounds.Factory());
  layer.SetConfig(&config);
  EXPECT_EQ(layer.GetType(), ITalkCgImageTaskBase::kTypeZangeki);
  EXPECT_TRUE(layer.IsEnd()) << "no sequence";
  EXPECT_FALSE(layer.Create(5, 0, 0));
  EXPECT_FALSE(layer.Create(-1, 0, 0));
  EXPECT_EQ(layer.GetEffect(), nullptr);

  ASSERT_TRUE(layer.Create(1, 0, 3));
  EXPECT_FALSE(layer.IsEnd());
  // The layer takes no placement: setters are ignored, getters read zero.
  layer.SetPos(40, 50);
  layer.SetBright(200);
  layer.SetOffset(9, 9);
  EXPECT_EQ(layer.GetPos().x, 0);
  EXPECT_EQ(layer.GetBright(), 0);
  EXPECT_EQ(layer.GetOffset().x, 0);
  EXPECT_EQ(layer.GetMatrix()[0], 1.0f);
  EXPECT_EQ(layer.GetMatrix()[1], 0.0f);

  // A second Create replaces the running sequence.
  ASSERT_TRUE(layer.Create(4, 0, 0));
  int frames = 0;
  while (!layer.IsEnd() && frames < 1000) {
    layer.Update();
    ++frames;
  }
  EXPECT_EQ(frames, 57) << "the sequence of type 4 ends in its 57th update";

  // Drawn like the screen for the save thumbnail: the finished sequence's black ground and its picture.
  recorder->ClearCalls();
  device->BeginScene();
  EXPECT_TRUE(layer.DrawSmall());
  device->EndScene();
  EXPECT_EQ(Count(recorder, "DrawPrimitiveUP("), 2);
}

TEST_F(ZangekiTest, TheCutIsDrawnWhereTheWipeHasReachedAndMovedByTheShake) {
  Picture("zan/zan000-004.bmp", 800, 600, 0xC03020);
  auto effect = Make(1, 0, 4);
  RunFrame(*effect);
  RunFrame(*effect);
  RunFrame(*effect);
  RunFrame(*effect);  // the fourth frame: rows 360 to 599 shown, moved 20 to the left
  const auto screen = Screen(device);
  auto at = [&screen](int x, int y) { return screen[static_cast<size_t>(y) * 800 + x]; };
  EXPECT_EQ(at(400, 359), 0u) << "black above the wipe";
  EXPECT_EQ(at(400, 360), 0xC03020u);
  EXPECT_EQ(at(400, 599), 0xC03020u);
  EXPECT_EQ(at(779, 500), 0xC03020u);
  EXPECT_EQ(at(780, 500), 0u) << "the shake moved the cut left";
}

// The three strikes' cut, played by the talk manager over a background: it comes in from the top as its wipe
// goes, stays whole until the last cut takes its place, and that one zooms out on white.
TEST_F(ZangekiTest, TheStrikesCutIsOnScreenAsItsWipeRevealsIt) {
  constexpr uint32_t kCut = 0x3060C0, kGround = 0x204020;
  Picture("zanobj/zan007-000.bmp", 800, 600, kCut);
  Picture("ground.bmp", 800, 600, kGround);
  VuskGameSDK4th::GameBase::CTexturePool pool;
  TalkManagerParts parts;
  parts.soundFactory = sounds.Factory();
  CTalkManager talk(&config, &pool, nullptr, nullptr, false, std::move(parts));
  ASSERT_TRUE(talk.LoadImage(100, true, "ground.bmp"));
  talk.ShowLayerNow(100);
  ASSERT_TRUE(talk.LoadZangeki(CTalkManager::kSlashLayer, false, 0, 0, 0));
  talk.UpdateCg(1, 20);

  // Per frame: how many rows from the top show the cut, down the middle column (clear of the strikes and
  // their sparks).
  std::vector<int> cutRows;
  std::vector<uint32_t> centre;
  for (int frame = 1; frame <= 160; ++frame) {
    talk.Update();
    device->ClearTarget(0xFF000000);
    device->BeginScene();
    talk.Draw();
    device->EndScene();
    const auto screen = Screen(device);
    int rows = 0;
    while (rows < 600 && screen[static_cast<size_t>(rows) * 800 + 400] == kCut) ++rows;
    cutRows.push_back(rows);
    centre.push_back(screen[300 * 800 + 400]);
  }
  const auto first = std::find_if(cutRows.begin(), cutRows.end(), [](int rows) { return rows > 0; });
  ASSERT_NE(first, cutRows.end()) << "the cut never shows";
  const auto wipeStart = static_cast<size_t>(first - cutRows.begin());
  ASSERT_LE(wipeStart + 10, cutRows.size());
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(cutRows[wipeStart + i], 60 * static_cast<int>(i + 1)) << "wipe frame " << i + 1;
  EXPECT_EQ(centre[wipeStart - 1], kGround) << "the background before the wipe";
  EXPECT_EQ(cutRows[99], 600) << "the frame after update 100 shows the whole cut";
  EXPECT_EQ(centre[99], kCut);
  // The last frame of the zoom, 71 frames after the wipe's first (as in the sequence's own timeline): the
  // last cut has faded out on white, with the first one gone from under it.
  ASSERT_LT(wipeStart + 71, centre.size());
  EXPECT_EQ(centre[wipeStart + 71], 0xFFFFFFu);
  EXPECT_NE(centre[wipeStart + 55], kCut) << "the last cut zooms over white, not over the first";
}

TEST_F(ZangekiTest, TheTalkManagersSlashWaitLastsWhileTheSequenceRuns) {
  TalkManagerParts parts;
  parts.soundFactory = sounds.Factory();
  CTalkManager talk(&config, nullptr, nullptr, nullptr, false, std::move(parts));
  sounds.Take();

  // As the slash command does it: a sequence of type 1 (flag clear, cut 2) brought in with a transition.
  ASSERT_TRUE(talk.LoadZangeki(CTalkManager::kSlashLayer, false, 1, 0, 2));
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"#" + std::to_string(sounds.made.size() - 1) +
                                                     " Open se\\se_bun02.ogg"}))
      << "the sequence's sounds come from the talk manager's maker";
  talk.UpdateCg(1, 20);
  talk.SetSlashWait();
  int frames = 0;
  while (talk.IsWaiting() && frames < 100) {
    talk.Update();
    ++frames;
  }
  EXPECT_EQ(frames, 18) << "the wait ends with the sequence's last step";
  EXPECT_TRUE(talk.GetLayers().HasLayer(CTalkManager::kSlashLayer)) << "the finished sequence stays on screen";
  // The slash wait ended with the sequence: a wait after it runs its frames.
  talk.SetWait(3, true, false, false, false);
  for (frames = 0; talk.IsWaiting() && frames < 100; ++frames) talk.Update();
  EXPECT_EQ(frames, 3);

  // A new sequence waited for; deleting its layer ends the wait at once.
  ASSERT_TRUE(talk.LoadZangeki(CTalkManager::kSlashLayer, true, 3, 0, 0));
  talk.SetSlashWait();
  talk.Update();
  EXPECT_TRUE(talk.IsWaiting());
  talk.DeleteLayer(CTalkManager::kSlashLayer, true);
  EXPECT_FALSE(talk.IsWaiting());
  // A type without a sequence places no layer, so there is nothing to wait for.
  EXPECT_FALSE(talk.LoadZangeki(CTalkManager::kSlashLayer, true, 5, 0, 0));
  EXPECT_FALSE(talk.GetLayers().HasLayer(CTalkManager::kSlashLayer));
  EXPECT_FALSE(talk.IsWaiting());
}

// A sequence the script's look-ahead asks for has its sounds opened by the sound loader, and its start
// takes them as they are instead of opening its own; they play as their own would have.
TEST_F(ZangekiTest, ASequenceAskedForAheadTakesTheSoundsTheLoaderOpened) {
  TalkManagerParts parts;
  parts.soundFactory = sounds.Factory();
  CTalkManager talk(&config, nullptr, nullptr, nullptr, false, std::move(parts));
  LayerPreload request;
  request.m_Kind = LayerPreload::kZangeki;
  request.m_Layer = CTalkManager::kSlashLayer;
  request.m_Values = {0, 0, 0};
  talk.PreloadLayer(request);
  ASSERT_EQ(talk.GetSounds().GetPreloadCount(), 3u);
  ASSERT_TRUE(platform::testing::WaitFor([&] { return talk.GetSounds().GetPreloadedCount() == 3; }));
  const size_t madeAhead = sounds.made.size();
  std::vector<std::string> openedAhead;
  for (const std::string& line : sounds.Take())
    if (line.find(" Open ") != std::string::npos) openedAhead.push_back(line.substr(line.find(" Open ") + 6));
  EXPECT_EQ(openedAhead, ZangekiSounds(0, 0, 0));

  ASSERT_TRUE(talk.LoadZangeki(CTalkManager::kSlashLayer, true, 0, 0, 0));
  EXPECT_EQ(sounds.made.size(), madeAhead) << "no sound made at the start";
  EXPECT_TRUE(sounds.Take().empty()) << "nothing opened at the start";
  EXPECT_EQ(talk.GetSounds().GetPreloadCount(), 0u);
  std::vector<std::string> played;
  for (int frame = 0; frame < 200 && played.size() < 5; ++frame) {
    talk.Update();
    for (const std::string& line : sounds.Take()) {
      int n = -1;
      if (line.find(" Play ") != std::string::npos && std::sscanf(line.c_str(), "#%d", &n) == 1)
        played.push_back(sounds.made[static_cast<size_t>(n)]->File());
    }
  }
  EXPECT_EQ(played, (std::vector<std::string>{"se\\se_kin01.ogg", "se\\se_kin01.ogg", "se\\se_kin01.ogg",
                                              "se\\se_bun01.ogg", "se\\se_kin02.ogg"}));
}

}  // namespace

// The pictures of a sequence's start, read and decoded ahead (as the preload thread does), give the same
// frames, pixel for pixel, as pictures read when the sequence starts; the files are not read again.
TEST_F(ZangekiTest, FirstPicturesDecodedAheadShowTheSameFrames) {
  struct Case {
    int type, first, second;
    size_t pictures;
  } const cases[] = {{0, 0, 0, 6}, {1, 1, 4, 1}, {2, 0, 0, 1}, {3, 0, 0, 1}, {4, 0, 9, 1}, {1, 0, 12, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + ", " + std::to_string(c.second));
    auto frames = [&](ZangekiDecoded decoded) {
      auto effect = MakeZangeki(c.type, &config, sounds.Factory());
      effect->SetDecoded(std::move(decoded));
      effect->Start(c.first, c.second);
      // The sparks' sizes are drawn at random: the same draws in both runs.
      if (auto* one = dynamic_cast<CZangeki1*>(effect.get())) one->GetSparks().GetRandom().Seed(7);
      std::vector<std::vector<uint32_t>> screens;
      for (int i = 0; i < 200 && !effect->IsFinished(); ++i) {
        RunFrame(*effect);
        screens.push_back(Screen(device));
      }
      return screens;
    };
    const auto readAtStart = frames({});
    ZangekiDecoded decoded = DecodeZangekiFirstPictures(c.type, c.first, c.second);
    ASSERT_EQ(decoded.size(), c.pictures);
    const std::vector<std::string> files = ZangekiFirstPictures(c.type, c.first, c.second);
    ASSERT_EQ(files.size(), c.pictures);
    // Moved away: a load of these files now could only fail.
    for (const std::string& file : files) {
      std::string path = file;
      std::replace(path.begin(), path.end(), '\\', '/');
      fs::rename(dir.Path() / path, dir.Path() / (path + ".away"));
    }
    const auto decodedAhead = frames(std::move(decoded));
    for (const std::string& file : files) {
      std::string path = file;
      std::replace(path.begin(), path.end(), '\\', '/');
      fs::rename(dir.Path() / (path + ".away"), dir.Path() / path);
    }
    ASSERT_EQ(decodedAhead.size(), readAtStart.size());
    for (size_t i = 0; i < readAtStart.size(); ++i) ASSERT_TRUE(decodedAhead[i] == readAtStart[i]) << "frame " << i + 1;
  }
}
