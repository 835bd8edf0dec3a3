#include "platform/win_gdi_text.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <fontconfig/fontconfig.h>
#include <iconv.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/gdi_text_internal.h"
#include "platform/text_encoding.h"

namespace {

// ---- Code page 932 ----------------------------------------------------------------------------------------

using platform::IsSjisLeadByte;

// Double-byte characters decoded once through iconv's CP932 (which, unlike plain Shift_JIS, has the NEC and
// IBM extensions the data may use); 0 for a pair without a character.
class Cp932Table {
 public:
  Cp932Table() : m_Pairs(256 * 256, 0) {
    iconv_t cd = iconv_open("UTF-32LE", "CP932");
    if (cd == reinterpret_cast<iconv_t>(-1)) return;
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!IsSjisLeadByte(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFC; ++trail) {
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        unsigned char out[8] = {};
        char* src = in;
        size_t srcLeft = 2;
        char* dst = reinterpret_cast<char*>(out);
        size_t dstLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) != static_cast<size_t>(-1) && srcLeft == 0 &&
            dstLeft == sizeof out - 4)
          m_Pairs[lead * 256 + trail] = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
      }
    }
    iconv_close(cd);
  }
  uint32_t Pair(unsigned char lead, unsigned char trail) const { return m_Pairs[lead * 256 + trail]; }

 private:
  std::vector<uint32_t> m_Pairs;
};

const Cp932Table& Table() {
  static const Cp932Table* table = new Cp932Table;
  return *table;
}

struct Character {
  uint32_t code;  // Unicode; 0 when the bytes name no character
  bool wide;      // two bytes
};

// Splits Shift-JIS text into characters; a lead byte always takes the next byte with it, whatever it is.
std::vector<Character> Decode(const char* text, int count) {
  std::vector<Character> out;
  out.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (IsSjisLeadByte(c) && i + 1 < count) {
      out.push_back({Table().Pair(c, static_cast<unsigned char>(text[i + 1])), true});
      ++i;
    } else if (c < 0x80) {
      out.push_back({c, false});
    } else if (c >= 0xA1 && c <= 0xDF) {
      out.push_back({0xFF61u + (c - 0xA1u), false});  // half-width katakana
    } else {
      out.push_back({0, false});  // a byte without a character: one narrow unknown glyph
    }
  }
  return out;
}

// ---- Faces ------------------------------------------------------------------------------------------------

struct Substitute {
  const char8_t* windowsName;
  const char* family;
  const char* package;
};
const Substitute kSubstitutes[] = {
    {u8"ＭＳ ゴシック", "IPAGothic", "fonts-ipafont-gothic"},
    {u8"ＭＳ Ｐゴシック", "IPAPGothic", "fonts-ipafont-gothic"},
    {u8"ＭＳ 明朝", "IPAMincho", "fonts-ipafont-mincho"},
    {u8"ＭＳ Ｐ明朝", "IPAPMincho", "fonts-ipafont-mincho"},
};

const Substitute* FindSubstitute(const std::string& faceName) {
  // The engine's names are Shift-JIS; a build that keeps its literals in UTF-8 passes them as they are.
  const std::string utf8 = platform::SjisToUtf8(faceName);
  for (const Substitute& s : kSubstitutes) {
    const char* name = reinterpret_cast<const char*>(s.windowsName);
    if (utf8 == name || faceName == name) return &s;
  }
  return nullptr;
}

std::mutex g_mutex;  // FreeType faces are not thread-safe: every use of one is under this lock
FT_Library g_library = nullptr;
bool g_fontSmoothing = true;
std::set<std::string> g_boxFaces;

struct Face {
  FT_Face face = nullptr;  // null for the box test face
};

// Faces by family, found once; a family that is not installed is remembered as null.
std::map<std::string, std::shared_ptr<Face>>& Faces() {
  static auto* faces = new std::map<std::string, std::shared_ptr<Face>>;
  return *faces;
}

// The font file fontconfig gives for the family; empty when it only has a stand-in of another family
// (which would draw the text with the wrong metrics, or without Japanese glyphs at all).
bool MatchFamily(const std::string& family, bool exact, std::string& file, int& index) {
  if (!FcInit()) return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  bool found = false;
  if (match != nullptr) {
    FcChar8* path = nullptr;
    FcChar8* matchedFamily = nullptr;
    int faceIndex = 0;
    if (FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) {
      FcPatternGetInteger(match, FC_INDEX, 0, &faceIndex);
      found = !exact;
      for (int n = 0; exact && FcPatternGetString(match, FC_FAMILY, n, &matchedFamily) == FcResultMatch; ++n)
        if (family == reinterpret_cast<const char*>(matchedFamily)) found = true;
      if (found) {
        file = reinterpret_cast<const char*>(path);
        index = faceIndex;
      }
    }
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return found;
}

// Under g_mutex.
std::shared_ptr<Face> LoadFace(const std::string& faceName) {
  if (g_boxFaces.count(faceName)) return std::make_shared<Face>();
  const Substitute* substitute = FindSubstitute(faceName);
  const std::string family = substitute ? substitute->family : platform::SjisToUtf8(faceName);
  auto it = Faces().find(family);
  if (it != Faces().end()) return it->second;
  std::shared_ptr<Face> face;
  std::string file;
  int index = 0;
  if (g_library == nullptr && FT_Init_FreeType(&g_library) != 0) g_library = nullptr;
  if (g_library != nullptr && MatchFamily(family, substitute != nullptr, file, index)) {
    FT_Face ft = nullptr;
    if (FT_New_Face(g_library, file.c_str(), index, &ft) == 0) {
      FT_Select_Charmap(ft, FT_ENCODING_UNICODE);
      face = std::make_shared<Face>();
      face->face = ft;
    }
  }
  Faces()[family] = face;
  return face;
}

// ---- Fonts ------------------------------------------------------------------------------------------------

struct Font {
  std::shared_ptr<Face> face;
  bool antialiased = true;
  int cellHeight = 12;
  int ascent = 10;
  // FreeType sizes in 26.6 pixels (real faces) or the box face's advance of a single-byte character.
  FT_F26Dot6 emX = 0;
  FT_F26Dot6 emY = 0;
  int boxAdvance = 5;
};

std::set<Font*> g_fonts;                                    // live handles
std::unordered_map<Font*, std::shared_ptr<Font>> g_owned;  // what each handle keeps alive

struct TextState {
  std::shared_ptr<Font> font;
  HGDIOBJ fontHandle = nullptr;
  COLORREF text = 0x000000;
  COLORREF background = 0xFFFFFF;
  int mode = OPAQUE;
};
std::unordered_map<HDC, TextState> g_states;

std::shared_ptr<Font> MakeFont(int height, int width, DWORD quality, const std::string& faceName) {
  std::shared_ptr<Face> face = LoadFace(faceName);
  if (!face) return nullptr;
  auto font = std::make_shared<Font>();
  font->face = face;
  font->antialiased = quality != NONANTIALIASED_QUALITY && (quality != DEFAULT_QUALITY || g_fontSmoothing);
  if (face->face == nullptr) {
    font->cellHeight = height == 0 ? 12 : std::abs(height);
    font->ascent = static_cast<int>(int64_t{font->cellHeight} * 10 / 12);
    font->boxAdvance = width > 0 ? width : std::max(1, static_cast<int>(int64_t{font->cellHeight} * 5 / 12));
    return font;
  }
  FT_Face ft = face->face;
  // The cell is the horizontal header's ascender plus descender: for the IPA faces exactly the em, as for the
  // faces they stand for, so a cell of h pixels gives full-width characters h pixels wide.
  const double upem = ft->units_per_EM > 0 ? ft->units_per_EM : 1000;
  double cellUnits = static_cast<double>(ft->ascender) - ft->descender;
  if (cellUnits <= 0) cellUnits = upem;
  double em;
  if (height > 0) {
    font->cellHeight = height;
    em = height * upem / cellUnits;
  } else {
    em = height < 0 ? -height : 12.0;
    font->cellHeight = std::max(1, static_cast<int>(std::lround(em * cellUnits / upem)));
  }
  font->ascent = static_cast<int>(std::lround(ft->ascender * em / upem));
  double emX = em;
  if (width > 0) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    const double average = os2 != nullptr && os2->xAvgCharWidth > 0 ? os2->xAvgCharWidth : upem / 2;
    emX = width * upem / average;
  }
  font->emX = std::max<FT_F26Dot6>(64, static_cast<FT_F26Dot6>(std::lround(emX * 64)));
  font->emY = std::max<FT_F26Dot6>(64, static_cast<FT_F26Dot6>(std::lround(em * 64)));
  return font;
}

// One glyph: whole-pixel advance and its coverage (0 to 255), placed relative to the pen on the baseline.
struct Glyph {
  int advance = 0;
  int left = 0;
  int top = 0;
  int width = 0;
  int rows = 0;
  std::vector<uint8_t> coverage;
};

// Under g_mutex, after SelectSize.
bool LoadGlyph(const Font& font, const Character& c, bool render, Glyph& glyph) {
  if (font.face->face == nullptr) {
    glyph.advance = c.wide ? font.boxAdvance * 2 : font.boxAdvance;
    if (!render || c.code == ' ') return true;
    glyph.left = 0;
    glyph.top = font.ascent;
    glyph.width = glyph.advance;
    glyph.rows = font.cellHeight;
    glyph.coverage.assign(static_cast<size_t>(glyph.width) * glyph.rows, 255);
    glyph.coverage.back() = 0;
    return true;
  }
  FT_Face ft = font.face->face;
  const FT_UInt index = c.code != 0 ? FT_Get_Char_Index(ft, c.code) : 0;
  FT_Int32 flags = FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP;
  flags |= font.antialiased ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO;
  if (FT_Load_Glyph(ft, index, flags) != 0) return false;
  glyph.advance = static_cast<int>((ft->glyph->advance.x + 32) >> 6);
  if (!render) return true;
  if (FT_Render_Glyph(ft->glyph, font.antialiased ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0) return false;
  const FT_Bitmap& bitmap = ft->glyph->bitmap;
  glyph.left = ft->glyph->bitmap_left;
  glyph.top = ft->glyph->bitmap_top;
  glyph.width = static_cast<int>(bitmap.width);
  glyph.rows = static_cast<int>(bitmap.rows);
  glyph.coverage.assign(static_cast<size_t>(glyph.width) * glyph.rows, 0);
  for (int y = 0; y < glyph.rows; ++y) {
    const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
    for (int x = 0; x < glyph.width; ++x) {
      uint8_t value;
      if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
        value = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      else
        value = bitmap.num_grays > 1 ? static_cast<uint8_t>(row[x] * 255 / (bitmap.num_grays - 1)) : row[x];
      glyph.coverage[static_cast<size_t>(y) * glyph.width + x] = value;
    }
  }
  return true;
}

void SelectSize(const Font& font) {
  if (font.face->face != nullptr) FT_Set_Char_Size(font.face->face, font.emX, font.emY, 72, 72);
}

// The font a context draws with: its own, else the default face at 12 pixels. Under g_mutex.
std::shared_ptr<Font> FontOf(HDC dc) {
  auto it = g_states.find(dc);
  if (it != g_states.end() && it->second.font) return it->second.font;
  static std::shared_ptr<Font> fallback;
  if (!fallback) fallback = MakeFont(12, 0, ANTIALIASED_QUALITY, reinterpret_cast<const char*>(kSubstitutes[0].windowsName));
  return fallback;
}

// Where TextOutA writes: the pixels of the DIB section selected into a memory context.
struct Target {
  uint8_t* bits = nullptr;
  int width = 0;
  int height = 0;
  int bytes = 0;
  int64_t pitch = 0;
  bool bottomUp = false;
};

bool FindTarget(HDC dc, Target& target) {
  HBITMAP bitmap = GetSelectedBitmap(dc);
  void* bits = nullptr;
  BITMAPINFOHEADER header{};
  if (bitmap == nullptr || !GetDIBSectionBits(bitmap, &bits, &header)) return false;
  if (header.biBitCount != 24 && header.biBitCount != 32) return false;
  target.bits = static_cast<uint8_t*>(bits);
  target.width = header.biWidth;
  target.height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  target.bottomUp = header.biHeight > 0;
  target.bytes = header.biBitCount / 8;
  target.pitch = (static_cast<int64_t>(target.width) * target.bytes + 3) & ~int64_t{3};
  return true;
}

uint8_t* PixelAt(const Target& t, int x, int y) {
  const int64_t row = t.bottomUp ? t.height - 1 - y : y;
  return t.bits + row * t.pitch + static_cast<int64_t>(x) * t.bytes;
}

void Blend(uint8_t* pixel, COLORREF color, int coverage) {
  const int channels[3] = {static_cast<int>((color >> 16) & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                           static_cast<int>(color & 0xFF)};  // blue, green, red as stored
  for (int i = 0; i < 3; ++i)
    pixel[i] = static_cast<uint8_t>((pixel[i] * (255 - coverage) + channels[i] * coverage + 127) / 255);
}

}  // namespace

// ---- The calls --------------------------------------------------------------------------------------------

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                  DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                  DWORD pitchAndFamily, LPCSTR faceName) {
  // A height of INT_MIN has no magnitude an int holds.
  if (faceName == nullptr || width < 0 || height == INT32_MIN) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  std::shared_ptr<Font> font = MakeFont(height, width, quality, faceName);
  if (!font) return nullptr;
  g_fonts.insert(font.get());
  g_owned[font.get()] = font;
  return reinterpret_cast<HFONT>(font.get());
}

bool platform::gdi::SelectFontIntoDC(HDC dc, HGDIOBJ object, HGDIOBJ* previous) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto* font = reinterpret_cast<Font*>(object);
  if (!g_fonts.count(font)) return false;
  TextState& state = g_states[dc];
  *previous = state.fontHandle;
  state.font = g_owned[font];
  state.fontHandle = object;
  return true;
}

bool platform::gdi::DeleteFontObject(HGDIOBJ object) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto* font = reinterpret_cast<Font*>(object);
  if (!g_fonts.erase(font)) return false;
  g_owned.erase(font);  // contexts that still have it selected hold their own reference
  return true;
}

void platform::gdi::ForgetTextState(HDC dc) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_states.erase(dc);
}

BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int count, SIZE* size) {
  if (dc == nullptr || size == nullptr || count < 0 || (text == nullptr && count > 0)) return FALSE;
  const std::vector<Character> characters = Decode(text, count);
  std::lock_guard<std::mutex> lock(g_mutex);
  std::shared_ptr<Font> font = FontOf(dc);
  if (!font) return FALSE;
  SelectSize(*font);
  int64_t width = 0;
  for (const Character& c : characters) {
    Glyph glyph;
    if (LoadGlyph(*font, c, false, glyph)) width += glyph.advance;
  }
  size->cx = static_cast<LONG>(std::min<int64_t>(width, INT32_MAX));
  size->cy = font->cellHeight;
  return TRUE;
}

BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int count) {
  if (dc == nullptr || count < 0 || (text == nullptr && count > 0)) return FALSE;
  const std::vector<Character> characters = Decode(text, count);
  Target target;
  const bool drawable = FindTarget(dc, target);  // before g_mutex: the bitmap calls have their own lock
  std::lock_guard<std::mutex> lock(g_mutex);
  std::shared_ptr<Font> font = FontOf(dc);
  if (!font) return FALSE;
  if (!drawable) return TRUE;
  const TextState state = g_states.count(dc) ? g_states[dc] : TextState{};
  SelectSize(*font);
  std::vector<Glyph> glyphs(characters.size());
  int64_t width = 0;
  for (size_t i = 0; i < characters.size(); ++i) {
    LoadGlyph(*font, characters[i], true, glyphs[i]);
    width += glyphs[i].advance;
  }
  if (state.mode == OPAQUE) {
    const int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(x + width, target.width);
    const int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t{y} + font->cellHeight, target.height);
    for (int64_t py = y0; py < y1; ++py)
      for (int64_t px = x0; px < x1; ++px) Blend(PixelAt(target, static_cast<int>(px), static_cast<int>(py)), state.background, 255);
  }
  int64_t pen = x;
  const int64_t baseline = int64_t{y} + font->ascent;
  for (const Glyph& glyph : glyphs) {
    for (int gy = 0; gy < glyph.rows; ++gy) {
      const int64_t py = baseline - glyph.top + gy;
      if (py < 0 || py >= target.height) continue;
      for (int gx = 0; gx < glyph.width; ++gx) {
        const int64_t px = pen + glyph.left + gx;
        const uint8_t coverage = glyph.coverage[static_cast<size_t>(gy) * glyph.width + gx];
        if (px < 0 || px >= target.width || coverage == 0) continue;
        Blend(PixelAt(target, static_cast<int>(px), static_cast<int>(py)), state.text, coverage);
      }
    }
    pen += glyph.advance;
  }
  return TRUE;
}

namespace {

template <typename T>
T Exchange(HDC dc, T TextState::*field, T value, T invalid) {
  if (dc == nullptr) return invalid;
  std::lock_guard<std::mutex> lock(g_mutex);
  T& slot = g_states[dc].*field;
  const T previous = slot;
  slot = value;
  return previous;
}

template <typename T>
T Read(HDC dc, T TextState::*field, T invalid) {
  if (dc == nullptr) return invalid;
  std::lock_guard<std::mutex> lock(g_mutex);
  auto it = g_states.find(dc);
  return it == g_states.end() ? TextState{}.*field : it->second.*field;
}

}  // namespace

COLORREF SetTextColor(HDC dc, COLORREF color) { return Exchange(dc, &TextState::text, color & 0xFFFFFF, CLR_INVALID); }
COLORREF SetBkColor(HDC dc, COLORREF color) { return Exchange(dc, &TextState::background, color & 0xFFFFFF, CLR_INVALID); }
int SetBkMode(HDC dc, int mode) {
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  return Exchange(dc, &TextState::mode, mode, 0);
}
COLORREF GetTextColor(HDC dc) { return Read(dc, &TextState::text, CLR_INVALID); }
COLORREF GetBkColor(HDC dc) { return Read(dc, &TextState::background, CLR_INVALID); }
int GetBkMode(HDC dc) { return Read(dc, &TextState::mode, 0); }

BOOL SystemParametersInfoA(UINT action, UINT param, void* pvParam, UINT) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (action == SPI_GETFONTSMOOTHING) {
    if (pvParam == nullptr) return FALSE;
    *static_cast<BOOL*>(pvParam) = g_fontSmoothing ? TRUE : FALSE;
    return TRUE;
  }
  if (action == SPI_SETFONTSMOOTHING) {
    g_fontSmoothing = param != 0;
    return TRUE;
  }
  return FALSE;
}

const char* platform::MissingFontPackage(LPCSTR faceName) {
  if (faceName == nullptr) return nullptr;
  const Substitute* substitute = FindSubstitute(faceName);
  if (substitute == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  return LoadFace(faceName) ? nullptr : substitute->package;
}

namespace platform {

// The tests' hook, declared for them in platform/testing/gdi_text_hooks.h.
void RegisterBoxTestFace(const std::string& faceName) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_boxFaces.insert(faceName);
}

}  // namespace platform
