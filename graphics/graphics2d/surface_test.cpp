#include "graphics/graphics2d/surface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/graphics2d/surface_locker.h"
#include "graphics/blit/pixel/pixel_format.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

// A memory surface that counts its locks and can refuse them.
class FakeSurface : public g2d::ISurface {
 public:
  FakeSurface(int32_t w, int32_t h, int32_t format, int32_t pitch, bool plane)
      : m_W(w), m_H(h), m_Format(format), m_Pitch(pitch), m_Pixels(static_cast<size_t>(h * (pitch < 0 ? -pitch : pitch)), 0xEE) {
    if (plane) m_Plane.assign(static_cast<size_t>(w * h), 0xEE);
  }
  bool IsValid() const override { return valid; }
  uint8_t GetCreateOption() const override { return createOption; }
  SIZE GetSize() const override { return {m_W, m_H}; }
  int32_t GetFormat() const override { return m_Format; }
  int GetSurfaceType() const override { return 0; }
  bool Lock() override {
    ++locks;
    if (refuseLock || (refuseNestedLock && held > 0)) return false;
    ++held;
    return true;
  }
  void Unlock() override {
    ++unlocks;
    --held;
  }
  uint8_t* GetBits() override {
    // A negative pitch means rows stored bottom-up: row 0 is the last one in memory.
    return m_Pitch >= 0 ? m_Pixels.data() : m_Pixels.data() + m_Pixels.size() + m_Pitch;
  }
  uint8_t* GetAlphaBits() override { return m_Plane.empty() ? nullptr : m_Plane.data(); }
  int32_t GetPitch() const override { return m_Pitch; }
  int32_t GetAlphaPitch() const override { return m_W; }
  // With recordFills the rectangle fills only record what they were asked; otherwise they fill.
  bool FillRect(uint32_t color, RECT rect) override {
    if (!recordFills) return ISurface::FillRect(color, rect);
    lastFill = {color, rect};
    return true;
  }
  bool FillColorRect(uint32_t color, RECT rect) override {
    if (!recordFills) return ISurface::FillColorRect(color, rect);
    lastFill = {color, rect};
    return true;
  }
  bool FillAlphaRect(uint8_t alpha, RECT rect) override {
    if (!recordFills) return ISurface::FillAlphaRect(alpha, rect);
    lastFill = {alpha, rect};
    return true;
  }
  void NotifyTransfer(ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect, int32_t alpha,
                      int32_t param, RECT touched) override {
    ++notifications;
    lastNotify = {source, x, y, srcRect, clipRect, alpha, param, touched};
  }
  struct Notify {
    ISurface* source;
    int32_t x, y;
    RECT srcRect, clipRect;
    int32_t alpha, param;
    RECT touched;
  };

  std::vector<uint8_t>& pixels() { return m_Pixels; }
  std::vector<uint8_t>& plane() { return m_Plane; }

  int locks = 0, unlocks = 0;
  bool refuseLock = false;
  bool refuseNestedLock = false;  // as the Direct3D surfaces: no second lock while locked
  int held = 0;
  bool valid = true;
  uint8_t createOption = 0;
  bool recordFills = false;
  std::pair<uint32_t, RECT> lastFill{};
  int notifications = 0;
  Notify lastNotify{};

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
  s.recordFills = true;
  for (auto fill : {&g2d::ISurface::Fill, &g2d::ISurface::FillColor}) {
    EXPECT_TRUE((s.*fill)(0x12345678));
    EXPECT_EQ(s.lastFill.first, 0x12345678u);
    EXPECT_TRUE(s.lastFill.second.right == 5 && s.lastFill.second.bottom == 3 && s.lastFill.second.left == 0);
  }
  EXPECT_TRUE(s.FillAlpha(7));
  EXPECT_EQ(s.lastFill.first, 7u);
}

bool Same(RECT a, RECT b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }

uint32_t Pixel32(FakeSurface& s, int x, int y) {
  uint32_t v;
  std::memcpy(&v, s.GetBits() + y * s.GetPitch() + x * 4, 4);
  return v;
}

using Entry = bool (g2d::ISurface::*)(uint8_t, g2d::ISurface*, int32_t, int32_t, RECT, RECT, int32_t, int32_t);

TEST(TransferEntries, RefusalsLockAndUnlockInPairsAndChangeNothing) {
  struct Row {
    const char* what;
    void (*spoil)(FakeSurface& dst, FakeSurface& src, RECT& srcRect, RECT& clip, bool& nullSource);
  };
  const Row rows[] = {
      {"null source", [](FakeSurface&, FakeSurface&, RECT&, RECT&, bool& n) { n = true; }},
      {"invalid destination", [](FakeSurface& d, FakeSurface&, RECT&, RECT&, bool&) { d.valid = false; }},
      {"invalid source", [](FakeSurface&, FakeSurface& s, RECT&, RECT&, bool&) { s.valid = false; }},
      {"source right = left", [](FakeSurface&, FakeSurface&, RECT& r, RECT&, bool&) { r.right = r.left; }},
      {"source bottom < top", [](FakeSurface&, FakeSurface&, RECT& r, RECT&, bool&) { r.bottom = r.top - 1; }},
      {"clip right = left", [](FakeSurface&, FakeSurface&, RECT&, RECT& c, bool&) { c.right = c.left; }},
      {"clip bottom = top", [](FakeSurface&, FakeSurface&, RECT&, RECT& c, bool&) { c.bottom = c.top; }},
      {"destination lock refused", [](FakeSurface& d, FakeSurface&, RECT&, RECT&, bool&) { d.refuseLock = true; }},
      {"source lock refused", [](FakeSurface&, FakeSurface& s, RECT&, RECT&, bool&) { s.refuseLock = true; }},
  };
  for (Entry entry : {&g2d::ISurface::CopyFromEx, &g2d::ISurface::BlendFromEx}) {
    for (const Row& r : rows) {
      FakeSurface dst(4, 4, g2d::kFormatA8R8G8B8, 16, false), src(4, 4, g2d::kFormatA8R8G8B8, 16, false);
      src.pixels().assign(64, 0xFF);
      RECT srcRect{0, 0, 4, 4}, clip{0, 0, 4, 4};
      bool nullSource = false;
      r.spoil(dst, src, srcRect, clip, nullSource);
      g2d::ISurface* source = nullSource ? nullptr : &src;
      EXPECT_FALSE((dst.*entry)(0, source, 0, 0, srcRect, clip, 255, 0)) << r.what;
      EXPECT_TRUE(Same(dst.GetTransferRect(0, source, 0, 0, srcRect, clip, 255, 0), RECT{})) << r.what;
      EXPECT_EQ(dst.notifications, 0) << r.what;
      EXPECT_EQ(dst.pixels(), std::vector<uint8_t>(64, 0xEE)) << r.what;
      const int failedDst = dst.refuseLock ? dst.locks : 0, failedSrc = src.refuseLock ? src.locks : 0;
      EXPECT_EQ(dst.locks - failedDst, dst.unlocks) << r.what;
      EXPECT_EQ(src.locks - failedSrc, src.unlocks) << r.what;
      if (nullSource) {
        EXPECT_EQ(dst.locks, 2);  // once per call: the entry and the rectangle query
      }
    }
  }
}

TEST(TransferEntries, ShortFormsFillInTheRectanglesAndNotify) {
  FakeSurface dst(40, 20, g2d::kFormatA8R8G8B8, 160, false);
  FakeSurface src(32, 16, g2d::kFormatR5G6B5, 64, false);
  src.pixels().assign(src.pixels().size(), 0xFF);  // white
  EXPECT_TRUE(dst.BlendFrom(&src, 4, 2, 255));
  EXPECT_EQ(dst.notifications, 1);
  EXPECT_EQ(dst.lastNotify.source, &src);
  EXPECT_TRUE(Same(dst.lastNotify.srcRect, {0, 0, 32, 16}));
  EXPECT_TRUE(Same(dst.lastNotify.clipRect, {0, 0, 40, 20}));
  EXPECT_EQ(dst.lastNotify.alpha, 255);
  EXPECT_EQ(dst.lastNotify.param, 0);
  EXPECT_TRUE(Same(dst.lastNotify.touched, {4, 2, 36, 18}));
  EXPECT_EQ(Pixel32(dst, 4, 2), 0xFFF8FCF8u);
  EXPECT_EQ(Pixel32(dst, 3, 2), 0xEEEEEEEEu);
  EXPECT_EQ(dst.locks, dst.unlocks);
  EXPECT_EQ(src.locks, src.unlocks);
  EXPECT_FALSE(dst.BlendFrom(nullptr, 0, 0, 255));

  // A source rectangle partly outside the source is passed on as it is; the kernel clips it.
  FakeSurface big(640, 480, g2d::kFormatA8R8G8B8, 2560, false);
  EXPECT_TRUE(big.CopyFromRect(&src, -2, 0, {-2, -2, 4, 4}, 17));
  EXPECT_TRUE(Same(big.lastNotify.clipRect, {0, 0, 640, 480}));
  EXPECT_TRUE(Same(big.lastNotify.srcRect, {-2, -2, 4, 4}));
  EXPECT_TRUE(Same(big.lastNotify.touched, {0, 2, 4, 6}));
  EXPECT_EQ(big.lastNotify.alpha, 17);
  EXPECT_EQ(Pixel32(big, 0, 2), 0xFFF8FCF8u);

  // The long form passes its alpha and parameter through unchanged.
  EXPECT_TRUE(dst.BlendFromEx(3, &src, 0, 0, {0, 0, 2, 2}, {0, 0, 40, 20}, -5, 7));
  EXPECT_EQ(dst.lastNotify.alpha, -5);
  EXPECT_EQ(dst.lastNotify.param, 7);
}

TEST(TransferEntries, NothingLeftAfterClippingStillNotifies) {
  FakeSurface dst(8, 8, g2d::kFormatR5G6B5, 16, false), src(4, 4, g2d::kFormatR5G6B5, 8, false);
  EXPECT_TRUE(dst.CopyFromRect(&src, 100, 0, {0, 0, 4, 4}, 255));
  EXPECT_EQ(dst.notifications, 1);
  EXPECT_TRUE(Same(dst.lastNotify.touched, RECT{}));
  EXPECT_EQ(dst.pixels(), std::vector<uint8_t>(128, 0xEE));
  // A destination whose lock does not nest: the transfer works, the touched rectangle comes back empty.
  dst.refuseNestedLock = true;
  EXPECT_TRUE(dst.BlendFromRect(&src, 0, 0, {0, 0, 4, 4}, 255));
  EXPECT_TRUE(Same(dst.lastNotify.touched, RECT{}));
  EXPECT_EQ(dst.held, 0);
}

TEST(TransferEntries, KeyedSourceSkipsPixelsOfItsKeyColour) {
  // The key travels in the surfaces' A8R8G8B8 layout: a pure red R5G6B5 pixel matches the key red 248.
  FakeSurface src(2, 1, g2d::kFormatR5G6B5, 4, false);
  src.createOption = 1;
  src.SetColorKey(0xFFF80000);
  src.pixels() = {0x00, 0xF8, 0xE0, 0x07};  // red, green
  FakeSurface dst(2, 1, g2d::kFormatA8R8G8B8, 8, false);
  dst.pixels().assign(8, 0x11);
  EXPECT_TRUE(dst.BlendFrom(&src, 0, 0, 255));
  EXPECT_EQ(Pixel32(dst, 0, 0), 0x11111111u);
  EXPECT_EQ(Pixel32(dst, 1, 0), 0xFF00FC00u);
  // Without the option the key is not used.
  src.createOption = 0;
  EXPECT_TRUE(dst.BlendFrom(&src, 0, 0, 255));
  EXPECT_EQ(Pixel32(dst, 0, 0), 0xFFF80000u);
}

TEST(SurfaceFills, FillColourAndAlphaThroughTheSurface) {
  FakeSurface s(3, 2, g2d::kFormatA8R8G8B8, 12, true);
  EXPECT_TRUE(s.FillRect(0x80C06040, {1, 1, 9, 9}));
  EXPECT_EQ(Pixel32(s, 1, 1), 0xFFC06040u);
  EXPECT_EQ(s.plane()[4], 0x80);
  EXPECT_EQ(Pixel32(s, 0, 1), 0xEEEEEEEEu);
  EXPECT_EQ(s.plane()[3], 0xEE);
  EXPECT_TRUE(s.FillColorRect(0x00102030, {0, 1, 3, 2}));
  EXPECT_EQ(Pixel32(s, 1, 1), 0xFF102030u);
  EXPECT_EQ(Pixel32(s, 0, 1), 0xEE102030u);
  EXPECT_EQ(s.plane()[4], 0x80);
  EXPECT_TRUE(s.FillAlpha(0x44));
  EXPECT_EQ(s.plane(), std::vector<uint8_t>(6, 0x44));
  EXPECT_EQ(Pixel32(s, 1, 1), 0xFF102030u);
  EXPECT_EQ(s.locks, s.unlocks);

  // Rows stored bottom-up fill within their own rows.
  FakeSurface bottomUp(2, 2, g2d::kFormatA8R8G8B8, -8, false);
  EXPECT_TRUE(bottomUp.Fill(0x01020304));
  EXPECT_EQ(bottomUp.pixels(), (std::vector<uint8_t>{4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1, 4, 3, 2, 1}));

  FakeSurface refused(2, 2, g2d::kFormatA8R8G8B8, 8, false);
  refused.refuseLock = true;
  EXPECT_FALSE(refused.Fill(0));
  refused.refuseLock = false;
  refused.valid = false;
  EXPECT_FALSE(refused.FillColor(0));
  EXPECT_EQ(refused.pixels(), std::vector<uint8_t>(16, 0xEE));
}

}  // namespace
