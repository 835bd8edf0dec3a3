#include "graphics/blit/pixel/transfer_clip.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "graphics/blit/pixel/pixel_format.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct ClipCase {
  const char* what;
  POINT point;
  RECT src;
  RECT clip;
  int32_t dw, dh, sw, sh;
  bool accepted;
  POINT wantPoint;  // when accepted
  RECT wantSrc;
};

TEST(ClipTransferRect, CutsAgainstClipSourceAndDestination) {
  const RECT full{0, 0, 100, 100};
  const ClipCase cases[] = {
      {"negative x", {-5, 0}, {0, 0, 20, 10}, full, 100, 100, 20, 10, true, {0, 0}, {5, 0, 20, 10}},
      {"source left of 0", {10, 0}, {-3, 0, 10, 10}, full, 100, 100, 20, 10, true, {13, 0}, {0, 0, 10, 10}},
      {"partly past bottom right", {90, 95}, {0, 0, 20, 10}, full, 100, 100, 20, 10, true, {90, 95}, {0, 0, 10, 5}},
      {"clip rectangle cut", {0, 0}, {0, 0, 20, 20}, {10, 10, 50, 50}, 100, 100, 20, 20, true, {10, 10},
       {10, 10, 20, 20}},
      {"source past its right edge", {0, 0}, {15, 0, 30, 10}, full, 100, 100, 20, 10, true, {0, 0}, {15, 0, 20, 10}},
      {"clip right 0", {0, 0}, {0, 0, 20, 10}, {0, 0, 0, 100}, 100, 100, 20, 10, false, {}, {}},
      {"clip bottom 0", {0, 0}, {0, 0, 20, 10}, {0, 0, 100, 0}, 100, 100, 20, 10, false, {}, {}},
      {"empty clip", {0, 0}, {0, 0, 20, 10}, {10, 10, 10, 20}, 100, 100, 20, 10, false, {}, {}},
      {"destination width 0", {0, 0}, {0, 0, 20, 10}, full, 0, 100, 20, 10, false, {}, {}},
      {"source height 0", {0, 0}, {0, 0, 20, 10}, full, 100, 100, 20, 0, false, {}, {}},
      {"wholly right of destination", {200, 0}, {0, 0, 20, 10}, full, 100, 100, 20, 10, false, {}, {}},
      {"wholly above destination", {0, -10}, {0, 0, 20, 10}, full, 100, 100, 20, 10, false, {}, {}},
      {"wholly outside source", {0, 0}, {30, 0, 40, 10}, full, 100, 100, 20, 10, false, {}, {}},
      {"wholly outside clip", {0, 0}, {0, 0, 20, 10}, {50, 50, 60, 60}, 100, 100, 20, 10, false, {}, {}},
      {"empty source rectangle", {0, 0}, {5, 0, 5, 10}, full, 100, 100, 20, 10, false, {}, {}},
      // Edges near the 32-bit limits: the sums are formed in 64 bits and the transfer is refused or cut.
      {"point near INT_MAX", {INT_MAX - 5, 0}, {0, 0, 20, 10}, full, 100, 100, 20, 10, false, {}, {}},
      {"source spanning the whole range", {0, 0}, {INT_MIN, 0, INT_MAX, 10}, full, 100, 100, 20, 10, false, {}, {}},
      {"point near INT_MIN", {INT_MIN, 0}, {0, 0, INT_MAX, 10}, {INT_MIN, 0, 100, 100}, 100, 100, INT_MAX, 10, false,
       {}, {}},
  };
  for (const ClipCase& c : cases) {
    POINT p = c.point;
    RECT s = c.src;
    const bool got = g2d::ClipTransferRect(&p, &s, c.clip, c.dw, c.dh, c.sw, c.sh);
    EXPECT_EQ(got, c.accepted) << c.what;
    const POINT wantP = c.accepted ? c.wantPoint : c.point;
    const RECT wantS = c.accepted ? c.wantSrc : c.src;
    EXPECT_EQ(p.x, wantP.x) << c.what;
    EXPECT_EQ(p.y, wantP.y) << c.what;
    EXPECT_TRUE(SameRect(s, wantS)) << c.what << ": " << s.left << "," << s.top << "," << s.right << "," << s.bottom;
  }
}

// Whatever the input, an accepted transfer lies inside the clip rectangle and both surfaces and keeps the
// mapping between source and destination pixels.
TEST(ClipTransferRect, AcceptedTransfersStayInsideEverything) {
  std::mt19937 rng(7);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  for (int n = 0; n < 20000; ++n) {
    const int32_t dw = pick(0, 40), dh = pick(0, 40), sw = pick(0, 40), sh = pick(0, 40);
    const RECT clip{pick(-10, 50), pick(-10, 50), pick(-10, 50), pick(-10, 50)};
    const POINT p0{pick(-50, 50), pick(-50, 50)};
    const RECT s0{pick(-20, 50), pick(-20, 50), pick(-20, 50), pick(-20, 50)};
    POINT p = p0;
    RECT s = s0;
    if (!g2d::ClipTransferRect(&p, &s, clip, dw, dh, sw, sh)) continue;
    const int32_t w = s.right - s.left, h = s.bottom - s.top;
    ASSERT_GT(w, 0);
    ASSERT_GT(h, 0);
    ASSERT_TRUE(p.x >= 0 && p.y >= 0 && p.x + w <= dw && p.y + h <= dh);
    ASSERT_TRUE(p.x >= clip.left && p.y >= clip.top && p.x + w <= clip.right && p.y + h <= clip.bottom);
    ASSERT_TRUE(s.left >= 0 && s.top >= 0 && s.right <= sw && s.bottom <= sh);
    ASSERT_TRUE(s.left >= s0.left && s.right <= s0.right && s.top >= s0.top && s.bottom <= s0.bottom);
    ASSERT_EQ(p.x - p0.x, s.left - s0.left);
    ASSERT_EQ(p.y - p0.y, s.top - s0.top);
  }
}

TEST(TransferRectDispatch, GivesTouchedRectangleAndRefusesUnknownFormats) {
  g2d::BlitInfo info;
  info.dstFormat = g2d::kFormatA8R8G8B8;
  info.srcFormat = g2d::kFormatR5G6B5;
  info.dstWidth = info.dstHeight = 100;
  info.srcWidth = 20;
  info.srcHeight = 10;
  info.x = -5;
  info.y = 3;
  info.srcRect = {0, 0, 20, 10};
  info.clipRect = {0, 0, 100, 100};
  EXPECT_TRUE(SameRect(g2d::TransferRectDispatch(info), RECT{0, 3, 15, 13}));
  for (int32_t bad : {g2d::kFormatA8, 0, 31, 103}) {
    g2d::BlitInfo a = info;
    a.dstFormat = bad;
    EXPECT_TRUE(SameRect(g2d::TransferRectDispatch(a), RECT{})) << bad;
    a = info;
    a.srcFormat = bad;
    EXPECT_TRUE(SameRect(g2d::TransferRectDispatch(a), RECT{})) << bad;
  }
  info.x = 500;  // nothing left
  EXPECT_TRUE(SameRect(g2d::TransferRectDispatch(info), RECT{}));
}

TEST(ClipStretchRect, CutsBothRectanglesByTheRatio) {
  // A 3-wide source on a 5-wide destination cut at destination left + 2: the source moves by trunc(2 * 2 / 4).
  RECT d{0, 0, 5, 5}, s{0, 0, 3, 3};
  ASSERT_TRUE(g2d::ClipStretchRect(&d, &s, {2, 0, 100, 100}, 100, 100, 3, 3));
  EXPECT_TRUE(SameRect(d, RECT{2, 0, 5, 5}));
  EXPECT_TRUE(SameRect(s, RECT{1, 0, 3, 3}));

  // One pixel wide or high is refused even inside everything, and the rectangles stay.
  const RECT thin[][2] = {{{0, 0, 1, 5}, {0, 0, 3, 3}}, {{0, 0, 5, 5}, {0, 0, 3, 1}}};
  for (const auto& pair : thin) {
    RECT dd = pair[0], ss = pair[1];
    EXPECT_FALSE(g2d::ClipStretchRect(&dd, &ss, {0, 0, 100, 100}, 100, 100, 10, 10));
    EXPECT_TRUE(SameRect(dd, pair[0]));
    EXPECT_TRUE(SameRect(ss, pair[1]));
  }
  RECT outside{200, 0, 210, 10}, src{0, 0, 4, 4};
  EXPECT_FALSE(g2d::ClipStretchRect(&outside, &src, {0, 0, 100, 100}, 100, 100, 4, 4));

  // A source hanging left of 0 moves the destination edge right by the cut part over the ratio.
  RECT d2{0, 0, 11, 11}, s2{-4, 0, 16, 20};  // kx = 19 / 10
  ASSERT_TRUE(g2d::ClipStretchRect(&d2, &s2, {0, 0, 100, 100}, 100, 100, 20, 20));
  EXPECT_EQ(s2.left, 0);
  EXPECT_EQ(d2.left, 2);  // trunc(4 / 1.9)
}

}  // namespace
