#include "graphics/graphics2d/surface.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/blit/kernel/surface_locker.h"
#include "graphics/graphics2d/pixel_format.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

// A memory surface that counts its locks and can refuse them.
class FakeSurface : public g2d::ISurface {
 public:
  FakeSurface(int32_t w, int32_t h, int32_t format, int32_t pitch, bool plane)
      : m_W(w), m_H(h), m_Format(format), m_Pitch(pitch), m_Pixels(static_cast<size_t>(h * (pitch < 0 ? -pitch : pitch)), 0xEE) {
    if (plane) m_Plane.assign(static_cast<size_t>(w * h), 0xEE);
  }
  bool IsValid() const override { return true; }
  uint8_t GetCreateOption() const override { return 0; }
  SIZE GetSize() const override { return {m_W, m_H}; }
  int32_t GetFormat() const override { return m_Format; }
  int GetSurfaceType() const override { return 0; }
  bool Lock() override {
    ++locks;
    return !refuseLock;
  }
  void Unlock() override { ++unlocks; }
  uint8_t* GetBits() override {
    // A negative pitch means rows stored bottom-up: row 0 is the last one in memory.
    return m_Pitch >= 0 ? m_Pixels.data() : m_Pixels.data() + m_Pixels.size() + m_Pitch;
  }
  uint8_t* GetAlphaBits() override { return m_Plane.empty() ? nullptr : m_Plane.data(); }
  int32_t GetPitch() const override { return m_Pitch; }
  int32_t GetAlphaPitch() const override { return m_W; }
  bool FillRect(uint32_t color, RECT rect) override {
    lastFill = {color, rect};
    return true;
  }
  bool FillColorRect(uint32_t color, RECT rect) override { return FillRect(color, rect); }
  bool FillAlphaRect(uint8_t alpha, RECT rect) override { return FillRect(alpha, rect); }

  std::vector<uint8_t>& pixels() { return m_Pixels; }
  std::vector<uint8_t>& plane() { return m_Plane; }

  int locks = 0, unlocks = 0;
  bool refuseLock = false;
  std::pair<uint32_t, RECT> lastFill{};

 private:
  int32_t m_W, m_H, m_Format, m_Pitch;
  std::vector<uint8_t> m_Pixels, m_Plane;
};

TEST(SurfaceLocker, UnlocksOnlyWhatItLocked) {
  FakeSurface s(2, 2, g2d::kFormatA8R8G8B8, 8, false);
  {
    g2d::CSurfaceLocker lock(&s);
    EXPECT_TRUE(lock.IsLocked());
  }
  EXPECT_EQ(s.unlocks, 1);
  s.refuseLock = true;
  {
    g2d::CSurfaceLocker lock(&s);
    EXPECT_FALSE(lock.IsLocked());
  }
  EXPECT_EQ(s.locks, 2);
  EXPECT_EQ(s.unlocks, 1);
  g2d::CSurfaceLocker none(nullptr);
  EXPECT_FALSE(none.IsLocked());
}

TEST(Surface, ClearZeroesPixelsAndPlaneEachWithItsPitch) {
  FakeSurface s(3, 2, g2d::kFormatR8G8B8, 12, true);
  ASSERT_TRUE(s.Clear());
  for (uint8_t b : s.pixels()) EXPECT_EQ(b, 0);
  for (uint8_t b : s.plane()) EXPECT_EQ(b, 0);
  FakeSurface bottomUp(3, 2, g2d::kFormatR8G8B8, -12, false);
  ASSERT_TRUE(bottomUp.Clear());
  for (uint8_t b : bottomUp.pixels()) EXPECT_EQ(b, 0);
  FakeSurface refused(3, 2, g2d::kFormatR8G8B8, 12, false);
  refused.refuseLock = true;
  EXPECT_FALSE(refused.Clear());
  EXPECT_EQ(refused.pixels()[0], 0xEE);
}

TEST(Surface, ColorKeyIsReducedToTheFormatsPrecision) {
  const std::pair<int32_t, uint32_t> cases[] = {
      {g2d::kFormatA8R8G8B8, 0xFF00FF00}, {g2d::kFormatR8G8B8, 0xFF00FF00}, {g2d::kFormatR5G6B5, 0x0000FC00},
      {g2d::kFormatX1R5G5B5, 0x0000F800}, {g2d::kFormatA1R5G5B5, 0x0000F800}, {g2d::kFormatX4R4G4B4, 0x0000F000},
      {g2d::kFormatA4R4G4B4, 0x0000F000}, {g2d::kFormatR3G3B2, 0x0000E000},   {g2d::kFormatA8R3G3B2, 0x0000E000},
  };
  for (auto [format, want] : cases) {
    FakeSurface s(1, 1, format, 4, false);
    EXPECT_EQ(s.GetColorKey(), want) << format;
  }
  FakeSurface s(1, 1, g2d::kFormatR5G6B5, 4, false);
  s.SetColorKey(0x80FF0707);
  EXPECT_EQ(s.GetColorKey(), 0x00F80400u);  // blue 7 -> 0, green 7 -> 4
}

TEST(Surface, GetPixelReadsThroughConvertCopyWithThePlane) {
  FakeSurface s(2, 1, g2d::kFormatR5G6B5, 4, false);
  s.pixels() = {0x00, 0xF8, 0xFF, 0xFF};
  EXPECT_EQ(s.GetPixel(0, 0), 0xFFF80000u);
  EXPECT_EQ(s.GetPixel(1, 0), 0xFFF8FCF8u);
  EXPECT_EQ(s.GetPixel(2, 0), 0u);  // outside
  EXPECT_EQ(s.GetPixelAlpha(1, 0), 0xFFu);
  FakeSurface withPlane(1, 1, g2d::kFormatA8R8G8B8, 4, true);
  withPlane.pixels() = {0, 0, 0, 0x80};
  withPlane.plane() = {0x80};
  EXPECT_EQ(withPlane.GetPixelAlpha(0, 0), 0x40u);  // floor(128 * 128 / 255)
  EXPECT_EQ(withPlane.unlocks, withPlane.locks);
}

TEST(Surface, WholeSurfaceFillsForwardTheFullRectangle) {
  FakeSurface s(5, 3, g2d::kFormatA8R8G8B8, 20, false);
  for (auto fill : {&g2d::ISurface::Fill, &g2d::ISurface::FillColor}) {
    EXPECT_TRUE((s.*fill)(0x12345678));
    EXPECT_EQ(s.lastFill.first, 0x12345678u);
    EXPECT_TRUE(s.lastFill.second.right == 5 && s.lastFill.second.bottom == 3 && s.lastFill.second.left == 0);
  }
  EXPECT_TRUE(s.FillAlpha(7));
  EXPECT_EQ(s.lastFill.first, 7u);
}

}  // namespace
