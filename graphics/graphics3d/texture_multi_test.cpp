#include "graphics/graphics3d/texture_multi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/math/matrix.h"
#include "base/testing/temp_folder.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/d3d_texture.h"
#include "graphics/graphics3d/testing/graphics3d_fixture.h"
#include "graphics/graphics3d/texture_single.h"
#include "graphics/graphics3d/texture_single_in_d3d_wrapper_non_owner.h"

namespace graphics3dtest {
namespace {

namespace math = VuskGameSDK4th::Base::Math;

// Every pixel different, so a seam, a shift or a doubled row shows.
uint32_t PicturePixel(int x, int y) {
  return static_cast<uint32_t>((x * 7) & 0xFF) << 16 | static_cast<uint32_t>((y * 5) & 0xFF) << 8 |
         static_cast<uint32_t>((x + y) & 0xFF);
}

class TextureTest : public Graphics3DTest {
 protected:
  std::string WritePicture(const std::string& name, int w, int h, const std::string& alpha = "") {
    enginetest::BmpPicture picture;
    picture.width = w;
    picture.height = h;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) picture.pixels.push_back(PicturePixel(x, y));
    }
    dir.Write(name + ".bmp", enginetest::BuildBmp(picture));
    if (!alpha.empty()) dir.Write(name + ".alp", alpha);
    return dir.Engine(name + ".bmp");
  }
  // The back buffer's pixel, read through a lock.
  uint32_t Screen(g3d::CD3DDevice* device, int x, int y) {
    g3d::CD3DSurface back;
    if (!back.Attach(device->GetBackBuffer())) return 0xDEADBEEF;
    return back.GetPixel(x, y) & 0xFFFFFF;
  }
  enginetest::TempFolder dir;
};

TEST_F(TextureTest, PictureAboveTheMaximumIsTiledAndDrawsSeamlessly) {
  platform::GetProfile().maxTextureWidth = 64;
  platform::GetProfile().maxTextureHeight = 64;
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CTextureMulti texture;
  ASSERT_TRUE(texture.Load(WritePicture("big", 150, 100).c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  // 150 with a maximum of 64: 64, 64, 32 (one power of two would waste too much); 100: 64, 32, 32.
  EXPECT_EQ(texture.GetTileCount().cx, 3);
  EXPECT_EQ(texture.GetTileCount().cy, 3);
  EXPECT_EQ(texture.GetTileSize(2, 0).cx, 32);
  EXPECT_EQ(texture.GetTextureSize().cx, 160);
  EXPECT_EQ(texture.GetTextureSize().cy, 128);
  EXPECT_EQ(texture.GetSize().cx, 150);
  // Edge repetition inside the partial tile: column 22 of the last tile column repeats column 21.
  EXPECT_EQ(texture.GetTile(2, 0)->GetPixel(22, 0) & 0xFFFFFF, PicturePixel(149, 0));
  EXPECT_EQ(texture.GetTile(2, 0)->GetPixel(23, 0), 0u);

  ASSERT_TRUE(device->ClearTarget(0));
  ASSERT_TRUE(device->BeginScene());
  EXPECT_TRUE(texture.Draw(10.0f, 20.0f, 0xFFFFFFFF));
  ASSERT_TRUE(device->EndScene());
  for (int y = 0; y < 100; y += 3) {
    for (int x = 0; x < 150; ++x) ASSERT_EQ(Screen(device, 10 + x, 20 + y), PicturePixel(x, y)) << x << "," << y;
  }
  EXPECT_EQ(Screen(device, 160, 20), 0u);
  EXPECT_EQ(Screen(device, 9, 20), 0u);
}

// Every texel of every tile of a 150 x 100 picture: the piece, its last column and row repeated once (not with
// the square rule), and transparent black everywhere else, the corner past both repeats included.
void ExpectPieceRepeatedEdgeAndTransparentBlackElsewhere(const g3d::CTextureMulti& texture, bool square) {
  int partial = 0;
  for (int row = 0, y0 = 0; row < texture.GetTileCount().cy; y0 += texture.GetTileTextureSize(0, row).cy, ++row) {
    for (int col = 0, x0 = 0; col < texture.GetTileCount().cx; x0 += texture.GetTileTextureSize(col, 0).cx, ++col) {
      g3d::CD3DTexture* tile = texture.GetTile(col, row);
      const SIZE t = tile->GetTextureSize();
      const int pw = std::min<int>(t.cx, 150 - x0), ph = std::min<int>(t.cy, 100 - y0);
      partial += pw < t.cx || ph < t.cy;
      for (int y = 0; y < t.cy; ++y) {
        for (int x = 0; x < t.cx; ++x) {
          const uint32_t got = tile->GetPixel(x, y);
          int px = -1, py = -1;  // the picture's pixel the texel holds, or none: transparent black
          if (x < pw && y < ph) {
            px = x0 + x, py = y0 + y;
          } else if (!square && x == pw && y < ph) {
            px = x0 + pw - 1, py = y0 + y;
          } else if (!square && y == ph && x < pw) {
            px = x0 + x, py = y0 + ph - 1;
          }
          if (px < 0) {
            ASSERT_EQ(got, 0u) << "tile " << col << "," << row << " texel " << x << "," << y;
          } else {
            ASSERT_EQ(got & 0xFFFFFF, PicturePixel(px, py)) << "tile " << col << "," << row << " texel " << x << "," << y;
          }
        }
      }
    }
  }
  EXPECT_GT(partial, 0);
}

TEST_F(TextureTest, EveryTileHoldsItsPieceItsRepeatedEdgeAndTransparentBlackElsewhere) {
  platform::GetProfile().maxTextureWidth = 64;
  platform::GetProfile().maxTextureHeight = 64;
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CTextureMulti texture;
  ASSERT_TRUE(texture.Load(WritePicture("grid", 150, 100).c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ExpectPieceRepeatedEdgeAndTransparentBlackElsewhere(texture, false);
}

TEST_F(TextureTest, EverySquareTileHoldsItsPieceAndTransparentBlackElsewhere) {
  platform::GetProfile().squareTexturesOnly = true;
  platform::GetProfile().maxTextureWidth = 64;
  platform::GetProfile().maxTextureHeight = 64;
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CTextureMulti texture;
  ASSERT_TRUE(texture.Load(WritePicture("grid", 150, 100).c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ExpectPieceRepeatedEdgeAndTransparentBlackElsewhere(texture, true);
}

// A maximum between two powers of two admits only the lower one; tiles cut to the maximum itself could not
// be created and the whole picture would fail to load.
TEST_F(TextureTest, PictureLoadsUnderAMaximumThatIsNoPowerOfTwo) {
  platform::GetProfile().maxTextureWidth = 100;
  platform::GetProfile().maxTextureHeight = 100;
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CTextureMulti texture;
  ASSERT_TRUE(texture.Load(WritePicture("odd", 150, 40).c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(texture.GetTileCount().cx, 3);  // 64, 64, 32
  EXPECT_EQ(texture.GetTileSize(0, 0).cx, 64);
  EXPECT_EQ(texture.GetPixel(149, 39) & 0xFFFFFF, PicturePixel(149, 39));
}

// A device that takes square textures only: every texture and tile is square, the larger side deciding, and
// the picture still reads back whole.
TEST_F(TextureTest, SquareOnlyDevicesGetSquareTexturesAndTiles) {
  platform::GetProfile().squareTexturesOnly = true;
  platform::GetProfile().maxTextureWidth = 64;
  platform::GetProfile().maxTextureHeight = 64;
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CD3DTexture single;
  ASSERT_TRUE(single.Create(40, 10, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(single.GetTextureSize().cx, 64);
  EXPECT_EQ(single.GetTextureSize().cy, 64);

  g3d::CTextureMulti texture;
  ASSERT_TRUE(texture.Load(WritePicture("wide", 150, 40).c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  for (int row = 0; row < texture.GetTileCount().cy; ++row)
    for (int column = 0; column < texture.GetTileCount().cx; ++column) {
      const SIZE size = texture.GetTileTextureSize(column, row);
      EXPECT_EQ(size.cx, size.cy) << column << "," << row;
    }
  for (int x : {0, 63, 64, 149}) EXPECT_EQ(texture.GetPixel(x, 39) & 0xFFFFFF, PicturePixel(x, 39)) << x;
}

// Where the device refuses the 32-bit formats, a tiled texture falls back to A4R4G4B4 as a single one does,
// whether it is made empty or loaded from a picture.
TEST_F(TextureTest, TiledTexturesFallBackToA4R4G4B4) {
  platform::GetProfile().maxTextureWidth = 64;
  platform::GetProfile().maxTextureHeight = 64;
  platform::GetProfile().refusedTextureFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CTextureMulti made;
  ASSERT_TRUE(made.Create(150, 40, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  g3d::CTextureMulti loaded;
  ASSERT_TRUE(loaded.Load(WritePicture("fallback", 150, 40).c_str(), D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, false));
  for (g3d::CTextureMulti* texture : {&made, &loaded}) {
    ASSERT_GT(texture->GetTileCount().cx, 1);
    for (int column = 0; column < texture->GetTileCount().cx; ++column)
      EXPECT_EQ(texture->GetTile(column, 0)->GetFormat(), static_cast<int32_t>(D3DFMT_A4R4G4B4)) << column;
  }
  // Four bits a channel: the picture comes back to within the lost low bits.
  const uint32_t got = loaded.GetPixel(100, 20), want = PicturePixel(100, 20);
  for (int shift : {0, 8, 16}) EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), static_cast<int>(want >> shift & 0xFF), 17);
}

TEST_F(TextureTest, RectIsMappedLinearlyAcrossTileBorders) {
  platform::GetProfile().maxTextureWidth = 32;
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CTextureMulti texture;
  ASSERT_TRUE(texture.Load(WritePicture("strip", 100, 10).c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_GT(texture.GetTileCount().cx, 2);
  ASSERT_TRUE(device->ClearTarget(0));
  ASSERT_TRUE(device->BeginScene());
  // Source x 20..60 (across the border at 32) doubled onto x 0..80.
  EXPECT_TRUE(texture.DrawRect({0, 0, 80, 20}, {20, 0, 60, 10}, 0xFFFFFFFF));
  ASSERT_TRUE(device->EndScene());
  for (int x = 0; x < 80; ++x) ASSERT_EQ(Screen(device, x, 4), PicturePixel(20 + x / 2, 2)) << x;
  EXPECT_EQ(Screen(device, 80, 4), 0u);
  // A source wholly outside the picture draws nothing and succeeds.
  EXPECT_TRUE(texture.DrawRect({0, 0, 80, 20}, {200, 0, 260, 10}, 0xFFFFFFFF));
}

TEST_F(TextureTest, CopiesBetweenDifferentlyTiledTexturesAndKeyPrecision) {
  platform::GetProfile().maxTextureWidth = 32;
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CTextureMulti tiled;
  ASSERT_TRUE(tiled.Load(WritePicture("src", 70, 12).c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  // Source x 20..50 crosses the tile border at 32; the single tile receives it whole.
  g3d::CTextureSingle single;
  ASSERT_TRUE(single.Create(30, 12, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(single.CopyFromTexture(&tiled, 0, 0, 20, 0, 30, 12));
  for (int x = 0; x < 30; ++x) EXPECT_EQ(single.GetPixel(x, 11) & 0xFFFFFF, PicturePixel(20 + x, 11)) << x;

  EXPECT_EQ(single.GetColorKey(), 0xFF00FF00u);
  g3d::CTextureSingle low;
  ASSERT_TRUE(low.Create(4, 4, D3DFMT_R5G6B5, D3DPOOL_MANAGED, false));
  EXPECT_EQ(low.GetColorKey(), 0x0000FC00u);
}

TEST_F(TextureTest, EachBlendFamilyGivesItsResult) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CTextureSingle texture;
  ASSERT_TRUE(texture.Create(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  // Source: colour (0x80, 0x40, 0xC0) at alpha 0x80.
  ASSERT_TRUE(texture.GetTile(0, 0)->Fill(0x808040C0));
  struct Case {
    const char* name;
    bool (g3d::ITexture::*draw)(float, float, DWORD);
    uint32_t expected;  // over a screen of (0x60, 0x60, 0x60)
    int tolerance;
  } cases[] = {
      // s * a + d * (1 - a)
      {"Draw", &g3d::ITexture::Draw, 0x705090, 2},
      // d + s * s, saturated
      {"DrawAdd", &g3d::ITexture::DrawAdd, 0xA070F1, 2},
      // max(0, d - s * s)
      {"DrawSub", &g3d::ITexture::DrawSub, 0x205000, 2},
      // s * a, the screen discarded
      {"DrawAlphaAdd", &g3d::ITexture::DrawAlphaAdd, 0x402060, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(device->ClearTarget(0xFF606060));
    ASSERT_TRUE(device->BeginScene());
    EXPECT_TRUE((texture.*c.draw)(100.0f, 100.0f, 0xFFFFFFFF));
    ASSERT_TRUE(device->EndScene());
    const uint32_t got = Screen(device, 101, 101);
    for (int shift : {16, 8, 0}) {
      EXPECT_NEAR(static_cast<int>(got >> shift & 0xFF), static_cast<int>(c.expected >> shift & 0xFF), c.tolerance)
          << std::hex << got;
    }
    EXPECT_EQ(Screen(device, 99, 101), 0x606060u);  // outside the quad the screen stays
  }
}

TEST_F(TextureTest, ClipIsCutToTheTargetAndEmptyClipDrawsNothing) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CTextureSingle texture;
  ASSERT_TRUE(texture.Create(64, 64, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(texture.GetTile(0, 0)->Fill(0xFFFFFFFF));
  const g3d::CD3DViewport before = device->GetViewport();
  ASSERT_TRUE(device->ClearTarget(0));
  ASSERT_TRUE(device->BeginScene());
  // Reaching off the left and top of the target: only the part on it counts.
  EXPECT_TRUE(texture.DrawClip(0.0f, 0.0f, RECT{-100, -100, 20, 30}, 0xFFFFFFFF));
  // Inverted and off-target clips draw nothing at all (never unclipped).
  EXPECT_TRUE(texture.DrawClip(100.0f, 100.0f, RECT{150, 150, 120, 120}, 0xFFFFFFFF));
  EXPECT_TRUE(texture.DrawClip(100.0f, 100.0f, RECT{900, 0, 1000, 100}, 0xFFFFFFFF));
  ASSERT_TRUE(device->EndScene());
  const g3d::CD3DViewport after = device->GetViewport();
  EXPECT_EQ(after.X, before.X);
  EXPECT_EQ(after.Width, before.Width);
  EXPECT_EQ(after.Height, before.Height);
  EXPECT_EQ(Screen(device, 19, 29), 0xFFFFFFu);
  EXPECT_EQ(Screen(device, 20, 10), 0u);
  EXPECT_EQ(Screen(device, 10, 30), 0u);
  EXPECT_EQ(Screen(device, 130, 130), 0u);
}

TEST_F(TextureTest, QuadTiltedBehindTheEyeIsSkipped) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CTextureSingle texture;
  ASSERT_TRUE(texture.Create(200, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(texture.GetTile(0, 0)->Fill(0xFFFFFFFF));
  // Turned almost edge-on about the vertical axis, a strip placed at x 600..800 has its right end past the
  // eye (7 x 100 in front of the picture) and its left end in front of it: projected as it is, the strip
  // would be smeared mirrored across the top left of the screen.
  const float c = std::cos(1.5f), s = std::sin(1.5f);
  const math::CMatrix turn(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
  ASSERT_TRUE(device->ClearTarget(0));
  ASSERT_TRUE(device->BeginScene());
  EXPECT_TRUE(texture.DrawTransform(&turn, 600.0f, 0.0f, 0xFFFFFFFF));
  ASSERT_TRUE(device->EndScene());
  for (int y = 0; y < 40; y += 3) {
    for (int x = 0; x < 800; x += 5) ASSERT_EQ(Screen(device, x, y), 0u) << x << "," << y;
  }
  // A small tilt of the same strip still draws.
  const float c2 = std::cos(0.2f), s2 = std::sin(0.2f);
  const math::CMatrix small(c2, 0, -s2, 0, 0, 1, 0, 0, s2, 0, c2, 0, 0, 0, 0, 1);
  ASSERT_TRUE(device->BeginScene());
  EXPECT_TRUE(texture.DrawTransform(&small, 300.0f, 0.0f, 0xFFFFFFFF));
  ASSERT_TRUE(device->EndScene());
  int lit = 0;
  for (int x = 0; x < 800; ++x) lit += Screen(device, x, 4) == 0xFFFFFFu ? 1 : 0;
  EXPECT_GT(lit, 150);
}

TEST_F(TextureTest, DefaultPoolSingleTextureSurvivesAReset) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CTextureSingle texture;
  ASSERT_TRUE(texture.Load(WritePicture("one", 20, 10).c_str(), D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false));
  EXPECT_EQ(texture.GetPool(), D3DPOOL_DEFAULT);
  ASSERT_TRUE(device->RestoreDevice());
  ASSERT_TRUE(texture.IsValid());
  ASSERT_TRUE(device->ClearTarget(0));
  ASSERT_TRUE(device->BeginScene());
  EXPECT_TRUE(texture.Draw(0.0f, 0.0f, 0xFFFFFFFF));
  ASSERT_TRUE(device->EndScene());
  EXPECT_EQ(Screen(device, 19, 9), PicturePixel(19, 9));
}

TEST_F(TextureTest, TiledTextureRebuildsFromItsFileAfterAReset) {
  platform::GetProfile().maxTextureWidth = 32;
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CTextureMulti texture;
  ASSERT_TRUE(texture.Load(WritePicture("re", 70, 20).c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  texture.Clear(0);  // a rebuild must read the file again, not keep what the tiles held
  ASSERT_TRUE(device->RestoreDevice());
  ASSERT_TRUE(texture.IsValid());
  EXPECT_EQ(texture.GetPixel(69, 19) & 0xFFFFFF, PicturePixel(69, 19));
  texture.Unload();
  EXPECT_FALSE(texture.IsValid());
  ASSERT_TRUE(device->RestoreDevice());
  EXPECT_FALSE(texture.IsValid());
  texture.Reload();
  EXPECT_EQ(texture.GetPixel(40, 3) & 0xFFFFFF, PicturePixel(40, 3));
}

// Every tile of a tiled picture nothing wrote to (copies out of it only read it) survives a reset without
// its file being read, and holds what a reload gives (edge repetition and key plane included); one written
// tile sends the whole picture back to its file, as does a key plane changed since the load.
TEST_F(TextureTest, TiledPictureKeepsItsTilesAcrossAResetOnlyAsLoaded) {
  platform::GetProfile().maxTextureWidth = 32;
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  const std::string kept = WritePicture("kept", 70, 20, std::string(1400, '\x80'));
  const std::string same = WritePicture("same", 70, 20, std::string(1400, '\x80'));
  g3d::CTextureMulti texture, reloaded;
  for (g3d::CTextureMulti* t : {&texture, &reloaded}) {
    t->SetColorKey(0xFF000000 | PicturePixel(3, 0));
    ASSERT_TRUE(t->Load((t == &texture ? kept : same).c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, true));
  }
  ASSERT_EQ(texture.GetTileCount().cx, 3);
  // Copies out of the picture, whichever way, only read its tiles: it is still kept.
  g3d::CTextureMulti copy;
  ASSERT_TRUE(copy.Create(70, 20, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(copy.CopyFromTexture(&texture, 0, 0, 0, 0, 70, 20));
  ASSERT_TRUE(copy.CopyFromD3DTexture(texture.GetTile(1, 0), 0, 0, 0, 0, 32, 20));
  g3d::CD3DSurface surface;
  ASSERT_TRUE(surface.Create(32, 20, D3DFMT_A8R8G8B8));
  ASSERT_TRUE(surface.CopyFromTexture(texture.GetTile(2, 0), 0, 0, 0, 0, 32, 20));
  reloaded.GetTile(2, 0)->Lock();  // one tile's lock, however harmless, rebuilds the whole picture
  reloaded.GetTile(2, 0)->Unlock();
  IDirect3DTexture8* tile = texture.GetTile(1, 0)->GetD3DTexture();
  tile->AddRef();  // so that a rebuilt tile cannot come back at the same address
  std::filesystem::remove(dir.Path() / "kept.bmp");
  ASSERT_TRUE(device->RestoreDevice());
  ASSERT_TRUE(texture.IsValid());
  ASSERT_TRUE(reloaded.IsValid());
  EXPECT_EQ(texture.GetTile(1, 0)->GetD3DTexture(), tile);
  tile->Release();
  for (int column = 0; column < 3; ++column) {
    const g3d::CD3DTexture* a = texture.GetTile(column, 0);
    const g3d::CD3DTexture* b = reloaded.GetTile(column, 0);
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        ASSERT_EQ(const_cast<g3d::CD3DTexture*>(a)->GetPixel(x, y), const_cast<g3d::CD3DTexture*>(b)->GetPixel(x, y))
            << column << ": " << x << "," << y;
  }
  EXPECT_EQ(texture.GetPixel(3, 0) >> 24, 0u) << "the key colour is cut";

  // The file is back with other pixels: a written tile, or a new key plane, reads it again.
  WritePicture("kept", 70, 20);
  ASSERT_TRUE(texture.Load(kept.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, true));
  texture.SetColorKey(0xFF000000 | PicturePixel(4, 0));
  ASSERT_TRUE(device->RestoreDevice());
  EXPECT_EQ(texture.GetPixel(3, 0) >> 24, 0x80u);  // no longer the key: the alpha plane's value
  EXPECT_EQ(texture.GetPixel(4, 0) >> 24, 0u);
  ASSERT_TRUE(texture.FillRect(0xFF123456, {40, 0, 41, 1}));
  ASSERT_TRUE(device->RestoreDevice());
  EXPECT_EQ(texture.GetPixel(40, 0) & 0xFFFFFF, PicturePixel(40, 0));
}

TEST_F(TextureTest, WrapperLendsTheInterfaceWithoutOwning) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DTexture owned;
  ASSERT_TRUE(owned.Create(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  {
    g3d::CTextureSingleInD3DWrapperNonOwner wrapper;
    EXPECT_FALSE(wrapper.IsValid());
    EXPECT_FALSE(wrapper.Draw(0.0f, 0.0f, 0xFFFFFFFF));
    wrapper.Attach(&owned);
    EXPECT_TRUE(wrapper.IsValid());
    EXPECT_EQ(wrapper.GetTile(5, 7), &owned);
  }
  EXPECT_TRUE(owned.IsValid());
}

}  // namespace
}  // namespace graphics3dtest
