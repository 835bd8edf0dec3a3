/*
 * Checks the keyed animation of a layer: text lines are parsed into keys, each with its own curve,
 * and stepping writes the curve values back through the layer's setters. PlainLayer supplies
 * simple storage behind those setters, Final collects the end state the parser predicts, and Snap
 * captures what the layer really holds, so the tests can compare the two. The order is parse,
 * start, then update once per frame. Stopping a finite animation early jumps to its end state,
 * while stopping a loop leaves the layer where it is.
 */
#include "adventure/talk_cg_image_task_base.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <ostream>

#include "adventure/talk_cg_image_fixed_base.h"
#include "base/math/quadratic_counter.h"

using namespace VuskGameSDK4th::GameLibrary;

namespace {

// Every attribute a key can drive, for comparing layers as a whole.
struct Snapshot {
  int x = 0, y = 0, bright = 0, blur = 0, angle = 0;
  int rcx = 0, rcy = 0, scx = 0, scy = 0;
  float sx = 0, sy = 0;
  // Scale factors pass through the curves as integer 65535ths, truncated.
  bool operator==(const Snapshot& o) const {
    // The tolerance has to exceed the truncation loss: one step of 1/65535 is about 0.000015, well
    // inside 0.0001. The integer attributes must match exactly.
    return x == o.x && y == o.y && bright == o.bright && blur == o.blur && angle == o.angle && rcx == o.rcx &&
           rcy == o.rcy && scx == o.scx && scy == o.scy && std::fabs(sx - o.sx) < 1e-4f && std::fabs(sy - o.sy) < 1e-4f;
  }
};

// GoogleTest finds this operator when an EXPECT_EQ on snapshots fails and prints the attributes
// instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Snapshot& s) {
  return out << "pos (" << s.x << ", " << s.y << ") bright " << s.bright << " blur " << s.blur << " angle " << s.angle
             << " about (" << s.rcx << ", " << s.rcy << ") scale " << s.sx << " x " << s.sy << " about (" << s.scx
             << ", " << s.scy << ")";
}

// A layer with a plain attribute set, clamping bright and blur as the picture kinds do (the rest: the fixed
// layers' do-nothing operations).
class PlainLayer : public CTalkCgImageFixedBase {
 public:
  // The default size makes the word "center" resolve to (32, 16), which the scale cases rely on.
  explicit PlainLayer(POINT size = {64, 32}) : m_Size(size) {}
  // One update advances the animation by one frame, so the tests control time purely by counting
  // calls.
  void Update() override { StepAnimation(); }
  void Draw() override {}
  int GetType() const override { return kTypeImage; }
  void SetPos(int x, int y) override { m_Pos = {x, y}; }
  void SetScale(float sx, float sy, int cx, int cy) override {
    m_Sx = sx;
    m_Sy = sy;
    m_ScaleCenter = {cx, cy};
  }
  void SetRotate(int angle, int cx, int cy) override {
    m_Angle = angle;
    m_RotateCenter = {cx, cy};
  }
  void SetMatrix(const std::array<float, 16>& matrix) override { m_Matrix = matrix; }
  // Clamping here, not in the curve, is what lets a key aim at 300 while the layer stops at 255.
  void SetBright(int bright) override { m_Bright = std::clamp(bright, 0, 255); }
  void SetBlur(int blur) override { m_Blur = std::clamp(blur, 0, 255); }
  void SetBlendMode(int mode) override { m_Blend = mode; }
  POINT GetPos() const override { return m_Pos; }
  void GetScale(float* sx, float* sy, POINT* center) const override {
    *sx = m_Sx;
    *sy = m_Sy;
    *center = m_ScaleCenter;
  }
  void GetRotate(int* angle, POINT* center) const override {
    *angle = m_Angle;
    *center = m_RotateCenter;
  }
  std::array<float, 16> GetMatrix() const override { return m_Matrix; }
  int GetBright() const override { return m_Bright; }
  int GetBlur() const override { return m_Blur; }
  int GetBlendMode() const override { return m_Blend; }
  POINT GetSize() const override { return m_Size; }
  bool DrawSmall() override { return true; }

  // Matrix, blend mode and size are left out because no key in these tests drives them.
  Snapshot Snap() const {
    return Snapshot{m_Pos.x, m_Pos.y, m_Bright, m_Blur, m_Angle, m_RotateCenter.x, m_RotateCenter.y,
                    m_ScaleCenter.x, m_ScaleCenter.y, m_Sx, m_Sy};
  }

 private:
  POINT m_Size;
  // The expected values in the tests are worked out from these defaults, here and for bright and
  // blur below. They are not zero, so a relative key that forgot to add its start value would miss
  // its target.
  POINT m_Pos{10, 20};
  float m_Sx = 1.0f, m_Sy = 1.0f;
  POINT m_ScaleCenter{0, 0};
  int m_Angle = 0;
  POINT m_RotateCenter{0, 0};
  std::array<float, 16> m_Matrix{};
  int m_Bright = 200;
  int m_Blur = 10;
  int m_Blend = 0;
};

// The first update after a start plays frame 0, so n steps reach frame n - 1.
void Steps(PlainLayer& layer, int n) {
  for (int i = 0; i < n; ++i) layer.Update();
}

// The state ParseAnimation hands back.
Snapshot Final(PlainLayer& layer, const std::string& text) {
  // The layer keeps the parsed keys, so a test can call this and then start the animation on the
  // same layer.
  POINT pos{}, scaleCenter{}, rotateCenter{};
  Snapshot s;
  layer.ParseAnimation(text, &pos, &s.bright, &s.blur, &s.sx, &s.sy, &scaleCenter, &s.angle, &rotateCenter);
  s.x = pos.x, s.y = pos.y, s.scx = scaleCenter.x, s.scy = scaleCenter.y, s.rcx = rotateCenter.x,
  s.rcy = rotateCenter.y;
  return s;
}

// Each key over 10 frames from frame 0 on a layer at (10, 20), bright 200, blur 10, natural scale, no
// rotation, 64 x 32: the attribute halfway (frame 5) and the whole layer at the end. Absolute and relative
// keys are written to reach the same end.
struct KeyCase {
  const char* text;
  // Returns double so that one table can hold both integer attributes and float scale factors.
  std::function<double(const Snapshot&)> attribute;
  double halfway;
  // Edits a copy of the starting snapshot, so attributes the key should not touch are compared
  // with their old values.
  std::function<void(Snapshot&)> end;
};

TEST(TalkCgImageAnimationTest, EveryKeyTweensItsAttributeAndEndsAtItsTarget) {
  auto x = [](const Snapshot& s) { return double(s.x); };
  auto y = [](const Snapshot& s) { return double(s.y); };
  auto bright = [](const Snapshot& s) { return double(s.bright); };
  auto blur = [](const Snapshot& s) { return double(s.blur); };
  auto angle = [](const Snapshot& s) { return double(s.angle); };
  auto sx = [](const Snapshot& s) { return double(s.sx); };
  auto sy = [](const Snapshot& s) { return double(s.sy); };
  auto endX = [](Snapshot& s) { s.x = 110; };
  auto endY = [](Snapshot& s) { s.y = -80; };
  auto endBright = [](Snapshot& s) { s.bright = 100; };
  auto endBlur = [](Snapshot& s) { s.blur = 110; };
  auto endRotate = [](Snapshot& s) { s.angle = 128, s.rcx = 3, s.rcy = 4; };
  auto endScale = [](Snapshot& s) { s.sx = s.sy = 2.0f, s.scx = 32, s.scy = 16; };
  auto endScaleX = [](Snapshot& s) { s.sx = 3.0f, s.scx = 5; };
  auto endScaleY = [](Snapshot& s) { s.sy = 0.5f, s.scy = 7; };
  // A line holds the key name, the value, any centre, the start frame, the length and an optional
  // curve name, parted by spaces or commas. For example, relative_pos_y -100 starts from 20, so it
  // ends at -80 and is at -30 halfway.
  const KeyCase cases[] = {
      {"pos_x 110 0 10", x, 60, endX},
      {"relative_pos_x,100,0,10,linear", x, 60, endX},
      {"pos_y -80 0 10", y, -30, endY},
      {"relative_pos_y -100 0 10", y, -30, endY},
      {"bright 100 0 10", bright, 150, endBright},
      {"relative_bright -100 0 10", bright, 150, endBright},
      {"blur 110 0 10", blur, 60, endBlur},
      {"relative_blur 100 0 10", blur, 60, endBlur},
      {"rotate 128 3 4 0 10", angle, 64, endRotate},
      {"relative_rotate 128 3 4 0 10", angle, 64, endRotate},
      {"scale 2.0 center center 0 10", sx, 1.5, endScale},
      {"relative_scale 1.0 center center 0 10 bezier", sx, 1.5, endScale},
      {"scale_x 3.0 5 0 10", sx, 2.0, endScaleX},
      {"relative_scale_x 2.0 5 0 10", sx, 2.0, endScaleX},
      {"scale_y 0.5 7 0 10", sy, 0.75, endScaleY},
      {"relative_scale_y -0.5 7 0 10", sy, 0.75, endScaleY},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.text);
    PlainLayer layer;
    // Taken before parsing, so it holds the untouched starting state.
    Snapshot expected = layer.Snap();
    c.end(expected);
    EXPECT_EQ(Final(layer, c.text), expected) << "handed back";
    ASSERT_EQ(layer.GetAnimationKeys().size(), 1u);
    EXPECT_EQ(layer.Snap(), PlainLayer().Snap()) << "parsing moves nothing";

    layer.StartAnimation(false);
    // Six steps play frames 0 to 5, and frame 5 is the middle of a key that runs from 0 to 10.
    Steps(layer, 6);
    EXPECT_NEAR(c.attribute(layer.Snap()), c.halfway, 1e-3);
    Steps(layer, 5);
    EXPECT_EQ(layer.Snap(), expected) << "after frame 10";
    // The end frame itself still counts as animating; only the next update, the twelfth, finds
    // nothing left to play.
    EXPECT_TRUE(layer.IsAnimating());
    layer.Update();
    EXPECT_FALSE(layer.IsAnimating());
  }
}

TEST(TalkCgImageAnimationTest, KeysOfOneAttributeChainInTextOrder) {
  PlainLayer layer;
  layer.SetPos(0, 0);
  layer.ParseAnimationText("pos_x 100 0 30\npos_x 200 60 30\n");
  layer.StartAnimation(false);
  std::vector<int> xs;
  for (int f = 0; f <= 90; ++f) {
    layer.Update();
    xs.push_back(layer.GetPos().x);
  }
  // Positions are truncated to whole pixels: frame 7 gives 700 / 30 = 23.
  for (int f = 0; f <= 30; ++f) EXPECT_EQ(xs[f], f * 100 / 30) << "frame " << f;
  // Between the two keys the position holds the first key's end value.
  for (int f = 31; f < 60; ++f) EXPECT_EQ(xs[f], 100) << "frame " << f;
  for (int f = 60; f <= 90; ++f) EXPECT_EQ(xs[f], 100 + (f - 60) * 100 / 30) << "frame " << f;
  EXPECT_TRUE(layer.IsAnimating());
  layer.Update();
  EXPECT_FALSE(layer.IsAnimating());

  // A later key starts where the previous key of its own attribute ended, whatever its start frame and
  // whatever other attributes did in between.
  PlainLayer other;
  // The first key takes x from 10 to 20 and the second from 20 to 30, although the second is due
  // to play first.
  EXPECT_EQ(Final(other, "relative_pos_x 10 50 5\nrelative_pos_x 10 0 5\nblur 50 0 10\nbright 100 0 10").x, 30);
  ASSERT_EQ(other.GetAnimationKeys().size(), 4u);
  EXPECT_EQ(other.GetAnimationKeys()[1]->m_Curve->GetStart(), 20);
  EXPECT_EQ(other.GetAnimationKeys()[3]->m_Curve->GetStart(), 200) << "bright starts from the layer, not blur";
}

TEST(TalkCgImageAnimationTest, ValuesCentresCurvesAndIgnoredLines) {
  // The setter clamps; the handed-back end state does not.
  PlainLayer layer;
  layer.SetBright(255);
  EXPECT_EQ(Final(layer, "bright 300 0 4").bright, 300);
  layer.StartAnimation(false);
  layer.StopAnimation();
  // Stopping applies the end value 300 through SetBright, which cuts it to 255.
  EXPECT_EQ(layer.GetBright(), 255);
  // The start value is read from the layer, so the result is 255 - 100 = 155 and not 300 - 100.
  EXPECT_EQ(Final(layer, "relative_bright -100 0 4").bright, 155);

  // "center" is half the current size, truncated; other words read as numbers.
  PlainLayer odd({65, 33});
  const Snapshot s = Final(odd, "rotate 128 center center 0 10\nscale_y 2 center 0 1\n");
  EXPECT_EQ(s.rcx, 32);
  EXPECT_EQ(s.rcy, 16);
  EXPECT_EQ(s.scy, 16);
  EXPECT_EQ(s.scx, 0);
  const auto& scaleY = *odd.GetAnimationKeys()[1];
  EXPECT_EQ(scaleY.m_CenterX, 0) << "a single-axis key leaves the other centre 0";
  EXPECT_EQ(scaleY.m_Curve->GetEnd(), 131070) << "scale enters the curve times 65535";

  // "quadratic" starts slowly; anything else runs straight.
  PlainLayer grow;
  grow.ParseAnimationText("scale 2.0 center center 0 20 quadratic\nbogus 1 2 3\n// note\n\npos_x 5 0 1");
  // Only the scale and pos_x lines become keys; the unknown name, the note and the blank line are
  // skipped.
  ASSERT_EQ(grow.GetAnimationKeys().size(), 2u);
  EXPECT_NE(dynamic_cast<VuskGameSDK4th::Base::Math::CQuadraticCounter*>(grow.GetAnimationKeys()[0]->m_Curve.get()),
            nullptr);
  grow.StartAnimation(false);
  // Eleven steps reach frame 10 of 20, where a straight curve would stand at 1.5.
  Steps(grow, 11);
  EXPECT_LT(grow.Snap().sx, 1.5f);
  EXPECT_GT(grow.Snap().sx, 1.0f);
  Steps(grow, 10);
  EXPECT_FLOAT_EQ(grow.Snap().sx, 2.0f);

  // No keys: a finite animation ends at the first step; a looping one stays animating without effect.
  PlainLayer empty;
  empty.ParseAnimationText("");
  EXPECT_TRUE(empty.GetAnimationKeys().empty());
  empty.StartAnimation(false);
  empty.Update();
  EXPECT_FALSE(empty.IsAnimating());
  empty.StartAnimation(true);
  Steps(empty, 3);
  EXPECT_TRUE(empty.IsAnimating());
  EXPECT_EQ(empty.Snap(), PlainLayer().Snap());
}

TEST(TalkCgImageAnimationTest, LoopRepeatsWithNoIdleFrameAndStopsWhereItIs) {
  PlainLayer layer;
  layer.SetPos(0, 0);
  layer.ParseAnimationText("pos_x 30 0 30");
  layer.StartAnimation(true);
  std::vector<int> xs;
  // A round plays frames 0 to 30, which is 31 steps, so 93 steps cover three full rounds.
  for (int i = 0; i < 93; ++i) {
    layer.Update();
    xs.push_back(layer.GetPos().x);
  }
  for (int i = 0; i + 31 < 93; ++i) EXPECT_EQ(xs[i], xs[i + 31]) << "step " << i;
  EXPECT_EQ(xs[30], 30);
  EXPECT_EQ(xs[31], 0) << "the next round begins at once";
  EXPECT_TRUE(layer.IsAnimating());

  layer.StopAnimation();
  EXPECT_FALSE(layer.IsAnimating());
  EXPECT_EQ(layer.GetPos().x, xs.back()) << "a loop stops where it is";
  layer.ClearAnimation();
  EXPECT_TRUE(layer.GetAnimationKeys().empty());
}

// Stopping a finite animation leaves the layer as playing it out frame by frame would.
TEST(TalkCgImageAnimationTest, StopGivesTheStateOfPlayingToTheEnd) {
  const struct {
    const char* text;
    int stepsBeforeStop;
  } cases[] = {
      {"pos_x 100 0 30\npos_y 50 10 5\nbright 0 40 10", 15},
      // Scale keys sharing components, ending at different frames and at the same frame.
      {"scale_x 3 1 0 20\nscale 2 center center 0 10\nscale_y 0.5 9 5 5", 3},
      {"scale 2 4 4 0 10\nscale_x 3 1 0 10\nrotate 100 1 1 0 10\nrelative_rotate 28 2 2 5 5", 0},
      // A key already over when stopped does not act again.
      {"pos_x 100 0 5\npos_x 0 20 0\nblur 50 0 30", 12},
      {"pos_x 100 0 -10\nrelative_pos_x -50 3 4 quadratic", 2},
      {"", 0},
  };
  // In the first case 15 steps reach frame 14, before the bright key has begun, yet stopping must
  // still bring bright to 0. In the second, scale_x ends at frame 20 and scale at 10, so the later
  // ending must decide the shared x factor.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    PlainLayer walked;
    PlainLayer stopped;
    for (PlainLayer* layer : {&walked, &stopped}) {
      layer->ParseAnimationText(c.text);
      layer->StartAnimation(false);
      Steps(*layer, c.stepsBeforeStop);
    }
    // The limit keeps the test from hanging if an animation fails to end.
    int guard = 0;
    while (walked.IsAnimating() && guard++ < 1000) walked.Update();
    stopped.StopAnimation();
    EXPECT_FALSE(stopped.IsAnimating());
    EXPECT_EQ(stopped.Snap(), walked.Snap());
    EXPECT_EQ(stopped.GetAnimationFrame(), walked.GetAnimationFrame());
  }
}

TEST(TalkCgImageAnimationTest, AbsurdStartFramesStopAtOnce) {
  PlainLayer layer;
  // Start plus length goes past the int range for the first two keys, 4000000000 for pos_x, so the
  // end frame cannot be held in a plain int sum.
  layer.ParseAnimationText("pos_x 100 2000000000 2000000000\nbright 0 2147483647 2147483647\nblur 0 -2147483648 5");
  layer.StartAnimation(false);
  Steps(layer, 3);
  EXPECT_EQ(layer.GetPos().x, 10) << "still waiting";
  // Stopping has to jump to the end, since walking there would take about two billion steps.
  layer.StopAnimation();
  EXPECT_FALSE(layer.IsAnimating());
  EXPECT_EQ(layer.GetPos().x, 100);
  EXPECT_EQ(layer.GetBright(), 0);
  EXPECT_EQ(layer.GetBlur(), 10) << "a key long over stays unapplied";
  EXPECT_EQ(layer.GetAnimationFrame(), INT_MAX);

  // A frame counter at its limit keeps stepping without overflowing.
  layer.ParseAnimationText("pos_x 7 2147483646 1");
  layer.StartAnimation(true);
  layer.SetAnimationFrame(INT_MAX - 1);
  // The first step plays INT_MAX - 1 and the second INT_MAX, after which the counter must stay
  // put, because adding one would overflow a signed int.
  Steps(layer, 2);
  EXPECT_EQ(layer.GetPos().x, 7);
  EXPECT_EQ(layer.GetAnimationFrame(), INT_MAX);

  // Absurd scale factors saturate in the curve.
  PlainLayer scaled;
  scaled.ParseAnimationText("scale 1e30 0 0 0 1\nscale_y -1e30 0 0 1");
  // 1e30 times 65535 is far outside int, and converting such a float directly is undefined, so the
  // value must be limited first.
  EXPECT_EQ(scaled.GetAnimationKeys()[0]->m_Curve->GetEnd(), INT_MAX);
  EXPECT_EQ(scaled.GetAnimationKeys()[1]->m_Curve->GetEnd(), INT_MIN);
}

}  // namespace
