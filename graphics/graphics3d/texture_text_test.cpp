#include "graphics/graphics3d/texture_text.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/testing/graphics3d_fixture.h"
#include "graphics/graphics3d/texture_text_pool.h"
#include "platform/testing/gdi_text_hooks.h"

namespace graphics3dtest {
namespace {

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

// The box face (see platform/testing/gdi_text_hooks.h): "AB" at height 12 is 10 x 12, each glyph a full cell.
const std::string kBox = "texture text box face";

class TextureTextTest : public Graphics3DTest {
 protected:
  void SetUp() override {
    Graphics3DTest::SetUp();
    platform::RegisterBoxTestFace(kBox);
    font.SetFaceName(kBox);
  }
  uint32_t Screen(g3d::CD3DDevice* device, int x, int y) {
    g3d::CD3DSurface back;
    if (!back.Attach(device->GetBackBuffer())) return 0xDEADBEEF;
    return back.GetPixel(x, y) & 0xFFFFFF;
  }
  // A text of 10 characters 100 pixels wide at a height of 256: one 1024 x 256 tile, 1 MiB.
  static std::string MiB(char c) { return std::string(10, c); }
  g3d::CTextureText* GetLarge(g3d::CTextureTextPool& pool, char c) {
    g2d::CFont large(font);
    large.SetSize(256, 100);
    return pool.Get(MiB(c), large, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0xFFFFFFFF, 2, 2, 0xFF000000, 255);
  }
  g3d::CTextureText* GetSmall(g3d::CTextureTextPool& pool, const std::string& text) {
    return pool.Get(text, font, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0xFFFFFFFF, 2, 2, 0xFF000000, 255);
  }
  g2d::CFont font;
};

TEST_F(TextureTextTest, DrawsItsTextInTheFontColourWithCoverageAlpha) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CTextureText text;
  text.GetFont() = font;
  text.SetColor(0xFF20C040);
  ASSERT_TRUE(text.Create("AB", 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  EXPECT_EQ(text.GetSize().cx, 12);
  EXPECT_EQ(text.GetSize().cy, 14);
  EXPECT_EQ(text.GetEffectMargin().x, 2);
  EXPECT_EQ(text.GetText(), "AB");
  ASSERT_TRUE(device->ClearTarget(0xFF0000FF));
  ASSERT_TRUE(device->BeginScene());
  EXPECT_TRUE(text.Draw(100.0f, 50.0f, 0xFFFFFFFF));
  ASSERT_TRUE(device->EndScene());
  EXPECT_EQ(Screen(device, 101, 51), 0x20C040u);  // the text
  EXPECT_EQ(Screen(device, 100, 51), 0x000000u);  // its black outline
  EXPECT_EQ(Screen(device, 100, 50), 0x0000FFu);  // a corner the outline leaves clear
  EXPECT_EQ(Screen(device, 99, 51), 0x0000FFu);

  EXPECT_FALSE(text.Create("", 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  EXPECT_FALSE(text.IsValid());
  EXPECT_EQ(text.GetText(), "");
}

TEST_F(TextureTextTest, IsRenderedAgainAfterADeviceResetWithoutItsOwner) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CTextureText text;
  text.GetFont() = font;
  text.SetColor(0xFFFFFFFF);
  ASSERT_TRUE(text.Create("AB", 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  text.Clear(0);  // what only a new rendering brings back
  EXPECT_EQ(text.GetPixel(0, 0), 0u);
  platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
  ASSERT_TRUE(device->RestoreDevice());
  ASSERT_TRUE(text.IsValid());
  EXPECT_EQ(text.GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(text.GetPixel(9, 11) >> 24, 0u);  // the box glyph's open corner

  // While its owner has it unloaded, a reset leaves it alone; the owner's reload renders it.
  text.Unload();
  EXPECT_FALSE(text.IsValid());
  ASSERT_TRUE(device->RestoreDevice());
  EXPECT_FALSE(text.IsValid());
  text.Reload();
  ASSERT_TRUE(text.IsValid());
  EXPECT_EQ(text.GetPixel(0, 0), 0xFFFFFFFFu);
}

// A rendered text nothing wrote to keeps its tiles across a reset (no rendering again); a look changed
// since it was rendered shows after the reset, as rendering again would show it.
TEST_F(TextureTextTest, KeepsItsRenderingAcrossAResetUnlessItsLookChanged) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CTextureText text;
  text.GetFont() = font;
  text.SetColor(0xFFFFFFFF);
  ASSERT_TRUE(text.Create("AB", 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  IDirect3DTexture8* tile = text.GetTile(0, 0)->GetD3DTexture();
  tile->AddRef();  // so that a new rendering cannot come back at the same address
  platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
  ASSERT_TRUE(device->RestoreDevice());
  ASSERT_TRUE(text.IsValid());
  EXPECT_EQ(text.GetTile(0, 0)->GetD3DTexture(), tile);
  EXPECT_EQ(text.GetPixel(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(text.GetPixel(9, 11) >> 24, 0u);

  text.SetColor(0xFF20C040);
  ASSERT_TRUE(device->RestoreDevice());
  ASSERT_TRUE(text.IsValid());
  EXPECT_NE(text.GetTile(0, 0)->GetD3DTexture(), tile);
  EXPECT_EQ(text.GetPixel(0, 0), 0xFF20C040u);
  tile->Release();
}

TEST_F(TextureTextTest, PoolSharesCountsAndKeepsUnusedTextures) {
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CTextureTextPool pool;  // 256 MiB of texture memory: over-released textures are kept
  EXPECT_TRUE(pool.IsKeep());
  g3d::CTextureText* a = GetSmall(pool, "AB");
  ASSERT_NE(a, nullptr);
  // The font passed keeps its own black text colour: the colour argument (white) is what must match.
  EXPECT_EQ(GetSmall(pool, "AB"), a);
  EXPECT_EQ(pool.GetCount(a), 2);
  pool.Release(a);
  pool.Release(a);
  EXPECT_EQ(pool.GetCount(a), 0);  // unused, still cached
  EXPECT_EQ(GetSmall(pool, "AB"), a);
  EXPECT_EQ(pool.GetCount(a), 1);
  pool.Release(a);
  pool.Release(a);  // one release too many
  EXPECT_EQ(pool.GetCount(a), 0);
  EXPECT_EQ(pool.GetTotalBytes(), 16 * 16 * 4);
  g3d::CTextureText stranger;
  pool.Release(&stranger);  // not held: nothing changes
  EXPECT_EQ(pool.GetCount(a), 0);
  EXPECT_EQ(GetSmall(pool, ""), nullptr);
}

TEST_F(TextureTextTest, PoolWithoutKeepDeletesAnOverReleasedTexture) {
  platform::GetProfile().textureMemoryBytes = 0x4000000;  // 64 MiB
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CTextureTextPool pool;
  EXPECT_FALSE(pool.IsKeep());
  g3d::CTextureText* a = GetSmall(pool, "AB");
  pool.Release(a);
  EXPECT_EQ(pool.GetCount(a), 0);
  pool.Release(a);
  EXPECT_EQ(pool.GetCount(a), -1);
  EXPECT_EQ(pool.GetTotalBytes(), 0);
}

TEST_F(TextureTextTest, PoolGivesEveryDifferentParameterItsOwnTexture) {
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CTextureTextPool pool;
  auto get = [&](const g2d::CFont& f, int mode, int quality, D3DFORMAT format, D3DPOOL memory, uint32_t color,
                 int ox, int oy, uint32_t edge, int alpha) {
    return pool.Get("AB", f, mode, quality, format, memory, color, ox, oy, edge, alpha);
  };
  g3d::CTextureText* base = get(font, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0xFFFFFFFF, 2, 2, 0xFF000000, 255);
  ASSERT_NE(base, nullptr);
  g2d::CFont taller(font);
  taller.SetSize(14, 0);
  g2d::CFont spaced(font);
  spaced.SetLineSpacing(2);
  const std::vector<std::pair<const char*, std::function<g3d::CTextureText*()>>> variants = {
      {"colour", [&] { return get(font, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0xFFFF0000, 2, 2, 0xFF000000, 255); }},
      {"offset x", [&] { return get(font, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0xFFFFFFFF, 3, 2, 0xFF000000, 255); }},
      {"offset y", [&] { return get(font, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0xFFFFFFFF, 2, 3, 0xFF000000, 255); }},
      {"edge colour", [&] { return get(font, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0xFFFFFFFF, 2, 2, 0xFF0000FF, 255); }},
      {"edge alpha", [&] { return get(font, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0xFFFFFFFF, 2, 2, 0xFF000000, 128); }},
      {"mode", [&] { return get(font, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0xFFFFFFFF, 2, 2, 0xFF000000, 255); }},
      {"quality", [&] { return get(font, 1, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0xFFFFFFFF, 2, 2, 0xFF000000, 255); }},
      {"format", [&] { return get(font, 1, 0, D3DFMT_A4R4G4B4, D3DPOOL_MANAGED, 0xFFFFFFFF, 2, 2, 0xFF000000, 255); }},
      {"pool", [&] { return get(font, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, 0xFFFFFFFF, 2, 2, 0xFF000000, 255); }},
      {"font size", [&] { return get(taller, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0xFFFFFFFF, 2, 2, 0xFF000000, 255); }},
      {"line spacing", [&] { return get(spaced, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0xFFFFFFFF, 2, 2, 0xFF000000, 255); }},
  };
  for (const auto& [name, make] : variants) {
    g3d::CTextureText* other = make();
    ASSERT_NE(other, nullptr) << name;
    EXPECT_NE(other, base) << name;
    EXPECT_EQ(pool.GetCount(base), 1) << name;
  }
}

TEST_F(TextureTextTest, PoolSweepsTheLeastRecentlyUsedUnusedTexturesFromThreeMiB) {
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CTextureTextPool pool;
  g3d::CTextureText* a = GetLarge(pool, 'A');
  g3d::CTextureText* b = GetLarge(pool, 'B');
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(pool.GetTotalBytes(), 0x100000 * 2);
  pool.Release(a);
  pool.Release(b);
  ASSERT_EQ(GetLarge(pool, 'A'), a);  // used again: now the most recent
  pool.Release(a);
  g3d::CTextureText* c = GetLarge(pool, 'C');  // 3 MiB: the sweep starts from the front
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(pool.GetCount(b), -1);
  EXPECT_EQ(pool.GetCount(a), 0);
  EXPECT_EQ(pool.GetTotalBytes(), 0x100000 * 2);
  // Textures in use are never swept, whatever the total.
  g3d::CTextureText* d = GetLarge(pool, 'D');
  EXPECT_EQ(pool.GetCount(a), -1);
  g3d::CTextureText* e = GetLarge(pool, 'E');
  EXPECT_EQ(pool.GetCount(c), 1);
  EXPECT_EQ(pool.GetCount(d), 1);
  EXPECT_EQ(pool.GetCount(e), 1);
  EXPECT_EQ(pool.GetTotalBytes(), 0x100000 * 3);
}

}  // namespace
}  // namespace graphics3dtest
