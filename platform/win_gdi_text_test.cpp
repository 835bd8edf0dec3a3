// GDI text over FreeType: metrics and drawing with the box test face (known to the pixel) and with the
// installed IPA faces (the metrics the engine's layouts were made for).

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/gdi_text_hooks.h"
#include "platform/testing/test_process.h"
#include "platform/win_dc.h"
#include "platform/win_gdi_text.h"

namespace {

const std::string kBox = "box test face";
const char* const kGothic = "ＭＳ ゴシック";  // Shift-JIS in the build

// A 24-bit top-down DIB section selected into a memory context, cleared to one colour.
class Canvas {
 public:
  Canvas(int width, int height, uint8_t fill = 0) : m_Width(width), m_Height(height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = 40;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    m_Bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &m_Bits, nullptr, 0);
    m_Pitch = (width * 3 + 3) & ~3;
    std::fill_n(static_cast<uint8_t*>(m_Bits), m_Pitch * height, fill);
    m_DC = CreateCompatibleDC(nullptr);
    m_Old = SelectObject(m_DC, reinterpret_cast<HGDIOBJ>(m_Bitmap));
  }
  ~Canvas() {
    SelectObject(m_DC, m_Old);
    DeleteDC(m_DC);
    DeleteObject(reinterpret_cast<HGDIOBJ>(m_Bitmap));
  }
  HDC dc() const { return m_DC; }
  // Blue, green, red of a pixel.
  const uint8_t* At(int x, int y) const { return static_cast<const uint8_t*>(m_Bits) + y * m_Pitch + x * 3; }
  int Covered() const {
    int n = 0;
    for (int y = 0; y < m_Height; ++y)
      for (int x = 0; x < m_Width; ++x) n += At(x, y)[0] != 0;
    return n;
  }

 private:
  int m_Width, m_Height, m_Pitch = 0;
  void* m_Bits = nullptr;
  HBITMAP m_Bitmap = nullptr;
  HDC m_DC = nullptr;
  HGDIOBJ m_Old = nullptr;
};

HFONT Font(const std::string& face, int height, int width = 0, DWORD quality = ANTIALIASED_QUALITY) {
  return CreateFontA(height, width, 0, 0, 0, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                     quality, 0, face.c_str());
}

SIZE Extent(HFONT font, const std::string& text) {
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, reinterpret_cast<HGDIOBJ>(font));
  SIZE size{-1, -1};
  EXPECT_TRUE(GetTextExtentPoint32A(screen, text.data(), static_cast<int>(text.size()), &size));
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return size;
}

class GdiText : public ::testing::Test {
 protected:
  void SetUp() override { platform::RegisterBoxTestFace(kBox); }
};

TEST_F(GdiText, BoxFaceMeasuresByteWidthsAndKeepsADoubleByteCharacterWhole) {
  HFONT font = Font(kBox, 12);
  ASSERT_NE(font, nullptr);
  struct Case {
    std::string text;
    LONG width;
  } cases[] = {
      {"AB", 10},
      {"\x82\xA0", 10},                  // one double-byte character
      {std::string("\x82\x0A", 2), 10},  // a lead byte takes the line feed with it
      {"\x83\x5C", 10},                  // 0x5C as a trail byte
      {"", 0},
      {"\x82", 5},                       // a lead byte at the end stands alone
  };
  for (const Case& c : cases) {
    const SIZE size = Extent(font, c.text);
    EXPECT_EQ(size.cx, c.width) << c.text;
    EXPECT_EQ(size.cy, 12) << c.text;
  }
  EXPECT_EQ(Extent(Font(kBox, 24, 7), "AB").cx, 14);  // a given width is the single-byte advance
  DeleteObject(reinterpret_cast<HGDIOBJ>(font));
}

TEST_F(GdiText, DrawsTheTextColourOverTheCellAndTheBackgroundOnlyWhenOpaque) {
  HFONT font = Font(kBox, 12);
  Canvas canvas(20, 14, 0x10);
  HGDIOBJ old = SelectObject(canvas.dc(), reinterpret_cast<HGDIOBJ>(font));
  SetTextColor(canvas.dc(), RGB(255, 128, 0));
  SetBkMode(canvas.dc(), TRANSPARENT);
  ASSERT_TRUE(TextOutA(canvas.dc(), 1, 1, "A ", 2));
  EXPECT_EQ(canvas.At(1, 1)[0], 0);     // blue
  EXPECT_EQ(canvas.At(1, 1)[1], 128);   // green
  EXPECT_EQ(canvas.At(1, 1)[2], 255);   // red
  EXPECT_EQ(canvas.At(5, 12)[2], 0x10);  // the glyph's bottom-right pixel is uncovered
  EXPECT_EQ(canvas.At(7, 5)[2], 0x10);   // the blank draws nothing
  EXPECT_EQ(canvas.At(0, 1)[2], 0x10);

  SetBkMode(canvas.dc(), OPAQUE);
  SetBkColor(canvas.dc(), RGB(0, 0, 200));
  ASSERT_TRUE(TextOutA(canvas.dc(), 1, 1, "A ", 2));
  EXPECT_EQ(canvas.At(7, 5)[0], 200);   // the blank's cell takes the background
  EXPECT_EQ(canvas.At(11, 5)[0], 0x10);  // beyond the text's width nothing changes
  EXPECT_EQ(GetBkMode(canvas.dc()), OPAQUE);
  SelectObject(canvas.dc(), old);
  DeleteObject(reinterpret_cast<HGDIOBJ>(font));
}

TEST_F(GdiText, AFontDeletedWhileSelectedStaysUsableByThatContext) {
  HFONT font = Font(kBox, 12);
  Canvas canvas(20, 14);
  SelectObject(canvas.dc(), reinterpret_cast<HGDIOBJ>(font));
  EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(font)));
  EXPECT_FALSE(DeleteObject(reinterpret_cast<HGDIOBJ>(font)));  // a stale handle is refused
  SetTextColor(canvas.dc(), RGB(255, 255, 255));
  EXPECT_TRUE(TextOutA(canvas.dc(), 0, 0, "A", 1));
  EXPECT_GT(canvas.Covered(), 0);
}

TEST_F(GdiText, GothicRendersJapaneseAtTheAdvanceOfTheFacesItStandsFor) {
  HFONT font = Font(kGothic, 24);
  if (font == nullptr) GTEST_SKIP() << "fonts-ipafont-gothic is not installed";
  // Full-width characters advance by the cell height, half-width ones by half of it.
  EXPECT_EQ(Extent(font, "日本語").cx, 72);
  EXPECT_EQ(Extent(font, "Ab1").cx, 36);
  EXPECT_EQ(Extent(font, "ｱｲ").cx, 24);  // half-width katakana (single bytes 0xB1 0xB2)
  // Widths grow with every character (the proportional face too).
  HFONT proportional = Font("ＭＳ Ｐゴシック", 24);
  ASSERT_NE(proportional, nullptr);
  const std::string text = "文字の幅は増えるAbc";
  LONG last = 0;
  for (size_t n = 2; n <= text.size(); n += 2) {
    const LONG width = Extent(proportional, text.substr(0, n)).cx;
    EXPECT_GT(width, last) << n;
    last = width;
  }

  Canvas canvas(80, 30);
  SelectObject(canvas.dc(), reinterpret_cast<HGDIOBJ>(font));
  SetTextColor(canvas.dc(), RGB(255, 255, 255));
  SetBkMode(canvas.dc(), TRANSPARENT);
  ASSERT_TRUE(TextOutA(canvas.dc(), 0, 0, "日本", 4));
  // Each glyph covers part of its own cell, with grey levels between none and full (anti-aliased).
  int left = 0, right = 0, grey = 0;
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 48; ++x) {
      const uint8_t b = canvas.At(x, y)[0];
      (x < 24 ? left : right) += b != 0;
      grey += b > 0 && b < 255;
      EXPECT_TRUE(b == canvas.At(x, y)[1] && b == canvas.At(x, y)[2]);  // white on black stays grey
    }
  EXPECT_GT(left, 40);
  EXPECT_GT(right, 40);
  EXPECT_GT(grey, 0);
  EXPECT_EQ(platform::MissingFontPackage(kGothic), nullptr);
  DeleteObject(reinterpret_cast<HGDIOBJ>(font));
  DeleteObject(reinterpret_cast<HGDIOBJ>(proportional));
}

TEST_F(GdiText, NonAntialiasedQualityDrawsOnlyFullCoverage) {
  HFONT font = Font(kGothic, 24, 0, NONANTIALIASED_QUALITY);
  if (font == nullptr) GTEST_SKIP() << "fonts-ipafont-gothic is not installed";
  Canvas canvas(30, 30);
  SelectObject(canvas.dc(), reinterpret_cast<HGDIOBJ>(font));
  SetTextColor(canvas.dc(), RGB(255, 255, 255));
  SetBkMode(canvas.dc(), TRANSPARENT);
  TextOutA(canvas.dc(), 0, 0, "字", 2);
  int partial = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 30; ++x) partial += canvas.At(x, y)[0] != 0 && canvas.At(x, y)[0] != 255;
  EXPECT_GT(canvas.Covered(), 20);
  EXPECT_EQ(partial, 0);
  DeleteObject(reinterpret_cast<HGDIOBJ>(font));
}

TEST_F(GdiText, FontSmoothingIsRememberedForTheProcess) {
  BOOL on = FALSE;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &on, 0));
  EXPECT_TRUE(SystemParametersInfoA(SPI_SETFONTSMOOTHING, 0, nullptr, 0));
  BOOL now = TRUE;
  SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &now, 0);
  EXPECT_FALSE(now);
  SystemParametersInfoA(SPI_SETFONTSMOOTHING, on, nullptr, 0);
}

// Without any font configuration the Japanese faces cannot be found, and the package to install is named.
int MissingFontsHelper(const std::string&) {
  const char* gothic = platform::MissingFontPackage("ＭＳ Ｐゴシック");
  const char* mincho = platform::MissingFontPackage("ＭＳ 明朝");
  platform::testing::HelperSend(std::string(gothic ? gothic : "-") + " " + (mincho ? mincho : "-") + " " +
                                (Font("ＭＳ 明朝", 12) == nullptr ? "null" : "font"));
  return 0;
}
const bool kMissingFontsHelper = platform::testing::RunHelperIfRequested("missing-fonts", MissingFontsHelper);

TEST(GdiTextFonts, MissingFacesNameTheirPackage) {
  const std::string config = ::testing::TempDir() + "/empty-fonts.conf";
  std::ofstream(config) << "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n";
  const char* saved = std::getenv("FONTCONFIG_FILE");
  const std::string savedValue = saved ? saved : "";
  setenv("FONTCONFIG_FILE", config.c_str(), 1);
  platform::testing::HelperProcess helper("missing-fonts", "");
  if (saved) setenv("FONTCONFIG_FILE", savedValue.c_str(), 1); else unsetenv("FONTCONFIG_FILE");
  std::string line;
  ASSERT_TRUE(helper.Receive(&line));
  EXPECT_EQ(line, "fonts-ipafont-gothic fonts-ipafont-mincho null");
  EXPECT_EQ(helper.Wait(), 0);
}

}  // namespace
