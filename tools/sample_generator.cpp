// Writes the sample game's generated data into a folder: what the build makes instead of committing
// pictures. Usage: sample_generator <folder>
//
//   loose/...                files the game folder holds as they are (the logo and title pictures, in mixed
//                            letter case, so the case-blind lookup of the file layer is what finds them)
//   packed/<folder>/...      files that go into "<folder>.pak" (the rest of "obj", "ev" and "st"; "bgm",
//                            "se" and "voice"; the sword-fight cuts, strikes and sparks in "zan" and "zanobj")
//
// Sounds are Ogg Vorbis made with libvorbisenc: short tones for the system sounds and effects, looping tunes
// of a melody over a bass line for the music, and voice-like phrases (a voiced tone whose vowel colour moves
// from syllable to syllable) for the voices; for the sword fights, swept noise for blades through the air,
// ringing inharmonic partials for blades meeting, and noise bursts over a thump for a crushing blow.
//
// Every picture is a 24-bit BMP; those the game blends over others get an ".alp" plane beside them. What a
// player sees carries no mark for tests: a test that must tell cells apart compares them with the
// generator's own pictures or reads their state colours. The text is
// drawn with the platform's GDI text in the Japanese gothic face, so the fonts the game needs are the ones
// the build needs. Output depends on nothing but this file and the fonts: the same bytes on every run.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>
#include <vorbis/vorbisfile.h>

#include "base/auxiliary/little_endian.h"
#include "platform/win_gdi_text.h"

namespace {

using VuskGameSDK4th::Base::Auxiliary::AppendLE16;
using VuskGameSDK4th::Base::Auxiliary::AppendLE32;

namespace fs = std::filesystem;

// The literals of this file are Shift-JIS: the build compiles text to code page 932.
const char kFace[] = "ＭＳ ゴシック";

struct Rgb {
  uint8_t r, g, b;
};

Rgb Mix(Rgb a, Rgb b, int t256) {
  auto m = [t256](int x, int y) { return static_cast<uint8_t>(x + (y - x) * t256 / 256); };
  return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// A picture being drawn: a 32-bit top-down DIB section (so GDI text can draw into it) and an alpha plane.
class Canvas {
 public:
  Canvas(int w, int h) : m_w(w), m_h(h), m_alpha(static_cast<size_t>(w) * h, 255) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    m_bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    m_bits = static_cast<uint8_t*>(bits);
    m_dc = CreateCompatibleDC(nullptr);
    SelectObject(m_dc, reinterpret_cast<HGDIOBJ>(m_bitmap));
    SetBkMode(m_dc, TRANSPARENT);
  }
  // The context goes first, so that neither the bitmap nor a font is still selected when it is deleted.
  ~Canvas() {
    DeleteDC(m_dc);
    for (auto& f : m_fonts) DeleteObject(reinterpret_cast<HGDIOBJ>(f.second));
    DeleteObject(reinterpret_cast<HGDIOBJ>(m_bitmap));
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  bool Valid() const { return m_bits != nullptr && m_dc != nullptr; }
  int W() const { return m_w; }
  int H() const { return m_h; }

  void Pixel(int x, int y, Rgb c, int alpha = 255) {
    if (x < 0 || y < 0 || x >= m_w || y >= m_h) return;
    uint8_t* p = m_bits + (static_cast<size_t>(y) * m_w + x) * 4;
    p[0] = c.b;
    p[1] = c.g;
    p[2] = c.r;
    m_alpha[static_cast<size_t>(y) * m_w + x] = static_cast<uint8_t>(alpha);
  }
  void Rect(int x, int y, int w, int h, Rgb c, int alpha = 255) {
    for (int j = std::max(0, y); j < std::min(m_h, y + h); ++j)
      for (int i = std::max(0, x); i < std::min(m_w, x + w); ++i) Pixel(i, j, c, alpha);
  }
  void Frame(int x, int y, int w, int h, Rgb c, int thickness = 1) {
    Rect(x, y, w, thickness, c);
    Rect(x, y + h - thickness, w, thickness, c);
    Rect(x, y, thickness, h, c);
    Rect(x + w - thickness, y, thickness, h, c);
  }
  // Colour c at `alpha` laid over what the pixel holds (its colour and its own alpha), as a painter would.
  void Over(int x, int y, Rgb c, int alpha) {
    if (x < 0 || y < 0 || x >= m_w || y >= m_h || alpha <= 0) return;
    const size_t i = static_cast<size_t>(y) * m_w + x;
    const int below = m_alpha[i];
    const int out = alpha + below * (255 - alpha) / 255;
    if (out <= 0) return;
    const uint8_t* p = m_bits + i * 4;
    const int weightBelow = below * (255 - alpha) / 255;
    auto mix = [&](int src, int dst) { return static_cast<uint8_t>((src * alpha + dst * weightBelow) / out); };
    Pixel(x, y, {mix(c.r, p[2]), mix(c.g, p[1]), mix(c.b, p[0])}, out);
  }
  // Top to bottom from `top` to `bottom`.
  void Gradient(int x, int y, int w, int h, Rgb top, Rgb bottom, int alpha = 255) {
    for (int j = 0; j < h; ++j) Rect(x, y + j, w, 1, Mix(top, bottom, h > 1 ? j * 256 / (h - 1) : 0), alpha);
  }
  void Ellipse(int cx, int cy, int rx, int ry, Rgb c, int alpha = 255) {
    for (int j = -ry; j <= ry; ++j)
      for (int i = -rx; i <= rx; ++i)
        if (static_cast<int64_t>(i) * i * ry * ry + static_cast<int64_t>(j) * j * rx * rx <=
            static_cast<int64_t>(rx) * rx * ry * ry)
          Pixel(cx + i, cy + j, c, alpha);
  }
  // A triangle with a flat base: apex (ax, ay), base from (x0, by) to (x1, by).
  void Triangle(int ax, int ay, int x0, int x1, int by, Rgb c) {
    for (int y = ay; y <= by; ++y) {
      const int t = by == ay ? 256 : (y - ay) * 256 / (by - ay);
      const int l = ax + (x0 - ax) * t / 256, r = ax + (x1 - ax) * t / 256;
      Rect(l, y, r - l + 1, 1, c);
    }
  }
  // Text with its cell's top-left at (x, y); size is the character height in pixels.
  SIZE Measure(const std::string& text, int size) {
    HFONT font = Font(size);
    SelectObject(m_dc, reinterpret_cast<HGDIOBJ>(font));
    SIZE s{};
    GetTextExtentPoint32A(m_dc, text.c_str(), static_cast<int>(text.size()), &s);
    return s;
  }
  // GDI draws colour only, so the pixels the text changed are made opaque afterwards: text on a see-through
  // plate stays as solid as the text itself.
  void Text(int x, int y, const std::string& text, int size, Rgb c) {
    const SIZE box = Measure(text, size);
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(m_w, x + static_cast<int>(box.cx) + size), y1 = std::min(m_h, y + static_cast<int>(box.cy));
    std::vector<uint32_t> before;
    for (int j = y0; j < y1; ++j)
      for (int i = x0; i < x1; ++i) before.push_back(Get(i, j));
    SetTextColor(m_dc, RGB(c.r, c.g, c.b));
    TextOutA(m_dc, x, y, text.c_str(), static_cast<int>(text.size()));
    size_t k = 0;
    for (int j = y0; j < y1; ++j)
      for (int i = x0; i < x1; ++i)
        if (Get(i, j) != before[k++]) m_alpha[static_cast<size_t>(j) * m_w + i] = 255;
  }
  // Text with a dark outline, readable on any background.
  void OutlinedText(int x, int y, const std::string& text, int size, Rgb c, Rgb edge = {16, 16, 24}) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx)
        if (dx != 0 || dy != 0) Text(x + dx, y + dy, text, size, edge);
    Text(x, y, text, size, c);
  }
  // Text whose smoothing goes into the alpha plane: each pixel is the ink at the share of it the glyph
  // covers, laid over what lies beneath, so on a see-through ground the glyph keeps no dark fringe and shows
  // nothing of the ground around it.
  void InkText(int x, int y, const std::string& text, int size, Rgb c) {
    const SIZE box = Measure(text, size);
    const int x0 = std::max(0, x), y0 = std::max(0, y);
    const int x1 = std::min(m_w, x + static_cast<int>(box.cx) + size), y1 = std::min(m_h, y + static_cast<int>(box.cy));
    std::vector<uint32_t> colour;
    std::vector<uint8_t> alpha;
    for (int j = y0; j < y1; ++j)
      for (int i = x0; i < x1; ++i) {
        colour.push_back(Get(i, j));
        alpha.push_back(m_alpha[static_cast<size_t>(j) * m_w + i]);
        Pixel(i, j, {0, 0, 0}, 0);
      }
    SetTextColor(m_dc, RGB(255, 255, 255));
    TextOutA(m_dc, x, y, text.c_str(), static_cast<int>(text.size()));
    size_t k = 0;
    for (int j = y0; j < y1; ++j)
      for (int i = x0; i < x1; ++i, ++k) {
        const int coverage = static_cast<int>(Get(i, j) >> 8 & 0xFF);
        const uint32_t was = colour[k];
        Pixel(i, j, {static_cast<uint8_t>(was >> 16), static_cast<uint8_t>(was >> 8), static_cast<uint8_t>(was)}, alpha[k]);
        Over(i, j, c, coverage);
      }
  }
  void CenteredText(int x, int y, int w, int h, const std::string& text, int size, Rgb c, bool outline = false) {
    const SIZE s = Measure(text, size);
    const int tx = x + (w - s.cx) / 2, ty = y + (h - s.cy) / 2;
    if (outline)
      OutlinedText(tx, ty, text, size, c);
    else
      Text(tx, ty, text, size, c);
  }

  std::string Bmp() const {
    const uint32_t pitch = (static_cast<uint32_t>(m_w) * 3 + 3) & ~3u;
    std::vector<uint8_t> out;
    AppendLE16(out, 0x4D42);
    AppendLE32(out, 54 + pitch * m_h);
    AppendLE32(out, 0);
    AppendLE32(out, 54);
    AppendLE32(out, 40);
    AppendLE32(out, static_cast<uint32_t>(m_w));
    AppendLE32(out, static_cast<uint32_t>(m_h));
    AppendLE16(out, 1);
    AppendLE16(out, 24);
    for (int i = 0; i < 6; ++i) AppendLE32(out, 0);
    for (int y = m_h - 1; y >= 0; --y) {  // bottom row first
      const uint8_t* row = m_bits + static_cast<size_t>(y) * m_w * 4;
      for (int x = 0; x < m_w; ++x) out.insert(out.end(), row + x * 4, row + x * 4 + 3);
      out.resize(out.size() + (pitch - m_w * 3), 0);
    }
    return std::string(out.begin(), out.end());
  }
  // The plane's rows run from the top down, unlike the BMP's.
  std::string Alp() const { return std::string(m_alpha.begin(), m_alpha.end()); }

  // This picture made `factor` times smaller, each pixel the average of the block it covers (colours weighted
  // by their alpha, so a see-through edge does not darken).
  void ShrinkInto(Canvas& small, int factor) const {
    for (int y = 0; y < small.m_h; ++y)
      for (int x = 0; x < small.m_w; ++x) {
        int r = 0, g = 0, b = 0, a = 0, n = 0;
        for (int j = y * factor; j < std::min(m_h, (y + 1) * factor); ++j)
          for (int i = x * factor; i < std::min(m_w, (x + 1) * factor); ++i, ++n) {
            const uint8_t* p = m_bits + (static_cast<size_t>(j) * m_w + i) * 4;
            const int k = m_alpha[static_cast<size_t>(j) * m_w + i];
            b += p[0] * k, g += p[1] * k, r += p[2] * k, a += k;
          }
        if (n == 0) continue;
        const Rgb c = a > 0 ? Rgb{static_cast<uint8_t>(r / a), static_cast<uint8_t>(g / a), static_cast<uint8_t>(b / a)}
                            : Rgb{0, 0, 0};
        small.Pixel(x, y, c, a / n);
      }
  }

 private:
  uint32_t Get(int x, int y) const {
    const uint8_t* p = m_bits + (static_cast<size_t>(y) * m_w + x) * 4;
    return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16);
  }
  HFONT Font(int size) {
    for (auto& f : m_fonts)
      if (f.first == size) return f.second;
    HFONT font = CreateFontA(-size, 0, 0, 0, 400, 0, 0, 0, SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                             ANTIALIASED_QUALITY, 0, kFace);
    m_fonts.emplace_back(size, font);
    return font;
  }

  int m_w, m_h;
  HBITMAP m_bitmap = nullptr;
  uint8_t* m_bits = nullptr;
  HDC m_dc = nullptr;
  std::vector<uint8_t> m_alpha;
  std::vector<std::pair<int, HFONT>> m_fonts;
};

// ---------------------------------------------------------------------------------------------------------
// The kinds of picture.

const Rgb kWhite{255, 255, 255};
const Rgb kInk{24, 24, 40};

// A place: sky, sun or moon, hills, ground, and a building with a roof, door and lit windows. `variant`
// moves the hour of day and the building so that no two places look alike.
void DrawPlace(Canvas& c, int variant, const std::string& label) {
  const int w = c.W(), h = c.H();
  static const Rgb skies[][2] = {{{90, 150, 230}, {200, 230, 255}},  // day
                                 {{240, 130, 70}, {255, 220, 150}},  // evening
                                 {{20, 30, 80}, {70, 80, 140}},      // night
                                 {{120, 170, 200}, {230, 240, 240}}};
  const Rgb* sky = skies[variant % 4];
  const int horizon = h * 62 / 100;
  c.Gradient(0, 0, w, horizon, sky[0], sky[1]);
  const bool night = variant % 4 == 2;
  c.Ellipse(w * (15 + (variant * 17) % 60) / 100, h / 6, h / 14, h / 14, night ? Rgb{240, 240, 210} : Rgb{255, 240, 120});
  c.Ellipse(w / 4, horizon + h / 20, w / 3, h / 6, {70, 130, 80});
  c.Ellipse(w * 3 / 4, horizon + h / 16, w / 3, h / 5, {60, 115, 70});
  c.Gradient(0, horizon, w, h - horizon, {90, 160, 80}, {50, 100, 50});
  // A path to the door.
  const int bx = w * (30 + (variant * 23) % 30) / 100, bw = w / 4, bh = h / 4, by = horizon - bh + h / 20;
  c.Triangle(bx + bw / 2, by + bh, bx + bw / 2 - w / 12, bx + bw / 2 + w / 12, h, {190, 170, 120});
  c.Rect(bx, by, bw, bh, {static_cast<uint8_t>(230 - variant * 10 % 60), 210, 180});
  c.Frame(bx, by, bw, bh, {90, 70, 50}, std::max(1, w / 400));
  c.Triangle(bx + bw / 2, by - bh * 2 / 3, bx - bw / 10, bx + bw + bw / 10, by, {static_cast<uint8_t>(170 - variant * 20 % 80), 60, 50});
  const Rgb window = night ? Rgb{255, 220, 120} : Rgb{150, 200, 240};
  for (int i = 0; i < 3; ++i) c.Rect(bx + bw * (1 + 3 * i) / 10, by + bh / 5, bw / 8, bh / 4, window);
  c.Rect(bx + bw * 2 / 5, by + bh / 2, bw / 5, bh / 2, {110, 80, 50});
  // A tree beside it.
  const int tx = bx + bw + w / 10;
  c.Rect(tx - w / 120, horizon - h / 20, w / 60, h / 8, {110, 80, 50});
  c.Ellipse(tx, horizon - h / 12, w / 22, h / 12, {40, 120, 60});
  if (!label.empty()) c.OutlinedText(w / 50, h / 50, label, std::max(10, h / 25), kWhite);
}

// How strongly a blade stroke from (x0, y0) to (x1, y1) covers a point: 1 on its line, falling off over
// `width` to either side; the stroke tapers to nothing at both ends, as a cut through the air does.
double Stroke(double px, double py, double x0, double y0, double x1, double y1, double width) {
  const double dx = x1 - x0, dy = y1 - y0;
  const double t = ((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy);
  if (t <= 0 || t >= 1) return 0;
  const double w = width * std::sin(M_PI * t);
  const double d = std::hypot(px - (x0 + t * dx), py - (y0 + t * dy));
  return d >= w ? 0 : 1 - d / w;
}

// A cut: a white-hot edge inside a coloured glow, laid over the canvas (a transparent ground stays
// transparent outside the glow).
void DrawStroke(Canvas& c, double x0, double y0, double x1, double y1, double width, Rgb glow) {
  const int left = static_cast<int>(std::floor(std::min(x0, x1) - width)), right = static_cast<int>(std::ceil(std::max(x0, x1) + width));
  const int top = static_cast<int>(std::floor(std::min(y0, y1) - width)), bottom = static_cast<int>(std::ceil(std::max(y0, y1) + width));
  for (int y = std::max(0, top); y < std::min(c.H(), bottom); ++y)
    for (int x = std::max(0, left); x < std::min(c.W(), right); ++x) {
      const double s = Stroke(x + 0.5, y + 0.5, x0, y0, x1, y1, width);
      if (s <= 0) continue;
      const Rgb colour = s > 0.7 ? Mix(glow, kWhite, static_cast<int>((s - 0.7) / 0.3 * 256)) : glow;
      c.Over(x, y, colour, static_cast<int>(std::min(1.0, s * 1.6) * 255));
    }
}

// A spark on a transparent ground: a hot core with eight rays, the long ones on the axes.
void DrawSpark(Canvas& c) {
  const double cx = c.W() / 2.0, cy = c.H() / 2.0, r = c.W() / 2.0;
  for (int i = 0; i < 8; ++i) {
    const double a = i * M_PI / 4, len = (i % 2 == 0 ? 0.98 : 0.6) * r;
    DrawStroke(c, cx - len * std::cos(a), cy - len * std::sin(a), cx + len * std::cos(a), cy + len * std::sin(a),
               r / 10, {255, 200, 80});
  }
  for (int y = 0; y < c.H(); ++y)
    for (int x = 0; x < c.W(); ++x) {
      const double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy) / (r * 0.35);
      if (d < 1) c.Over(x, y, Mix({255, 230, 150}, kWhite, static_cast<int>((1 - d) * 256)), static_cast<int>((1 - d * d) * 255));
    }
}

// A full-screen cut of the sword fight: a dark ground in the colours of `ground` and one or more strokes
// across it.
void DrawCutScreen(Canvas& c, Rgb top, Rgb bottom, const std::vector<std::array<double, 4>>& strokes, Rgb glow) {
  c.Gradient(0, 0, c.W(), c.H(), top, bottom);
  for (int i = 0; i < 40; ++i) {  // speed lines behind the cut
    const int y = (i * 97) % c.H();
    c.Rect(0, y, c.W(), 1, Mix(top, kWhite, 40), 255);
  }
  for (const auto& s : strokes) DrawStroke(c, s[0], s[1], s[2], s[3], 46, glow);
}

// A figure standing on a transparent ground: hair, face, body, arms and legs in the person's colours, drawn
// for a picture `top` pixels shorter than the canvas and that far down (clear headroom above it).
void DrawFigure(Canvas& c, Rgb clothes, Rgb hair, bool longHair, int top = 0) {
  const int w = c.W(), h = c.H() - top;
  c.Rect(0, 0, w, c.H(), {0, 0, 0}, 0);
  const int cx = w / 2, t = top;
  const Rgb skin{250, 220, 195};
  if (longHair) c.Rect(cx - w / 6, t + h / 10, w / 3, h / 4, hair);
  c.Ellipse(cx, t + h / 7, w / 6, h / 11, hair);
  c.Ellipse(cx, t + h / 6, w / 7, h / 12, skin);
  c.Ellipse(cx - w / 18, t + h / 6, w / 60 + 1, h / 80 + 1, kInk);
  c.Ellipse(cx + w / 18, t + h / 6, w / 60 + 1, h / 80 + 1, kInk);
  c.Rect(cx - w / 30, t + h / 5 + h / 60, w / 15, h / 200 + 1, {200, 90, 90});
  c.Rect(cx - w / 40, t + h / 4, w / 20, h / 40, skin);
  c.Triangle(cx, t + h / 4 + h / 60, cx - w / 4, cx + w / 4, t + h * 3 / 5, clothes);
  c.Rect(cx - w / 3, t + h / 4 + h / 30, w / 12, h / 4, clothes);
  c.Rect(cx + w / 3 - w / 12, t + h / 4 + h / 30, w / 12, h / 4, clothes);
  c.Ellipse(cx - w / 3 + w / 24, t + h / 2 + h / 25, w / 24, h / 50, skin);
  c.Ellipse(cx + w / 3 - w / 24, t + h / 2 + h / 25, w / 24, h / 50, skin);
  c.Rect(cx - w / 8, t + h * 3 / 5, w / 12, h / 4, {60, 60, 90});
  c.Rect(cx + w / 8 - w / 12, t + h * 3 / 5, w / 12, h / 4, {60, 60, 90});
}

// A panel: a rounded, half-transparent plate with a frame and centred text lines.
void DrawPanel(Canvas& c, Rgb fill, int alpha, const std::vector<std::string>& lines, int size) {
  const int w = c.W(), h = c.H();
  c.Rect(0, 0, w, h, fill, 0);
  const int r = std::min({8, w / 4, h / 4});
  c.Rect(r, 0, w - 2 * r, h, fill, alpha);
  c.Rect(0, r, w, h - 2 * r, fill, alpha);
  c.Ellipse(r, r, r, r, fill, alpha);
  c.Ellipse(w - 1 - r, r, r, r, fill, alpha);
  c.Ellipse(r, h - 1 - r, r, r, fill, alpha);
  c.Ellipse(w - 1 - r, h - 1 - r, r, r, fill, alpha);
  const Rgb edge = Mix(fill, kWhite, 160);
  c.Rect(r, 1, w - 2 * r, 1, edge, 255);
  c.Rect(r, h - 2, w - 2 * r, 1, edge, 255);
  const int lineH = size + size / 2;
  int y = (h - lineH * static_cast<int>(lines.size())) / 2;
  for (const std::string& line : lines) {
    c.CenteredText(0, y, w, lineH, line, size, kWhite, true);
    y += lineH;
  }
}

// Which state a row of a button sheet shows; the sheets of this game put the states in rows (normal, cursor
// over, pushed or chosen, chosen with the cursor over, disabled) or, for a single row, in columns. Each
// reads apart at a glance: the cursor lightens, a chosen switch glows amber, a disabled one is flat grey.
Rgb StateColour(Rgb base, int state) {
  switch (state) {
    case 1: return Mix(base, kWhite, 100);
    case 2: return Mix(base, {230, 150, 30}, 190);
    case 3: return Mix(Mix(base, {230, 150, 30}, 190), kWhite, 90);
    case 4: return {120, 120, 120};
    default: return base;
  }
}

// The frame around a face in that state: bright for the cursor, gold for chosen, faint for disabled.
Rgb StateEdge(Rgb face, int state) {
  switch (state) {
    case 1: return kWhite;
    case 2: return {255, 220, 120};
    case 3: return {255, 245, 200};
    case 4: return {150, 150, 150};
    default: return Mix(face, {0, 0, 0}, 120);
  }
}

// A sheet of cols x rows button faces of cellW x cellH. `label(col, row)` gives a cell's text and
// `state(col, row)` its look.
template <typename Label, typename State>
void DrawSheet(Canvas& c, int cols, int rows, Rgb base, Label label, State state) {
  const int cw = c.W() / cols, ch = c.H() / rows;
  const int labelSize = std::max(10, std::min(ch * 11 / 20, 22));
  for (int row = 0; row < rows; ++row) {
    for (int col = 0; col < cols; ++col) {
      const int x = col * cw, y = row * ch;
      const int look = state(col, row);
      const Rgb face = StateColour(base, look);
      c.Gradient(x, y, cw, ch, look == 4 ? face : Mix(face, kWhite, 50), face);
      c.Frame(x, y, cw, ch, StateEdge(face, look), look == 1 || look == 2 || look == 3 ? 2 : 1);
      c.CenteredText(x, y, cw, ch, label(col, row), labelSize, state(col, row) == 4 ? Rgb{200, 200, 200} : kWhite,
                     true);
    }
  }
}

// Glyphs for a number display, one a cell across the picture, bare on a clear ground: the screen that draws
// them gives them their plate.
void DrawGlyphs(Canvas& c, const std::vector<std::string>& glyphs, Rgb ink, int size) {
  const int cw = c.W() / static_cast<int>(glyphs.size());
  c.Rect(0, 0, c.W(), c.H(), {0, 0, 0}, 0);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const SIZE s = c.Measure(glyphs[i], size);
    c.InkText(static_cast<int>(i) * cw + (cw - s.cx) / 2, (c.H() - s.cy) / 2, glyphs[i], size, ink);
  }
}

// Labels one a cell across the picture, each on a small plate of its own.
void DrawDigits(Canvas& c, const std::vector<std::string>& glyphs, Rgb ink) {
  const int cw = c.W() / static_cast<int>(glyphs.size());
  c.Rect(0, 0, c.W(), c.H(), {0, 0, 0}, 0);
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const int x = static_cast<int>(i) * cw;
    c.Rect(x, 0, cw, c.H(), {20, 30, 60}, 200);
    c.CenteredText(x, 0, cw, c.H(), glyphs[i], c.H() * 3 / 4, ink);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Output.

struct Output {
  fs::path root;
  bool ok = true;

  void Write(const fs::path& path, const std::string& bytes) {
    std::error_code error;
    fs::create_directories(path.parent_path(), error);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) {
      std::fprintf(stderr, "sample_generator: cannot write %s\n", path.string().c_str());
      ok = false;
    }
  }
  // `where` is "loose" or "packed"; `name` the path below it with '/' separators. The pictures of the
  // story's layers (backgrounds, characters, event pictures, effects) also get a copy a quarter the size in
  // "obj\small\", which the save thumbnail draws them from.
  void Picture(const char* where, const std::string& name, Canvas& c, bool alpha) {
    Write(root / where / name, c.Bmp());
    if (alpha) {
      const std::string stem = name.substr(0, name.rfind('.'));
      // The plane's extension follows the letter case of the picture's, as a hand-made data folder would.
      const bool upper = name.size() >= 4 && name.compare(name.size() - 4, 4, ".BMP") == 0;
      Write(root / where / (stem + (upper ? ".ALP" : ".alp")), c.Alp());
    }
    if (std::string(where) == "packed" && c.W() >= 8 && c.H() >= 8)
      for (const char* layer : {"bg/", "st/", "ev/", "ef/"})
        if (name.compare(0, 3, layer) == 0) {
          Canvas small(c.W() / 4, c.H() / 4);
          c.ShrinkInto(small, 4);
          Picture("packed", "obj/small/" + name, small, alpha);
        }
  }
};

std::string Num3(int n) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03d", n);
  return buf;
}

// A sheet of cols x rows button faces, one label per column, the states down the rows.
void ColumnSheet(Output& out, const char* where, const std::string& name, int cols, int rows, int cw, int ch,
                 Rgb base, const std::vector<std::string>& labels) {
  Canvas c(cols * cw, rows * ch);
  DrawSheet(
      c, cols, rows, base,
      [&](int col, int) { return col < static_cast<int>(labels.size()) ? labels[col] : std::to_string(col); },
      [](int, int row) { return row; });
  out.Picture(where, name, c, false);
}

// Help cards: one card a piece side by side, each with a heading and a line of explanation, as a menu shows
// them beside the button under the cursor.
void HelpCards(Output& out, const std::string& name, int cw, int ch,
               const std::vector<std::pair<std::string, std::string>>& cards) {
  Canvas c(static_cast<int>(cards.size()) * cw, ch);
  c.Rect(0, 0, c.W(), ch, {0, 0, 0}, 0);
  for (size_t i = 0; i < cards.size(); ++i) {
    const int x = static_cast<int>(i) * cw;
    c.Rect(x + 4, 6, cw - 8, ch - 12, {24, 28, 56}, 210);
    c.Frame(x + 4, 6, cw - 8, ch - 12, {170, 180, 230});
    c.CenteredText(x, 14, cw, 28, cards[i].first, 15, {255, 240, 190}, true);
    c.CenteredText(x, 48, cw, 28, cards[i].second, 11, {220, 230, 255});
  }
  out.Picture("packed", name, c, true);
}

void Background(Output& out, const char* where, const std::string& name, int variant, const std::string& label,
                int w = 800, int h = 600) {
  Canvas c(w, h);
  DrawPlace(c, variant, label);
  out.Picture(where, name, c, false);
}

// A menu screen's background: a place, dimmed, with a side column where the menu buttons sit.
void MenuBackground(Output& out, const std::string& name, int variant, const std::string& label) {
  Canvas c(800, 600);
  DrawPlace(c, variant, "");
  // The right-hand column where the side buttons sit.
  c.Gradient(640, 0, 160, 600, {40, 40, 80}, {20, 20, 40});
  c.Rect(0, 0, 640, 48, {20, 20, 40}, 255);
  c.OutlinedText(16, 10, label, 26, kWhite);
  out.Picture("packed", name, c, false);
}

void Panel(Output& out, const char* where, const std::string& name, int w, int h, Rgb fill, int alpha,
           const std::vector<std::string>& lines, int size) {
  Canvas c(w, h);
  DrawPanel(c, fill, alpha, lines, size);
  out.Picture(where, name, c, true);
}

// A music-room track button: a slim bar with the track's number and title, the looks down the rows (normal,
// cursor over, chosen).
void TrackButton(Output& out, const std::string& name, int number, const std::string& title) {
  constexpr int kW = 240, kH = 20;
  Canvas c(kW, kH * 3);
  for (int look = 0; look < 3; ++look) {
    const int y = look * kH;
    const Rgb face = look == 0 ? Rgb{24, 48, 64} : look == 1 ? Rgb{40, 90, 110} : Rgb{150, 110, 40};
    c.Gradient(0, y, kW, kH, Mix(face, kWhite, 40), face);
    c.Frame(0, y, kW, kH, Mix(face, kWhite, 110));
    c.Text(6, y + 3, (number < 10 ? "0" : "") + std::to_string(number), 12, {255, 230, 150});
    c.Text(32, y + 3, title, 12, kWhite);
  }
  out.Picture("packed", name, c, false);
}

void Generate(Output& out) {
  const Rgb blue{50, 90, 170}, green{40, 130, 90}, red{170, 60, 60}, purple{110, 70, 160}, brown{140, 100, 50};

  // --- Logo screens (loose, mixed case) ---------------------------------------------------------------------
  {
    Canvas c(800, 600);
    c.Gradient(0, 0, 800, 600, {255, 255, 255}, {225, 230, 245});
    out.Picture("loose", "Obj/A_000_000.bmp", c, false);
  }
  {
    Canvas c(208, 88);
    c.Rect(0, 0, 208, 88, {0, 0, 0}, 0);
    c.Ellipse(44, 44, 40, 40, {60, 110, 200});
    c.Triangle(44, 14, 20, 68, 66, kWhite);
    c.Text(92, 22, "サンプル", 24, {40, 60, 120});
    c.Text(92, 50, "工房", 24, {40, 60, 120});
    out.Picture("loose", "Obj/A_000_001.bmp", c, true);
  }
  Panel(out, "loose", "Obj/a_000_002.BMP", 528, 40, {60, 80, 140}, 200, {"このゲームは見本のために作られました"}, 20);
  {
    Canvas c(800, 600);
    c.Rect(0, 0, 800, 600, {0, 0, 0});
    c.CenteredText(0, 200, 800, 60, "ご注意", 40, kWhite);
    c.CenteredText(0, 300, 800, 40, "この作品に登場する人物・場所はすべて架空のものです", 22, {200, 200, 200});
    out.Picture("loose", "Obj/g_000_004.bmp", c, false);
  }

  // --- Title and main menu (loose) ---------------------------------------------------------------------------
  Background(out, "loose", "Obj/B_000_000.bmp", 1, "");
  {
    Canvas c(720, 200);
    c.Rect(0, 0, 720, 200, {0, 0, 0}, 0);
    c.Rect(40, 40, 640, 120, {255, 255, 255}, 120);
    c.CenteredText(40, 50, 640, 80, "サンプルゲーム", 64, {60, 40, 120}, false);
    c.CenteredText(40, 124, 640, 30, "〜 小さな見本の物語 〜", 22, {90, 70, 150}, false);
    out.Picture("loose", "Obj/G_000_000.bmp", c, true);
  }
  Panel(out, "loose", "Obj/b_000_002.bmp", 672, 20, {20, 20, 40}, 140, {"(C) 2026 サンプル工房"}, 14);
  Panel(out, "loose", "Obj/b_000_003.bmp", 720, 40, {30, 40, 90}, 170, {"クリックしてください"}, 24);
  ColumnSheet(out, "packed", "obj/b_000_004.bmp", 10, 5, 160, 28, blue,
              {"はじめから", "つづきから", "ＣＧ鑑賞", "回想", "音楽鑑賞", "おまけ", "お知らせ", "スクリプト見本", "設定",
               "終了"});
  // The chapter game's menu cuts はじめから from a picture of its own and 設定 and 終了 from the sheet above: the
  // three stand in one column and take the same looks, so none of them reads as chosen until it is.
  ColumnSheet(out, "packed", "obj/g_000_001.bmp", 1, 5, 160, 28, blue, {"はじめから"});

  // --- The script sample page (pg\extra.txt): six framed panels, each headed by what it shows --------------
  {
    Canvas c(800, 600);
    DrawPlace(c, 2, "");
    const auto shade = [&c](int x0, int y0, int w, int h, Rgb colour, int alpha) {
      for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) c.Over(x, y, colour, alpha);
    };
    shade(0, 0, 800, 600, {10, 12, 30}, 150);
    c.Rect(0, 0, 800, 40, {20, 20, 40}, 255);
    c.OutlinedText(16, 6, "スクリプト見本: 台本の関数が動くところ", 22, kWhite);
    static const char* const heads[6][2] = {
        {"分割絵と、その影", "影は元の絵を Get〜 で写す"},     {"カウンタ四種", "直線・二次・対数・正弦"},
        {"乱数と三角関数", "GetRandom・GetSin・GetCos"},      {"キーとマウス", "矢印キー・Space・マウス"},
        {"ボタン", "押す・離す・無効・枠の判定"},             {"音", "止める・左右・速さ・音量"}};
    for (int k = 0; k < 6; ++k) {
      const int x = 8 + (k % 3) * 264, y = 48 + (k / 3) * 276;
      shade(x, y, 256, 268, {16, 20, 48}, 200);
      c.Frame(x, y, 256, 268, {150, 160, 220});
      c.OutlinedText(x + 8, y + 4, heads[k][0], 16, {255, 240, 190});
      c.Text(x + 8, y + 24, heads[k][1], 11, {200, 210, 240});
    }
    out.Picture("packed", "obj/x_000_000.bmp", c, false);
  }
  ColumnSheet(out, "packed", "obj/x_000_001.bmp", 8, 5, 120, 28, blue,
              {"一時停止", "左右", "速さ", "音量", "頭出し", "メッセージ", "光の粒", "戻る"});

  // --- Confirmation window ------------------------------------------------------------------------------------
  // The questions' plates are solid: the screen around them is dimmed, and nothing of a menu's buttons shows
  // through the plate between the answers.
  ColumnSheet(out, "packed", "obj/c_001_000.bmp", 1, 3, 160, 40, green, {"はい"});
  ColumnSheet(out, "packed", "obj/c_001_001.bmp", 1, 3, 160, 40, red, {"いいえ"});
  Panel(out, "packed", "obj/d_000_001.bmp", 576, 360, {30, 40, 90}, 255, {"ゲームを終了します。", "よろしいですか？"}, 28);
  Panel(out, "packed", "obj/d_000_000.bmp", 576, 360, {30, 40, 90}, 255, {"タイトルに戻ります。", "よろしいですか？"}, 28);
  Panel(out, "packed", "obj/c_000_011.bmp", 576, 360, {30, 40, 90}, 255, {"上書きします。", "よろしいですか？"}, 28);
  Panel(out, "packed", "obj/c_000_008.bmp", 576, 360, {30, 40, 90}, 255, {"読み込みます。", "よろしいですか？"}, 28);
  Panel(out, "packed", "obj/c_000_017.bmp", 576, 360, {30, 40, 90}, 255, {"消去します。", "よろしいですか？"}, 28);

  // --- Data and replay pages ----------------------------------------------------------------------------------
  MenuBackground(out, "obj/c_000_010.bmp", 0, "ロード");
  MenuBackground(out, "obj/c_000_000.bmp", 3, "セーブ");
  MenuBackground(out, "obj/c_000_021.bmp", 2, "回想");
  // The side column's sheet and help: see GenerateSettingsScreens.

  // --- Choices and staff roll -----------------------------------------------------------------------------
  Panel(out, "packed", "obj/e_000_000.bmp", 576, 360, {40, 40, 60}, 200, {"どうしますか？"}, 28);
  for (int i = 0; i < 4; ++i) {
    static const char* const choices[] = {"家に入る", "庭を歩く", "空を見上げる", "何もしない"};
    ColumnSheet(out, "packed", "obj/e_001_" + Num3(i) + ".bmp", 1, 3, 480, 40, brown, {choices[i]});
  }
  // The staff roll's two screens close the story: see StaffRoll in sample_generator_story.inc.

  // --- Configuration screen: see GenerateSettingsScreens -----------------------------------------------------
  // The menu column's help cards, in the order the column cuts them: the pages, then title, quit and back.
  HelpCards(out, "obj/c_000_006.bmp", 100, 94,
            {{"セーブ", "ゲームを保存"}, {"ロード", "続きから遊ぶ"}, {"ＣＧ鑑賞", "集めた絵を見る"},
             {"回想", "場面を思い出す"}, {"音楽鑑賞", "曲を聴く"}, {"設定", "遊び方を変える"},
             {"タイトル", "最初の画面へ"}, {"終了", "ゲームをやめる"}, {"戻る", "前の画面へ"}});

  // --- CG gallery ---------------------------------------------------------------------------------------------
  MenuBackground(out, "obj/c_000_015.bmp", 1, "ＣＧ鑑賞");
  // The gallery's eight categories (cfg\cg_view.ini): the story's events, its places, the pictures of each part
  // of the story, and all of them.
  ColumnSheet(out, "packed", "obj/c_000_013.bmp", 8, 5, 80, 28, brown,
              {"出来事", "風景", "一・二話", "三話", "四話", "五話", "六・七話", "一覧"});
  ColumnSheet(out, "packed", "obj/c_000_003.bmp", 7, 3, 48, 24, blue, {"1", "2", "3", "4", "5", "6", "7"});
  // The grid's frames, 104 x 79 around a 100 x 75 thumbnail, the looks down the rows (normal, cursor over,
  // pushed, and two more the page never shows): the front one a gilt border open inside, the back one a card
  // that a locked entry shows empty, with a question mark where the thumbnail would be.
  for (int front = 0; front < 2; ++front) {
    constexpr int kW = 104, kH = 79;
    Canvas c(kW, kH * 5);
    for (int look = 0; look < 5; ++look) {
      const int y = look * kH;
      const Rgb gilt = look == 1 ? Rgb{255, 236, 150} : look == 2 ? Rgb{200, 150, 60} : Rgb{214, 180, 100};
      if (front != 0) {
        c.Rect(0, y, kW, kH, {0, 0, 0}, 0);
        c.Frame(0, y, kW, kH, gilt, 2);
        c.Frame(1, y + 1, kW - 2, kH - 2, Mix(gilt, kWhite, 120));
        if (look == 1) c.Frame(2, y + 2, kW - 4, kH - 4, {255, 250, 220}, 1);
      } else {
        c.Gradient(0, y, kW, kH, {52, 44, 70}, {28, 24, 40});
        // A small padlock: what the player has not seen yet.
        const Rgb lock{96, 88, 124};
        c.Frame(kW / 2 - 8, y + kH / 2 - 16, 16, 14, lock, 3);
        c.Rect(kW / 2 - 13, y + kH / 2 - 4, 26, 20, lock);
        c.Rect(kW / 2 - 2, y + kH / 2 + 2, 4, 8, {40, 34, 56});
      }
    }
    out.Picture("packed", front != 0 ? "obj/c_000_001.bmp" : "obj/c_000_002.bmp", c, front != 0);
  }
  // The counts over each frame's top right corner: "unlocked/all", glyphs 8 x 12.
  {
    Canvas c(88, 12);
    c.Rect(0, 0, 88, 12, {0, 0, 0}, 0);
    static const char* const glyphs[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "/"};
    for (int i = 0; i < 11; ++i) {
      c.Rect(i * 8, 0, 8, 12, {20, 16, 32}, 190);
      c.CenteredText(i * 8, 0, 8, 12, glyphs[i], 11, {255, 244, 200});
    }
    out.Picture("packed", "obj/c_000_016.bmp", c, true);
  }
  // Each entry's thumbnail is its picture made small: see GenerateStory.
  {
    Canvas c(100, 75);
    c.Rect(0, 0, 100, 75, {255, 255, 255}, 60);
    c.Frame(0, 0, 100, 75, {255, 230, 80}, 3);
    out.Picture("packed", "obj/t_100_000.bmp", c, true);
  }
  {
    Canvas c(100, 75);
    DrawPlace(c, 2, "");
    c.OutlinedText(4, 52, "回想", 14, kWhite);
    out.Picture("packed", "obj/t_200_000.bmp", c, false);
  }
  // Pictures of places no chapter shows: tests build galleries of many entries from them. The folder is
  // packed with mixed-case names inside.
  for (int i = 0; i < 8; ++i) {
    Canvas c(800, 600);
    DrawPlace(c, i, "");
    out.Picture("packed", "ev/Ev_" + Num3(i) + ".bmp", c, false);
  }

  // --- Music room -----------------------------------------------------------------------------------------
  {
    // The room on its place picture: a plate under the page label and the list of tracks (one column of
    // eighteen; the sample's eight fill its top), and one under the player's state and the chosen title.
    Canvas c(800, 600);
    DrawPlace(c, 2, "");
    c.Gradient(640, 0, 160, 600, {40, 40, 80}, {20, 20, 40});
    c.Rect(0, 0, 640, 48, {20, 20, 40}, 255);
    c.OutlinedText(16, 10, "音楽鑑賞", 26, kWhite);
    c.Rect(32, 96, 312, 384, {12, 18, 36}, 200);
    c.Frame(32, 96, 312, 384, {90, 110, 160});
    c.Rect(184, 488, 448, 48, {12, 18, 36}, 200);
    c.Frame(184, 488, 448, 48, {90, 110, 160});
    out.Picture("packed", "obj/c_000_024.bmp", c, false);
  }
  // The track buttons and titles: see StorySounds.
  // The player's state beside the title: playing, paused, stopped.
  {
    static const char* const states[] = {"♪ 再生中", "一時停止", "停止中"};
    Canvas c(300, 32);
    c.Rect(0, 0, 300, 32, {0, 0, 0}, 0);
    for (int i = 0; i < 3; ++i) {
      c.Rect(i * 100 + 2, 2, 96, 28, {20, 40, 60}, 200);
      c.Frame(i * 100 + 2, 2, 96, 28, {120, 170, 220});
      c.CenteredText(i * 100, 0, 100, 32, states[i], 14, i == 0 ? Rgb{160, 255, 190} : kWhite);
    }
    out.Picture("packed", "obj/c_000_085.bmp", c, true);
  }
  ColumnSheet(out, "packed", "obj/c_000_086.bmp", 7, 5, 120, 28, blue,
              {"再生", "一時停止", "停止", "前の曲", "次の曲", "シャッフル", "通し再生"});
  HelpCards(out, "obj/c_000_087.bmp", 100, 94,
            {{"再生", "選んだ曲を聴く"}, {"一時停止", "曲を止めておく"}, {"停止", "曲を終える"},
             {"前の曲", "一つ前の曲へ"}, {"次の曲", "一つ先の曲へ"}, {"シャッフル", "順不同に聴く"},
             {"通し再生", "次々に聴く"}});

  // --- Galleries of the script frame (cfg\CgViewScene.ini, PlayViewScene.ini, CgViewSceneInner.ini,
  // SoundViewScene.ini); the backgrounds, side, category and page buttons and thumbnails are the ones above ---
  for (int front = 0; front < 2; ++front) {
    // The frames around a thumbnail (100 x 75 placed 10 pixels in), states down the rows: the back one a
    // card, the front one only its border, see-through inside; a locked entry shows its disabled looks.
    Canvas c(120, 95 * 5);
    for (int state = 0; state < 5; ++state) {
      const int y = state * 95;
      const Rgb face = StateColour(brown, state);
      if (front != 0) {
        c.Rect(0, y, 120, 95, {0, 0, 0}, 0);
        c.Rect(0, y, 120, 6, face);
        c.Rect(0, y + 89, 120, 6, face);
        c.Rect(0, y, 6, 95, face);
        c.Rect(114, y, 6, 95, face);
        if (state == 4) c.CenteredText(0, y, 120, 95, "未開放", 18, kWhite, true);
      } else {
        c.Gradient(0, y, 120, 95, Mix(face, kWhite, 60), face);
      }
    }
    out.Picture("packed", front != 0 ? "obj/s_000_001.bmp" : "obj/s_000_000.bmp", c, front != 0);
  }
  Panel(out, "packed", "obj/s_000_002.bmp", 800, 100, {10, 20, 50}, 180, {"ＣＧ鑑賞"}, 14);
  ColumnSheet(out, "packed", "obj/s_000_003.bmp", 5, 5, 96, 28, blue, {"自動", "次の絵", "次のＣＧ", "隠す", "戻る"});
  ColumnSheet(out, "packed", "obj/s_000_004.bmp", 7, 5, 56, 28, green,
              {"再生", "休止", "停止", "前", "次", "乱順", "繰返"});
  {
    static const char* const states[] = {"再生中", "一時停止", "停止中"};
    for (int i = 0; i < 3; ++i) Panel(out, "packed", "obj/s_000_" + Num3(5 + i) + ".bmp", 120, 32, {20, 60, 40}, 210, {states[i]}, 16);
  }
  {
    static const char* const tips[] = {"セーブ画面へ", "ロード画面へ", "ＣＧ鑑賞へ",   "回想へ",       "音楽鑑賞へ",
                                       "設定画面へ",   "タイトルへ",   "ゲーム終了",   "前の画面へ",   "自動で送る",
                                       "次の絵を見る", "次のＣＧへ",   "操作板を隠す", "一覧に戻る"};
    for (int i = 0; i < 14; ++i) Panel(out, "packed", "obj/s_001_" + Num3(i) + ".bmp", 140, 24, {60, 60, 20}, 220, {tips[i]}, 14);
  }
  {
    // The script frame's music room (cfg\SoundViewScene.ini) on its place picture: a framed plate under each
    // group the layout file places, the header with the page label and the category button, the side column,
    // the list (two columns of six tracks over the page buttons) and the player (the chosen title beside the
    // player's state, the player's buttons below).
    Canvas c(800, 600);
    DrawPlace(c, 2, "");
    const Rgb edge{90, 110, 160};
    c.Gradient(640, 0, 160, 600, {40, 40, 80}, {20, 20, 40});
    c.Frame(640, 0, 160, 600, edge);
    c.Rect(0, 0, 640, 48, {20, 20, 40});
    c.Frame(0, 0, 640, 48, edge);
    c.OutlinedText(16, 10, "音楽鑑賞", 26, kWhite);
    for (const auto& [x, y, w, h] : {std::array<int, 4>{24, 64, 592, 266}, std::array<int, 4>{24, 342, 592, 104}}) {
      c.Rect(x, y, w, h, {12, 18, 36});
      c.Frame(x, y, w, h, edge);
    }
    out.Picture("packed", "obj/s_000_008.bmp", c, false);
  }
  Panel(out, "packed", "obj/s_002_000.bmp", 160, 28, {40, 30, 70}, 220, {"物語の出来事"}, 16);
  Panel(out, "packed", "obj/s_002_001.bmp", 160, 28, {40, 30, 70}, 220, {"物語の場所"}, 16);

  // --- Message window, its buttons and the choice plate (named by cfg\init.ini and cfg\msg_button.ini) ---
  {
    Canvas c(192, 24);
    c.Rect(0, 0, 192, 24, {0, 0, 0}, 0);
    for (int i = 0; i < 8; ++i) {
      const double a = i * 3.14159265358979 / 4;
      c.Ellipse(i * 24 + 12 + static_cast<int>(std::lround(6 * std::cos(a))),
                12 + static_cast<int>(std::lround(6 * std::sin(a))), 4, 4, {255, 230, 120});
    }
    out.Picture("packed", "obj/h_000_000.bmp", c, true);
  }
  Panel(out, "packed", "obj/h_000_001.bmp", 760, 140, {10, 20, 50}, 190, {""}, 12);
  Panel(out, "packed", "obj/h_000_002.bmp", 800, 36, {20, 20, 30}, 170, {""}, 12);
  Panel(out, "packed", "obj/h_000_003.bmp", 600, 480, {20, 20, 40}, 150, {""}, 12);
  static const char* const buttons[] = {"セーブ", "ロード", "Ｑセーブ", "Ｑロード", "戻る",  "スキップ",
                                        "オート", "消す",   "設定",     "タイトル", "終了"};
  static const char* const windowButtons[] = {"前", "次", "声"};
  auto stateSheet = [&](const std::string& name, const std::string& label) {
    Canvas c(300, 24);
    DrawSheet(c, 5, 1, blue, [&](int, int) { return label; }, [](int col, int) { return col; });
    out.Picture("packed", name, c, false);
  };
  for (int i = 0; i < 11; ++i) stateSheet("obj/h_001_" + Num3(i) + ".bmp", buttons[i]);
  for (int i = 0; i < 3; ++i) stateSheet("obj/h_001_" + Num3(20 + i) + ".bmp", windowButtons[i]);
  static const char* const tips[] = {"セーブする", "ロードする", "すぐセーブ", "すぐロード", "選択肢に戻る"};
  for (int i = 0; i < 5; ++i)
    Panel(out, "packed", "obj/h_002_" + Num3(i) + ".bmp", 120, 24, {60, 60, 20}, 220, {tips[i]}, 14);
  Panel(out, "packed", "obj/h_002_008.bmp", 120, 24, {60, 60, 20}, 220, {"設定を開く"}, 14);
  Panel(out, "packed", "obj/h_002_022.bmp", 120, 24, {60, 60, 20}, 220, {"声を聞く"}, 14);
  Panel(out, "packed", "obj/h_002_050.bmp", 120, 24, {60, 60, 20}, 220, {"読み進め方"}, 14);

  // --- Slash effects: cuts wiped in from an edge, strikes, blows, sparks (fixed names of the game) ---------
  // The twelve cuts; the stroke runs across the way the cut is wiped in (down, up, right or left).
  for (int i = 0; i < 12; ++i) {
    static const int wipes[12] = {0, 0, 0, 0, 1, 1, 0, 0, 2, 3, 2, 3};
    const std::string name = i < 10 ? "zan000-" + Num3(i) : "zan004-" + Num3(i - 10);
    std::vector<std::array<double, 4>> strokes;
    switch (wipes[i]) {
      case 0: strokes = {{120, 40, 680, 560}}; break;
      case 1: strokes = {{680, 40, 120, 560}}; break;
      case 2: strokes = {{40, 420, 760, 180}}; break;
      default: strokes = {{40, 180, 760, 420}}; break;
    }
    Canvas c(800, 600);
    DrawCutScreen(c, Mix({20, 10, 40}, {90, 10, 20}, i * 256 / 12), {10, 5, 15}, strokes, {120, 190, 255});
    out.Picture("packed", "zan/" + name + ".bmp", c, false);
  }
  // The three strikes of the first sequence, on a transparent ground (placed at (39, -11), (139, 339) and
  // (513, 49) by the game).
  {
    struct Strike {
      const char* name;
      int w, h;
      double x0, y0, x1, y1;
    };
    for (const Strike& k : {Strike{"zanobj/zan005-002.bmp", 320, 280, 20, 20, 300, 260},
                            Strike{"zanobj/zan005-000.bmp", 360, 240, 20, 220, 340, 20},
                            Strike{"zanobj/zan005-001.bmp", 260, 320, 240, 20, 20, 300}}) {
      Canvas c(k.w, k.h);
      c.Rect(0, 0, k.w, k.h, {0, 0, 0}, 0);
      DrawStroke(c, k.x0, k.y0, k.x1, k.y1, 30, {150, 210, 255});
      out.Picture("packed", k.name, c, true);
    }
  }
  {
    Canvas c(800, 600);
    DrawCutScreen(c, {60, 0, 10}, {10, 0, 0}, {{400, -40, 400, 640}}, {255, 120, 80});
    out.Picture("packed", "zanobj/zan007-000.bmp", c, false);
  }
  {
    Canvas c(800, 600);
    DrawCutScreen(c, {250, 250, 255}, {200, 210, 240}, {{-40, 300, 840, 300}, {400, -40, 400, 640}}, {255, 210, 120});
    out.Picture("packed", "zanobj/zan003-000.bmp", c, false);
  }
  for (int i = 0; i < 4; ++i) {
    // The blows: one more stroke each time, the last one crossing the screen.
    std::vector<std::array<double, 4>> strokes;
    static const std::array<double, 4> all[4] = {{100, 100, 700, 500}, {700, 100, 100, 500}, {400, 20, 400, 580}, {20, 300, 780, 300}};
    for (int k = 0; k <= i; ++k) strokes.push_back(all[k]);
    Canvas c(800, 600);
    DrawCutScreen(c, {80, 20, 20}, {20, 0, 0}, strokes, {255, 90, 60});
    out.Picture("packed", "zanobj/zan002-" + Num3(i) + ".bmp", c, false);
  }
  {
    Canvas c(800, 600);
    DrawCutScreen(c, {30, 30, 50}, {0, 0, 0}, {{60, 560, 740, 40}}, {200, 200, 255});
    out.Picture("packed", "zanobj/zan001-003.bmp", c, false);
  }
  for (int i = 0; i < 2; ++i) {
    const int side = i == 0 ? 128 : 64;  // the large and the small spark
    Canvas c(side, side);
    c.Rect(0, 0, side, side, {0, 0, 0}, 0);
    DrawSpark(c);
    out.Picture("packed", "zanobj/zan006-" + Num3(i) + ".bmp", c, true);
  }

  // --- Characters -------------------------------------------------------------------------------------------
  {
    Canvas c(300, 560);
    DrawFigure(c, {200, 80, 120}, {90, 50, 30}, true);
    out.Picture("packed", "st/St_aya_000.bmp", c, true);
  }
  {
    Canvas c(300, 560);
    DrawFigure(c, {60, 100, 180}, {30, 30, 30}, false);
    out.Picture("packed", "st/St_ken_000.bmp", c, true);
  }
  {
    Canvas c(300, 560);
    DrawFigure(c, {90, 150, 90}, {200, 200, 210}, true);
    out.Picture("packed", "st/St_nar_000.bmp", c, true);
  }

  // --- Script frame menus: save and load slots, panel glyphs, configuration options, hints -------------------
  {
    // The slot's card (what an empty slot shows) and the frame over its thumbnail, in the five looks.
    Canvas back(900, 140), front(900, 140);
    front.Rect(0, 0, 900, 140, {0, 0, 0}, 0);
    for (int s = 0; s < 5; ++s) {
      back.Gradient(s * 180, 0, 180, 140, StateColour({40, 50, 90}, s), StateColour({20, 25, 50}, s));
      back.CenteredText(s * 180, 0, 180, 140, "NO DATA", 18, {150, 160, 200});
      front.Frame(s * 180, 0, 180, 140, StateColour({210, 190, 100}, s), 5);
      front.Frame(s * 180 + 5, 5, 170, 130, {30, 30, 40}, 1);
    }
    out.Picture("packed", "obj/m_000_000.bmp", back, false);
    out.Picture("packed", "obj/m_000_001.bmp", front, true);
  }
  {
    // The save and load scenes' detail panel: the slot number and the date with the date glyphs, the time with
    // the time glyphs, the chapter with the phase glyphs, all bare on a clear ground over the panel's plate.
    Canvas date(208, 24), time(208, 24);
    DrawGlyphs(date, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "年", "月", "日"}, kWhite, 18);
    DrawGlyphs(time, {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "時", "分", "秒"}, kWhite, 18);
    // The settings screen's wait display ("1.0秒"): bare outlined glyphs of the same size as the other
    // numbers of that screen, so no cell shows a plate behind it.
    Canvas wait(192, 18);
    wait.Rect(0, 0, 192, 18, {0, 0, 0}, 0);
    static const char* const waitGlyphs[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "秒", "."};
    for (int i = 0; i < 12; ++i) wait.CenteredText(i * 16, 0, 16, 18, waitGlyphs[i], i == 10 ? 13 : 15, kWhite, true);
    out.Picture("packed", "obj/m_000_002.bmp", date, true);
    out.Picture("packed", "obj/m_000_003.bmp", time, true);
    out.Picture("packed", "obj/m_001_002.bmp", wait, true);
    Canvas phase(768, 24);
    DrawGlyphs(phase, {"序章", "第一章", "第二章", "第三章", "第四章", "第五章", "第六章", "第七章"}, {255, 230, 150}, 18);
    out.Picture("packed", "obj/m_000_004.bmp", phase, true);
  }
  {
    // The save and load scenes' detail panel, as wide as the slots above it: each label above the glyphs the
    // layout file places there (the chapter's cell is 96 pixels wide from x 450 of the panel), on an opaque
    // plate so that the background never runs through the text.
    Canvas c(580, 70);
    c.Gradient(0, 0, 580, 70, {34, 46, 86}, {16, 22, 46});
    c.Frame(0, 0, 580, 70, {140, 150, 200}, 2);
    c.Text(36, 10, "番号", 14, kWhite);
    c.Text(100, 10, "日付", 14, kWhite);
    c.Text(290, 10, "時刻", 14, kWhite);
    c.Text(450 + (96 - c.Measure("章", 14).cx) / 2, 10, "章", 14, kWhite);
    out.Picture("packed", "obj/m_000_005.bmp", c, true);
  }
  {
    const std::vector<std::string> options = {"窓", "全画面", "16bit", "24bit", "32bit", "有", "無", "有", "無", "有",
                                              "無", "有", "無", "既読", "全部", "窓消", "スキップ", "セーブ", "ロード", "設定"};
    ColumnSheet(out, "packed", "obj/m_001_000.bmp", 20, 5, 64, 24, green, options);
    ColumnSheet(out, "packed", "obj/m_001_001.bmp", 3, 5, 64, 24, purple, {"声1", "声2", "声3"});
    Canvas labels(1536, 24);
    DrawDigits(labels, {"画面", "色数", "演出", "待ち", "説明", "確認", "既読", "右クリック", "文字速度", "自動速度",
                        "待ち速度", "窓の濃さ", "音楽", "効果音", "声", "声の種類"},
               kWhite);
    out.Picture("packed", "obj/m_001_003.bmp", labels, true);
  }
  {
    // The script frame's settings screen: a night-blue ground under one plate for the rows, which the layout
    // file labels itself, and the side column.
    Canvas c(800, 600);
    c.Gradient(0, 0, 800, 600, {24, 28, 60}, {10, 12, 30});
    c.Rect(24, 52, 604, 524, {18, 22, 44}, 255);
    c.Frame(24, 52, 604, 524, {90, 100, 160});
    for (int y : {84, 116, 148, 180, 212, 244, 276, 308, 344, 376, 408, 440, 472, 504, 536})
      c.Rect(36, y + 4, 580, 1, {40, 46, 84});
    // Beside the colour-depth buttons: they choose the depth of full screen, so in a window none is lit.
    c.Text(356, 97, "全画面のときの色数です", 12, {170, 185, 225});
    c.Gradient(640, 0, 160, 600, {40, 40, 80}, {20, 20, 40});
    c.Rect(0, 0, 640, 48, {20, 20, 40}, 255);
    c.OutlinedText(16, 10, "設定", 26, kWhite);
    out.Picture("packed", "obj/m_001_004.bmp", c, false);
  }
  {
    static const char* const hints[] = {
        "セーブ画面へ",       "ロード画面へ",     "ＣＧ鑑賞へ",         "回想へ",           "音楽鑑賞へ",
        "設定画面へ",         "タイトルへ戻る",   "ゲームを終了する",   "前の画面へ戻る",   "ページを選ぶ",
        "設定を初期値に戻す", "変更を取り消して戻る", "変更を決めて戻る", "ウィンドウか全画面か", "全画面の色数",
        "画面効果の有無",     "スクリプトの待ち", "説明の表示",         "確認ウィンドウ",   "スキップする文章",
        "右クリックの動作",   "窓の濃さ",         "文字の速さ",         "自動送りの速さ",   "待ちの長さ",
        "音楽の音量",         "効果音の音量",     "声の音量",           "試聴する"};
    for (int i = 0; i < 29; ++i)
      Panel(out, "packed", "obj/m_002_" + Num3(i) + ".bmp", 400, 24, {60, 60, 20}, 220, {hints[i]}, 14);
  }
}

// ---------------------------------------------------------------------------------------------------------
// Sounds: tunes, tones and voice-like calls, encoded as Ogg Vorbis. The makers below give a sound's shape;
// its level in the file is set when it is encoded (see loudness), so they need not bound what they give.

constexpr int kRate = 22050;

// An Ogg Vorbis file of mono samples in -1..1. The stream serial is fixed, so the bytes are too.
bool EncodeOggAsIs(const std::vector<float>& samples, int serial, std::string* out) {
  vorbis_info info;
  vorbis_info_init(&info);
  if (vorbis_encode_init_vbr(&info, 1, kRate, 0.3f) != 0) {
    vorbis_info_clear(&info);
    return false;
  }
  vorbis_comment comment;
  vorbis_comment_init(&comment);
  vorbis_dsp_state dsp;
  vorbis_block block;
  vorbis_analysis_init(&dsp, &info);
  vorbis_block_init(&dsp, &block);
  ogg_stream_state stream;
  ogg_stream_init(&stream, serial);
  ogg_packet header, headerComment, headerCode;
  vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
  ogg_stream_packetin(&stream, &header);
  ogg_stream_packetin(&stream, &headerComment);
  ogg_stream_packetin(&stream, &headerCode);
  ogg_page page;
  auto emit = [&](const ogg_page& p) {
    out->append(reinterpret_cast<const char*>(p.header), static_cast<size_t>(p.header_len));
    out->append(reinterpret_cast<const char*>(p.body), static_cast<size_t>(p.body_len));
  };
  while (ogg_stream_flush(&stream, &page) != 0) emit(page);
  size_t done = 0;
  bool ended = false;
  while (!ended) {
    const size_t chunk = std::min<size_t>(4096, samples.size() - done);
    if (chunk == 0) {
      vorbis_analysis_wrote(&dsp, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
      std::copy(samples.begin() + static_cast<std::ptrdiff_t>(done),
                samples.begin() + static_cast<std::ptrdiff_t>(done + chunk), buffer[0]);
      vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
      done += chunk;
    }
    while (vorbis_analysis_blockout(&dsp, &block) == 1) {
      vorbis_analysis(&block, nullptr);
      vorbis_bitrate_addblock(&block);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
        ogg_stream_packetin(&stream, &packet);
        while (ogg_stream_pageout(&stream, &page) != 0) {
          emit(page);
          if (ogg_page_eos(&page)) ended = true;
        }
      }
    }
    if (chunk == 0) ended = true;
  }
  while (ogg_stream_flush(&stream, &page) != 0) emit(page);
  ogg_stream_clear(&stream);
  vorbis_block_clear(&block);
  vorbis_dsp_clear(&dsp);
  vorbis_comment_clear(&comment);
  vorbis_info_clear(&info);
  return true;
}

// An Ogg Vorbis file in memory, read through the decoder's callbacks.
struct OggInMemory {
  const std::string* bytes;
  size_t at = 0;
};

size_t ReadOggInMemory(void* to, size_t size, size_t count, void* source) {
  auto* file = static_cast<OggInMemory*>(source);
  const size_t n = std::min(size * count, file->bytes->size() - file->at);
  std::memcpy(to, file->bytes->data() + file->at, n);
  file->at += n;
  return size == 0 ? 0 : n / size;
}

// The largest sample, in -1..1, of an Ogg Vorbis file as a decoder gives it back; negative when the file
// does not decode.
double DecodedPeak(const std::string& file) {
  OggInMemory memory{&file};
  const ov_callbacks callbacks{&ReadOggInMemory, nullptr, nullptr, nullptr};
  OggVorbis_File vorbis;
  if (ov_open_callbacks(&memory, &vorbis, nullptr, 0, callbacks) != 0) return -1;
  double peak = 0;
  float** pcm = nullptr;
  int section = 0;
  long n;
  while ((n = ov_read_float(&vorbis, &pcm, 4096, &section)) > 0) {
    const int channels = ov_info(&vorbis, -1)->channels;
    for (int c = 0; c < channels; ++c)
      for (long i = 0; i < n; ++i) peak = std::max(peak, static_cast<double>(std::fabs(pcm[c][i])));
  }
  ov_clear(&vorbis);
  return n < 0 ? -1 : peak;
}

// The loudness plan of the sample: every sound is scaled so that it decodes with its largest sample at the
// peak of its kind (a share of full scale), so that what the chapters play together stays under full scale
// at every volume of the configuration screen. The lossy coding overshoots the samples it was given by a few
// per cent on sharp sounds, so a file that decodes above its peak is made again a little quieter.
namespace loudness {
constexpr double kSystem = 0.30;    // the clicks and the cancel of the menus (-10.5 dBFS)
constexpr double kCursor = 0.48;    // the cursor over a button: a short even tick, heard over the menus' tune (-6.4 dBFS)
constexpr double kMusic = 0.30;     // the tunes (-10.5 dBFS)
constexpr double kMenuMusic = 0.48; // the main menus' tune, rounded off at the top: both menus play it at half the
                                    // music's level, about as loud as the story's music and ambience (-6.4 dBFS)
constexpr double kAmbience = 0.22;  // rain, waves, wind and the projector, which loop under everything (-13 dBFS)
constexpr double kEffect = 0.35;    // one-shot effects (-9 dBFS)
constexpr double kSlash = 0.30;     // the sword fights' cuts and clashes, which follow each other closely (-10.5 dBFS)
constexpr double kThunder = 0.50;   // the loudest thing in the story (-6 dBFS)
constexpr double kVoice = 0.35;     // the spoken lines, dense enough to stand well over the music at this peak (-9 dBFS)
}  // namespace loudness

// The samples scaled to decode with their largest sample at `peak` (at most, within a per cent below it).
bool EncodeOgg(const std::vector<float>& samples, double peak, int serial, std::string* out) {
  double largest = 0;
  for (float v : samples) largest = std::max(largest, static_cast<double>(std::fabs(v)));
  if (largest <= 0) return EncodeOggAsIs(samples, serial, out);
  double gain = peak / largest;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::vector<float> scaled(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) scaled[i] = static_cast<float>(samples[i] * gain);
    out->clear();
    if (!EncodeOggAsIs(scaled, serial, out)) return false;
    const double decoded = DecodedPeak(*out);
    if (decoded < 0) return false;
    if (decoded <= peak) return true;
    gain *= peak / decoded * 0.99;
  }
  return false;
}

double NoteFrequency(int semitone) { return 440.0 * std::pow(2.0, (semitone - 9) / 12.0); }  // 0 = C4

// Adds a note: a few harmonics under an attack-decay envelope.
void AddNote(std::vector<float>& s, double start, double length, double frequency, double level, int harmonics) {
  const size_t from = static_cast<size_t>(start * kRate);
  const size_t count = static_cast<size_t>(length * kRate);
  for (size_t i = 0; i < count && from + i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double attack = std::min(1.0, t / 0.01);
    const double release = std::min(1.0, (length - t) / 0.05);
    const double env = attack * std::max(0.0, release) * std::exp(-2.0 * t / length);
    double v = 0;
    for (int h = 1; h <= harmonics; ++h) v += std::sin(2 * M_PI * frequency * h * t) / h;
    s[from + i] += static_cast<float>(level * env * v);
  }
}

// A tune: a melody over a bass line, `beat` seconds a step; -100 is a rest. The tune fills whole bars so
// that it loops without a gap.
std::vector<float> Tune(const std::vector<int>& melody, const std::vector<int>& bass, double beat, int timbre) {
  const double length = beat * static_cast<double>(melody.size());
  std::vector<float> s(static_cast<size_t>(length * kRate), 0.0f);
  for (size_t i = 0; i < melody.size(); ++i)
    if (melody[i] > -100) AddNote(s, beat * i, beat * 0.95, NoteFrequency(melody[i] + 12), 0.30, timbre);
  for (size_t i = 0; i < bass.size(); ++i) {
    const double barBeat = beat * static_cast<double>(melody.size()) / static_cast<double>(bass.size());
    if (bass[i] > -100) AddNote(s, barBeat * i, barBeat * 0.98, NoteFrequency(bass[i] - 12), 0.25, 2);
  }
  return s;
}

// The sound rounded off softly at the top: its loudest stretches are pressed together and the quieter ones
// kept, so that it carries more for the same peak; the more `drive`, the more.
std::vector<float> SoftTop(std::vector<float> s, double drive) {
  float peak = 0;
  for (float v : s) peak = std::max(peak, std::fabs(v));
  if (peak <= 0) return s;
  for (float& v : s) v = static_cast<float>(std::tanh(drive * v / peak));
  return s;
}

// A short effect: a tone sliding from one pitch to another.
std::vector<float> Chirp(double seconds, double from, double to, double level) {
  std::vector<float> s(static_cast<size_t>(seconds * kRate));
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(s.size());
    phase += 2 * M_PI * (from + (to - from) * t) / kRate;
    const double env = std::min(1.0, t * 40) * (1 - t);
    s[i] = static_cast<float>(level * env * (std::sin(phase) + 0.3 * std::sin(2 * phase)));
  }
  return s;
}

// A tick: a tone sliding from one pitch to another at an even level, with just enough of a rise and a fall
// not to click, so that a short sound carries as much as its peak allows.
std::vector<float> Tick(double seconds, double from, double to) {
  std::vector<float> s(static_cast<size_t>(seconds * kRate));
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    phase += 2 * M_PI * (from + (to - from) * t / seconds) / kRate;
    const double env = std::min({1.0, t / 0.004, (seconds - t) / 0.015});
    s[i] = static_cast<float>(env * (std::sin(phase) + 0.3 * std::sin(2 * phase)));
  }
  return s;
}

// Noise from a fixed generator, so the bytes stay the same from run to run.
struct Noise {
  uint32_t state;
  double Next() {
    state = state * 1664525u + 1013904223u;
    return static_cast<double>(state >> 8) / (1 << 23) - 1.0;
  }
};

// A blade through the air: noise through a resonance that sweeps from one pitch to another, swelling and
// dying away.
std::vector<float> Swish(double seconds, double from, double to, double level, uint32_t seed) {
  std::vector<float> s(static_cast<size_t>(seconds * kRate));
  Noise noise{seed};
  double y1 = 0, y2 = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(s.size());
    const double f = from * std::pow(to / from, t);
    // A two-pole resonator at f; its gain keeps the level about even across the sweep.
    const double r = 0.985, w = 2 * M_PI * f / kRate;
    const double y = (1 - r) * 4 * noise.Next() + 2 * r * std::cos(w) * y1 - r * r * y2;
    y2 = y1;
    y1 = y;
    const double env = std::sin(M_PI * std::pow(t, 0.6));
    s[i] = static_cast<float>(level * env * y);
  }
  return s;
}

// Steel on steel: a click, then inharmonic partials ringing down at their own rates.
std::vector<float> Clang(double seconds, double pitch, double level, uint32_t seed) {
  static const double partials[][2] = {{1.0, 1.0}, {2.76, 0.6}, {5.40, 0.4}, {8.93, 0.25}};
  std::vector<float> s(static_cast<size_t>(seconds * kRate));
  Noise noise{seed};
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0;
    for (const auto& p : partials) v += p[1] * std::exp(-t * 3 * p[0] / seconds) * std::sin(2 * M_PI * pitch * p[0] * t);
    v += std::exp(-t * 200) * noise.Next();
    s[i] = static_cast<float>(level * v / 2);
  }
  return s;
}

// Something breaking: a low thump under a few bursts of rough noise.
std::vector<float> Crunch(double seconds, double level, uint32_t seed) {
  std::vector<float> s(static_cast<size_t>(seconds * kRate));
  Noise noise{seed};
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    double bursts = 0;
    for (int k = 0; k < 4; ++k) {
      const double start = k * seconds / 6;
      if (t >= start) bursts += std::exp(-(t - start) * 40);
    }
    const double thump = std::exp(-t * 12) * std::sin(2 * M_PI * 70 * t);
    s[i] = static_cast<float>(level * (0.6 * bursts * noise.Next() + 0.7 * thump));
  }
  return s;
}

// Something like a spoken phrase: a voiced tone at a speaking pitch whose vowel colour changes every
// syllable (two resonances moved through the harmonics) and whose pitch falls at the end. The harmonics start
// at spread phases, so that they do not all peak at once, and the sum is rounded off softly at the top, as a
// voice recorded for a game is levelled: the phrase carries about 6 dB under its peak where a plain sum of
// harmonics carries 12 to 15 dB under it, and each syllable still rises and falls.
std::vector<float> Voice(double pitch, int syllables, int seed) {
  static const double vowels[][2] = {{800, 1200}, {350, 2200}, {300, 800}, {450, 1900}, {600, 1000}};
  const double syllable = 0.16;
  std::vector<float> s(static_cast<size_t>((syllables * syllable + 0.2) * kRate), 0.0f);
  double phase = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const int n = std::min(syllables - 1, static_cast<int>(t / syllable));
    const double within = t / syllable - n;
    const double* v = vowels[(n * 3 + seed) % 5];
    const double f0 = pitch * (1.0 + 0.08 * std::sin(n + seed) - (n == syllables - 1 ? 0.15 * within : 0.0));
    phase += 2 * M_PI * f0 / kRate;
    double x = 0, power = 0;
    for (int h = 1; h * f0 < 4000; ++h) {
      const double f = h * f0;
      const double gain = 1.0 / (1.0 + std::pow((f - v[0]) / 150.0, 2)) + 0.5 / (1.0 + std::pow((f - v[1]) / 200.0, 2));
      x += gain * std::sin(h * phase + M_PI * h * h / 16.0);
      power += gain * gain / 2;
    }
    // Every vowel at the same loudness, then the syllable's rise and fall, then the soft top.
    x /= std::sqrt(power);
    const double env = t < syllables * syllable ? std::sin(M_PI * std::min(1.0, within)) * 0.7 + 0.3 : 0.0;
    s[i] = static_cast<float>(std::tanh(2.0 * env * x));
  }
  return s;
}

void GenerateSounds(Output& out) {
  struct Sound {
    const char* where;
    std::string name;
    std::vector<float> samples;
    double peak;  // of the decoded file (see loudness)
  };
  const std::vector<Sound> sounds = {
      // The system sounds lie loose; the folder's case differs from the names the game asks for.
      {"loose", "Sys/001.ogg", Chirp(0.08, 1200, 1600, 0.5), loudness::kSystem},  // click
      {"loose", "Sys/002.ogg", Chirp(0.15, 800, 400, 0.5), loudness::kSystem},    // cancel
      {"loose", "Sys/004.ogg", Tick(0.06, 2000, 2200), loudness::kCursor},  // cursor over
      // Music: C4 is 0, -100 a rest.
      {"packed", "bgm/BGM_001.ogg",  // staff roll
       Tune({0, 4, 7, 12, 11, 7, 4, 2, 0, 4, 9, 7, 5, 4, 2, 0}, {0, -3, 5, 7}, 0.4, 3), loudness::kMusic},
      {"packed", "bgm/bgm_002.ogg", Tune({7, 9, 11, 12, 11, 9, 7, 4, 5, 7, 9, 7, 5, 4, 2, -100}, {0, 5, 7, 0}, 0.25, 2), loudness::kMusic},
      {"packed", "bgm/bgm_003.ogg", Tune({0, 3, 7, 3, 8, 7, 3, 2, 0, -100, 3, 5, 7, 5, 3, 2}, {0, -4, 3, -2}, 0.3, 4), loudness::kMusic},
      {"packed", "bgm/Bgm_005.ogg",  // main menu
       SoftTop(Tune({12, 11, 9, 7, 9, 7, 5, 4, 5, 4, 2, 4, 0, -100, 7, -100}, {0, -7, 5, -5}, 0.3, 3), 1.5),
       loudness::kMenuMusic},
      {"packed", "bgm/bgm_009.ogg",  // configuration
       Tune({4, 7, 4, 7, 5, 9, 5, 9, 7, 11, 7, 11, 12, 7, 4, 0}, {0, 5, 7, 0}, 0.2, 2), loudness::kMusic},
      {"packed", "se/SE_696a.ogg", Chirp(0.4, 400, 1600, 0.5), loudness::kEffect},
      // The slash effects: cuts through the air, clashes of blades, a crushing blow.
      {"packed", "se/se_nuke25.ogg", Swish(0.6, 250, 3000, 0.9, 25), loudness::kSlash},
      {"packed", "se/se_bun01.ogg", Swish(0.35, 500, 2600, 0.8, 1), loudness::kSlash},
      {"packed", "se/SE_BUN02.ogg", Swish(0.3, 2600, 600, 0.8, 2), loudness::kSlash},
      {"packed", "se/se_kin01.ogg", Clang(0.6, 1250, 0.8, 11), loudness::kSlash},
      {"packed", "se/se_kin02.ogg", Clang(0.9, 1700, 0.8, 12), loudness::kSlash},
      {"packed", "se/se_gusya.ogg", Crunch(0.5, 0.9, 7), loudness::kSlash},
      {"packed", "se/se_bakin.ogg", Clang(1.0, 700, 0.9, 13), loudness::kSlash},
      // Voices: the configuration's sample voice and two more speakers.
      {"packed", "voice/Rip1_0145.ogg", Voice(220, 6, 0), loudness::kVoice},
      {"packed", "voice/rip2_0001.ogg", Voice(140, 5, 1), loudness::kVoice},
      {"packed", "voice/aya_001.ogg", Voice(260, 7, 2), loudness::kVoice},
  };
  int serial = 1;
  for (const Sound& sound : sounds) {
    std::string bytes;
    if (!EncodeOgg(sound.samples, sound.peak, serial++, &bytes)) {
      std::fprintf(stderr, "sample_generator: cannot encode %s\n", sound.name.c_str());
      out.ok = false;
      continue;
    }
    out.Write(out.root / sound.where / sound.name, bytes);
  }
}

}  // namespace

// The story's places, people, effects, film, music and voices.
#include "sample_generator_story.inc"
// The configuration screen and the menu pages' side column.
#include "sample_generator_settings.inc"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: sample_generator <folder>\n");
    return 2;
  }
  if (const char* package = platform::MissingFontPackage(kFace)) {
    std::fprintf(stderr, "sample_generator: the Japanese font is missing; install the package %s\n", package);
    return 1;
  }
  Output out{argv[1]};
  Generate(out);
  GenerateSounds(out);
  GenerateStory(out);
  GenerateSettingsScreens(out);
  return out.ok ? 0 : 1;
}
