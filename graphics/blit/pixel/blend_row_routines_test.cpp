#include "graphics/blit/pixel/blend_row_routines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

// floor(x / 256) written out, so the model does not share the routines' shift.
int FloorDiv256(int x) { return x >= 0 ? x / 256 : -((-x + 255) / 256); }
uint8_t Toward(int base, int other, int weight) { return static_cast<uint8_t>(base + FloorDiv256((other - base) * weight)); }

struct Field {
  int shift, bits;
};
struct Fields16 {
  Field r, g, b;
};
constexpr Fields16 kFields565{{11, 5}, {5, 6}, {0, 5}};
constexpr Fields16 kFields555{{10, 5}, {5, 5}, {0, 5}};

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void Put16(uint8_t* p, unsigned v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Four fields of a 16-bit pixel moved from d towards s; only the three colour fields survive.
uint16_t BlendFieldsModel(uint16_t d, uint16_t s, int weight, const Fields16& f) {
  unsigned out = 0;
  for (const Field& c : {f.r, f.g, f.b}) {
    const unsigned mask = (1u << c.bits) - 1;
    const int dc = (d >> c.shift) & mask, sc = (s >> c.shift) & mask;
    out |= ((static_cast<unsigned>(dc + FloorDiv256((sc - dc) * weight))) & mask) << c.shift;
  }
  return static_cast<uint16_t>(out);
}

// One transfer: buffers with guard bytes around the rectangle on every side.
struct Case {
  int32_t format;
  bool plane;
  int width, height, alpha;
  int x, y, left, top;
  int dstPitch, srcPitch, planePitch;
  std::vector<uint8_t> dst, src, srcPlane;

  int Bytes() const { return format == g2d::kFormatR8G8B8 ? 3 : format == g2d::kFormatX8R8G8B8 ? 4 : 2; }

  g2d::BlitKernelArgs Args(std::vector<uint8_t>& d) const {
    g2d::BlitKernelArgs a{};
    a.dstBits = d.data();
    a.srcBits = src.data();
    a.srcAlphaBits = plane ? srcPlane.data() : nullptr;
    a.dstPitch = dstPitch;
    a.srcPitch = srcPitch;
    a.srcAlphaPitch = planePitch;
    a.x = x;
    a.y = y;
    a.srcRect = {left, top, left + width, top + height};
    a.alpha = alpha;
    return a;
  }
};

Case RandomCase(std::mt19937& rng, int32_t format, bool plane) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Case c;
  c.format = format;
  c.plane = plane;
  c.width = pick(1, 40);
  c.height = pick(1, 4);
  static const int kAlphas[] = {0, 1, 127, 128, 254, 255};
  c.alpha = pick(0, 3) == 0 ? kAlphas[pick(0, 5)] : pick(0, 255);
  c.x = pick(0, 3);
  c.y = pick(0, 2);
  c.left = pick(0, 3);
  c.top = pick(0, 2);
  const int b = c.Bytes();
  // Odd pitches and odd start offsets: nothing is aligned.
  c.dstPitch = (c.x + c.width) * b + pick(1, 9);
  c.srcPitch = (c.left + c.width) * b + pick(1, 9);
  c.planePitch = c.left + c.width + pick(1, 5);
  c.dst.resize(static_cast<size_t>(c.dstPitch) * (c.y + c.height + 1));
  c.src.resize(static_cast<size_t>(c.srcPitch) * (c.top + c.height + 1));
  c.srcPlane.resize(static_cast<size_t>(c.planePitch) * (c.top + c.height + 1));
  for (auto& v : c.dst) v = static_cast<uint8_t>(pick(0, 255));
  for (auto& v : c.src) v = static_cast<uint8_t>(pick(0, 255));
  // Planes with runs of zeros and of 255, so whole blocks and whole steps are skipped or copied.
  for (auto& v : c.srcPlane) {
    const int k = pick(0, 5);
    v = static_cast<uint8_t>(k <= 1 ? 0 : k == 2 ? 255 : pick(0, 255));
  }
  if (pick(0, 2) == 0) std::fill(c.srcPlane.begin(), c.srcPlane.end(), 0);
  return c;
}

// The routines' values, straight from their definition, on the whole destination buffer.
std::vector<uint8_t> Model(const Case& c) {
  std::vector<uint8_t> out = c.dst;
  const int B = c.Bytes();
  const int a = c.alpha;
  const bool is16 = B == 2;
  const Fields16& f = c.format == g2d::kFormatR5G6B5 ? kFields565 : kFields555;
  for (int row = 0; row < c.height; ++row) {
    uint8_t* d = out.data() + static_cast<size_t>(c.y + row) * c.dstPitch + c.x * B;
    const uint8_t* s = c.src.data() + static_cast<size_t>(c.top + row) * c.srcPitch + c.left * B;
    const uint8_t* p = c.srcPlane.data() + static_cast<size_t>(c.top + row) * c.planePitch + c.left;
    auto perPixel = [&](int i, int alpha) {
      uint8_t* dp = d + i * B;
      const uint8_t* sp = s + i * B;
      if (c.format == g2d::kFormatX8R8G8B8) g2d::BlendPixel<g2d::kFormatX8R8G8B8, g2d::kFormatX8R8G8B8>(dp, sp, alpha);
      if (c.format == g2d::kFormatR5G6B5) g2d::BlendPixel<g2d::kFormatR5G6B5, g2d::kFormatR5G6B5>(dp, sp, alpha);
      if (c.format == g2d::kFormatX1R5G5B5) g2d::BlendPixel<g2d::kFormatX1R5G5B5, g2d::kFormatX1R5G5B5>(dp, sp, alpha);
    };
    if (!c.plane) {
      if (c.format == g2d::kFormatR8G8B8 || c.format == g2d::kFormatX8R8G8B8) {
        const int W = a == 0 ? 256 : 255 - a;
        const int blockBytes = c.format == g2d::kFormatR8G8B8 ? (3 * c.width) / 8 * 8 : (c.width / 2) * 8;
        for (int i = 0; i < blockBytes; ++i) d[i] = Toward(s[i], d[i], W);
        if (c.format == g2d::kFormatR8G8B8) {
          for (int i = blockBytes; i < 3 * c.width; ++i) d[i] = Toward(d[i], s[i], a);
        } else if (c.width % 2 == 1) {
          perPixel(c.width - 1, a);
        }
      } else {
        const int A = a == 255 ? 256 : a;
        const int blocks = c.width / 4 * 4;
        for (int i = 0; i < blocks; ++i) Put16(d + 2 * i, BlendFieldsModel(Get16(d + 2 * i), Get16(s + 2 * i), A, f));
        for (int i = blocks; i < c.width; ++i) perPixel(i, a);
      }
      continue;
    }
    const int blocks = c.width / 8;
    for (int blk = 0; blk < blocks; ++blk) {
      const uint8_t* bp = p + 8 * blk;
      bool allZero = true;
      for (int i = 0; i < 8; ++i) allZero = allZero && bp[i] == 0;
      if (allZero) continue;
      const int step = B == 3 ? 8 : B == 4 ? 2 : 4;  // pixels per skippable step (R8G8B8: the whole block)
      for (int first = 0; first < 8; first += step) {
        bool stepZero = true;
        for (int i = first; i < first + step; ++i) stepZero = stepZero && bp[i] == 0;
        if (stepZero) continue;
        for (int i = first; i < first + step; ++i) {
          const int m = std::max(0, bp[i] + a - 255);
          const int px = 8 * blk + i;
          if (is16) {
            Put16(d + 2 * px, BlendFieldsModel(Get16(d + 2 * px), Get16(s + 2 * px), m > 0 ? m + 1 : 0, f));
          } else {
            for (int k = 0; k < B; ++k) d[px * B + k] = Toward(d[px * B + k], s[px * B + k], m);
          }
        }
      }
    }
    for (int i = blocks * 8; i < c.width; ++i) {
      const int m = p[i] + a - 255;
      if (m <= 0) continue;
      if (m == 255) {
        std::memcpy(d + i * B, s + i * B, B);
      } else if (B == 3) {
        for (int k = 0; k < 3; ++k) {
          d[3 * i + k] = static_cast<uint8_t>(d[3 * i + k] * (255 - m) / 255 + s[3 * i + k] * m / 255);
        }
      } else {
        perPixel(i, m);
      }
    }
  }
  return out;
}

struct Routines {
  int32_t format;
  bool plane;
  g2d::BlendRowRoutine mmx, sse;
  const char* name;
};

const Routines kRoutines[] = {
    {g2d::kFormatR8G8B8, false, g2d::BlendRectMmx_R8G8B8, g2d::BlendRectSse_R8G8B8, "R8G8B8"},
    {g2d::kFormatX8R8G8B8, false, g2d::BlendRectMmx_X8R8G8B8, g2d::BlendRectSse_X8R8G8B8, "X8R8G8B8"},
    {g2d::kFormatR5G6B5, false, g2d::BlendRectMmx_R5G6B5, g2d::BlendRectSse_R5G6B5, "R5G6B5"},
    {g2d::kFormatX1R5G5B5, false, g2d::BlendRectMmx_X1R5G5B5, g2d::BlendRectSse_X1R5G5B5, "X1R5G5B5"},
    {g2d::kFormatR8G8B8, true, g2d::BlendRectMmxPlane_R8G8B8, g2d::BlendRectSsePlane_R8G8B8, "plane R8G8B8"},
    {g2d::kFormatX8R8G8B8, true, g2d::BlendRectMmxPlane_X8R8G8B8, g2d::BlendRectSsePlane_X8R8G8B8, "plane X8R8G8B8"},
    {g2d::kFormatR5G6B5, true, g2d::BlendRectMmxPlane_R5G6B5, g2d::BlendRectSsePlane_R5G6B5, "plane R5G6B5"},
    {g2d::kFormatX1R5G5B5, true, g2d::BlendRectMmxPlane_X1R5G5B5, g2d::BlendRectSsePlane_X1R5G5B5, "plane X1R5G5B5"},
};

TEST(BlendRowRoutines, MatchTheirDefinitionAndEachOtherOnRandomRows) {
  std::mt19937 rng(20261214);
  for (const Routines& r : kRoutines) {
    for (int n = 0; n < 400; ++n) {
      const Case c = RandomCase(rng, r.format, r.plane);
      const std::vector<uint8_t> want = Model(c);
      std::vector<uint8_t> mmx = c.dst, sse = c.dst;
      r.mmx(c.Args(mmx));
      r.sse(c.Args(sse));
      ASSERT_EQ(mmx, want) << r.name << " MMX, width " << c.width << " alpha " << c.alpha << " case " << n;
      ASSERT_EQ(sse, mmx) << r.name << " SSE, width " << c.width << " alpha " << c.alpha << " case " << n;
    }
  }
}

// A few values worked by hand, so the model itself is pinned down.
TEST(BlendRowRoutines, HandWorkedValues) {
  // Plain R8G8B8 at alpha 128, three pixels: one 8-byte block (weight 127, based on the source) and one
  // byte of tail (weight 128, based on the destination).
  {
    uint8_t d[9] = {100, 200, 100, 200, 100, 200, 100, 200, 0};
    const uint8_t s[9] = {200, 100, 200, 100, 200, 100, 200, 100, 255};
    g2d::BlitKernelArgs a{};
    a.dstBits = d;
    a.srcBits = s;
    a.srcRect = {0, 0, 3, 1};
    a.alpha = 128;
    g2d::BlendRectSse_R8G8B8(a);
    EXPECT_EQ(d[0], 150);
    EXPECT_EQ(d[1], 149);
    EXPECT_EQ(d[8], 127);
    // Alpha 255: a tail byte 255 over 0 gives 254.
    uint8_t d2[6] = {};
    const uint8_t s2[6] = {255, 255, 255, 255, 255, 255};
    a.dstBits = d2;
    a.srcBits = s2;
    a.srcRect = {0, 0, 2, 1};
    a.alpha = 255;
    g2d::BlendRectMmx_R8G8B8(a);
    EXPECT_EQ(d2[5], 254);
  }
  // Plain R5G6B5 at 128: red 31 over red 0 gives 15; plane R5G6B5 with plane 255 and alpha 255 copies.
  {
    uint16_t d[4] = {}, s[4] = {0xF800, 0xF800, 0xF800, 0xF800};
    g2d::BlitKernelArgs a{};
    a.dstBits = reinterpret_cast<uint8_t*>(d);
    a.srcBits = reinterpret_cast<const uint8_t*>(s);
    a.srcRect = {0, 0, 4, 1};
    a.alpha = 128;
    g2d::BlendRectSse_R5G6B5(a);
    EXPECT_EQ(d[0], 15 << 11);
    uint16_t d8[8] = {}, s8[8];
    std::fill(s8, s8 + 8, 0xFFFF);
    const uint8_t plane[8] = {255, 255, 255, 255, 255, 255, 255, 255};
    a.dstBits = reinterpret_cast<uint8_t*>(d8);
    a.srcBits = reinterpret_cast<const uint8_t*>(s8);
    a.srcAlphaBits = plane;
    a.srcRect = {0, 0, 8, 1};
    a.alpha = 255;
    g2d::BlendRectSsePlane_R5G6B5(a);
    EXPECT_EQ(d8[7], 0xFFFF);
  }
}

}  // namespace
