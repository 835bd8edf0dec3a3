#include "graphics/graphics2d/dib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>

#include "base/testing/temp_folder.h"
#include "graphics/graphics2d/dib_section.h"
#include "graphics/graphics2d/image_file.h"
#include "graphics/graphics2d/memory_surface.h"
#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics2d/surface_manager.h"
#include "graphics/graphics2d/testing/bmp_builder.h"
#include "platform/profile.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

class MemorySurface : public ::testing::Test {
 protected:
  void TearDown() override {
    platform::ResetProfile();
    platform::ClearFailures();
  }
  enginetest::TempFolder dir;
};

TEST_F(MemorySurface, CreateSetsPitchesAndPlane) {
  struct Case {
    int32_t width, height;
    bool plane;
    int32_t format, pitch, alphaPitch;
  } cases[] = {{5, 2, false, g2d::kFormatR8G8B8, 16, 0},
               {5, 2, true, g2d::kFormatA8R8G8B8, 20, 5},
               {5, 3, true, g2d::kFormatR8G8B8, 16, 5},
               {5, 3, false, g2d::kFormatX8R8G8B8, 20, 0},
               {3, 1, false, g2d::kFormatR5G6B5, 8, 0},
               {3, 1, false, g2d::kFormatR3G3B2, 4, 0}};
  for (const Case& c : cases) {
    g2d::CDIB dib;
    ASSERT_TRUE(dib.Create(c.width, c.height, c.plane, 0, c.format, false));
    EXPECT_EQ(dib.GetPitch(), c.pitch) << c.format;
    EXPECT_EQ(dib.GetAlphaPitch(), c.alphaPitch);
    EXPECT_EQ(dib.HasAlphaPlane(), c.plane);
    EXPECT_EQ(dib.GetAlphaBits() != nullptr, c.plane);
  }
}

TEST_F(MemorySurface, CreateRefusesWhatItCannotHold) {
  g2d::CDIB dib;
  EXPECT_FALSE(dib.Create(0, 5, false, 0, g2d::kFormatR8G8B8, false));
  EXPECT_FALSE(dib.Create(5, -1, false, 0, g2d::kFormatR8G8B8, false));
  EXPECT_FALSE(dib.Create(1 << 20, 1 << 20, false, 0, g2d::kFormatR8G8B8, false));
  EXPECT_FALSE(dib.Create(5, 5, false, 0, g2d::kFormatA8, false));
  platform::GetProfile().desktopBits = 8;
  EXPECT_FALSE(dib.Create(5, 5, false, 0, 103, false));
  EXPECT_FALSE(dib.IsValid());
  EXPECT_EQ(dib.GetSize().cx, 0);
}

TEST_F(MemorySurface, DesktopFormatIsRememberedForRestore) {
  platform::GetProfile().desktopBits = 16;
  g2d::CDIB dib;
  ASSERT_TRUE(dib.Create(4, 2, true, 1, 103, false));
  EXPECT_EQ(dib.GetFormat(), g2d::kFormatR5G6B5);
  EXPECT_TRUE(dib.IsDesktopFormat());
  platform::GetProfile().desktopBits = 32;
  ASSERT_TRUE(dib.Restore());
  EXPECT_EQ(dib.GetFormat(), g2d::kFormatX8R8G8B8);
  EXPECT_EQ(dib.GetSize().cx, 4);
  EXPECT_TRUE(dib.HasAlphaPlane());
  EXPECT_EQ(dib.GetCreateOption(), 1);
}

TEST_F(MemorySurface, LoadsAnEightBitPictureUprightWithItsPlane) {
  enginetest::BmpPicture b;
  b.width = 2;
  b.height = 2;
  b.bitCount = 8;
  b.palette = {0, 0x112233, 0x445566, 0x778899, 0xAABBCC};
  b.pixels = {1, 2, 3, 4};
  dir.Write("p.bmp", enginetest::BuildBmp(b));
  dir.Write("p.alp", std::string("\x10\x20\x30\x40", 4));
  for (bool gdi : {false, true}) {
    g2d::CSurface s;
    ASSERT_TRUE(s.Load(dir.Engine("p.bmp").c_str(), 0, g2d::kFormatX8R8G8B8, gdi));
    EXPECT_EQ(s.GetImpl()->GetSurfaceType(), gdi ? g2d::ISurface::kTypeDIBSection : g2d::ISurface::kTypeDIB);
    EXPECT_EQ(s.GetPixel(0, 0), 0x10112233u);
    EXPECT_EQ(s.GetPixel(1, 1), 0x40AABBCCu);
    ASSERT_NE(s.GetAlphaBits(), nullptr);
    EXPECT_EQ(s.GetAlphaBits()[0], 0x10);
    EXPECT_EQ(s.GetImpl()->GetFileName(), dir.Engine("p.bmp"));
  }
  g2d::CDIB missing;
  EXPECT_FALSE(missing.Load(dir.Engine("none.bmp").c_str(), 0, g2d::kFormatX8R8G8B8, false));
  EXPECT_FALSE(missing.IsValid());
}

TEST_F(MemorySurface, RegistersForRestoreWhileCreated) {
  auto& manager = g2d::CSurfaceManager::GetInstance();
  g2d::CDIB a, b;
  b.SetAutoRestore(false);
  ASSERT_TRUE(a.Create(2, 2, false, 0, g2d::kFormatR8G8B8, false));
  ASSERT_TRUE(b.Create(2, 2, false, 0, g2d::kFormatR8G8B8, false));
  EXPECT_TRUE(manager.Contains(&a));
  EXPECT_FALSE(manager.Contains(&b));
  a.Release();
  EXPECT_FALSE(manager.Contains(&a));
}

TEST_F(MemorySurface, DIBSectionLendsAContextOnItsBitmap) {
  g2d::CDIBSection s;
  ASSERT_TRUE(s.Create(3, 2, false, 0, g2d::kFormatX8R8G8B8, true));
  ASSERT_NE(s.GetHBitmap(), nullptr);
  HDC dc = s.GetDC();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetSelectedBitmap(dc), s.GetHBitmap());
  void* bits = nullptr;
  ASSERT_TRUE(GetDIBSectionBits(s.GetHBitmap(), &bits, nullptr));
  EXPECT_EQ(bits, s.GetBits());
  s.ReleaseDC();
  // Formats GDI cannot describe are refused instead of getting a section with zero masks.
  EXPECT_FALSE(s.Create(3, 2, false, 0, g2d::kFormatA4R4G4B4, true));
  EXPECT_FALSE(s.IsValid());
}

// Only surfaces whose pixels are a DIB section give GDI a bitmap and a context; CSurface passes its kind's on.
TEST_F(MemorySurface, OnlySectionsGiveGdiAccess) {
  g2d::CDIB plain;
  g2d::CSurface memory, gdi;
  ASSERT_TRUE(plain.Create(2, 2, false, 0, g2d::kFormatX8R8G8B8, true));
  ASSERT_TRUE(memory.Create(2, 2, false, 0, g2d::kFormatX8R8G8B8, false));
  ASSERT_TRUE(gdi.Create(2, 2, false, 0, g2d::kFormatX8R8G8B8, true));
  for (g2d::ISurface* s : std::initializer_list<g2d::ISurface*>{&plain, &memory}) {
    EXPECT_EQ(s->GetHBitmap(), nullptr);
    EXPECT_EQ(s->GetDC(), nullptr);
    s->ReleaseDC();
  }
  ASSERT_NE(gdi.GetHBitmap(), nullptr);
  HDC dc = gdi.GetDC();
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetSelectedBitmap(dc), gdi.GetHBitmap());
  gdi.ReleaseDC();
  // Releasing the surface while its context is lent out takes the context back with it.
  ASSERT_NE(gdi.GetDC(), nullptr);
  gdi.Release();
  EXPECT_EQ(gdi.GetHBitmap(), nullptr);
  EXPECT_EQ(gdi.GetDC(), nullptr);
}

TEST_F(MemorySurface, PixelAccessAndFills) {
  g2d::CDIB s;
  ASSERT_TRUE(s.Create(3, 2, false, 0, g2d::kFormatA8R8G8B8, false));
  ASSERT_TRUE(s.Fill(0x80102030));
  EXPECT_EQ(s.GetPixel(2, 1), 0x80102030u);
  s.SetPixel(-1, 0, 0xFFFFFF);
  s.SetPixel(3, 0, 0xFFFFFF);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(s.GetPixel(x, y), 0x80102030u);
  }
  ASSERT_TRUE(s.FillColorRect(0xFFAABBCC, {1, 0, 3, 1}));
  EXPECT_EQ(s.GetPixel(1, 0), 0x80AABBCCu);  // alpha kept
  EXPECT_EQ(s.GetPixel(1, 1), 0x80102030u);
  ASSERT_TRUE(s.FillAlphaRect(0x22, {0, 0, 1, 2}));
  EXPECT_EQ(s.GetPixel(0, 1), 0x22102030u);
  ASSERT_TRUE(s.FillRect(0xFF000000, {-5, -5, 100, 100}));  // clipped to the surface
  EXPECT_EQ(s.GetPixel(2, 1), 0xFF000000u);

  g2d::CDIB r;
  ASSERT_TRUE(r.Create(1, 1, false, 0, g2d::kFormatR5G6B5, false));
  r.SetPixel(0, 0, 0x00FFFFFF);
  EXPECT_EQ(r.GetPixel(0, 0), 0xFFF8FCF8u);

  g2d::CDIB x;
  ASSERT_TRUE(x.Create(1, 1, false, 0, g2d::kFormatX1R5G5B5, false));
  EXPECT_EQ(x.GetColorKey(), 0x0000F800u);
}

TEST_F(MemorySurface, PictureDrawsIntoASectionFromItsTop) {
  enginetest::BmpPicture b;
  b.width = 3;
  b.height = 4;
  for (int i = 0; i < 12; ++i) b.pixels.push_back(0x010101u * static_cast<uint32_t>(i + 1));
  dir.Write("d.bmp", enginetest::BuildBmp(b));
  g2d::CImageFile picture;
  ASSERT_TRUE(picture.Open(dir.Engine("d.bmp").c_str()));
  g2d::CDIBSection s;
  ASSERT_TRUE(s.Create(3, 4, false, 0, g2d::kFormatX8R8G8B8, true));
  ASSERT_TRUE(s.Fill(0));
  HDC dc = s.GetDC();
  // The top two rows only, then the whole picture one pixel to the right.
  ASSERT_TRUE(picture.Draw(dc, 0, 0, 0, 0, 3, 2));
  s.ReleaseDC();
  EXPECT_EQ(s.GetPixel(0, 0) & 0xFFFFFF, 0x010101u);
  EXPECT_EQ(s.GetPixel(2, 1) & 0xFFFFFF, 0x060606u);
  EXPECT_EQ(s.GetPixel(0, 2) & 0xFFFFFF, 0u);
  dc = s.GetDC();
  ASSERT_TRUE(picture.Draw(dc, 1, 0, 0, 0, 0, 0));
  s.ReleaseDC();
  EXPECT_EQ(s.GetPixel(1, 3) & 0xFFFFFF, 0x0A0A0Au);
  EXPECT_FALSE(picture.Draw(nullptr, 0, 0, 0, 0, 0, 0));
}

class CountingDIB : public g2d::CDIB {
 public:
  void OnStretchBlit(ISurface*, RECT, RECT, RECT, RECT, int32_t, int32_t) override { ++hooks; }
  int hooks = 0;
};

TEST_F(MemorySurface, StretchWithAnEmptyRectangleIsRefusedWithoutHook) {
  CountingDIB d;
  g2d::CDIB s;
  ASSERT_TRUE(d.Create(4, 4, false, 0, g2d::kFormatR8G8B8, false));
  ASSERT_TRUE(s.Create(4, 4, false, 0, g2d::kFormatR8G8B8, false));
  EXPECT_FALSE(d.StretchBlitEx(0, &s, {1, 0, 1, 4}, {0, 0, 4, 4}, {0, 0, 4, 4}, 255, 0));
  EXPECT_FALSE(d.StretchBlitEx(0, nullptr, {0, 0, 4, 4}, {0, 0, 4, 4}, {0, 0, 4, 4}, 255, 0));
  EXPECT_EQ(d.hooks, 0);
  d.StretchBlit(&s, {0, 0, 2, 2}, {0, 0, 4, 4});
  EXPECT_EQ(d.hooks, 1);
  const RECT r = d.GetStretchRect(0, &s, {-2, 1, 2, 9}, {0, 0, 4, 4}, {0, 0, 4, 4}, 255, 0);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.bottom, 4);
}

class SaveBMPTest : public MemorySurface {
 protected:
  // 3 x 2, top row red green blue, bottom row white black grey.
  void Paint(g2d::ISurface& s) {
    const uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808080};
    for (int i = 0; i < 6; ++i) s.SetPixel(i % 3, i / 3, colours[i]);
  }
};

TEST_F(SaveBMPTest, WritesAWellFormedBottomUpFile) {
  g2d::CDIB s;
  ASSERT_TRUE(s.Create(3, 2, true, 0, g2d::kFormatA8R8G8B8, false));
  Paint(s);
  const std::string path = (dir.Path() / "thumb.bmp").string();
  ASSERT_TRUE(s.SaveBMP(path.c_str()));
  const std::string f = dir.Read("thumb.bmp");
  ASSERT_EQ(f.size(), 78u);
  EXPECT_EQ(f.substr(0, 2), "BM");
  EXPECT_EQ(static_cast<uint8_t>(f[10]), 54);
  EXPECT_EQ(static_cast<uint8_t>(f[28]), 24);
  // First stored row is the bottom one: white, black, grey, then 3 zero padding bytes.
  EXPECT_EQ(f.substr(54, 12), std::string("\xFF\xFF\xFF\x00\x00\x00\x80\x80\x80\x00\x00\x00", 12));
  EXPECT_EQ(f.substr(66, 12), std::string("\x00\x00\xFF\x00\xFF\x00\xFF\x00\x00\x00\x00\x00", 12));
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  if (std::system("identify -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick is not installed";
  const std::string command = "identify -format '%w %h %z %[pixel:p{0,0}]' '" + path + "' > '" +
                              (dir.Path() / "id.txt").string() + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string id = dir.Read("id.txt");
  EXPECT_EQ(id.rfind("3 2 8 ", 0), 0u) << id;
  EXPECT_NE(id.find("(255,0,0)"), std::string::npos) << id;  // top-left is red
}

TEST_F(SaveBMPTest, FailedStepsReportFailureAndLeaveNoFile) {
  g2d::CDIB s;
  ASSERT_TRUE(s.Create(3, 2, false, 0, g2d::kFormatR5G6B5, false));
  Paint(s);
  const std::string path = (dir.Path() / "thumb.bmp").string();
  for (const char* point : {"CreateFileA", "WriteFile", "FlushFileBuffers", "MoveFileExA"}) {
    SCOPED_TRACE(point);
    platform::InjectFailure(point);
    EXPECT_FALSE(s.SaveBMP(path.c_str()));
    platform::ClearFailures();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  }
  // An old file stays whole when its replacement fails.
  ASSERT_TRUE(s.SaveBMP(path.c_str()));
  const std::string before = dir.Read("thumb.bmp");
  s.SetPixel(0, 0, 0x123456);
  platform::InjectFailure("WriteFile");
  EXPECT_FALSE(s.SaveBMP(path.c_str()));
  EXPECT_EQ(dir.Read("thumb.bmp"), before);

  g2d::CDIB empty;
  EXPECT_FALSE(empty.SaveBMP(path.c_str()));
}

}  // namespace
