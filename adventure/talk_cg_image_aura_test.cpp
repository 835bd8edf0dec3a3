// The aura layer: the files beside its picture, the definition reader (sound and damaged files), the flame
// generator against hand-worked pixels, the outline's pulse, what is drawn with effects on and off, and a
// screenshot of flames behind a character.
#include "adventure/talk_cg_image_aura.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <set>
#include <vector>

#include "adventure/testing/effect_layer_fixture.h"
#include "base/testing/log_capture.h"

using namespace VuskGameSDK4th::GameLibrary;
using VuskGameSDK4th::Base::Math::CRandom;

namespace {

TEST(AuraNames, OutlineAndDefinitionLieBesideThePicture) {
  struct Case {
    const char* picture;
    const char* outline;
    const char* definition;
  } cases[] = {
      {"cg\\hero.bmp", "cg\\hero_ol.bmp", "cg\\hero.txt"},
      {"hero.bmp", "hero_ol.bmp", "hero.txt"},  // no folder: beside it, not at the root
      {"cg\\\\chara\\\\a.b.bmp", "cg\\chara\\a.b_ol.bmp", "cg\\chara\\a.b.txt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CTalkCgImageAura::OutlineName(c.picture), c.outline);
    EXPECT_EQ(CTalkCgImageAura::DefinitionName(c.picture), c.definition);
  }
}

// 4 x 4 pixels, scheme 0 (main red, fading green): the seed row's band and sparks, then one rise pass whose
// results are worked out by hand below.
TEST(AuraFlames, GeneratorSeedsABandAndRisesWithTheFadingMasks) {
  uint32_t px[4][4];
  for (auto& row : px)
    for (uint32_t& p : row) p = 0xFF000000u;
  for (uint32_t& p : px[1]) p = 0xFF008600u;  // green 0x86: the 0xF9 mask takes 6 off it
  for (uint32_t& p : px[3]) p = 0xFF40FF00u;  // red 0x40, green 0xFF: the 0xF2 mask takes 13 off the green
  CRandom random, replay;
  random.Seed(77);
  replay.Seed(77);
  // phase 128: sin (256) = 0, so the band starts at q = 1; intensity 128 makes it w - 2q = 2 long.
  GenerateFlames(reinterpret_cast<uint8_t*>(px), 16, 4, 4, 21, 128, 128, 0, random);

  const bool spark0 = replay.Get(3) == 0, spark3 = replay.Get(3) == 0;
  const uint32_t sparkColour = 0xFFFFFF00u;
  EXPECT_EQ(px[2][0], spark0 ? sparkColour : 0u);
  EXPECT_EQ(px[2][1], 0xFF808000u) << "band";
  EXPECT_EQ(px[2][2], 0xFF808000u);
  EXPECT_EQ(px[2][3], spark3 ? sparkColour : 0u);
  const uint32_t r0 = spark0 ? 255 : 0, r3 = spark3 ? 255 : 0;

  // Row 0 from rows 1 and 2: red (R(i,2) + three reds of row 1) / 4; green ((G(i,2) & 0xF2) + 0x86 +
  // (0x86 & 0xF9) + 0x86) / 4 = (128 + 134 + 128 + 134) / 4 = 131.
  EXPECT_EQ(px[0][1], 0xFF000000u | (128u / 4) << 16 | 131u << 8);
  EXPECT_EQ(px[0][2], 0xFF000000u | (128u / 4) << 16 | 131u << 8);
  // Row 1 from rows 2 and 3: red (0x40 + left + 128 + right) / 4; green ((0xFF & 0xF2) + left + (128 & 0xF9) +
  // right) / 4 with the seed row's greens (sparks 255, band 128).
  EXPECT_EQ(px[1][1], 0xFF000000u | ((64 + r0 + 128 + 128) / 4) << 16 | ((242 + r0 + 128 + 128) / 4) << 8);
  EXPECT_EQ(px[1][2], 0xFF000000u | ((64 + 128 + 128 + r3) / 4) << 16 | ((242 + 128 + 128 + r3) / 4) << 8);
  // Edges, the bottom row and the seed row's neighbours are never written by the rise.
  EXPECT_EQ(px[0][0], 0xFF000000u);
  EXPECT_EQ(px[0][3], 0xFF000000u);
  EXPECT_EQ(px[1][0], 0xFF008600u);
  for (uint32_t p : px[3]) EXPECT_EQ(p, 0xFF40FF00u);
}

TEST(AuraFlames, SchemesFourBitPixelsAndOtherFormats) {
  // Band colours per scheme on a 8 x 2 strip whose band covers the middle four columns (no rise: h = 2).
  const uint32_t bands[] = {0xFF808000u, 0xFF008080u, 0xFF008080u};
  for (int scheme = 0; scheme < 3; ++scheme) {
    uint32_t px[2][8] = {};
    CRandom random;
    random.Seed(1);
    GenerateFlames(reinterpret_cast<uint8_t*>(px), 32, 8, 2, 21, 128, 128, scheme, random);
    for (int x = 2; x < 6; ++x) EXPECT_EQ(px[0][x], bands[scheme]) << scheme;
    std::set<uint32_t> outside = {px[0][0], px[0][1], px[0][6], px[0][7]};
    const uint32_t sparks[] = {0xFFFFFF00u, 0xFF0080FFu, 0xFF00FFFFu};
    for (uint32_t p : outside) EXPECT_TRUE(p == 0u || p == sparks[scheme]) << std::hex << p;
  }
  // The band's length grows with the intensity: 8 - 2 x 2 = 4 columns at 128, half at 64, none at 0.
  for (auto [intensity, lit] : {std::pair{128, 4}, {64, 2}, {0, 0}}) {
    uint32_t px[2][8] = {};
    CRandom random;
    random.Seed(1);
    GenerateFlames(reinterpret_cast<uint8_t*>(px), 32, 8, 2, 21, 128, intensity, 0, random);
    int band = 0;
    for (uint32_t p : px[0]) band += p == 0xFF808000u;
    EXPECT_EQ(band, lit) << intensity;
  }
  // The largest phase is the same angle as its remainder by 512 (no overflow), and the largest intensity
  // lights from the band's start to the edge.
  {
    uint32_t a[2][800] = {}, b[2][800] = {};
    CRandom ra, rb;
    ra.Seed(2);
    rb.Seed(2);
    GenerateFlames(reinterpret_cast<uint8_t*>(a), 3200, 800, 2, 21, INT_MAX, INT_MAX, 0, ra);
    GenerateFlames(reinterpret_cast<uint8_t*>(b), 3200, 800, 2, 21, INT_MAX % 512, 1 << 20, 0, rb);
    EXPECT_EQ(std::memcmp(a, b, sizeof(a)), 0);
    EXPECT_EQ(a[0][799], 0xFF808000u);
  }

  // Four bits a channel: band (8, 8, 0) with alpha 15, and the average of the four without masks.
  uint16_t px4[4][4] = {};
  for (uint16_t& p : px4[3]) p = 0xF4F0;
  CRandom random;
  random.Seed(5);
  GenerateFlames(reinterpret_cast<uint8_t*>(px4), 8, 4, 4, 26, 128, 128, 0, random);
  EXPECT_EQ(px4[2][1], 0xF880);
  CRandom replay;
  replay.Seed(5);
  const unsigned left = replay.Get(3) == 0 ? 15 : 0;
  EXPECT_EQ(px4[1][1], 0xF000 | ((4 + left + 8 + 8) / 4) << 8 | ((15 + left + 8 + 8) / 4) << 4);

  // Another format or scheme, or a strip too low for a seed row: nothing written.
  uint32_t untouched[4][4];
  std::memset(untouched, 0x5A, sizeof(untouched));
  uint32_t copy[4][4];
  std::memcpy(copy, untouched, sizeof(copy));
  GenerateFlames(reinterpret_cast<uint8_t*>(untouched), 16, 4, 4, 22, 0, 128, 0, random);
  GenerateFlames(reinterpret_cast<uint8_t*>(untouched), 16, 4, 4, 21, 0, 128, 3, random);
  GenerateFlames(reinterpret_cast<uint8_t*>(untouched), 16, 4, 1, 21, 0, 128, 0, random);
  EXPECT_EQ(std::memcmp(untouched, copy, sizeof(copy)), 0);
}

// Rows of any width and content rise by the per-pixel rule, for every scheme: the rule worked out pixel by
// pixel here against the generator's rows (which it runs several pixels at a time).
TEST(AuraFlames, WideRowsRiseByThePerPixelRule) {
  const int shifts[3][2] = {{16, 8}, {0, 8}, {8, 0}};  // main, fading
  constexpr int w = 23, h = 6;
  for (int scheme = 0; scheme < 3; ++scheme) {
    CRandom fill;
    fill.Seed(static_cast<uint32_t>(scheme + 3));
    uint32_t px[h][w];
    for (auto& row : px)
      for (uint32_t& p : row) p = fill.Next();
    uint32_t before[h][w];
    std::memcpy(before, px, sizeof(px));
    CRandom random;
    random.Seed(9);
    GenerateFlames(reinterpret_cast<uint8_t*>(px), w * 4, w, h, 21, 300, 100, scheme, random);
    for (int x = 0; x < w; ++x) before[h - 2][x] = px[h - 2][x];  // the new seed row rises too
    const int mainShift = shifts[scheme][0], fadeShift = shifts[scheme][1];
    auto ch = [](uint32_t p, int shift) { return (p >> shift) & 0xFFu; };
    for (int j = 1; j <= h - 2; ++j)
      for (int i = 1; i <= w - 2; ++i) {
        const uint32_t d = before[j + 1][i], l = before[j][i - 1], c = before[j][i], r = before[j][i + 1];
        const uint32_t m = (ch(d, mainShift) + ch(l, mainShift) + ch(c, mainShift) + ch(r, mainShift)) >> 2;
        const uint32_t f =
            ((ch(d, fadeShift) & 0xF2u) + ch(l, fadeShift) + (ch(c, fadeShift) & 0xF9u) + ch(r, fadeShift)) >> 2;
        ASSERT_EQ(px[j - 1][i], 0xFF000000u | m << mainShift | f << fadeShift) << scheme << " at " << i << "," << j - 1;
      }
  }
}

// A strip filled opaque black and warmed up from its first lit row gives the very pixels of full passes,
// whatever the size, scheme and pixel width, until the flames reach the top.
TEST(AuraFlames, WarmUpFromTheFirstLitRowMatchesFullPasses) {
  struct Case {
    int width, height, format, scheme;
  };
  for (const Case c : {Case{9, 2, 21, 0}, Case{9, 3, 21, 1}, Case{13, 17, 21, 0}, Case{6, 40, 21, 2},
                       Case{31, 24, 26, 0}, Case{5, 11, 26, 2}}) {
    const bool wide = c.format == 21;
    const int pitch = c.width * (wide ? 4 : 2) + 12;  // a pitch wider than the row, as textures have
    std::vector<uint8_t> full(static_cast<size_t>(pitch) * c.height), fast;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        uint8_t* p = &full[static_cast<size_t>(y) * pitch + x * (wide ? 4 : 2)];
        if (wide) {
          const uint32_t black = 0xFF000000u;
          std::memcpy(p, &black, 4);
        } else {
          const uint16_t black = 0xF000;
          std::memcpy(p, &black, 2);
        }
      }
    fast = full;
    CRandom a, b;
    a.Seed(11);
    b.Seed(11);
    int lit = c.height;
    for (int generation = 1; generation <= c.height; ++generation) {
      GenerateFlames(full.data(), pitch, c.width, c.height, c.format, generation, 40, c.scheme, a);
      lit = GenerateFlames(fast.data(), pitch, c.width, c.height, c.format, generation, 40, c.scheme, b, lit);
      ASSERT_EQ(fast, full) << c.width << "x" << c.height << " format " << c.format << " generation " << generation;
    }
    EXPECT_EQ(lit, 0) << c.width << "x" << c.height;
  }
}

class AuraTest : public adventuretest::EffectLayerTest {
 protected:
  void SetUp() override {
    EffectLayerTest::SetUp();
    CAura::SetSharedToggle(false);
    // A character: a grey body 40 pixels wide, transparent around it (the alpha plane beside the picture).
    hero = Picture("cg/hero.bmp", 120, 100, [](int x, int) { return x >= 40 && x < 80 ? 0x808080u : 0x00FF00u; });
    std::string alpha;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 120; ++x) alpha += x >= 40 && x < 80 ? '\xFF' : '\0';
    dir.Write("cg/hero.alp", alpha);
    Picture("cg/hero_ol.bmp", 120, 100, [](int x, int) { return x == 39 || x == 80 ? 0x4040C0u : 0u; });
  }
  void Definition(const std::string& text) { dir.Write("cg/hero.txt", text); }
  std::unique_ptr<CTalkCgImageAura> Layer(int scheme = 0) {
    auto layer = std::make_unique<CTalkCgImageAura>();
    Adopt(*layer);
    EXPECT_TRUE(layer->Load(hero, scheme));
    layer->GetAura().GetRandom().Seed(3);
    layer->ShowNow();
    return layer;
  }
  std::vector<transitiontest::DrawnQuad> Drawn(const std::function<void()>& draw) {
    recorder->ClearCalls();
    device->BeginScene();
    draw();
    device->EndScene();
    return Quads(recorder);
  }

  std::string hero;
};

TEST_F(AuraTest, DefinitionPlacesStripsFromTheSecondLineOn) {
  Definition("aura of the hero\n#aura_pos\n// height, left, right\n120,40,200\n60 0 30\n##\n50 0 10\n");
  auto layer = Layer();
  const auto& strips = layer->GetAura().GetStrips();
  ASSERT_EQ(strips.size(), 2u);
  const CAura::Strip& s = strips.front();
  EXPECT_EQ(s.m_X, 40);
  EXPECT_EQ(s.m_Y, 0);
  EXPECT_EQ(s.m_Height, 120);
  EXPECT_EQ(s.m_Source.right, 160);
  EXPECT_EQ(s.m_Source.bottom, 120);
  // The warm-up: height / 2 generations, the intensity stopping at 40.
  EXPECT_EQ(s.m_Phase, 60);
  EXPECT_EQ(s.m_Intensity, 40);
  EXPECT_EQ(strips.back().m_Intensity, 31);
  const auto* texture = layer->GetAura().GetTexture(0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetSize().cx, 160);
  EXPECT_EQ(texture->GetSize().cy, 120);

  // Drawn four times, additively, 118 rows high at the layer position plus the strip's.
  layer->SetPos(100, 50);
  layer->Update();
  const auto quads = Drawn([&] { layer->Draw(); });
  int strip = 0;
  for (const auto& q : quads) {
    if (q.right - q.left != 160.0f) continue;
    ++strip;
    EXPECT_EQ(q.left, 140.0f);
    EXPECT_EQ(q.top, 50.0f);
    EXPECT_EQ(q.bottom, 168.0f);
    EXPECT_EQ(q.color, 0xFFFFFFFFu);
  }
  EXPECT_EQ(strip, 4);
  EXPECT_EQ(strips.front().m_Intensity, 41) << "one step a drawn frame";
  for (int i = 0; i < 200; ++i) {
    layer->Update();
    layer->Draw();
  }
  EXPECT_EQ(strips.front().m_Intensity, 128);
}

TEST_F(AuraTest, RefusedAndDamagedDefinitionsLoadAsFarAsTheyAreSound) {
  struct Case {
    const char* text;
    size_t strips;
    bool logged;
  } cases[] = {
      {"#aura_pos\n120 40 200\n", 0, true},              // "#aura_pos" must be the second line
      {"only one line\n", 0, true},                      // fewer than two lines
      {"title\n#aura_pos\n", 0, false},                  // no strips: flames of nothing
      {"title\n#aura_pos\n50 10\n40 0 20\n", 1, true},    // missing right: 0 - 10 wide, skipped
      {"title\n#aura_pos\n-5 0 20\n40 20 0\n99999 0 20\n40 0 99999\n2147483647 -2147483648 2147483647\n30 0 8\n",
       1, true},
      {"title\n#aura_pos\nabc def ghi\n30 x 8\n", 1, true},  // words read as 0: the second line is 30, 0, 8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Definition(c.text);
    enginetest::LogCapture log;
    auto layer = Layer();
    EXPECT_TRUE(layer->IsLoaded());
    EXPECT_EQ(layer->GetAura().GetStrips().size(), c.strips);
    EXPECT_EQ(!log.Lines().empty(), c.logged);
    for (int i = 0; i < 3; ++i) {
      layer->Update();
      layer->Draw();
    }
  }
  // More strips than a layer keeps: the first ones, and a line about the rest.
  std::string many = "title\n#aura_pos\n";
  for (int i = 0; i < 40; ++i) many += "10 0 4\n";
  Definition(many);
  enginetest::LogCapture log;
  auto layer = Layer();
  EXPECT_EQ(layer->GetAura().GetStrips().size(), static_cast<size_t>(CAura::kMaxStrips));
  EXPECT_FALSE(log.Lines().empty());
  // Ten thousand frames keep that count (drawn every fiftieth frame: sixty-four strip draws a frame on the
  // software device would make this the slowest test by far, and nothing but a load makes strips).
  for (int i = 0; i < 10000; ++i) {
    layer->Update();
    if (i % 50 == 0) Drawn([&] { layer->Draw(); });
  }
  EXPECT_EQ(layer->GetAura().GetStrips().size(), static_cast<size_t>(CAura::kMaxStrips));
}

TEST_F(AuraTest, MissingFilesTakeAwayOnlyWhatDependsOnThem) {
  Definition("title\n#aura_pos\n60 0 30\n");
  CTalkCgImageAura layer;
  Adopt(layer);
  EXPECT_FALSE(layer.Load(dir.Engine("cg/none.bmp"), 0)) << "no picture, no layer";
  std::filesystem::remove(dir.Path() / "cg/hero_ol.bmp");
  ASSERT_TRUE(layer.Load(hero, 0));
  EXPECT_FALSE(layer.GetOutline().IsValid());
  EXPECT_TRUE(layer.GetAura().GetStrips().empty()) << "the definition is read only with an outline";
  Picture("cg/hero_ol.bmp", 120, 100, 0x404040);
  std::filesystem::remove(dir.Path() / "cg/hero.txt");
  ASSERT_TRUE(layer.Load(hero, 0));
  EXPECT_TRUE(layer.GetOutline().IsValid());
  EXPECT_TRUE(layer.GetAura().GetStrips().empty());
  EXPECT_EQ(layer.GetType(), ITalkCgImageTaskBase::kTypeAura);
}

TEST_F(AuraTest, OutlinePulsesBetweenHalfAndFullEvery128Updates) {
  Definition("title\n#aura_pos\n");
  auto layer = Layer();
  std::vector<int> alphas;
  for (int i = 0; i < 256; ++i) {
    layer->Update();
    alphas.push_back(layer->GetOutline().GetAlpha());
  }
  EXPECT_EQ(*std::min_element(alphas.begin(), alphas.end()), 128);
  EXPECT_EQ(*std::max_element(alphas.begin(), alphas.end()), 255);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(alphas[i], alphas[i + 128]) << i;
  EXPECT_EQ(alphas[0], 192 + 3);  // phase 4: sin 4 steps x 64
  // Drawn additively with all four bytes the alpha, over the picture.
  const auto quads = Drawn([&] { layer->Draw(); });
  ASSERT_FALSE(quads.empty());
  const DWORD a = static_cast<DWORD>(alphas.back());
  EXPECT_EQ(quads.back().color, a << 24 | a << 16 | a << 8 | a);
}

TEST_F(AuraTest, OneLayerRegeneratesItsFlamesEverySecondFrame) {
  Definition("title\n#aura_pos\n40 0 60\n");
  auto layer = Layer();
  auto pixels = [&] {
    std::vector<uint32_t> out;
    auto* texture = layer->GetAura().GetTexture(0);
    texture->WriteLocked([&](uint8_t* bits, int32_t pitch) {
      for (int y = 0; y < 40; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(bits + pitch * y);
        out.insert(out.end(), row, row + 60);
      }
    });
    return out;
  };
  std::vector<bool> changed;
  auto last = pixels();
  for (int frame = 0; frame < 6; ++frame) {
    layer->Update();
    layer->Draw();
    layer->Draw();  // a second draw in the same frame generates nothing
    auto now = pixels();
    changed.push_back(now != last);
    last = now;
  }
  EXPECT_EQ(changed, (std::vector<bool>{true, false, true, false, true, false}));
  // After a device reset the flames start again from their warm-up.
  layer->Restore();
  EXPECT_EQ(layer->GetAura().GetStrips().front().m_Intensity, 21);
}

TEST_F(AuraTest, EffectsOffDrawThePictureAloneButTheThumbnailShowsAll) {
  Definition("title\n#aura_pos\n60 0 30\n60 90 120\n");
  auto layer = Layer();
  layer->Update();
  EXPECT_EQ(Drawn([&] { layer->Draw(); }).size(), 2u * 4 + 1 + 1) << "two strips four times, picture, outline";
  SetEffects(false);
  EXPECT_EQ(Drawn([&] { layer->Draw(); }).size(), 1u);
  EXPECT_EQ(Drawn([&] { layer->DrawSmall(); }).size(), 2u * 4 + 1 + 1);
}

TEST_F(AuraTest, ScreenshotShowsFlamesBehindTheCharacterAndTheGlowOverIt) {
  Definition("hero\n#aura_pos\n100 0 40\n100 80 120\n");
  auto layer = Layer();
  layer->SetPos(340, 250);
  std::vector<uint32_t> screen;
  for (int i = 0; i < 130; ++i) {
    layer->Update();
    screen = Frame([&] { layer->Draw(); });
  }
  WriteScreenshot("aura", screen);
  // Flames in scheme 0 are red and yellow, no blue; most of each strip's lower part is lit.
  int lit = 0, blue = 0;
  for (int y = 250 + 50; y < 250 + 98; ++y)
    for (int x = 340; x < 379; ++x) {  // the outline's edge at 379 is blue
      const uint32_t p = At(screen, x, y);
      lit += (p >> 16) > 0x40;
      blue += (p & 0xFF) != 0;
    }
  EXPECT_GT(lit, 39 * 48 / 4);
  EXPECT_EQ(blue, 0);
  // The body is the picture's grey, the outline's blue added at its edges; nothing above the layer.
  EXPECT_EQ(At(screen, 360 + 40, 300), 0x808080u);
  EXPECT_NE(At(screen, 340 + 39, 300) & 0xFF, 0u);
  EXPECT_EQ(At(screen, 400, 240), 0u);
  // The flames rise: the strip's upper rows are dimmer than its lower ones.
  auto sum = [&](int y0, int y1) {
    int s = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = 420; x < 460; ++x) s += static_cast<int>(At(screen, x, y) >> 16);
    return s;
  };
  EXPECT_LT(sum(250, 260), sum(330, 340));
}

}  // namespace
