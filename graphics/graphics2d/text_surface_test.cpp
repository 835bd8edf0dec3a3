#include "graphics/graphics2d/text_surface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/graphics2d/font_initializer.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "base/testing/log_capture.h"
#include "platform/testing/gdi_text_hooks.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

// The box face: 12 pixels high, a single-byte character 5 wide, each glyph covering its whole cell except
// the bottom-right pixel. "AB" is a plain 10 x 12 text.
const std::string kBox = "text surface box face";

class TextSurface : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RegisterBoxTestFace(kBox);
    surface.GetFont().SetFaceName(kBox);
  }
  uint8_t AlphaAt(int x, int y) { return surface.GetAlphaBits()[y * surface.GetAlphaPitch() + x]; }
  g2d::CTextSurface surface;
};

TEST_F(TextSurface, EveryEffectModeHasTheSizeAndMarginOfItsTable) {
  struct Case {
    int mode;
    LONG width, height;
    LONG marginX, marginY;
  } cases[] = {{0, 10, 12, 0, 0}, {1, 13, 14, 3, 2}, {2, 12, 14, 2, 2}, {3, 11, 14, 1, 2}, {4, 9, 14, 1, 2},
               {5, 12, 13, 2, 1}, {6, 12, 13, 2, 1}, {7, 9, 14, 0, 2},  {8, 12, 12, 2, 0}};
  surface.SetOffset(-3, 2);
  for (const Case& c : cases) {
    ASSERT_TRUE(surface.Create("AB", c.mode, 0, g2d::kFormatX8R8G8B8, false)) << c.mode;
    EXPECT_EQ(surface.GetSize().cx, c.width) << c.mode;
    EXPECT_EQ(surface.GetSize().cy, c.height) << c.mode;
    EXPECT_EQ(surface.GetEffectMargin().x, c.marginX) << c.mode;
    EXPECT_EQ(surface.GetEffectMargin().y, c.marginY) << c.mode;
    EXPECT_TRUE(surface.HasAlphaPlane());
    EXPECT_EQ(surface.GetSurfaceType(), 7);
  }
  // An unknown mode or quality, or an empty text, leaves the surface empty.
  EXPECT_FALSE(surface.Create("AB", 9, 0, g2d::kFormatX8R8G8B8, false));
  EXPECT_FALSE(surface.IsValid());
  EXPECT_EQ(surface.GetSize().cx, 0);
  EXPECT_EQ(surface.GetText(), "");
  EXPECT_FALSE(surface.Create("AB", 0, 3, g2d::kFormatX8R8G8B8, false));
  EXPECT_FALSE(surface.Create("", 0, 0, g2d::kFormatX8R8G8B8, false));
}

TEST_F(TextSurface, ShadowAndTextLandWhereTheOffsetPutsThem) {
  surface.SetOffset(-3, 2);
  surface.SetEdgeColor(0xFFFF0000);
  surface.SetColor(0xFF00FF00);
  ASSERT_TRUE(surface.Create("AB", 1, 0, g2d::kFormatX8R8G8B8, false));
  surface.Lock();
  EXPECT_EQ(surface.GetPixel(3, 0), 0xFF00FF00u);   // the text's top-left corner
  EXPECT_EQ(surface.GetPixel(0, 2), 0xFFFF0000u);   // the shadow's, outside the text
  EXPECT_EQ(AlphaAt(0, 0), 0);                      // covered by neither
  EXPECT_EQ(AlphaAt(12, 13), 0);
  surface.Unlock();
}

TEST_F(TextSurface, OutlineSurroundsTheTextInTheEdgeColour) {
  surface.SetEdgeColor(0xFF0000FF);
  surface.SetEdgeAlpha(128);
  ASSERT_TRUE(surface.Create("A", 2, 0, g2d::kFormatX8R8G8B8, false));  // text at (1, 1), 5 x 12
  surface.Lock();
  EXPECT_EQ(surface.GetPixel(1, 1) & 0xFFFFFF, 0xFFFFFFu);  // the text is drawn last, at full strength
  EXPECT_EQ(surface.GetPixel(0, 1) & 0xFFFFFF, 0x0000FFu);  // the left edge copy
  EXPECT_NEAR(AlphaAt(0, 1), 128, 1);
  EXPECT_EQ(AlphaAt(0, 0), 0);  // corners stay clear
  surface.Unlock();
}

TEST_F(TextSurface, QualityAveragesTheSupersampledCoverageTruncating) {
  // The glyph's uncovered bottom-right pixel at 2x and 4x leaves 3 of 4 and 15 of 16 of the last block.
  const struct {
    int quality;
    uint8_t corner;
  } cases[] = {{0, 0}, {1, 191}, {2, 239}};
  surface.SetColor(0xFF102030);
  for (const auto& c : cases) {
    ASSERT_TRUE(surface.Create("A", 0, c.quality, g2d::kFormatX8R8G8B8, false));
    ASSERT_EQ(surface.GetSize().cx, 5);
    surface.Lock();
    EXPECT_EQ(AlphaAt(4, 11), c.corner) << c.quality;
    EXPECT_EQ(AlphaAt(0, 0), 255) << c.quality;
    EXPECT_EQ(AlphaAt(3, 11), 255) << c.quality;
    EXPECT_EQ(surface.GetPixel(4, 11) & 0xFFFFFF, 0x102030u);  // the colour is the text colour everywhere
    surface.Unlock();
  }
}

TEST_F(TextSurface, ATextLargerThanAnyScreenIsRefusedBeforeItIsRendered) {
  // Sides up to the largest display mode (8192) are made at every quality; a side beyond it, or a canvas
  // (the text enlarged by the quality) of more pixels than such a screen, is refused.
  const struct {
    const char* text;
    int height, width, quality;
    bool made;
  } cases[] = {
      {"A", 8192, 1, 0, true},   {"A", 2048, 1, 2, true},       {"A", 8193, 1, 0, false},
      {"AAA", 12, 2731, 0, false}, {"A", 2100, 2100, 2, false}, {"A\nA\nA", 3000, 1, 0, false},
  };
  for (const auto& c : cases) {
    surface.GetFont().SetSize(c.height, c.width);
    EXPECT_EQ(surface.Create(c.text, 0, c.quality, g2d::kFormatX8R8G8B8, false), c.made)
        << c.text << " " << c.height << " x " << c.width << " at quality " << c.quality;
  }
}

// Whoever shows a text remakes it at every frame: a text too large is told once, then counted.
TEST_F(TextSurface, ATextTooLargeAtEveryFrameIsLoggedOnceThenCounted) {
  enginetest::LogCapture log;
  surface.GetFont().SetSize(5000, 5000);
  for (int frame = 0; frame < 12; ++frame) EXPECT_FALSE(surface.Create("AB", 0, 1, g2d::kFormatX8R8G8B8, false));
  std::vector<std::string> lines;
  for (const std::string& line : log.Lines())
    if (line.find("is larger than any screen") != std::string::npos) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  // One line each: the count stands on the text's line.
  EXPECT_EQ(lines[0].find_first_of("\r\n"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[1], lines[0] + " (10 times so far)");
}

TEST_F(TextSurface, LinesSplitAtLineFeedsButNeverInsideAShiftJisPair) {
  g2d::CFont& font = surface.GetFont();
  const struct {
    std::string text;
    int spacing;
    LONG width, height;
  } cases[] = {
      {"AAA\nB", 0, 15, 24},
      {"AAA\r\nB", 0, 15, 24},
      {"A\nBB", 3, 10, 30},
      {std::string("\x82\x0A", 2), 0, 10, 12},  // one double-byte character, one line
      {"A\n", 0, 5, 24},
  };
  for (const auto& c : cases) {
    font.SetLineSpacing(c.spacing);
    const SIZE size = font.GetTextExtent(c.text);
    EXPECT_EQ(size.cx, c.width) << c.text;
    EXPECT_EQ(size.cy, c.height) << c.text;
  }
  EXPECT_EQ(font.GetTextExtent("").cx, 0);
  EXPECT_EQ(font.GetTextExtent("").cy, 0);
  // Each line is drawn a height plus spacing below the last.
  font.SetLineSpacing(3);
  ASSERT_TRUE(surface.Create("A\nB", 0, 0, g2d::kFormatX8R8G8B8, false));
  surface.Lock();
  EXPECT_EQ(AlphaAt(0, 14), 0);    // the spacing
  EXPECT_EQ(AlphaAt(0, 15), 255);  // the second line
  surface.Unlock();
}

TEST_F(TextSurface, FontTypesPickTheirFacesAndComparisonsSeeEveryField) {
  g2d::CFont font;
  EXPECT_EQ(font.GetFaceName(), "ＭＳ ゴシック");
  font.SetFontType(3);
  EXPECT_EQ(font.GetFaceName(), "ＭＳ Ｐ明朝");
  font.SetFontType(4);
  EXPECT_EQ(font.GetFaceName(), "ＭＳ Ｐ明朝");
  g2d::CFont copy(font);
  EXPECT_TRUE(copy.IsEqual(font));
  copy.SetTransparent(true);
  EXPECT_FALSE(copy.IsEqual(font));
  copy = font;
  copy.SetLineSpacing(1);
  EXPECT_FALSE(copy.IsEqual(font));
  // Font smoothing is on while fonts exist.
  BOOL smoothing = FALSE;
  SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &smoothing, 0);
  EXPECT_TRUE(smoothing);
}

TEST_F(TextSurface, JapaneseTextRendersAndRestores) {
  surface.GetFont().SetFontType(0);
  surface.GetFont().SetSize(24, 0);
  if (platform::MissingFontPackage(surface.GetFont().GetFaceName().c_str()))
    GTEST_SKIP() << "fonts-ipafont-gothic is not installed";
  ASSERT_TRUE(surface.Create("日本語", 2, 2, g2d::kFormatX8R8G8B8, false));
  EXPECT_EQ(surface.GetSize().cx, 72 + 2);
  EXPECT_EQ(surface.GetSize().cy, 24 + 2);
  auto covered = [this] {
    int n = 0;
    surface.Lock();
    for (int y = 0; y < surface.GetSize().cy; ++y)
      for (int x = 0; x < surface.GetSize().cx; ++x) n += AlphaAt(x, y) != 0;
    surface.Unlock();
    return n;
  };
  const int before = covered();
  EXPECT_GT(before, 200);
  surface.Lock();
  std::fill_n(surface.GetAlphaBits(), surface.GetAlphaPitch() * surface.GetSize().cy, 0);
  surface.Unlock();
  ASSERT_TRUE(surface.Restore());
  EXPECT_EQ(covered(), before);
}

}  // namespace
