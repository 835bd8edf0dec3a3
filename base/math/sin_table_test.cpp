#include "base/math/sin_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

using namespace VuskGameSDK4th::Base::Math;

TEST(SinTable, KeyAnglesAndWrapAround) {
  EXPECT_EQ(GetSin(0), 0);
  EXPECT_EQ(GetSin(128), 65536);
  EXPECT_EQ(GetSin(256), 0);  // a tiny positive value, truncated
  EXPECT_EQ(GetSin(384), -65536);
  EXPECT_EQ(GetSin(64), 46340);
  EXPECT_EQ(GetSin(512), GetSin(0));
  EXPECT_EQ(GetSin(-1), GetSin(511));
  EXPECT_EQ(GetSin(-512 * 1000 + 5), GetSin(5));
  EXPECT_EQ(GetSinF(64), 46340.0f / 65536.0f);  // the entry is truncated before the division
  EXPECT_EQ(GetSinF(128 + 256), -1.0f);
}

// The cosine is the sine a quarter turn on for every integer, the ends of the int range too (an angle a
// script or a table saturated there), without the sum overflowing.
TEST(SinTable, CosineIsTheSineAQuarterTurnOnForAnyInteger) {
  struct Case {
    int n;
    float cos;
  };
  const Case cases[] = {{0, 1.0f}, {128, 0.0f}, {256, -1.0f}, {-128, 0.0f}, {INT_MAX, GetSinF(511 + 128)},
                        {INT_MAX - 127, GetSinF(384 + 128)}, {INT_MIN, 1.0f}, {-1, GetSinF(127)}};
  for (const Case& c : cases) EXPECT_EQ(GetCosF(c.n), c.cos) << c.n;
}

TEST(SinTable, NoEntrySitsOnATruncationBorder) {
  // Every entry agrees with a long double evaluation, and none is within reach of rounding noise of an
  // integer, so the table is the same on every machine.
  for (int i = 0; i < 512; ++i) {
    long double exact = std::sin(static_cast<long double>(i) * 0.01227184630308513L) * 65536.0L;
    EXPECT_EQ(GetSin(i), static_cast<int>(std::trunc(exact))) << i;
    long double fraction = std::fabs(exact - std::round(exact));
    if (i % 128 != 0) {
      EXPECT_GT(fraction, 1e-6L) << i;
    }
  }
}
