// Pictures decoded ahead on the reader thread: each asked-for picture is handed over once, as its own
// loader would have read it; a picture that cannot be read, was not asked for, or lies beyond the window of
// a bounded reader is left to the caller.

#include "adventure/picture_read_ahead.h"

#include <gtest/gtest.h>

#include <string>

#include "base/testing/temp_folder.h"
#include "graphics/graphics2d/testing/bmp_builder.h"

using VuskGameSDK4th::GameLibrary::CPictureReadAhead;

namespace {

std::string Picture(int width, int height, uint32_t colour) {
  enginetest::BmpPicture b;
  b.width = width;
  b.height = height;
  b.bitCount = 24;
  b.pixels.assign(static_cast<size_t>(width) * height, colour);
  return enginetest::BuildBmp(b);
}

TEST(PictureReadAhead, HandsOverEachAskedPictureOnceAndLeavesTheRestToTheCaller) {
  enginetest::TempFolder dir;
  dir.Write("a.bmp", Picture(5, 3, 0x123456));
  dir.Write("a.alp", std::string(15, '\x80'));
  dir.Write("b.bmp", Picture(2, 7, 0xABCDEF));
  const std::string a = dir.Engine("a.bmp"), b = dir.Engine("b.bmp"), missing = dir.Engine("none.bmp");
  for (int round = 0; round < 2; ++round) {  // a second run on the same object reads anew
    SCOPED_TRACE(round);
    CPictureReadAhead ahead;
    ahead.Start({a, missing, b});
    // Taken out of order: the reader reads on regardless.
    auto second = ahead.Take(b);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetSize().cx, 2);
    EXPECT_EQ(second->GetSize().cy, 7);
    EXPECT_EQ(second->GetFileName(), b);
    auto first = ahead.Take(a);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSize().cx, 5);
    EXPECT_NE(first->GetAlphaBits(), nullptr);
    EXPECT_EQ(ahead.Take(a), nullptr);        // handed over already
    EXPECT_EQ(ahead.Take(missing), nullptr);  // could not be read
    EXPECT_EQ(ahead.Take(dir.Engine("other.bmp")), nullptr);
  }
}

// With a window of two the reader holds at most two pictures untaken: a file that it could reach only
// after earlier ones are taken is not waited for (the caller loads it), and stays in the run for later.
TEST(PictureReadAhead, ABoundedReaderHandsOverOnlyWhatItReachesWithoutFurtherTakes) {
  enginetest::TempFolder dir;
  dir.Write("a.bmp", Picture(1, 1, 0x111111));
  dir.Write("b.bmp", Picture(2, 2, 0x222222));
  dir.Write("c.bmp", Picture(3, 3, 0x333333));
  const std::string a = dir.Engine("a.bmp"), b = dir.Engine("b.bmp"), c = dir.Engine("c.bmp"),
                    missing = dir.Engine("none.bmp");
  CPictureReadAhead ahead(2, THREAD_PRIORITY_NORMAL);
  ahead.Start({a, b, missing, c});
  auto width = [](const auto& picture) { return picture ? picture->GetSize().cx : -1; };
  EXPECT_EQ(width(ahead.Take(a)), 1);
  EXPECT_EQ(width(ahead.Take(c)), -1) << "two untaken before it: beyond the window";
  EXPECT_EQ(width(ahead.Take(b)), 2);
  EXPECT_EQ(width(ahead.Take(missing)), -1);
  EXPECT_EQ(width(ahead.Take(c)), 3) << "within reach now";
  ahead.Start({b, c});
  ahead.Stop();  // with pictures read and not taken
  EXPECT_EQ(ahead.Take(b), nullptr);
}

TEST(PictureReadAhead, StoppedOrNeverStartedHoldsNothing) {
  enginetest::TempFolder dir;
  dir.Write("a.bmp", Picture(4, 4, 0x010203));
  CPictureReadAhead ahead;
  EXPECT_EQ(ahead.Take(dir.Engine("a.bmp")), nullptr);
  ahead.Start({dir.Engine("a.bmp")});
  ahead.Stop();
  EXPECT_EQ(ahead.Take(dir.Engine("a.bmp")), nullptr);
  ahead.Start({dir.Engine("a.bmp")});
  // Left untaken: dropped with the object.
}

}  // namespace
