#include "graphics/blit/kernel/stretch_blit.h"

#include <gtest/gtest.h>

#include "graphics/blit/pixel/pixel_format.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

TEST(StretchBlit, AnswersFromClippingAlone) {
  uint8_t dst[64] = {}, src[64] = {};
  g2d::StretchBlitInfo info;
  info.dstBits = dst;
  info.srcBits = src;
  info.dstFormat = g2d::kFormatA8R8G8B8;
  info.srcFormat = g2d::kFormatR5G6B5;
  info.dstWidth = info.dstHeight = 4;
  info.srcWidth = info.srcHeight = 4;
  info.dstPitch = 16;
  info.srcPitch = 8;
  info.srcRect = {0, 0, 4, 4};
  info.clipRect = {0, 0, 4, 4};

  info.dstRect = {10, 10, 20, 20};  // wholly outside: nothing to draw
  EXPECT_TRUE(g2d::StretchBlitDispatch(info));
  info.dstRect = {0, 0, 1, 4};  // one pixel wide: clipping refuses
  EXPECT_TRUE(g2d::StretchBlitDispatch(info));
  const RECT none = g2d::StretchDestRectDispatch(info);
  EXPECT_TRUE(none.left == 0 && none.top == 0 && none.right == 0 && none.bottom == 0);

  info.dstRect = {-2, 0, 6, 4};
  const RECT r = g2d::StretchDestRectDispatch(info);
  EXPECT_TRUE(r.left == 0 && r.top == 0 && r.right == 4 && r.bottom == 4);
  EXPECT_FALSE(g2d::StretchBlitDispatch(info));  // something left, and this kernel draws nothing

  info.srcBits = nullptr;
  EXPECT_FALSE(g2d::StretchBlitDispatch(info));
  info.srcBits = src;
  info.srcFormat = g2d::kFormatA8;
  EXPECT_FALSE(g2d::StretchBlitDispatch(info));
  const RECT refused = g2d::StretchDestRectDispatch(info);
  EXPECT_TRUE(refused.left == 0 && refused.right == 0);
}

}  // namespace
