#include "platform/sdl/box_text.h"

#include <cstdint>
#include <vector>

namespace platform::sdl {
namespace {

struct Glyph {
  size_t begin = 0, end = 0;  // its bytes
  uint32_t code = 0;
};

std::vector<Glyph> Decode(const std::string& s) {
  std::vector<Glyph> glyphs;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
    if (i + n > s.size()) n = 1;
    uint32_t code = n == 1 ? c : c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) code = (code << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    glyphs.push_back({i, i + n, code});
    i += n;
  }
  return glyphs;
}

// Full-width: the East Asian scripts and forms from U+1100 on, half-width katakana and the like apart.
size_t Columns(uint32_t code) { return code >= 0x1100 && !(code >= 0xFF61 && code <= 0xFFDC) ? 2 : 1; }

bool IsWide(uint32_t code) { return Columns(code) == 2; }

// Characters a line never starts with.
bool ClosesAPhrase(uint32_t code) {
  static constexpr uint32_t kClosing[] = {0x3001, 0x3002, 0xFF0C, 0xFF0E, 0x300D, 0x300F, 0xFF09, 0x3011,
                                          0xFF3D, 0xFF01, 0xFF1F, 0x30FC, 0x3005, 0x3063, 0x30C3, 0x3083,
                                          0x3085, 0x3087, 0x30E3, 0x30E5, 0x30E7, 0x3041, 0x3043, 0x3045,
                                          0x3047, 0x3049, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9};
  for (uint32_t c : kClosing)
    if (c == code) return true;
  return code == ')' || code == ']' || code == '.' || code == ',' || code == ':' || code == ';';
}

// Whether a line may break between glyphs `a` and `b` (b starts the next line).
bool MayBreakBetween(uint32_t a, uint32_t b) {
  if (ClosesAPhrase(b)) return false;
  return a == ' ' || a == '/' || a == '\\' || IsWide(a) || IsWide(b);
}

void WrapLine(const std::string& line, size_t columns, std::string& out) {
  const std::vector<Glyph> glyphs = Decode(line);
  size_t start = 0;  // the current line's first glyph
  while (start < glyphs.size()) {
    size_t width = 0, end = start, lastBreak = start;  // lastBreak: a glyph a line may start with
    while (end < glyphs.size() && width + Columns(glyphs[end].code) <= columns) {
      if (end > start && MayBreakBetween(glyphs[end - 1].code, glyphs[end].code)) lastBreak = end;
      width += Columns(glyphs[end].code);
      ++end;
    }
    if (end < glyphs.size() && MayBreakBetween(glyphs[end - 1].code, glyphs[end].code)) lastBreak = end;
    size_t cut = end == glyphs.size() ? end : lastBreak > start ? lastBreak : end;
    size_t last = cut;
    while (last > start && glyphs[last - 1].code == ' ' && cut < glyphs.size()) --last;  // spaces at a break
    if (last == start) last = cut;
    out.append(line, glyphs[start].begin, glyphs[last - 1].end - glyphs[start].begin);
    if (cut < glyphs.size()) out += '\n';
    while (cut < glyphs.size() && cut > start && glyphs[cut].code == ' ') ++cut;
    start = cut;
  }
}

}  // namespace

std::string WrapBoxText(const std::string& utf8, size_t columns) {
  if (columns < 2) columns = 2;  // room for one full-width character
  std::string out;
  size_t from = 0;
  while (true) {
    const size_t feed = utf8.find('\n', from);
    WrapLine(utf8.substr(from, feed == std::string::npos ? std::string::npos : feed - from), columns, out);
    if (feed == std::string::npos) break;
    out += '\n';
    from = feed + 1;
  }
  return out;
}

}  // namespace platform::sdl
