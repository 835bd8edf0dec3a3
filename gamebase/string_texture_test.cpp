#include "gamebase/string_texture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "gamebase/motions.h"
#include "graphics/graphics3d/texture_text_pool.h"
#include "graphics/transition/testing/transition_fixture.h"
#include "platform/testing/gdi_text_hooks.h"

namespace gamebasetest {
namespace {

namespace gb = VuskGameSDK4th::GameBase;
namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;

// The box face: at height 12 a single-byte character is 5 pixels wide, a double-byte one 10; the outline
// (effect mode 2) at quality 0 adds a margin of 2 on each side of the box, so every texture is 4 pixels
// wider and 2 taller... as the text textures report it, which the expectations below read back.
const std::string kBox = "string texture box face";
const std::string kA = "\x82\xA0";      // a double-byte character
const std::string kDash1 = "\x84\x9F";  // the box-drawing dash
const std::string kDash2 = "\x81\x5C";  // the long dash

class StringTextureTest : public transitiontest::TransitionTest {
 protected:
  void SetUp() override {
    TransitionTest::SetUp();
    platform::RegisterBoxTestFace(kBox);
    device = MakeTransitionDevice();
    ASSERT_NE(device, nullptr);
    pool = std::make_unique<g3d::CTextureTextPool>();
    text = std::make_unique<gb::CStringTexture>();
    text->SetTextPool(pool.get());
    text->GetFont().SetFaceName(kBox);
    text->SetQuality(0);
  }
  void TearDown() override {
    text.reset();
    pool.reset();
    TransitionTest::TearDown();
  }
  std::vector<int> Lines() {
    std::vector<int> n;
    for (int line = 0; line < text->GetLineCount(); ++line) n.push_back(text->GetLineCharCount(line));
    return n;
  }
  std::vector<int> Modes() {
    std::vector<int> m;
    for (int i = 0; i < text->GetCellCount(); ++i) m.push_back(text->GetCellMode(i));
    return m;
  }
  std::vector<int> States() {
    std::vector<int> s;
    for (int i = 0; i < text->GetCellCount(); ++i) s.push_back(text->GetCellState(i));
    return s;
  }

  g3d::CD3DDevice* device = nullptr;
  std::unique_ptr<g3d::CTextureTextPool> pool;
  std::unique_ptr<gb::CStringTexture> text;
};

TEST_F(StringTextureTest, WrapsByHalfWidthColumns) {
  struct Case {
    std::string name, text;
    int columns, lines;
    std::vector<int> perLine;
  };
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += kA;
  const std::vector<Case> cases = {
      {"40 single-byte characters fill a line", std::string(41, 'a'), 40, 3, {40, 1}},
      {"20 double-byte characters fill a line", twenty + "b", 40, 3, {20, 1}},
      {"a double-byte character in the last column stays", std::string(39, 'a') + kA + "b", 40, 3, {40, 1}},
      {"a line feed right after a wrap adds no line", std::string(40, 'a') + "\nb", 40, 3, {40, 1}},
      {"a second line feed does", std::string(40, 'a') + "\n\nb", 40, 3, {40, 0, 1}},
      {"text beyond the last line is not laid out", "a\nb\nc\nd\ne", 40, 3, {1, 1, 1}},
      {"a lead byte at the very end ends the text", "ab\x82", 40, 3, {2}},
      {"no lines, nothing", "abc", 40, 0, {}},
      {"carriage returns are dropped", "a\r\nb", 40, 3, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    text->SetMaxColumns(c.columns);
    text->SetMaxLines(c.lines);
    text->SetText(c.text);
    EXPECT_EQ(Lines(), c.perLine);
  }
  text->SetMaxLines(3);
  text->SetText("a\nb\nc\nd\ne");
  EXPECT_EQ(text->GetText(), "a\nb\nc\nd\ne");  // the whole text is kept
  std::string s;
  EXPECT_TRUE(text->GetCharText(2, 0, s));
  EXPECT_EQ(s, "c");
  EXPECT_FALSE(text->GetCharText(3, 0, s));
  EXPECT_EQ(s, "");
  text->SetText("a" + kA + "b");
  EXPECT_EQ(text->GetLineByteCount(0), 4);
  EXPECT_EQ(text->GetLineCharCount(0), 3);
}

TEST_F(StringTextureTest, PositionsShareTheBottomEdgeAndAddLineIntervals) {
  text->SetPos(100, 50);
  text->SetLineInterval(4);
  text->SetMaxLines(4);
  text->SetText("ab" + kA + "\nc\n\nd");
  SIZE a{}, wide{};
  POINT margin{};
  ASSERT_TRUE(text->GetCharSize(0, 0, a));
  ASSERT_TRUE(text->GetCharSize(0, 2, wide));
  ASSERT_TRUE(text->GetCharMargin(0, 0, margin));
  EXPECT_GT(margin.x, 0);
  EXPECT_GT(wide.cx, a.cx);
  const int advance = a.cx - margin.x;
  const int lineHeight = a.cy - margin.y;
  POINT p{};
  ASSERT_TRUE(text->GetCharPos(0, 0, p));
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 50 + lineHeight - a.cy);
  ASSERT_TRUE(text->GetCharPos(0, 2, p));
  EXPECT_EQ(p.x, 100 + 2 * advance);
  ASSERT_TRUE(text->GetCharPos(1, 0, p));
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 50 + lineHeight + 4 + lineHeight - a.cy);
  // The empty line adds its interval only.
  ASSERT_TRUE(text->GetCharPos(3, 0, p));
  EXPECT_EQ(p.y, 50 + 2 * (lineHeight + 4) + 4 + lineHeight - a.cy);
  const SIZE size = text->GetTextSize();
  EXPECT_EQ(size.cx, 2 * advance + wide.cx);
  EXPECT_EQ(size.cy, 2 * (lineHeight + 4) + 4 + lineHeight);

  // Moving the text moves every character.
  text->SetPos(0, 0);
  ASSERT_TRUE(text->GetCharPos(0, 2, p));
  EXPECT_EQ(p.x, 2 * advance);

  // Appending continues the last line, or starts a new one after a trailing line feed.
  text->SetText("ab");
  text->AppendText("c\n");
  text->AppendText("d");
  EXPECT_EQ(Lines(), (std::vector<int>{3, 1}));
  EXPECT_EQ(text->GetText(), "abc\nd");
  ASSERT_TRUE(text->GetCharPos(0, 2, p));
  EXPECT_EQ(p.x, 2 * advance);
  text->Clear();
  text->AppendText("x");  // an append to nothing starts on line 0
  EXPECT_EQ(Lines(), (std::vector<int>{1}));
}

// A text placed, or spaced, at the ends of the int range (values a damaged table gives) stays at that end,
// give or take a character's margin, instead of wrapping to the other side of the screen.
TEST_F(StringTextureTest, PlacesAtTheEndsOfTheIntRangeStayThere) {
  struct Case {
    int x, y, interval;
    POINT lastLine;  // where the first character of the last line is, about
  };
  const Case cases[] = {
      {INT_MAX, INT_MAX, 4, {INT_MAX, INT_MAX}},
      {0, 0, INT_MAX, {0, INT_MAX}},
      {INT_MIN, INT_MIN, INT_MIN, {INT_MIN, INT_MIN}},
      {INT_MAX - 3, 0, 4, {INT_MAX - 3, 0}},
  };
  const auto near = [](int64_t a, int64_t b) { return a - b <= 64 && b - a <= 64; };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << ", " << c.interval);
    text->SetPos(c.x, c.y);
    text->SetLineInterval(c.interval);
    text->SetMaxLines(3);
    text->SetText("ab" + kA + "\n\nc");
    POINT p{};
    ASSERT_TRUE(text->GetCharPos(2, 0, p));
    EXPECT_TRUE(near(p.x, c.lastLine.x)) << p.x;
    EXPECT_TRUE(near(p.y, c.lastLine.y)) << p.y;
    // Along the first line the characters never go back.
    POINT first{}, third{};
    ASSERT_TRUE(text->GetCharPos(0, 0, first));
    ASSERT_TRUE(text->GetCharPos(0, 2, third));
    EXPECT_GE(third.x, first.x);
    const SIZE size = text->GetTextSize();
    EXPECT_GE(size.cx, 0);
    EXPECT_GE(size.cy, 0);
    text->SetPos(c.x, c.y);  // placed again: every character is placed the same way
    POINT again{};
    ASSERT_TRUE(text->GetCharPos(2, 0, again));
    EXPECT_EQ(again.x, p.x);
    EXPECT_EQ(again.y, p.y);
  }
}

TEST_F(StringTextureTest, DashRunsJoinOnOneLine) {
  struct Case {
    std::string name, text;
    int mode, columns;
    std::vector<int> modes;
    std::vector<int> extra;
  };
  const std::vector<Case> cases = {
      {"three dashes then a character", kDash1 + kDash1 + kDash1 + "a", 2, 40, {4, 7, 3, 2}, {1, 0, 0, 0}},
      {"the two dashes join alike", kDash1 + kDash2 + "a", 2, 40, {4, 3, 2}, {1, 0, 0}},
      {"a run that ends the text keeps its last piece", kDash1 + kDash1, 2, 40, {4, 2}, {1, 0}},
      {"other modes keep theirs", kDash1 + kDash1 + kDash1 + "a", 0, 40, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"no join across lines", "ab" + kDash1 + kDash1 + "x", 2, 4, {2, 2, 2, 2, 2}, {0, 0, 0, 0, 0}},
      {"a lone dash", "a" + kDash1 + "b", 2, 40, {2, 2, 2}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    text->SetEffectMode(c.mode);
    text->SetMaxColumns(c.columns);
    text->SetText(c.text);
    EXPECT_EQ(Modes(), c.modes);
    std::vector<int> extra;
    for (int i = 0; i < text->GetCellCount(); ++i) {
      extra.push_back(text->GetCellExtraAdvance(i));
      ASSERT_NE(text->GetCellTexture(i), nullptr);
      EXPECT_EQ(text->GetCellTexture(i)->GetMode(), c.modes[i]);
    }
    EXPECT_EQ(extra, c.extra);
  }
  // The first piece's extra pixel moves the rest of the line.
  text->SetEffectMode(2);
  text->SetMaxColumns(40);
  text->SetText(kDash1 + kDash1 + "a");
  SIZE first{};
  POINT margin{}, second{};
  text->GetCharSize(0, 0, first);
  text->GetCharMargin(0, 0, margin);
  text->GetCharPos(0, 1, second);
  EXPECT_EQ(second.x, 1 + first.cx - margin.x);
}

TEST_F(StringTextureTest, StyleRunsChangeOneCharacterOnce) {
  text->SetCharEffectMode(0, 3, 0);
  text->SetCharQuality(0, 3, 1);
  text->SetCharAppearDelay(0, 3, 5);
  text->SetText("abcdef");
  EXPECT_EQ(Modes(), (std::vector<int>{2, 2, 2, 0, 2, 2}));
  EXPECT_EQ(text->GetCellTexture(3)->GetQuality(), 1);
  EXPECT_EQ(text->GetCellTexture(2)->GetQuality(), 0);
  text->SetText("abcdef");  // the runs are gone
  EXPECT_EQ(Modes(), (std::vector<int>(6, 2)));

  for (auto [in, out] : {std::pair{300, 255}, {-5, 0}, {77, 77}}) {
    text->SetAlpha(in);
    EXPECT_EQ(text->GetAlpha(), out);
  }
  EXPECT_EQ(text->GetEffectExtent().x, 0);  // qualities 0 to 2 report nothing
}

TEST_F(StringTextureTest, TheTypewriterStartsOneCharacterEveryDelayFrames) {
  text->SetAppearMotion(1);
  text->SetAppearFrames(2);
  text->SetDisappearMotion(1);
  text->SetDisappearFrames(2);
  text->SetAppearDelay(2);
  text->SetText("abc");
  EXPECT_FALSE(text->IsActive());
  text->StartAppear();
  EXPECT_TRUE(text->IsAppearing());
  std::vector<std::vector<int>> seen = {States()};
  for (int i = 0; i < 5; ++i) {
    text->Update();
    seen.push_back(States());
  }
  const std::vector<std::vector<int>> expected = {{1, 0, 0}, {1, 0, 0}, {1, 1, 0},
                                                  {1, 1, 0}, {1, 1, 1}, {1, 1, 1}};
  EXPECT_EQ(seen, expected);
  for (int i = 0; i < 5 && text->IsAppearing(); ++i) text->Update();
  EXPECT_EQ(text->GetState(), 2);
  EXPECT_EQ(States(), (std::vector<int>{2, 2, 2}));

  // Disappearing with delay 0: every character at once, then idle once their motions end.
  text->StartDisappear();
  EXPECT_TRUE(text->IsDisappearing());
  EXPECT_EQ(States(), (std::vector<int>{3, 3, 3}));
  for (int i = 0; i < 5 && text->IsDisappearing(); ++i) text->Update();
  EXPECT_FALSE(text->IsActive());

  // Delay 0 everywhere: all start at StartAppear; ShowAll jumps to the end.
  text->SetAppearDelay(0);
  text->SetText("abcd");
  text->StartAppear();
  EXPECT_EQ(States(), (std::vector<int>{1, 1, 1, 1}));
  text->ShowAll();
  EXPECT_EQ(text->GetState(), 2);
  // Disappearing from appearing passes through the shown state; appearing from disappearing through idle.
  text->SetText("ab");
  text->StartAppear();
  text->StartDisappear();
  EXPECT_TRUE(text->IsDisappearing());
  text->StartAppear();
  EXPECT_TRUE(text->IsAppearing());
  text->Reset();
  EXPECT_FALSE(text->IsActive());
}

TEST_F(StringTextureTest, DrawsOnlyWhatIsActive) {
  text->SetPos(10, 10);
  text->SetAppearDelay(1);
  text->SetText("ab");
  auto* recorder = Record(device);
  auto draws = [&] {
    recorder->ClearCalls();
    device->BeginScene();
    text->Draw();
    device->EndScene();
    return Quads(recorder).size();
  };
  EXPECT_EQ(draws(), 0u);  // idle
  text->StartAppear();
  EXPECT_EQ(draws(), 1u);
  text->Update();
  EXPECT_EQ(draws(), 2u);
  text->Reset();
  EXPECT_EQ(draws(), 0u);
}

// A three-line Japanese message through the real text textures, headless.
TEST_F(StringTextureTest, AJapaneseMessageShowsThreeLinesInsideItsWindow) {
  gb::CStringTexture message;
  message.SetTextPool(pool.get());
  message.GetFont().SetFontType(0);
  message.GetFont().SetSize(24, 0);
  message.SetQuality(2);
  message.SetMaxColumns(40);
  message.SetMaxLines(3);
  const int left = 40, top = 400;
  message.SetPos(left, top);
  // 60 full-width characters: 20 to a line of 40 columns.
  std::string line = "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当が";
  std::string text = line + line + line;
  message.SetText(text);
  ASSERT_EQ(message.GetLineCount(), 3);
  message.ShowAll();
  ASSERT_TRUE(device->ClearTarget(0xFF000000));
  ASSERT_TRUE(device->BeginScene());
  message.Draw();
  ASSERT_TRUE(device->EndScene());
  const auto screen = Screen(device);
  ASSERT_EQ(screen.size(), 800u * 600u);
  // The window's right margin: 40 half-width columns of a 24-pixel font, plus the outline.
  const int right = left + 40 * 12 + 4;
  int past = 0;
  std::vector<int> perLine(3, 0);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      if (screen[y * 800 + x] == 0) continue;
      past += x >= right;
      for (int l = 0; l < 3; ++l) {
        POINT p{};
        SIZE s{};
        message.GetCharPos(l, 0, p);
        message.GetCharSize(l, 0, s);
        perLine[l] += y >= p.y && y < p.y + s.cy;
      }
    }
  for (int l = 0; l < 3; ++l) EXPECT_GT(perLine[l], 100) << "line " << l;
  EXPECT_EQ(past, 0);
}

}  // namespace
}  // namespace gamebasetest
