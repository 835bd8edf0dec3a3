#include "base/auxiliary/little_endian.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using namespace VuskGameSDK4th::Base::Auxiliary;

// Bytes as a 32-bit program on x86 stores them, read at an odd address.
TEST(LittleEndian, ReadsLowestByteFirstAtAnyAddress) {
  const uint8_t bytes[] = {0xEE, 0x01, 0x02, 0x03, 0x84, 0x05, 0x06, 0x07, 0x88};
  EXPECT_EQ(ReadLE16(bytes + 1), 0x0201u);
  EXPECT_EQ(ReadLE32(bytes + 1), 0x84030201u);
  EXPECT_EQ(ReadLE64(bytes + 1), 0x8807060584030201ull);
  EXPECT_EQ(ReadLE32Signed(bytes + 1), static_cast<int32_t>(0x84030201u));
  const uint8_t minusTwo[] = {0xFE, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(ReadLE16Signed(minusTwo), -2);
  EXPECT_EQ(ReadLE32Signed(minusTwo), -2);
}

TEST(LittleEndian, WritesOnlyItsOwnBytes) {
  std::vector<uint8_t> bytes(10, 0xAA);
  WriteLE16(bytes.data() + 1, 0x0201);
  WriteLE32(bytes.data() + 3, 0x06050403);
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0xAA, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0xAA, 0xAA, 0xAA}));

  std::vector<uint8_t> wide(8);
  WriteLE64(wide.data(), 0x0807060504030201ull);
  EXPECT_EQ(wide, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(LittleEndian, AppendsAndRoundTripsEveryWidth) {
  std::vector<uint8_t> out;
  AppendLE16(out, 0xBEEF);
  AppendLE32(out, 0xDEADBEEF);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xEF, 0xBE, 0xEF, 0xBE, 0xAD, 0xDE}));

  // The archive's widths run from 1 to 16 bytes; the value's bytes above n are neither written nor read.
  const unsigned __int128 value = (static_cast<unsigned __int128>(0x1122334455667788ull) << 64) | 0x99AABBCCDDEEFF00ull;
  for (size_t n = 1; n <= 16; ++n) {
    uint8_t buffer[17] = {};
    buffer[n] = 0x5A;
    WriteLEBytes(buffer, value, n);
    EXPECT_EQ(buffer[n], 0x5A) << n;
    const unsigned __int128 mask = n == 16 ? ~static_cast<unsigned __int128>(0)
                                           : (static_cast<unsigned __int128>(1) << (8 * n)) - 1;
    EXPECT_TRUE(ReadLEBytes<unsigned __int128>(buffer, n) == (value & mask)) << n;
  }
}

}  // namespace
