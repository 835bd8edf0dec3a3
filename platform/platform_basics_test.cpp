#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/process_heap.h"
#include "platform/profile.h"
#include "platform/testing/test_process.h"
#include "platform/text_encoding.h"
#include "platform/win_rect.h"
#include "platform/win_time.h"

TEST(TextEncoding, RoundTripsShiftJis) {
  // "ゲーム" in Shift-JIS and UTF-8; the second byte of 0x83 0x5C is a backslash.
  const std::string sjis = "\x83\x51\x81\x5B\x83\x80\x83\x5C";
  const std::string utf8 = "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0\xE3\x82\xBD";
  EXPECT_EQ(platform::SjisToUtf8(sjis), utf8);
  EXPECT_EQ(platform::Utf8ToSjis(utf8), sjis);
  EXPECT_EQ(platform::SjisToUtf8("plain\\ascii"), "plain\\ascii");
}

TEST(TextEncoding, DamagedInputIsReplacedNotDropped) {
  // A lone lead byte at the end and an undefined lead byte.
  EXPECT_EQ(platform::SjisToUtf8("a\x83"), "a\xEF\xBF\xBD");
  EXPECT_EQ(platform::Utf8ToSjis("\xF0\x9F\x98\x80x"), "?x");  // no Shift-JIS form
}

TEST(Rect, AUnionHoldsBothAndAnEmptyRectangleAddsNothing) {
  const struct {
    RECT a, b, want;
    BOOL result;
  } cases[] = {
      {{10, 20, 30, 40}, {25, 5, 50, 35}, {10, 5, 50, 40}, TRUE},
      {{0, 0, 0, 0}, {25, 5, 50, 35}, {25, 5, 50, 35}, TRUE},   // the first of a running union
      {{10, 20, 30, 40}, {60, 60, 60, 90}, {10, 20, 30, 40}, TRUE},  // no width: adds nothing
      {{5, 5, 1, 9}, {3, 3, 3, 3}, {0, 0, 0, 0}, FALSE},
  };
  for (const auto& c : cases) {
    RECT out{-1, -1, -1, -1};
    EXPECT_EQ(UnionRect(&out, &c.a, &c.b), c.result);
    EXPECT_EQ(out.left, c.want.left);
    EXPECT_EQ(out.top, c.want.top);
    EXPECT_EQ(out.right, c.want.right);
    EXPECT_EQ(out.bottom, c.want.bottom);
    RECT into = c.a;  // the output may be an input
    UnionRect(&into, &into, &c.b);
    EXPECT_EQ(into.right, c.want.right);
  }
}

TEST(Profile, FailureInjectionCountsDown) {
  platform::InjectFailure("CreateTexture", 2);
  EXPECT_TRUE(platform::ShouldFail("CreateTexture"));
  EXPECT_TRUE(platform::ShouldFail("CreateTexture"));
  EXPECT_FALSE(platform::ShouldFail("CreateTexture"));
  platform::InjectFailure("Reset");
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(platform::ShouldFail("Reset"));
  platform::ClearFailures();
  EXPECT_FALSE(platform::ShouldFail("Reset"));
  EXPECT_EQ(platform::GetProfile().windowsVersionCode, 11u);
}

TEST(Clock, VirtualClockMovesOnlyWhenTold) {
  platform::VirtualClock clock(0xFFFFFFF0ull);
  platform::SetClockForTesting(&clock);
  DWORD start = timeGetTime();
  Sleep(16);
  EXPECT_EQ(static_cast<DWORD>(timeGetTime() - start), 16u);  // wraps in DWORD arithmetic
  clock.Advance(1);
  EXPECT_EQ(static_cast<DWORD>(GetTickCount() - start), 17u);
  platform::SetClockForTesting(nullptr);
  TIMECAPS caps{};
  EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
  EXPECT_LT(caps.wPeriodMin, 8u);
}

// The threshold is process-wide and set once, early, so it is checked in a helper process of its own,
// whatever the tests before it left in this one's heap. The helper first does what a program may have done
// before the call: a large block freed raises the C library's thresholds, so the next one of its size comes
// from the heap and stays there, free but resident. After the call, every large block must come from the
// system and go back to it when freed, round after round.
namespace {

int LargeBlockRounds(const std::string&) {
  constexpr size_t kBytes = 8 * platform::kLargeBlockBytes;
  static void* volatile block = nullptr;
  auto take = [](size_t bytes) {
    block = std::malloc(bytes);
    if (block != nullptr) std::memset(block, 1, bytes);
    return block != nullptr;
  };
  if (!take(2 * kBytes)) return 1;
  std::free(block);
  if (!take(kBytes)) return 1;
  std::free(block);

  platform::KeepLargeBlocksOutOfTheHeap();
  const size_t mappedBefore = mallinfo2().hblkhd;
  std::string rounds;
  for (int round = 0; round < 3; ++round) {
    if (!take(kBytes)) return 1;
    rounds += mallinfo2().hblkhd >= mappedBefore + kBytes ? "system " : "heap ";
    std::free(block);
    rounds += mallinfo2().hblkhd == mappedBefore ? "returned;" : "kept;";
  }
  platform::testing::HelperSend(rounds);
  return 0;
}
[[maybe_unused]] const bool g_largeBlockHelper =
    platform::testing::RunHelperIfRequested("large-block-rounds", &LargeBlockRounds);

}  // namespace

TEST(ProcessHeap, LargeBlocksComeFromTheSystemAfterOneWasFreed) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizer's allocator has no such threshold";
#else
  platform::testing::HelperProcess helper("large-block-rounds", "");
  std::string line;
  ASSERT_TRUE(helper.Receive(&line));
  EXPECT_EQ(line, "system returned;system returned;system returned;");
  EXPECT_EQ(helper.Wait(), 0);
#endif
}
