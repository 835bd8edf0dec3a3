// The effect entries on the surfaces: the outer levels fill in the whole source and the destination as clip,
// the innermost level locks, checks, describes and notifies as the blend does, with the progress passed on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/blit/pixel/pixel_format.h"
#include "graphics/graphics2d/surface.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

// A memory surface that counts its locks, can refuse them (all, or a second one while locked, as the
// Direct3D surfaces do) and records its last notification.
class SpySurface : public g2d::ISurface {
 public:
  SpySurface(int32_t w, int32_t h, int32_t format)
      : m_W(w), m_H(h), m_Format(format), m_Pitch(w * 4), m_Pixels(static_cast<size_t>(w * 4 * h), 0xEE) {}
  bool IsValid() const override { return valid; }
  uint8_t GetCreateOption() const override { return createOption; }
  SIZE GetSize() const override { return {m_W, m_H}; }
  int32_t GetFormat() const override { return m_Format; }
  bool Lock() override {
    ++locks;
    if (refuseNestedLock && held > 0) return false;
    ++held;
    return true;
  }
  void Unlock() override {
    ++unlocks;
    --held;
  }
  uint8_t* GetBits() override { return m_Pixels.data(); }
  uint8_t* GetAlphaBits() override { return nullptr; }
  int32_t GetPitch() const override { return m_Pitch; }
  int32_t GetAlphaPitch() const override { return 0; }
  void NotifyTransfer(ISurface* source, int32_t x, int32_t y, RECT srcRect, RECT clipRect, int32_t alpha,
                      int32_t param, RECT) override {
    ++notifications;
    last = {source, x, y, srcRect, clipRect, alpha, param};
  }
  uint32_t Pixel32(int x, int y) {
    uint32_t v;
    std::memcpy(&v, m_Pixels.data() + y * m_Pitch + x * 4, 4);
    return v;
  }
  std::vector<uint8_t>& pixels() { return m_Pixels; }

  struct Notify {
    ISurface* source;
    int32_t x, y;
    RECT srcRect, clipRect;
    int32_t alpha, param;
  };
  int locks = 0, unlocks = 0, held = 0, notifications = 0;
  bool valid = true, refuseNestedLock = false;
  uint8_t createOption = 0;
  Notify last{};

 private:
  int32_t m_W, m_H, m_Format, m_Pitch;
  std::vector<uint8_t> m_Pixels;
};

struct Levels {
  const char* name;
  bool (g2d::ISurface::*whole)(uint8_t, g2d::ISurface*, int32_t, int32_t, int32_t, int32_t);
  bool (g2d::ISurface::*rect)(uint8_t, g2d::ISurface*, int32_t, int32_t, RECT, int32_t, int32_t);
  bool (g2d::ISurface::*clipped)(uint8_t, g2d::ISurface*, int32_t, int32_t, RECT, RECT, int32_t, int32_t);
  bool (g2d::ISurface::*ex)(uint8_t, g2d::ISurface*, int32_t, int32_t, RECT, RECT, int32_t, int32_t);
};

#define LEVELS(Name) \
  { #Name, &g2d::ISurface::Name##From, &g2d::ISurface::Name##FromRect, &g2d::ISurface::Name##FromClipped, \
    &g2d::ISurface::Name##FromEx }
const Levels kEffects[] = {LEVELS(DitherOrdered), LEVELS(DitherSpiral), LEVELS(DissolveBlocks), LEVELS(StreakNoiseH),
                           LEVELS(StreakNoiseV)};
#undef LEVELS

bool Same(RECT a, RECT b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }

TEST(EffectEntries, WholeSourceReachesTheEffectWithTheFilledInRectangles) {
  for (const Levels& e : kEffects) {
    SpySurface dst(640, 480, g2d::kFormatA8R8G8B8), src(320, 240, g2d::kFormatX8R8G8B8);
    src.pixels().assign(src.pixels().size(), 0xFF);
    // Alpha and progress travel unchanged; the effect clamps them (full progress: every pixel goes through).
    EXPECT_TRUE((dst.*e.whole)(9, &src, 100, 50, 300, 5000)) << e.name;
    EXPECT_EQ(dst.notifications, 1) << e.name;
    EXPECT_EQ(dst.last.source, &src);
    EXPECT_TRUE(Same(dst.last.srcRect, {0, 0, 320, 240})) << e.name;
    EXPECT_TRUE(Same(dst.last.clipRect, {0, 0, 640, 480})) << e.name;
    EXPECT_EQ(dst.last.x, 100);
    EXPECT_EQ(dst.last.y, 50);
    EXPECT_EQ(dst.last.alpha, 300);
    EXPECT_EQ(dst.last.param, 5000) << e.name << ": the progress is what the notification is told";
    EXPECT_EQ(dst.Pixel32(100, 50), 0xFFFFFFFFu) << e.name;
    EXPECT_EQ(dst.Pixel32(419, 289), 0xFFFFFFFFu) << e.name;
    EXPECT_EQ(dst.Pixel32(99, 50), 0xEEEEEEEEu) << e.name;
    EXPECT_EQ(dst.Pixel32(420, 289), 0xEEEEEEEEu) << e.name;
    EXPECT_EQ(dst.locks, dst.unlocks);
    EXPECT_EQ(src.locks, src.unlocks);
  }
}

TEST(EffectEntries, RefusalsAtEachLevel) {
  for (const Levels& e : kEffects) {
    SpySurface dst(8, 8, g2d::kFormatA8R8G8B8), src(8, 8, g2d::kFormatA8R8G8B8);
    // A null source at the whole-source level is refused before anything is locked or asked.
    EXPECT_FALSE((dst.*e.whole)(0, nullptr, 0, 0, 255, 1024)) << e.name;
    EXPECT_EQ(dst.locks, 0) << e.name;
    // At the inner levels the destination has been locked and is released again.
    EXPECT_FALSE((dst.*e.rect)(0, nullptr, 0, 0, {0, 0, 4, 4}, 255, 1024)) << e.name;
    EXPECT_FALSE((dst.*e.clipped)(0, nullptr, 0, 0, {0, 0, 4, 4}, {0, 0, 8, 8}, 255, 1024)) << e.name;
    EXPECT_EQ(dst.locks, 2) << e.name;
    EXPECT_EQ(dst.unlocks, 2) << e.name;
    // Empty rectangles and an invalid surface: refused without a notification.
    EXPECT_FALSE((dst.*e.ex)(0, &src, 0, 0, {4, 0, 4, 4}, {0, 0, 8, 8}, 255, 1024)) << e.name;
    EXPECT_FALSE((dst.*e.ex)(0, &src, 0, 0, {0, 0, 4, 4}, {0, 5, 8, 5}, 255, 1024)) << e.name;
    src.valid = false;
    EXPECT_FALSE((dst.*e.whole)(0, &src, 0, 0, 255, 1024)) << e.name;
    src.valid = true;
    // A zero-sized destination leaves an empty clip rectangle at the source-rectangle level.
    SpySurface empty(0, 0, g2d::kFormatA8R8G8B8);
    EXPECT_FALSE((empty.*e.rect)(0, &src, 0, 0, {0, 0, 4, 4}, 255, 1024)) << e.name;
    EXPECT_EQ(dst.notifications, 0) << e.name;
    // A format outside the ten is refused by the dispatch: the notification still comes.
    SpySurface a8(8, 8, 28);
    EXPECT_FALSE((a8.*e.whole)(0, &src, 0, 0, 255, 1024)) << e.name;
    EXPECT_EQ(a8.notifications, 1) << e.name;
    EXPECT_EQ(a8.locks, a8.unlocks) << e.name;
    // Nothing left after clipping: true, nothing written, notified.
    EXPECT_TRUE((dst.*e.whole)(0, &src, 100, 0, 255, 1024)) << e.name;
    EXPECT_EQ(dst.notifications, 1) << e.name;
    EXPECT_EQ(dst.pixels(), std::vector<uint8_t>(256, 0xEE)) << e.name;
    EXPECT_EQ(dst.locks, dst.unlocks) << e.name;
    EXPECT_EQ(src.locks, src.unlocks) << e.name;
    // One surface that refuses a second lock as both source and destination.
    SpySurface both(8, 8, g2d::kFormatA8R8G8B8);
    both.refuseNestedLock = true;
    EXPECT_FALSE((both.*e.whole)(0, &both, 0, 0, 255, 1024)) << e.name;
    EXPECT_EQ(both.held, 0) << e.name;
    EXPECT_EQ(both.pixels(), std::vector<uint8_t>(256, 0xEE)) << e.name;
  }
}

TEST(EffectEntries, KeyedSourceLeavesItsKeyColourOut) {
  // A 2 x 2 R5G6B5 source with the colour-key option and key red, each row red then green: its red pixels
  // (0xF800, read back as red 248) are left out, its green ones written.
  class KeyedSource : public SpySurface {
   public:
    KeyedSource() : SpySurface(2, 2, g2d::kFormatR5G6B5) {}
    int32_t GetPitch() const override { return 4; }
  } src;
  src.createOption = 1;
  src.SetColorKey(0xFFFF0000);
  const uint8_t rows[8] = {0x00, 0xF8, 0xE0, 0x07, 0x00, 0xF8, 0xE0, 0x07};
  std::memcpy(src.pixels().data(), rows, 8);
  for (const Levels& e : kEffects) {
    SpySurface dst(2, 2, g2d::kFormatA8R8G8B8);
    EXPECT_TRUE((dst.*e.whole)(0, &src, 0, 0, 255, 1024));
    // The horizontal streaks at full progress paint each row's pair from its right pixel: green, never keyed.
    const bool fromRight = e.name == std::string("StreakNoiseH");
    for (int y = 0; y < 2; ++y) {
      EXPECT_EQ(dst.Pixel32(0, y), fromRight ? 0xFF00FC00u : 0xEEEEEEEEu) << e.name;
      EXPECT_EQ(dst.Pixel32(1, y), 0xFF00FC00u) << e.name;
    }
  }
}

}  // namespace
