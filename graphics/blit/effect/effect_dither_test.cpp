// The dithers' patterns: which cells each progress selects, the anchoring of the pattern to the destination
// point as passed, and the clipped edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "graphics/blit/effect/effect_dispatch.h"
#include "graphics/blit/effect/testing/effect_test_support.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;
using effecttest::Memory;

namespace {

using Cell = std::pair<int, int>;  // (row phase, column phase)
struct Step {
  int32_t from;
  std::vector<Cell> added;
};

// The patterns as their opening order reads, not as the threshold tables hold them.
const std::vector<Step> kOrderedSteps = {
    {64, {{0, 2}, {2, 0}}},  {192, {{0, 0}, {2, 2}}}, {320, {{1, 3}, {3, 1}}}, {448, {{1, 1}, {3, 3}}},
    {576, {{0, 1}, {2, 3}}}, {704, {{0, 3}, {2, 1}}}, {832, {{1, 0}, {3, 2}}}, {960, {{1, 2}, {3, 0}}},
};
const std::vector<Step> kSpiralSteps = {
    {0, {{0, 0}}},   {64, {{0, 1}}},  {128, {{0, 2}}}, {192, {{0, 3}}}, {256, {{1, 3}}}, {320, {{2, 3}}},
    {384, {{3, 3}}}, {448, {{3, 2}}}, {512, {{3, 1}}}, {576, {{3, 0}}}, {640, {{2, 0}}}, {704, {{1, 0}}},
    {768, {{1, 1}}}, {832, {{1, 2}}}, {896, {{2, 2}}}, {960, {{2, 1}}},
};

// Progress outside 0..1024 counts as the nearer bound.
std::set<Cell> CellsAt(const std::vector<Step>& steps, int32_t progress) {
  progress = std::clamp(progress, 0, 1024);
  std::set<Cell> cells;
  for (const Step& s : steps) {
    if (progress >= s.from) cells.insert(s.added.begin(), s.added.end());
  }
  return cells;
}

// Runs a dither of a white X8R8G8B8 source onto a zeroed destination and answers which pixels were written.
std::vector<std::vector<bool>> Written(bool (*dispatch)(g2d::BlitInfo), int dw, int dh, int32_t x, int32_t y,
                                       RECT srcRect, RECT clip, int32_t progress) {
  Memory src(g2d::kFormatX8R8G8B8, 40, 40, false, 1), dst(g2d::kFormatX8R8G8B8, dw, dh, false, 2);
  src.Fill(0xFF);
  dst.Fill(0);
  EXPECT_TRUE(dispatch(effecttest::Describe(dst, src, x, y, srcRect, clip, 255, progress)));
  std::vector<std::vector<bool>> out(dh, std::vector<bool>(dw));
  for (int yy = 0; yy < dh; ++yy) {
    for (int xx = 0; xx < dw; ++xx) out[yy][xx] = dst.Pixel(xx, yy) != 0;
    for (int g = 0; g < effecttest::kGuard; ++g) EXPECT_EQ(dst.pixels[yy * dst.pitch + dw * 4 + g], 0);
  }
  return out;
}

TEST(Dither, EachProgressSelectsTheCellsOfThePatternsOpeningOrder) {
  struct Family {
    const char* name;
    bool (*dispatch)(g2d::BlitInfo);
    const std::vector<Step>* steps;
  };
  const Family families[] = {{"ordered", g2d::DitherOrderedDispatch, &kOrderedSteps},
                             {"spiral", g2d::DitherSpiralDispatch, &kSpiralSteps}};
  for (const Family& f : families) {
    std::vector<int32_t> probes = {-1000, -1, 0, 63, 1023, 1024, 5000};
    for (const Step& s : *f.steps) {
      probes.push_back(s.from);
      probes.push_back(s.from - 1);
    }
    for (int32_t progress : probes) {
      const std::set<Cell> cells = CellsAt(*f.steps, progress);
      // A 9 x 7 transfer at (2, 1) inside a 12 x 10 destination: the pattern starts at the point.
      const auto w = Written(f.dispatch, 12, 10, 2, 1, {0, 0, 9, 7}, {0, 0, 12, 10}, progress);
      for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 12; ++x) {
          const bool inside = x >= 2 && x < 11 && y >= 1 && y < 8;
          const bool want = inside && cells.count({(y - 1) % 4, (x - 2) % 4}) != 0;
          EXPECT_EQ(w[y][x], want) << f.name << " progress " << progress << " at " << x << "," << y;
        }
      }
    }
  }
  // The pictures the patterns are known by.
  const auto checker = Written(g2d::DitherOrderedDispatch, 8, 8, 0, 0, {0, 0, 8, 8}, {0, 0, 8, 8}, 448);
  const auto spiralRows = Written(g2d::DitherSpiralDispatch, 5, 9, 0, 0, {0, 0, 5, 9}, {0, 0, 5, 9}, 256);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) EXPECT_EQ(checker[y][x], (x + y) % 2 == 0) << x << "," << y;
  }
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(spiralRows[y][x], y % 4 == 0 || (y % 4 == 1 && x == 3)) << x << "," << y;
  }
}

TEST(Dither, PatternStaysAnchoredToThePointAsPassed) {
  // Point (10, 20), clip from (11, 22): the first pixel left, (11, 22), has cell (2, 1): ordered 768 (selected
  // from 704), spiral 1024 (from 960).
  struct Row {
    bool (*dispatch)(g2d::BlitInfo);
    int32_t progress;
    bool written;
  };
  const Row rows[] = {{g2d::DitherOrderedDispatch, 704, true}, {g2d::DitherOrderedDispatch, 703, false},
                      {g2d::DitherSpiralDispatch, 960, true},  {g2d::DitherSpiralDispatch, 959, false}};
  for (const Row& r : rows) {
    const auto w = Written(r.dispatch, 16, 26, 10, 20, {0, 0, 4, 4}, {11, 22, 16, 26}, r.progress);
    EXPECT_EQ(w[22][11], r.written) << r.progress;
    EXPECT_FALSE(w[21][11] || w[22][10]) << r.progress;  // outside the clip
  }
  // A point left of and above the destination: the pattern still counts from it. Point (-3, -2) and progress
  // 64 select cells (0, 2) and (2, 0): destination (X, Y) with ((Y + 2) % 4, (X + 3) % 4) among them.
  const auto w = Written(g2d::DitherOrderedDispatch, 8, 8, -3, -2, {0, 0, 12, 12}, {0, 0, 8, 8}, 64);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const Cell c{(y + 2) % 4, (x + 3) % 4};
      EXPECT_EQ(w[y][x], (c == Cell{0, 2} || c == Cell{2, 0})) << x << "," << y;
    }
  }
}

TEST(Dither, OneByOneTransferWritesItsPixelExactlyWhenItsCellIsSelected) {
  for (int32_t progress : {191, 192}) {
    const auto w = Written(g2d::DitherOrderedDispatch, 4, 4, 0, 0, {5, 5, 6, 6}, {0, 0, 4, 4}, progress);
    EXPECT_EQ(w[0][0], progress >= 192);  // cell (0, 0) opens at 192
  }
}

}  // namespace
