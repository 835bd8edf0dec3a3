#include "graphics/blit/pixel/pixel_format.h"

#include <gtest/gtest.h>

#include <cstring>

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

// A pixel given as its little-endian value; only the format's own bytes count.
struct Px {
  uint32_t value;
  int bytes;
};

uint32_t LoadLe(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

void StoreLe(uint8_t* p, Px px) {
  for (int i = 0; i < px.bytes; ++i) p[i] = static_cast<uint8_t>(px.value >> (8 * i));
}

template <int32_t F>
g2d::PixelChannels ReadAs(uint32_t value) {
  uint8_t buf[4] = {};
  StoreLe(buf, {value, g2d::PixelLayout<F>::kBytes});
  return g2d::PixelLayout<F>::Read(buf);
}

template <int32_t F>
uint32_t WriteAs(g2d::PixelChannels c) {
  uint8_t buf[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  g2d::PixelLayout<F>::Write(buf, c);
  // Bytes beyond the pixel must stay untouched.
  for (int i = g2d::PixelLayout<F>::kBytes; i < 4; ++i) EXPECT_EQ(buf[i], 0xEE) << "format " << F;
  return LoadLe(buf, g2d::PixelLayout<F>::kBytes);
}

struct ReadCase {
  const char* what;
  g2d::PixelChannels (*read)(uint32_t);
  uint32_t pixel;
  uint8_t r, g, b, a;
};

TEST(PixelFormat, ReadingWidensByShiftWithZeroLowBits) {
  const ReadCase cases[] = {
      {"R8G8B8", ReadAs<g2d::kFormatR8G8B8>, 0x123456, 0x12, 0x34, 0x56, 255},
      {"A8R8G8B8", ReadAs<g2d::kFormatA8R8G8B8>, 0x7FABCDEF, 0xAB, 0xCD, 0xEF, 0x7F},
      {"X8R8G8B8 ignores X", ReadAs<g2d::kFormatX8R8G8B8>, 0x80030201, 3, 2, 1, 255},
      {"R5G6B5 white", ReadAs<g2d::kFormatR5G6B5>, 0xFFFF, 248, 252, 248, 255},
      {"R5G6B5 red", ReadAs<g2d::kFormatR5G6B5>, 0xF800, 248, 0, 0, 255},
      {"X1R5G5B5 white", ReadAs<g2d::kFormatX1R5G5B5>, 0x7FFF, 248, 248, 248, 255},
      {"X1R5G5B5 X bit", ReadAs<g2d::kFormatX1R5G5B5>, 0x8000, 0, 0, 0, 255},
      {"A1R5G5B5 clear", ReadAs<g2d::kFormatA1R5G5B5>, 0x7FFF, 248, 248, 248, 0},
      {"A1R5G5B5 set", ReadAs<g2d::kFormatA1R5G5B5>, 0x8000, 0, 0, 0, 255},
      {"A4R4G4B4 nibble 1", ReadAs<g2d::kFormatA4R4G4B4>, 0x1000, 0, 0, 0, 31},
      {"A4R4G4B4 nibble 8", ReadAs<g2d::kFormatA4R4G4B4>, 0x8000, 0, 0, 0, 143},
      {"A4R4G4B4 nibble 15", ReadAs<g2d::kFormatA4R4G4B4>, 0xF000, 0, 0, 0, 255},
      {"A4R4G4B4 nibble 0", ReadAs<g2d::kFormatA4R4G4B4>, 0x0FFF, 240, 240, 240, 0},
      {"R3G3B2 white", ReadAs<g2d::kFormatR3G3B2>, 0xFF, 224, 224, 192, 255},
      {"R3G3B2 low bits", ReadAs<g2d::kFormatR3G3B2>, 0x25, 0x20, 0x20, 0x40, 255},
      {"A8R3G3B2", ReadAs<g2d::kFormatA8R3G3B2>, 0x80FF, 224, 224, 192, 128},
      {"X4R4G4B4", ReadAs<g2d::kFormatX4R4G4B4>, 0x0123, 0x10, 0x20, 0x30, 255},
      {"X4R4G4B4 ignores X", ReadAs<g2d::kFormatX4R4G4B4>, 0xF000, 0, 0, 0, 255},
  };
  for (const ReadCase& c : cases) {
    const g2d::PixelChannels got = c.read(c.pixel);
    EXPECT_EQ(got.r, c.r) << c.what;
    EXPECT_EQ(got.g, c.g) << c.what;
    EXPECT_EQ(got.b, c.b) << c.what;
    EXPECT_EQ(got.a, c.a) << c.what;
  }
}

struct WriteCase {
  const char* what;
  uint32_t (*write)(g2d::PixelChannels);
  g2d::PixelChannels colour;
  uint32_t expected;
};

TEST(PixelFormat, WritingNarrowsByTruncation) {
  const g2d::PixelChannels c{0x12, 0x34, 0x56, 0x7F};
  const WriteCase cases[] = {
      {"R8G8B8", WriteAs<g2d::kFormatR8G8B8>, c, 0x123456},
      {"A8R8G8B8", WriteAs<g2d::kFormatA8R8G8B8>, c, 0x7F123456},
      {"X8R8G8B8 writes X = 0", WriteAs<g2d::kFormatX8R8G8B8>, c, 0x00123456},
      {"R5G6B5", WriteAs<g2d::kFormatR5G6B5>, c, 0x11AA},
      {"X1R5G5B5", WriteAs<g2d::kFormatX1R5G5B5>, c, 0x08CA},
      {"A1R5G5B5 any alpha is opaque", WriteAs<g2d::kFormatA1R5G5B5>, c, 0x88CA},
      {"A1R5G5B5 alpha 1", WriteAs<g2d::kFormatA1R5G5B5>, {0, 0, 0, 1}, 0x8000},
      {"A1R5G5B5 alpha 0", WriteAs<g2d::kFormatA1R5G5B5>, {0, 0, 0, 0}, 0x0000},
      {"A4R4G4B4", WriteAs<g2d::kFormatA4R4G4B4>, {0xAB, 0xCD, 0xEF, 0x7F}, 0x7ACE},
      {"R3G3B2", WriteAs<g2d::kFormatR3G3B2>, c, 0x05},
      {"A8R3G3B2", WriteAs<g2d::kFormatA8R3G3B2>, c, 0x7F05},
      {"X4R4G4B4 white", WriteAs<g2d::kFormatX4R4G4B4>, {255, 255, 255, 0}, 0xFFFF},
      {"X4R4G4B4 black has X = 15", WriteAs<g2d::kFormatX4R4G4B4>, {0, 0, 0, 0}, 0xF000},
  };
  for (const WriteCase& w : cases) EXPECT_EQ(w.write(w.colour), w.expected) << w.what;
}

struct ConvertCase {
  const char* what;
  void* (*convert)(void*, const void*);
  Px source;
  Px expected;
};

// One or more cases for every destination and every source format, values worked out from the bit tables.
TEST(PixelFormat, NamedConvertersCoverEveryDestinationAndSource) {
  const ConvertCase cases[] = {
      {"R5G6B5 from R8G8B8", g2d::ConvertPixel_R5G6B5_R8G8B8, {0x123456, 3}, {0x11AA, 2}},
      {"R5G6B5 from X8R8G8B8 (shared body)", g2d::ConvertPixel_R5G6B5_R8G8B8, {0xFF123456, 4}, {0x11AA, 2}},
      {"A4R4G4B4 from A8R8G8B8", g2d::ConvertPixel_A4R4G4B4_A8R8G8B8, {0x7FABCDEF, 4}, {0x7ACE, 2}},
      {"X4R4G4B4 from white", g2d::ConvertPixel_X4R4G4B4_R8G8B8, {0xFFFFFF, 3}, {0xFFFF, 2}},
      {"X4R4G4B4 from black", g2d::ConvertPixel_X4R4G4B4_R8G8B8, {0x000000, 3}, {0xF000, 2}},
      {"A1R5G5B5 from alpha 1", g2d::ConvertPixel_A1R5G5B5_A8R8G8B8, {0x01000000, 4}, {0x8000, 2}},
      {"A1R5G5B5 from alpha 0", g2d::ConvertPixel_A1R5G5B5_A8R8G8B8, {0x00FFFFFF, 4}, {0x7FFF, 2}},
      {"R8G8B8 from R5G6B5 white", g2d::ConvertPixel_R8G8B8_R5G6B5, {0xFFFF, 2}, {0xF8FCF8, 3}},
      {"R8G8B8 from R3G3B2 white", g2d::ConvertPixel_R8G8B8_R3G3B2, {0xFF, 1}, {0xE0E0C0, 3}},
      {"R8G8B8 from A8R3G3B2 low byte", g2d::ConvertPixel_R8G8B8_R3G3B2, {0x12FF, 2}, {0xE0E0C0, 3}},
      {"R8G8B8 from X1R5G5B5", g2d::ConvertPixel_R8G8B8_X1R5G5B5, {0xFC00, 2}, {0xF80000, 3}},
      {"R8G8B8 from A1R5G5B5 ignores alpha", g2d::ConvertPixel_R8G8B8_A1R5G5B5, {0x7FFF, 2}, {0xF8F8F8, 3}},
      {"R8G8B8 from X4R4G4B4 colour nibbles", g2d::ConvertPixel_R8G8B8_A4R4G4B4, {0x0123, 2}, {0x102030, 3}},
      {"A8R8G8B8 from X8R8G8B8 gets alpha 255", g2d::ConvertPixel_A8R8G8B8_R8G8B8, {0x00112233, 4}, {0xFF112233, 4}},
      {"A8R8G8B8 from A4R4G4B4", g2d::ConvertPixel_A8R8G8B8_A4R4G4B4, {0x8F00, 2}, {0x8FF00000, 4}},
      {"A8R8G8B8 from X4R4G4B4", g2d::ConvertPixel_A8R8G8B8_X4R4G4B4, {0x0F00, 2}, {0xFFF00000, 4}},
      {"A8R8G8B8 from A1R5G5B5", g2d::ConvertPixel_A8R8G8B8_A1R5G5B5, {0x7C00, 2}, {0x00F80000, 4}},
      {"A8R8G8B8 from X1R5G5B5", g2d::ConvertPixel_A8R8G8B8_X1R5G5B5, {0x7C00, 2}, {0xFFF80000, 4}},
      {"A8R8G8B8 from R5G6B5", g2d::ConvertPixel_A8R8G8B8_R5G6B5, {0x07E0, 2}, {0xFF00FC00, 4}},
      {"A8R8G8B8 from A8R3G3B2", g2d::ConvertPixel_A8R8G8B8_A8R3G3B2, {0x40E0, 2}, {0x40E00000, 4}},
      {"A8R8G8B8 from R3G3B2", g2d::ConvertPixel_A8R8G8B8_R3G3B2, {0x03, 1}, {0xFF0000C0, 4}},
      {"X8R8G8B8 from A8R8G8B8 writes X = 0", g2d::ConvertPixel_X8R8G8B8_R8G8B8, {0x80112233, 4}, {0x00112233, 4}},
      {"X8R8G8B8 from A4R4G4B4", g2d::ConvertPixel_X8R8G8B8_A4R4G4B4, {0x1234, 2}, {0x00203040, 4}},
      {"X1R5G5B5 from R5G6B5 white", g2d::ConvertPixel_X1R5G5B5_R5G6B5, {0xFFFF, 2}, {0x7FFF, 2}},
      {"R5G6B5 from X1R5G5B5 white", g2d::ConvertPixel_R5G6B5_X1R5G5B5, {0x7FFF, 2}, {0xFFDF, 2}},
      {"R5G6B5 from X4R4G4B4 white", g2d::ConvertPixel_R5G6B5_A4R4G4B4, {0xFFFF, 2}, {0xF79E, 2}},
      {"R3G3B2 from R5G6B5 white", g2d::ConvertPixel_R3G3B2_R5G6B5, {0xFFFF, 2}, {0xFF, 1}},
      {"A8R3G3B2 from X1R5G5B5 white", g2d::ConvertPixel_A8R3G3B2_X1R5G5B5, {0x7FFF, 2}, {0xFFFF, 2}},
      {"A4R4G4B4 from R3G3B2", g2d::ConvertPixel_A4R4G4B4_R3G3B2, {0x25, 1}, {0xF224, 2}},
      {"X4R4G4B4 from transparent A1R5G5B5", g2d::ConvertPixel_X4R4G4B4_A1R5G5B5, {0x7FFF, 2}, {0xFFFF, 2}},
      {"A1R5G5B5 from X4R4G4B4", g2d::ConvertPixel_A1R5G5B5_X4R4G4B4, {0x0F00, 2}, {0xF800, 2}},
  };
  for (const ConvertCase& c : cases) {
    uint8_t src[4] = {};
    uint8_t dst[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    StoreLe(src, c.source);
    EXPECT_EQ(c.convert(dst, src), dst) << c.what;
    EXPECT_EQ(LoadLe(dst, c.expected.bytes), c.expected.value) << c.what;
    EXPECT_EQ(dst[c.expected.bytes], 0xEE) << c.what << ": wrote past the pixel";
  }
}

struct SetterCase {
  const char* what;
  void (*set)(void*, uint8_t);
  uint16_t before;
  uint8_t value;
  uint16_t after;
};

TEST(PixelFormat, ChannelSettersReplaceOnlyTheirField) {
  const SetterCase cases[] = {
      {"G R5G6B5 keeps red's top bit", g2d::PixelSetG_R5G6B5, 0xF800, 0, 0xF800},
      {"R X1R5G5B5 keeps bit 15", g2d::PixelSetR_X1R5G5B5, 0x8000, 0, 0x8000},
      {"R R5G6B5", g2d::PixelSetR_R5G6B5, 0x0000, 0xFF, 0xF800},
      {"B R5G6B5 on an A1R5G5B5 pixel", g2d::PixelSetB_R5G6B5, 0x8000, 0xFF, 0x801F},
      {"G X1R5G5B5", g2d::PixelSetG_X1R5G5B5, 0xFFFF, 0, 0xFC1F},
      {"A A1R5G5B5 set", g2d::PixelSetA_A1R5G5B5, 0x1234, 1, 0x9234},
      {"A A1R5G5B5 clear", g2d::PixelSetA_A1R5G5B5, 0x9234, 0, 0x1234},
      {"R A4R4G4B4", g2d::PixelSetR_A4R4G4B4, 0xFFFF, 0x3F, 0xF3FF},
      {"G A4R4G4B4", g2d::PixelSetG_A4R4G4B4, 0x0000, 0xAB, 0x00A0},
      {"B A4R4G4B4 keeps X nibble", g2d::PixelSetB_A4R4G4B4, 0xF000, 0xFF, 0xF00F},
      {"A A4R4G4B4", g2d::PixelSetA_A4R4G4B4, 0x0123, 0x9F, 0x9123},
      {"R A8R3G3B2", g2d::PixelSetR_A8R3G3B2, 0xAB00, 0xFF, 0xABE0},
      {"G A8R3G3B2", g2d::PixelSetG_A8R3G3B2, 0xABFF, 0, 0xABE3},
      {"B A8R3G3B2", g2d::PixelSetB_A8R3G3B2, 0x0000, 0x80, 0x0002},
      {"A A8R3G3B2", g2d::PixelSetA_A8R3G3B2, 0x00FF, 0x12, 0x12FF},
  };
  for (const SetterCase& c : cases) {
    uint16_t p = c.before;
    c.set(&p, c.value);
    EXPECT_EQ(p, c.after) << c.what;
  }
}

TEST(PixelFormat, WholePixelSettersAndAlphaGetter) {
  uint16_t p = 0xFFFF;
  g2d::PixelSetRGB_R5G6B5(&p, 0x12, 0x34, 0x56);
  EXPECT_EQ(p, 0x11AA);
  p = 0xFFFF;
  g2d::PixelSetRGB_X1R5G5B5(&p, 0xFF, 0xFF, 0xFF);
  EXPECT_EQ(p, 0x7FFF);
  g2d::PixelSetARGB_A1R5G5B5(&p, 0, 0, 0, 1);
  EXPECT_EQ(p, 0x8000);
  g2d::PixelSetARGB_A4R4G4B4(&p, 0xAB, 0xCD, 0xEF, 0x7F);
  EXPECT_EQ(p, 0x7ACE);
  g2d::PixelSetRGB_X4R4G4B4(&p, 0, 0, 0);
  EXPECT_EQ(p, 0xF000);
  g2d::PixelSetARGB_A8R3G3B2(&p, 0xFF, 0xFF, 0xFF, 0x12);
  EXPECT_EQ(p, 0x12FF);

  const std::pair<uint16_t, uint8_t> alphas[] = {{0x1000, 31}, {0x8000, 143}, {0xF000, 255}, {0x0FFF, 0}};
  for (auto [pixel, alpha] : alphas) EXPECT_EQ(g2d::PixelGetA_A4R4G4B4(&pixel), alpha) << pixel;
}

TEST(PixelFormat, MulTableHoldsTruncatedProducts) {
  g2d::BuildBlendTables();  // harmless at any time
  for (unsigned a = 0; a < 256; ++a) {
    for (unsigned b = 0; b < 256; ++b) {
      ASSERT_EQ(g2d::MulAlpha(static_cast<uint8_t>(a), static_cast<uint8_t>(b)), a * b / 255) << a << " " << b;
    }
  }
  EXPECT_EQ(g2d::MulAlpha(128, 128), 64);
  EXPECT_EQ(g2d::MulAlpha(1, 254), 0);
  EXPECT_EQ(g2d::MulAlpha(200, 100), 78);
  for (unsigned y = 0; y < 256; ++y) {
    EXPECT_EQ(g2d::MulTableLookup(static_cast<uint16_t>(65535 - y)), 255 - y);
    EXPECT_EQ(g2d::MulTableLookup(static_cast<uint16_t>(255 * 256 + y)), y);
  }
}

}  // namespace
