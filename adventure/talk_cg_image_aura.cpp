#include "adventure/talk_cg_image_aura.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "base/file/script_reader.h"
#include "base/math/sin_table.h"

namespace VuskGameSDK4th::GameLibrary {

namespace g3d = Base::Graphics::Graphics3D;
using Base::Auxiliary::DebugPrint;

namespace {

constexpr int kFormatA8R8G8B8 = 21;
constexpr int kFormatA4R4G4B4 = 26;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
// The warm-up at load stops at this intensity; the drawn flames grow on to 128.
constexpr int kWarmUpIntensity = 40;
constexpr int kMaxIntensity = 128;

std::atomic<bool> g_sharedToggle{false};

// Where a scheme puts its colours: the bit shift of the main, fading and third channel, and the band and
// spark colours as (R, G, B).
struct Scheme {
  int main, fading, third;
  uint8_t band[3];
  uint8_t spark[3];
};
constexpr int kRed = 16, kGreen = 8, kBlue = 0;
constexpr Scheme kSchemes[3] = {
    {kRed, kGreen, kBlue, {128, 128, 0}, {255, 255, 0}},
    {kBlue, kGreen, kRed, {0, 128, 128}, {0, 128, 255}},
    {kGreen, kBlue, kRed, {0, 128, 128}, {0, 255, 255}},
};

uint32_t Argb(const uint8_t rgb[3]) {
  return 0xFF000000u | uint32_t{rgb[0]} << 16 | uint32_t{rgb[1]} << 8 | rgb[2];
}

// The same colour in A4R4G4B4: the top four bits of each channel, alpha 15.
uint16_t Argb4(const uint8_t rgb[3]) {
  return static_cast<uint16_t>(0xF000u | (rgb[0] >> 4) << 8 | (rgb[1] >> 4) << 4 | rgb[2] >> 4);
}

// A decimal as "%d" reads it: leading blanks, a sign, digits; 0 when there is none, held to the int range.
int ReadInt(const std::string& token) {
  errno = 0;
  const long long v = std::strtoll(token.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

template <class Pixel>
Pixel* Row(uint8_t* bits, int32_t pitch, int y) {
  return reinterpret_cast<Pixel*>(bits + static_cast<ptrdiff_t>(pitch) * y);
}

}  // namespace

namespace {

// The rise pass on 32-bit pixels for rows first..last (each writes the row above it), with the scheme's
// channels fixed at compile time. Four pixels at a time where the processor has the vector unit for it:
// a row written only reads the two rows below it, so the pixels of one row do not depend on each other.
template <int Main, int Fading>
void RiseWide(uint8_t* bits, int32_t pitch, int width, int first, int last) {
  for (int j = first; j <= last; ++j) {
    uint32_t* up = Row<uint32_t>(bits, pitch, j - 1);
    const uint32_t* mid = Row<uint32_t>(bits, pitch, j);
    const uint32_t* down = Row<uint32_t>(bits, pitch, j + 1);
    int i = 1;
#if defined(__SSE2__)
    const __m128i byte = _mm_set1_epi32(0xFF), downMask = _mm_set1_epi32(0xF2), midMask = _mm_set1_epi32(0xF9);
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (; i + 3 <= width - 2; i += 4) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(down + i));
      const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + i - 1));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + i));
      const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mid + i + 1));
      // The mean of the four neighbours' channel at `shift`, with the pixel below and the pixel itself
      // masked first (the fading channel cools as it rises).
      const auto mean = [&](int shift, __m128i downBits, __m128i midBits) {
        const __m128i count = _mm_cvtsi32_si128(shift);
        const auto channel = [&](__m128i p, __m128i bits) { return _mm_and_si128(_mm_srl_epi32(p, count), bits); };
        return _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(channel(d, downBits), channel(l, byte)),
                                            _mm_add_epi32(channel(c, midBits), channel(r, byte))),
                              2);
      };
      const __m128i m = mean(Main, byte, byte);
      const __m128i f = mean(Fading, downMask, midMask);
      const __m128i out = _mm_or_si128(alpha, _mm_or_si128(_mm_slli_epi32(m, Main), _mm_slli_epi32(f, Fading)));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(up + i), out);
    }
#endif
    for (; i <= width - 2; ++i) {
      auto ch = [](uint32_t p, int shift) { return (p >> shift) & 0xFFu; };
      const uint32_t m = (ch(down[i], Main) + ch(mid[i - 1], Main) + ch(mid[i], Main) + ch(mid[i + 1], Main)) >> 2;
      const uint32_t f = ((ch(down[i], Fading) & 0xF2u) + ch(mid[i - 1], Fading) + (ch(mid[i], Fading) & 0xF9u) +
                          ch(mid[i + 1], Fading)) >> 2;
      up[i] = 0xFF000000u | m << Main | f << Fading;
    }
  }
}

}  // namespace

int GenerateFlames(uint8_t* bits, int32_t pitch, int width, int height, int format, int phase, int intensity,
                   int scheme, Base::Math::CRandom& random, int firstLitRow) {
  if (bits == nullptr || width <= 0 || height < 2 || scheme < 0 || scheme > 2) return firstLitRow;
  if (format != kFormatA8R8G8B8 && format != kFormatA4R4G4B4) return firstLitRow;
  const Scheme& s = kSchemes[scheme];
  const bool wide = format == kFormatA8R8G8B8;

  // The seed row: a band about the middle that sways with the phase and grows with the intensity, and
  // sparks scattered beside it.
  const int q = width >> 2;
  // Any phase is an angle: it wraps as the table does, so the largest phases do not overflow.
  const int angle = static_cast<int>(static_cast<unsigned>(phase) + 128u);
  const int start = q + static_cast<int>((static_cast<int64_t>(Base::Math::GetSin(angle)) * q) >> 16);
  const int64_t length = (static_cast<int64_t>(width - 2 * q) * intensity) >> 7;
  const int seed = height - 2;
  for (int x = 0; x < width; ++x) {
    const bool band = x >= start && x < start + length;
    const bool spark = !band && random.Get(3) == 0;
    if (wide) {
      Row<uint32_t>(bits, pitch, seed)[x] = band ? Argb(s.band) : spark ? Argb(s.spark) : 0u;
    } else {
      Row<uint16_t>(bits, pitch, seed)[x] = band ? Argb4(s.band) : spark ? Argb4(s.spark) : uint16_t{0};
    }
  }

  // Rise: each pixel takes the average of the three below it and the one below those, so the picture
  // moves up one row a generation while blurring; the fading channel loses a little more each time. Row
  // j - 1 is written only after rows j and j + 1 were read for the last time, so one pass in place does.
  // Rows above the first lit one hold opaque black, which rises as opaque black: a row whose two source
  // rows are both above it keeps what it holds, so the pass starts at the first row that can change.
  const int lit = std::clamp(std::min(firstLitRow, seed), 0, seed);
  const int first = std::max(1, lit - 1);
  if (wide) {
    switch (scheme) {
      case 0: RiseWide<kRed, kGreen>(bits, pitch, width, first, height - 2); break;
      case 1: RiseWide<kBlue, kGreen>(bits, pitch, width, first, height - 2); break;
      default: RiseWide<kGreen, kBlue>(bits, pitch, width, first, height - 2); break;
    }
  } else {
    // Four bits a channel: the main shift 16/8/0 becomes 8/4/0.
    const int main4 = s.main / 2, fading4 = s.fading / 2;
    for (int j = first; j <= height - 2; ++j) {
      uint16_t* up = Row<uint16_t>(bits, pitch, j - 1);
      const uint16_t* mid = Row<uint16_t>(bits, pitch, j);
      const uint16_t* down = Row<uint16_t>(bits, pitch, j + 1);
      for (int i = 1; i <= width - 2; ++i) {
        auto ch = [](uint16_t p, int shift) { return (p >> shift) & 0xFu; };
        const unsigned m = (ch(down[i], main4) + ch(mid[i - 1], main4) + ch(mid[i], main4) + ch(mid[i + 1], main4)) >> 2;
        const unsigned f =
            (ch(down[i], fading4) + ch(mid[i - 1], fading4) + ch(mid[i], fading4) + ch(mid[i + 1], fading4)) >> 2;
        up[i] = static_cast<uint16_t>(0xF000u | m << main4 | f << fading4);
      }
    }
  }
  return std::max(0, first - 1);
}

// ---- CAura ------------------------------------------------------------------------------------------------

CAura::~CAura() { Release(); }

bool CAura::GetSharedToggle() { return g_sharedToggle.load(); }
void CAura::SetSharedToggle(bool on) { g_sharedToggle.store(on); }

g3d::CD3DTexture* CAura::GetTexture(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_Textures.size()) return nullptr;
  return m_Textures[static_cast<size_t>(index)].get();
}

int CAura::_Generate(g3d::CD3DTexture& texture, const Strip& strip, int scheme, int firstLitRow) {
  const SIZE size = texture.GetSize();
  const int format = texture.GetFormat();
  int lit = firstLitRow;
  texture.WriteLocked([&](uint8_t* bits, int32_t pitch) {
    lit = GenerateFlames(bits, pitch, size.cx, size.cy, format, strip.m_Phase, strip.m_Intensity, scheme, m_Random,
                         firstLitRow);
  });
  return lit;
}

bool CAura::Load(const std::string& definition, int scheme) {
  Release();
  m_Scheme = scheme;
  if (definition.empty()) return false;
  Base::File::CScriptReader reader;
  if (!reader.Open(definition.c_str())) return false;
  std::string tokens[3];
  if (!reader.ReadLine(3, tokens) || !reader.ReadLine(3, tokens) || tokens[0] != "#aura_pos") {
    DebugPrint("aura definition %s: no #aura_pos on the second line; no flames", definition.c_str());
    return false;
  }
  while (reader.ReadLine(3, tokens) && tokens[0] != "##") {
    const int line = reader.GetLineCount();
    if (static_cast<int>(m_Strips.size()) >= kMaxStrips) {
      DebugPrint("aura definition %s: more than %d strips; the rest are left out", definition.c_str(), kMaxStrips);
      break;
    }
    Strip strip;
    strip.m_Height = ReadInt(tokens[0]);
    strip.m_X = ReadInt(tokens[1]);
    strip.m_Right = ReadInt(tokens[2]);
    const int64_t width = static_cast<int64_t>(strip.m_Right) - strip.m_X;
    if (width <= 0 || width > kMaxStripSide || strip.m_Height <= 0 || strip.m_Height > kMaxStripSide) {
      DebugPrint("aura definition %s: line %d (height %d, from %d to %d) makes no strip; skipped", definition.c_str(),
                 line, strip.m_Height, strip.m_X, strip.m_Right);
      continue;
    }
    auto texture = std::make_unique<g3d::CD3DTexture>();
    if (!texture->Create(static_cast<int>(width), strip.m_Height, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)) {
      DebugPrint("aura definition %s: line %d: no texture for the strip; skipped", definition.c_str(), line);
      continue;
    }
    // All opaque black, so the warm-up's first generations only have the rows near the seed to move.
    int lit = texture->Fill(kOpaqueBlack) ? strip.m_Height : 0;
    strip.m_TextureIndex = static_cast<int>(m_Textures.size());
    strip.m_Source = {0, 0, static_cast<LONG>(width), strip.m_Height};
    for (int i = 0; i < strip.m_Height / 2; ++i) {
      strip.m_Phase = (strip.m_Phase + strip.m_PhaseStep) & 1023;
      strip.m_Intensity = std::min(strip.m_Intensity + 1, kWarmUpIntensity);
      lit = _Generate(*texture, strip, 0, lit);
    }
    m_Textures.push_back(std::move(texture));
    m_Strips.push_back(strip);
  }
  m_X = m_Y = 0;
  m_Definition = definition;
  return true;
}

void CAura::Release() {
  m_Textures.clear();
  m_Strips.clear();
  m_bStepped = false;
  m_X = m_Y = 0;
  m_Definition.clear();
}

void CAura::Reload() {
  const std::string definition = m_Definition;
  const int scheme = m_Scheme;
  Release();
  Load(definition, scheme);
}

void CAura::Draw() {
  const bool first = !m_bStepped;
  if (first) g_sharedToggle.store(!g_sharedToggle.load());
  m_bStepped = true;
  const bool regenerate = g_sharedToggle.load();
  for (Strip& strip : m_Strips) {
    g3d::CD3DTexture* texture = GetTexture(strip.m_TextureIndex);
    if (texture == nullptr) continue;
    if (first) {
      strip.m_Phase = (strip.m_Phase + strip.m_PhaseStep) & 1023;
      strip.m_Intensity = std::min(strip.m_Intensity + 1, kMaxIntensity);
      if (regenerate) _Generate(*texture, strip, m_Scheme);
    }
    const RECT& r = strip.m_Source;
    const float w = static_cast<float>(r.right - r.left), h = static_cast<float>(r.bottom - 2 - r.top);
    if (h <= 0) continue;
    const float x = static_cast<float>(static_cast<int64_t>(m_X) + strip.m_X);
    const float y = static_cast<float>(static_cast<int64_t>(m_Y) + strip.m_Y);
    const g3d::FRect src{static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.right),
                         static_cast<float>(r.bottom - 2)};
    for (int i = 0; i < 4; ++i) texture->DrawAddRect({x, y, x + w, y + h}, src, 0xFFFFFFFF);
  }
}

// ---- CAuraOutline -----------------------------------------------------------------------------------------

bool CAuraOutline::Load(const std::string& name) {
  m_Phase = 0;
  m_Alpha = 0;
  return m_Texture.Load(name.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
}

void CAuraOutline::Update() {
  if (!m_Texture.IsValid()) return;
  m_Phase = (m_Phase + 4) & 1023;
  m_Alpha = std::clamp(192 + static_cast<int>((static_cast<int64_t>(Base::Math::GetSin(m_Phase)) * 64) >> 16), 0, 255);
}

void CAuraOutline::Draw() {
  if (!m_Texture.IsValid()) return;
  const DWORD a = static_cast<DWORD>(m_Alpha);
  m_Texture.DrawAdd(static_cast<float>(m_X), static_cast<float>(m_Y), a << 24 | a << 16 | a << 8 | a);
}

// ---- CTalkCgImageAura -------------------------------------------------------------------------------------

CTalkCgImageAura::~CTalkCgImageAura() {
  m_Aura.Release();
  m_Outline.Release();
}

namespace {

// "<folder>\<name>", the name built from the picture's base name and extension. A picture without a folder
// keeps its derived files beside it rather than at the root.
template <class Build>
std::string Derived(const std::string& picture, Build build) {
  std::string folder, file, base, extension;
  Base::Auxiliary::SplitDirectory(picture, folder, file);
  Base::Auxiliary::SplitFileName(file, base, extension);
  const std::string name = build(base, extension);
  return Base::Auxiliary::CollapseBackslashes(folder.empty() ? name : folder + "\\" + name);
}

}  // namespace

std::string CTalkCgImageAura::OutlineName(const std::string& picture) {
  return Derived(picture, [](const std::string& base, const std::string& ext) { return base + "_ol." + ext; });
}

std::string CTalkCgImageAura::DefinitionName(const std::string& picture) {
  return Derived(picture, [](const std::string& base, const std::string&) { return base + ".txt"; });
}

bool CTalkCgImageAura::Load(const std::string& name, int scheme) {
  Release();
  if (!CTalkCgImage::Load(name)) return false;
  if (m_Outline.Load(OutlineName(name))) m_Aura.Load(DefinitionName(name), scheme);
  return true;
}

void CTalkCgImageAura::Release() {
  m_Aura.Release();
  m_Outline.Release();
  CTalkCgImage::Release();
}

void CTalkCgImageAura::Update() {
  CTalkCgImage::Update();
  const POINT p = GetPos();
  m_Outline.SetPos(p.x, p.y);
  m_Outline.Update();
  m_Aura.SetPos(p.x, p.y);
  m_Aura.ClearStepped();
}

void CTalkCgImageAura::Draw() {
  const bool effects = EffectsOn();
  if (effects) m_Aura.Draw();
  CTalkCgImage::Draw();
  if (effects) m_Outline.Draw();
}

bool CTalkCgImageAura::DrawSmall() {
  m_Aura.Draw();
  CTalkCgImage::DrawSmall();
  m_Outline.Draw();
  return true;
}

void CTalkCgImageAura::Restore() { m_Aura.Reload(); }

}  // namespace VuskGameSDK4th::GameLibrary
