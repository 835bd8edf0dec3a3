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

// A mark drawn over the character before it (an accent, the kana voicing marks): it takes no column of its
// own, and a line never starts with it.
bool Combines(uint32_t code) { return (code >= 0x0300 && code <= 0x036F) || code == 0x3099 || code == 0x309A; }

// Full-width: the East Asian scripts and forms from U+1100 on, half-width katakana and the like apart.
size_t Columns(uint32_t code) {
  if (Combines(code)) return 0;
  return code >= 0x1100 && !(code >= 0xFF61 && code <= 0xFFDC) ? 2 : 1;
}

// A character a line may break beside as beside a Japanese one. Not the punctuation Latin text shares with
// it (’ in "don’t", … in "wait…"), which binds to the word it stands in.
bool IsWide(uint32_t code) { return Columns(code) == 2 && code != 0x2019 && code != 0x2026; }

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

// Whether a line may break before glyph `i` (the next line starting with it): `a` is the character before
// it, a mark that combines standing for the character it is drawn over.
bool MayBreakBefore(const std::vector<Glyph>& glyphs, size_t i) {
  const uint32_t b = glyphs[i].code;
  if (ClosesAPhrase(b) || Combines(b)) return false;
  size_t before = i - 1;
  while (before > 0 && Combines(glyphs[before].code)) --before;
  const uint32_t a = glyphs[before].code;
  return a == ' ' || a == '/' || a == '\\' || IsWide(a) || IsWide(b);
}

void WrapLine(const std::string& line, size_t columns, std::string& out) {
  const std::vector<Glyph> glyphs = Decode(line);
  size_t start = 0;  // the current line's first glyph
  while (start < glyphs.size()) {
    // A mark that combines takes no column: the line's end never falls before one.
    size_t width = 0, end = start, lastBreak = start;  // lastBreak: a glyph a line may start with
    while (end < glyphs.size() && width + Columns(glyphs[end].code) <= columns) {
      if (end > start && MayBreakBefore(glyphs, end)) lastBreak = end;
      width += Columns(glyphs[end].code);
      ++end;
    }
    if (end < glyphs.size() && MayBreakBefore(glyphs, end)) lastBreak = end;
    size_t cut = end == glyphs.size() ? end : lastBreak > start ? lastBreak : end;
    size_t last = cut;
    while (last > start && glyphs[last - 1].code == ' ' && cut < glyphs.size()) --last;  // spaces at a break
    if (last == start) last = cut;
    out.append(line, glyphs[start].begin, glyphs[last - 1].end - glyphs[start].begin);
    // The spaces at a break go; spaces that end the line make no line of their own.
    size_t next = cut;
    while (next < glyphs.size() && next > start && glyphs[next].code == ' ') ++next;
    if (next < glyphs.size()) out += '\n';
    start = next;
  }
}

}  // namespace

std::string WrapBoxText(const std::string& utf8, size_t columns) {
  if (columns < 2) columns = 2;  // room for one full-width character
  std::string out;
  size_t from = 0;
  while (true) {
    const size_t feed = utf8.find('\n', from);
    std::string line = utf8.substr(from, feed == std::string::npos ? std::string::npos : feed - from);
    // CR LF ends a line as LF does.
    if (feed != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    WrapLine(line, columns, out);
    if (feed == std::string::npos) break;
    out += '\n';
    from = feed + 1;
  }
  return out;
}

}  // namespace platform::sdl
