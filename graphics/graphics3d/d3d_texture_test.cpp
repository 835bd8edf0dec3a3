#include "graphics/graphics3d/d3d_texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/allocator/allocator_manager.h"
#include "base/math/matrix.h"
#include "base/testing/log_capture.h"
#include "base/testing/temp_folder.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "graphics/graphics3d/d3d_device.h"
#include "graphics/graphics3d/d3d_surface.h"
#include "graphics/graphics3d/testing/graphics3d_fixture.h"

namespace graphics3dtest {
namespace {

namespace Math = VuskGameSDK4th::Base::Math;

class D3DTextureTest : public Graphics3DTest {};

TEST_F(D3DTextureTest, SizesRoundUpToPowersOfTwo) {
  ASSERT_NE(MakeDevice(), nullptr);
  enginetest::LogCapture log;
  g3d::CD3DTexture t;
  ASSERT_TRUE(t.Create(640, 480, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(t.GetSize().cx, 640);
  EXPECT_EQ(t.GetTextureSize().cx, 1024);
  EXPECT_EQ(t.GetTextureSize().cy, 512);
  ASSERT_TRUE(t.Create(1, 1, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(t.GetTextureSize().cx, 1);
  EXPECT_FALSE(t.Create(0, 5, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_TRUE(log.Lines().empty());
  platform::GetProfile().maxTextureWidth = 1024;
  EXPECT_FALSE(t.Create(1025, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(log.Count("CD3DTexture::Create() テクスチャサイズオーバー [作成サイズ:1025,4][最大サイズ:1024,1024]"), 1u);
}

TEST_F(D3DTextureTest, UnsupportedFormatsFallBackOrFail) {
  platform::GetProfile().refusedTextureFormats = {D3DFMT_X8R8G8B8, 25};
  ASSERT_NE(MakeDevice(), nullptr);
  enginetest::LogCapture log;
  g3d::CD3DTexture t;
  ASSERT_TRUE(t.Create(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(t.GetFormat(), D3DFMT_A4R4G4B4);
  EXPECT_FALSE(t.Create(8, 8, 25, D3DPOOL_MANAGED, false));
  EXPECT_EQ(log.Count("CD3DTexture::Create() 対応しないテクスチャフォーマット[25]"), 1u);
}

TEST_F(D3DTextureTest, DefaultPoolFailureIsRetriedManaged) {
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CD3DTexture t;
  platform::InjectFailure("CreateTexture", 1);
  ASSERT_TRUE(t.Create(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false));
  EXPECT_EQ(t.GetPool(), D3DPOOL_MANAGED);
  platform::InjectFailure("CreateTexture", 1);
  EXPECT_FALSE(t.Create(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
}

TEST_F(D3DTextureTest, LockIsSingleAndBitsOnlyWhileLocked) {
  ASSERT_NE(MakeDevice(), nullptr);
  g3d::CD3DTexture t;
  ASSERT_TRUE(t.Create(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(t.GetBits(), nullptr);
  ASSERT_TRUE(t.Lock());
  EXPECT_NE(t.GetBits(), nullptr);
  EXPECT_EQ(t.GetPitch(), 32);
  EXPECT_FALSE(t.Lock());
  t.Unlock();
  EXPECT_EQ(t.GetBits(), nullptr);
  EXPECT_EQ(t.GetPitch(), 0);
}

// The write stamp tells an owner whether a texture still holds what it noted: every way of writing changes
// it, reading does not, and a texture let go and made again (even in the same object) never comes back to
// a stamp it or another texture had.
TEST_F(D3DTextureTest, WriteStampChangesWithEveryWriteAndNeverRepeats) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DTexture t, other;
  ASSERT_TRUE(t.Create(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(other.Create(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(t.FillRect(0xFF102030, {0, 0, 16, 16}));
  std::vector<uint64_t> seen = {t.GetWriteStamp(), other.GetWriteStamp()};
  EXPECT_NE(seen[0], seen[1]);
  auto changes = [&](const char* what, const std::function<void()>& write) {
    write();
    const uint64_t now = t.GetWriteStamp();
    EXPECT_EQ(std::count(seen.begin(), seen.end(), now), 0) << what;
    seen.push_back(now);
  };
  (void)t.GetPixel(3, 3);
  EXPECT_EQ(t.GetWriteStamp(), seen[0]) << "a read";
  changes("a lock", [&] {
    ASSERT_TRUE(t.Lock());
    t.Unlock();
  });
  changes("a copy into it", [&] { ASSERT_TRUE(t.CopyFromD3DTexture(&other, 0, 0, 0, 0, 4, 4)); });
  changes("use as a render target", [&] {
    ASSERT_TRUE(t.Create(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, true));
    seen.push_back(t.GetWriteStamp());
    ASSERT_TRUE(device->SetRenderTargetTexture(&t));
    ASSERT_TRUE(device->DefaultRenderTargetAndZBuffer());
  });
  changes("let go", [&] { t.Release(); });
  changes("made again", [&] { ASSERT_TRUE(t.Create(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false)); });
  changes("a reset that rebuilds it", [&] { ASSERT_TRUE(device->RestoreDevice()); });
}

TEST_F(D3DTextureTest, ReleaseUnbindsTheStage) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DTexture t;
  ASSERT_TRUE(t.Create(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(device->SetTexture(3, &t));
  t.Release();
  EXPECT_EQ(device->GetTexture(3), nullptr);
}

// Each of the three bodies draws its quad through the one core: the whole state before the draw and the
// same resets after it, and the subtractive group wraps that in two screen inversions.
TEST_F(D3DTextureTest, EveryDrawBodySendsTheFullStateAroundItsQuad) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DTexture t;
  ASSERT_TRUE(t.Create(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  platform::RecordingDevice* recorder = Record(device);
  const std::vector<std::string> normal = {
      "SetTexture(0, ptr)", "SetVertexShader(324)", "SetRenderState(27, 1)", "SetTextureStageState(0, 13, 3)",
      "SetTextureStageState(0, 14, 3)", "SetRenderState(22, 1)", "SetRenderState(19, 5)", "SetRenderState(20, 6)",
      "SetTextureStageState(0, 1, 4)", "SetTextureStageState(0, 2, 2)", "SetTextureStageState(0, 3, 1)",
      "SetTextureStageState(0, 4, 4)", "SetTextureStageState(0, 5, 2)", "SetTextureStageState(0, 6, 0)",
      "DrawPrimitiveUP(5, 2, ptr, 28)", "SetRenderState(22, 3)", "SetTexture(0, null)"};
  const std::vector<std::string> invert = {"SetVertexShader(68)",   "SetRenderState(27, 1)",
                                           "SetRenderState(22, 3)", "SetRenderState(19, 10)",
                                           "SetRenderState(20, 1)", "DrawPrimitiveUP(5, 2, ptr, 20)",
                                           "SetRenderState(22, 3)", "SetRenderState(19, 2)",
                                           "SetRenderState(20, 1)"};
  std::vector<std::string> subtract = invert;
  for (std::string call : normal) {
    if (call == "SetRenderState(19, 5)") call = "SetRenderState(19, 3)";
    if (call == "SetRenderState(20, 6)") call = "SetRenderState(20, 2)";
    subtract.push_back(call);
  }
  subtract.insert(subtract.end(), invert.begin(), invert.end());

  Math::CMatrix identity;
  Math::MatrixIdentity(&identity);
  const g3d::TexturedVertex quad[4] = {};
  const g3d::FRect rect{0, 0, 8, 8};
  const struct {
    const char* body;
    std::function<bool()> draw;
    const std::vector<std::string>& calls;
  } cases[] = {
      {"Rect", [&] { return t.DrawRect(rect, rect, 0xFFFFFFFF); }, normal},
      {"RectTransform", [&] { return t.DrawRectTransform(&identity, rect, rect, 0xFFFFFFFF); }, normal},
      {"Vertices", [&] { return t.DrawVertices(quad, sizeof(quad[0]), g3d::kTexturedVertexFVF, D3DPT_TRIANGLESTRIP, 2); },
       normal},
      {"SubRect", [&] { return t.DrawSubRect(rect, rect, 0xFFFFFFFF); }, subtract},
      {"SubVertices",
       [&] { return t.DrawSubVertices(quad, sizeof(quad[0]), g3d::kTexturedVertexFVF, D3DPT_TRIANGLESTRIP, 2); },
       subtract},
  };
  for (const auto& c : cases) {
    recorder->ClearCalls();
    EXPECT_TRUE(c.draw()) << c.body;
    EXPECT_EQ(CallsOf(recorder), c.calls) << c.body;
  }
  // A texture without a picture sends nothing.
  t.Release();
  recorder->ClearCalls();
  EXPECT_FALSE(t.DrawRect(rect, rect, 0xFFFFFFFF));
  EXPECT_TRUE(CallsOf(recorder).empty());
}

TEST_F(D3DTextureTest, UnloadedTextureIsPassedByAReset) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  g3d::CD3DTexture t;
  ASSERT_TRUE(t.Create(16, 8, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, true));
  ASSERT_TRUE(device->RestoreDevice());
  EXPECT_TRUE(t.IsValid());
  EXPECT_TRUE(t.IsRenderTarget());
  t.Unload();
  ASSERT_TRUE(device->RestoreDevice());
  EXPECT_FALSE(t.IsValid());
  t.Reload();
  EXPECT_TRUE(t.IsValid());
  EXPECT_EQ(t.GetSize().cx, 16);
}

std::vector<uint32_t> PixelsOf(g3d::CD3DTexture& t) {
  std::vector<uint32_t> pixels;
  for (int y = 0; y < t.GetSize().cy; ++y)
    for (int x = 0; x < t.GetSize().cx; ++x) pixels.push_back(t.GetPixel(x, y));
  return pixels;
}

// A picture nothing wrote to since it was loaded survives a device reset as the texture it was (no file
// read, no decode), and holds exactly what reading the file again gives, whatever way it was loaded.
TEST_F(D3DTextureTest, ResetKeepsAnUnwrittenPictureWithTheSamePixelsAsAReload) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  enginetest::TempFolder dir;
  enginetest::BmpPicture picture;
  picture.width = 5;
  picture.height = 3;
  for (int i = 0; i < 15; ++i) picture.pixels.push_back(0x00FF00 + i * 0x0B0305 * (i % 3));
  // Two copies of one picture: the kept texture's file is gone by the restore, so it cannot read it.
  const std::string alpha("\x00\x10\x20\x30\x40\x50\x60\x70\x80\x90\xA0\xB0\xC0\xD0\xFF", 15);
  struct Case {
    const char* name;
    D3DFORMAT format;
    bool colorKey;
    bool alphaFromBlue;
  } const cases[] = {
      {"plain", D3DFMT_A8R8G8B8, false, false},
      {"key plane", D3DFMT_A8R8G8B8, true, false},
      {"16 bits with a key", D3DFMT_A1R5G5B5, true, false},
      {"alpha from blue", D3DFMT_A8R8G8B8, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"p", "q"}) {
      dir.Write(std::string(name) + ".bmp", enginetest::BuildBmp(picture));
      dir.Write(std::string(name) + ".alp", alpha);
    }
    g3d::CD3DTexture kept, reloaded;
    const std::string keptFile = dir.Engine("p.bmp"), reloadedFile = dir.Engine("q.bmp");
    for (g3d::CD3DTexture* t : {&kept, &reloaded}) {
      const char* file = (t == &kept ? keptFile : reloadedFile).c_str();
      ASSERT_TRUE(c.alphaFromBlue ? t->LoadEx(file, c.format, D3DPOOL_MANAGED)
                                  : t->Load(file, c.format, D3DPOOL_MANAGED, c.colorKey));
    }
    // A lock that writes nothing still sends its texture back to the file.
    ASSERT_TRUE(reloaded.Lock());
    reloaded.Unlock();
    std::filesystem::remove(dir.Path() / "p.bmp");
    std::filesystem::remove(dir.Path() / "p.alp");
    IDirect3DTexture8* const before = kept.GetD3DTexture();
    ASSERT_TRUE(device->RestoreDevice());
    ASSERT_TRUE(kept.IsValid());
    ASSERT_TRUE(reloaded.IsValid());
    EXPECT_EQ(kept.GetD3DTexture(), before);
    EXPECT_EQ(kept.GetFormat(), reloaded.GetFormat());
    EXPECT_EQ(kept.GetSize().cx, 5);
    EXPECT_EQ(kept.GetFileName(), keptFile);
    EXPECT_EQ(PixelsOf(kept), PixelsOf(reloaded));
  }
}

// Where keeping is not sound the file is read again, as a restore always did: a texture written after its
// load (the write is dropped), and any texture after a reset that failed and made a new device.
TEST_F(D3DTextureTest, ResetReloadsTheFileWhereTheTextureCannotBeKept) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  enginetest::TempFolder dir;
  enginetest::BmpPicture picture;
  picture.width = 2;
  picture.height = 1;
  picture.pixels = {0x102030, 0x405060};
  dir.Write("p.bmp", enginetest::BuildBmp(picture));
  const std::string file = dir.Engine("p.bmp");

  g3d::CD3DTexture untouched, written;
  ASSERT_TRUE(untouched.Load(file.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(written.Load(file.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  ASSERT_TRUE(written.FillRect(0xFFABCDEF, {0, 0, 1, 1}));
  // The file changes on disk, so the pixels tell which texture read it again.
  picture.pixels = {0x708090, 0xA0B0C0};
  dir.Write("p.bmp", enginetest::BuildBmp(picture));
  ASSERT_TRUE(device->RestoreDevice());
  EXPECT_EQ(PixelsOf(untouched), (std::vector<uint32_t>{0xFF102030, 0xFF405060}));
  EXPECT_EQ(PixelsOf(written), (std::vector<uint32_t>{0xFF708090, 0xFFA0B0C0}));

  g3d::CD3DTexture afterFailure;
  ASSERT_TRUE(afterFailure.Load(file.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  picture.pixels = {0x010203, 0x040506};
  dir.Write("p.bmp", enginetest::BuildBmp(picture));
  platform::InjectFailure("Reset", 1);
  ASSERT_TRUE(device->RestoreDevice());
  EXPECT_EQ(PixelsOf(afterFailure), (std::vector<uint32_t>{0xFF010203, 0xFF040506}));
  // A reset refused outright keeps nothing either: the next one, which succeeds, reads the file.
  g3d::CD3DTexture afterRefusal;
  ASSERT_TRUE(afterRefusal.Load(file.c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  picture.pixels = {0x111111, 0x222222};
  dir.Write("p.bmp", enginetest::BuildBmp(picture));
  platform::ForceCooperativeLevel(D3DERR_DEVICELOST);
  EXPECT_FALSE(device->RestoreDevice());
  EXPECT_FALSE(afterRefusal.IsValid());
  platform::ForceCooperativeLevel(D3DERR_DEVICENOTRESET);
  ASSERT_TRUE(device->RestoreDevice());
  EXPECT_EQ(PixelsOf(afterRefusal), (std::vector<uint32_t>{0xFF111111, 0xFF222222}));
}

TEST_F(D3DTextureTest, LoadsWithKeyPlaneOrAlphaFromBlue) {
  ASSERT_NE(MakeDevice(), nullptr);
  enginetest::TempFolder dir;
  enginetest::BmpPicture picture;
  picture.width = 3;
  picture.height = 1;
  picture.pixels = {0x00FF00, 0x102080, 0x3040F0};
  dir.Write("k.bmp", enginetest::BuildBmp(picture));
  g3d::CD3DTexture t;
  ASSERT_TRUE(t.Load(dir.Engine("k.bmp").c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, true));
  EXPECT_EQ(t.GetPixel(0, 0), 0x0000FF00u);  // the default key, opaque green, is cut out
  EXPECT_EQ(t.GetPixel(1, 0), 0xFF102080u);
  EXPECT_EQ(t.GetFileName(), dir.Engine("k.bmp"));

  dir.Write("k.alp", std::string("\x11\x22\x33", 3));
  ASSERT_TRUE(t.Load(dir.Engine("k.bmp").c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_EQ(t.GetPixel(2, 0), 0x333040F0u);

  ASSERT_TRUE(t.LoadEx(dir.Engine("k.bmp").c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED));
  EXPECT_EQ(t.GetPixel(1, 0) >> 24, 0x80u);
  EXPECT_EQ(t.GetPixel(2, 0) >> 24, 0xF0u);
  EXPECT_FALSE(t.Load(dir.Engine("none.bmp").c_str(), D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_FALSE(t.IsValid());
}

// A key that a 16-bit format cannot hold exactly still cuts its own colour once the texture is loaded again
// in a 32-bit format.
TEST_F(D3DTextureTest, ReloadingIn32BitsKeysWithTheWholeKey) {
  ASSERT_NE(MakeDevice(), nullptr);
  enginetest::TempFolder dir;
  enginetest::BmpPicture picture;
  picture.width = 2;
  picture.height = 1;
  picture.pixels = {0x0F0F0F, 0x102080};
  dir.Write("k.bmp", enginetest::BuildBmp(picture));
  g3d::CD3DTexture t;
  t.SetColorKey(0xFF0F0F0F);
  for (D3DFORMAT format : {D3DFMT_R5G6B5, D3DFMT_A8R8G8B8}) {
    VuskGameSDK4th::Base::Graphics::Graphics2D::CImageFile file;
    ASSERT_TRUE(file.Open(dir.Engine("k.bmp").c_str()));
    ASSERT_TRUE(t.LoadImage(&file, format, D3DPOOL_MANAGED, true)) << format;
  }
  EXPECT_EQ(t.GetPixel(0, 0) >> 24, 0u) << "the key colour is cut";
  EXPECT_EQ(t.GetPixel(1, 0), 0xFF102080u);
}

// A coloured rectangle blends over whatever is on the target, inside its rectangle and nowhere else, and
// leaves the blend factors it set for the next draw.
TEST_F(D3DTextureTest, FillRectBlendsOverTheTargetInsideItsRectangleOnly) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  ASSERT_TRUE(device->ClearTarget(0xFF0000FF));
  ASSERT_TRUE(device->BeginScene());
  ASSERT_TRUE(g3d::DrawFillRect(device, 10, 10, 20, 30, 0x80FF0000));
  ASSERT_TRUE(device->EndScene());
  g3d::CD3DSurface back;
  ASSERT_TRUE(back.Attach(device->GetBackBuffer()));
  const auto near = [](uint32_t got, uint32_t want) {
    for (int shift : {0, 8, 16}) {
      const int a = static_cast<int>(got >> shift & 0xFF), b = static_cast<int>(want >> shift & 0xFF);
      if (a - b > 2 || b - a > 2) return false;
    }
    return true;
  };
  struct Probe {
    int x, y;
    uint32_t rgb;
  } probes[] = {{10, 10, 0x80007F}, {19, 29, 0x80007F}, {15, 20, 0x80007F},  // half red over blue
                {9, 10, 0x0000FF},  {20, 10, 0x0000FF}, {10, 30, 0x0000FF}, {0, 0, 0x0000FF}};
  for (const Probe& p : probes)
    EXPECT_TRUE(near(back.GetPixel(p.x, p.y) & 0xFFFFFF, p.rgb))
        << p.x << "," << p.y << " " << std::hex << back.GetPixel(p.x, p.y);
  EXPECT_EQ(RenderState(device, D3DRS_SRCBLEND), static_cast<DWORD>(D3DBLEND_SRCALPHA));
  EXPECT_EQ(RenderState(device, D3DRS_DESTBLEND), static_cast<DWORD>(D3DBLEND_INVSRCALPHA));
  EXPECT_FALSE(g3d::DrawFillRect(nullptr, 0, 0, 1, 1, 0xFFFFFFFF));
}

// Running out of memory inside the device is a failure at every level, never a success with no texture.
TEST_F(D3DTextureTest, OutOfMemoryFailsTheCreation) {
  g3d::CD3DDevice* device = MakeDevice();
  ASSERT_NE(device, nullptr);
  namespace alloc = VuskGameSDK4th::Base::Allocator;
  alloc::FailAllocationsOnThisThread(-1, 1 << 20);
  platform::InjectFailure("SurfaceStorage");  // pixel storage comes zeroed from outside the global new
  IDirect3DTexture8* raw = reinterpret_cast<IDirect3DTexture8*>(1);
  const HRESULT made =
      device->GetDirect3DDevice()->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &raw);
  g3d::CD3DTexture t;
  const bool created = t.Create(1024, 1024, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false);
  alloc::FailAllocationsOnThisThread(0);
  platform::InjectFailure("SurfaceStorage", 0);
  EXPECT_EQ(made, E_OUTOFMEMORY);
  EXPECT_EQ(raw, nullptr);
  EXPECT_FALSE(created);
  EXPECT_FALSE(t.IsValid());
  // With memory back the same request works.
  ASSERT_TRUE(t.Create(1024, 1024, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, false));
  EXPECT_TRUE(t.IsValid());
}

}  // namespace
}  // namespace graphics3dtest
