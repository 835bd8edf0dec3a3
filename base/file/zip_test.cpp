#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "base/auxiliary/little_endian.h"
#include "base/file/zip.h"

using VuskGameSDK4th::Base::File::CZip;

namespace {

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& data) {
  CZip zip;
  zip.SetCompressSource(data.data(), static_cast<uint32_t>(data.size()));
  EXPECT_TRUE(zip.Compress(9));
  return std::vector<uint8_t>(zip.GetCompressedData(), zip.GetCompressedData() + zip.GetCompressedSize());
}

TEST(Zip, RoundTripsAndAppendsTheLength) {
  const std::vector<uint8_t> abc = {'a', 'b', 'c'};
  std::vector<uint8_t> packed = Compressed(abc);
  EXPECT_LE(packed.size(), compressBound(3) + 4);
  std::vector<uint8_t> plain = packed;
  CZip::ScrambleHead(plain.data(), plain.size());
  EXPECT_EQ(std::vector<uint8_t>(plain.end() - 4, plain.end()), (std::vector<uint8_t>{3, 0, 0, 0}));
  // What is left is an ordinary zlib stream.
  uint8_t out[8];
  uLongf outSize = sizeof(out);
  ASSERT_EQ(uncompress(out, &outSize, plain.data(), static_cast<uLong>(plain.size() - 4)), Z_OK);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), outSize), "abc");

  CZip zip;
  zip.SetUncompressSource(packed.data(), static_cast<uint32_t>(packed.size()));
  ASSERT_TRUE(zip.Uncompress());
  EXPECT_EQ(zip.GetUncompressedSize(), 3u);
  EXPECT_EQ(std::memcmp(zip.GetUncompressedData(), "abc", 3), 0);
  // The first call unmasked the head in place: the same buffer does not inflate again.
  EXPECT_FALSE(zip.Uncompress());
}

TEST(Zip, MasksExactlyTheFirst32Bytes) {
  std::vector<uint8_t> data(4000);
  std::mt19937 random(7);
  for (auto& b : data) b = static_cast<uint8_t>(random() % 16);
  std::vector<uint8_t> packed = Compressed(data);
  ASSERT_GE(packed.size(), 33u);
  std::vector<uint8_t> stream(compressBound(4000));
  uLongf streamSize = static_cast<uLongf>(stream.size());
  ASSERT_EQ(compress2(stream.data(), &streamSize, data.data(), 4000, 9), Z_OK);
  ASSERT_EQ(packed.size(), streamSize + 4);
  EXPECT_EQ(std::memcmp(packed.data() + 32, stream.data() + 32, streamSize - 32), 0);
  EXPECT_NE(std::memcmp(packed.data(), stream.data(), 32), 0);
}

TEST(Zip, RefusesEmptyAndDamagedInput) {
  CZip zip;
  EXPECT_FALSE(zip.Compress(9));
  uint8_t none = 0;
  zip.SetCompressSource(&none, 0);
  EXPECT_FALSE(zip.Compress(9));

  const std::vector<uint8_t> good = Compressed(std::vector<uint8_t>(100, 'x'));
  auto withLength = [&](uint32_t n) {
    std::vector<uint8_t> b = good;
    CZip::ScrambleHead(b.data(), b.size());
    VuskGameSDK4th::Base::Auxiliary::WriteLE32(b.data() + b.size() - 4, n);
    CZip::ScrambleHead(b.data(), b.size());
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"shorter than the length field", {1, 2, 3}},
      {"length wraps the allocation", withLength(0xFFFFFFFFu)},
      {"more than the stream can hold", withLength(100u * 1032 * 64)},
      {"length smaller than the data", withLength(50)},
      {"zero length", withLength(0)},
      {"truncated stream", std::vector<uint8_t>(good.begin(), good.begin() + 8)},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> copy = c.bytes;
    CZip z;
    z.SetUncompressSource(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    EXPECT_FALSE(z.Uncompress()) << c.what;
    EXPECT_EQ(z.GetUncompressedData(), nullptr) << c.what;
    // Inflating into a caller's vector refuses the same, and leaves it empty.
    std::vector<uint8_t> out(7, 1);
    EXPECT_FALSE(CZip::UncompressTo(copy.data(), static_cast<uint32_t>(copy.size()), out)) << c.what;
    EXPECT_TRUE(out.empty()) << c.what;
  }
}

// How a stream that does not fill its stated length exactly is taken: as zlib's uncompress takes it.
TEST(Zip, TakesAStreamAtItsOwnLengthAndChecksIt) {
  std::vector<uint8_t> data(5000);
  std::mt19937 random(3);
  for (auto& b : data) b = static_cast<uint8_t>(random() % 8);
  std::vector<uint8_t> stream(compressBound(5000));
  uLongf streamSize = static_cast<uLongf>(stream.size());
  ASSERT_EQ(compress2(stream.data(), &streamSize, data.data(), 5000, 6), Z_OK);
  stream.resize(streamSize);
  auto packed = [&](std::vector<uint8_t> body, uint32_t n) {
    body.resize(body.size() + 4);
    VuskGameSDK4th::Base::Auxiliary::WriteLE32(body.data() + body.size() - 4, n);
    CZip::ScrambleHead(body.data(), body.size());
    return body;
  };
  std::vector<uint8_t> trailing = stream;
  trailing.insert(trailing.end(), {9, 9, 9, 9, 9});
  std::vector<uint8_t> badSum = stream;
  badSum.back() ^= 1;
  std::vector<uint8_t> badBody = stream;
  badBody[stream.size() / 2] ^= 0x55;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
    uint32_t size;
  } cases[] = {
      {"exact length", packed(stream, 5000), true, 5000},
      {"stated length beyond the data", packed(stream, 6000), true, 5000},
      {"bytes after the stream", packed(trailing, 5000), true, 5000},
      {"checksum does not match", packed(badSum, 5000), false, 0},
      {"damaged body", packed(badBody, 5000), false, 0},
  };
  for (auto& c : cases) {
    std::vector<uint8_t> copy = c.bytes, out;
    ASSERT_EQ(CZip::UncompressTo(copy.data(), static_cast<uint32_t>(copy.size()), out), c.ok) << c.what;
    ASSERT_EQ(out.size(), c.size) << c.what;
    if (c.ok) {
      EXPECT_EQ(out, data) << c.what;
    }
    CZip z;
    z.SetUncompressSource(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
    ASSERT_EQ(z.Uncompress(), c.ok) << c.what;
    ASSERT_EQ(z.GetUncompressedSize(), c.size) << c.what;
    if (!c.ok) continue;
    EXPECT_EQ(std::memcmp(z.GetUncompressedData(), data.data(), 5000), 0) << c.what;
    EXPECT_EQ(z.GetUncompressedData()[5000], 0) << c.what;  // the terminator after the data
  }
}

}  // namespace
