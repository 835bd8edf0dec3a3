#include "graphics/graphics3d/tile_grid.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace g3d = VuskGameSDK4th::Base::Graphics::Graphics3D;
using Sides = std::vector<int32_t>;

TEST(TileGrid, CutsOneSideAsTheTableSays) {
  struct Case {
    int32_t length;
    Sides sides;
  } cases[] = {
      {100, {128}},
      {200, {128, 64, 32}},
      {240, {128, 64, 32, 32}},
      {300, {256, 64}},
      {480, {256, 128, 64, 32}},
      {500, {512}},
      {600, {512, 128}},
      {640, {512, 128}},
      {800, {512, 256, 32}},
      {1000, {1024}},
      {1280, {1024, 256}},
      {2000, {1024, 512, 256, 128, 64, 32}},
      {2033, {1024, 512, 256, 128, 64, 32, 16, 32}},
      {5, {8}},
      {1, {1}},
  };
  for (const Case& c : cases) EXPECT_EQ(g3d::CutTextureSide(c.length, 1024), c.sides) << c.length;
}

TEST(TileGrid, LowerMaximumCutsMore) {
  EXPECT_EQ(g3d::CutTextureSide(1280, 256), (Sides{256, 256, 256, 256, 256}));
  EXPECT_EQ(g3d::CutTextureSide(300, 64), (Sides{64, 64, 64, 64, 32, 32}));
  EXPECT_EQ(g3d::CutTextureSide(720, 1024), (Sides{512, 256}));
}

// A lowered maximum that is no power of two, or one under the usual smallest tile, still yields tiles the
// device can create: powers of two no larger than the maximum, covering the side.
TEST(TileGrid, EveryTileFitsAnOddOrTinyMaximum) {
  EXPECT_EQ(g3d::CutTextureSide(1500, 1000), (Sides{512, 512, 256, 128, 64, 32}));
  EXPECT_EQ(g3d::CutTextureSide(40, 16), (Sides{16, 16, 16}));
  EXPECT_EQ(g3d::CutTextureSide(5, 4), (Sides{4, 4}));
  for (int32_t maxSide : {1, 3, 16, 24, 48, 100, 1000}) {
    for (int32_t length : {1, 2, 17, 33, 129, 257, 1025, 2033}) {
      const Sides sides = g3d::CutTextureSide(length, maxSide);
      int32_t sum = 0;
      for (int32_t side : sides) {
        EXPECT_LE(side, maxSide) << length << " / " << maxSide;
        EXPECT_EQ(side & (side - 1), 0) << length << " / " << maxSide;
        sum += side;
      }
      EXPECT_GE(sum, length) << length << " / " << maxSide;
    }
  }
  // The largest side: the walk's running position must not overflow on its way to the end.
  const Sides longest = g3d::CutTextureSide(INT32_MAX, 1024);
  int64_t total = 0;
  for (int32_t side : longest) total += side;
  EXPECT_GE(total, int64_t{INT32_MAX});
  EXPECT_LE(total, int64_t{INT32_MAX} + 1024);

  const g3d::TileGrid square = g3d::BuildTileGrid(640, 480, 1000, 1000, true);
  EXPECT_EQ(square.columnWidths, (Sides{512, 512}));
  EXPECT_EQ(square.rowHeights, Sides{512});
}

TEST(TileGrid, GridsOfWholePictures) {
  const g3d::TileGrid a = g3d::BuildTileGrid(640, 480, 1024, 1024, false);
  EXPECT_EQ(a.columnWidths, (Sides{512, 128}));
  EXPECT_EQ(a.rowHeights, (Sides{256, 128, 64, 32}));
  EXPECT_EQ(a.TextureWidth(), 640);
  EXPECT_EQ(a.TextureHeight(), 480);
  const g3d::TileGrid b = g3d::BuildTileGrid(100, 20, 1024, 1024, false);
  EXPECT_EQ(b.columnWidths, Sides{128});
  EXPECT_EQ(b.rowHeights, Sides{32});

  const g3d::TileGrid square = g3d::BuildTileGrid(640, 480, 1024, 1024, true);
  EXPECT_EQ(square.columnWidths, Sides{1024});
  EXPECT_EQ(square.rowHeights, Sides{1024});
  const g3d::TileGrid wide = g3d::BuildTileGrid(1500, 200, 1024, 1024, true);
  EXPECT_EQ(wide.columnWidths, (Sides{1024, 1024}));
  EXPECT_EQ(wide.rowHeights, Sides{1024});
  EXPECT_TRUE(g3d::BuildTileGrid(0, 5, 1024, 1024, false).columnWidths.empty());
}
