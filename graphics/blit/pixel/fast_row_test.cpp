#include "graphics/blit/pixel/fast_row.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <vector>

#include "graphics/blit/pixel/blit_state.h"
#include "graphics/blit/pixel/convert_copy.h"

namespace g2d = VuskGameSDK4th::Base::Graphics::Graphics2D;

namespace {

// Source bytes with every alpha class the row routines branch on: 0, 255, in between, and runs of each.
std::vector<uint8_t> RandomBytes(std::mt19937& rng, size_t n) {
  std::vector<uint8_t> v(n);
  const int style = static_cast<int>(rng() % 4);
  for (size_t i = 0; i < n; ++i) {
    v[i] = static_cast<uint8_t>(rng());
    if (i % 4 == 3 && style != 3) v[i] = style == 0 ? 0 : style == 1 ? 255 : (rng() % 3 == 0 ? 0 : rng() % 2 ? 255 : v[i]);
  }
  return v;
}

g2d::BlitKernelArgs OneRow(uint8_t* d, const uint8_t* s, int32_t width, int bd, int bs, int32_t alpha) {
  return {d, s, nullptr, nullptr, 0, 0, width, 1, width, 1, width * bd, width * bs, 0, 0,
          0, 0, {0, 0, width, 1}, {0, 0, width, 1}, alpha, 0};
}

template <int32_t D, int32_t S>
void CheckConvertMatchesPerPixel(std::mt19937& rng) {
  constexpr int bd = g2d::PixelLayout<D>::kBytes, bs = g2d::PixelLayout<S>::kBytes;
  for (int32_t width = 0; width <= 37; ++width) {
    const std::vector<uint8_t> src = RandomBytes(rng, static_cast<size_t>(width * bs) + 1);
    std::vector<uint8_t> got(static_cast<size_t>(width * bd) + 4, 0xAB), want = got;
    for (int32_t i = 0; i < width; ++i) g2d::ConvertedCopy<D, S>(&want[static_cast<size_t>(i * bd)], &src[static_cast<size_t>(i * bs)]);
    const g2d::BlitKernelArgs a = OneRow(got.data(), src.data(), width, bd, bs, 255);
    ASSERT_TRUE((g2d::ConvertCopyRect<D, S, false>(a)));  // width 0 leaves nothing: true
    ASSERT_EQ(got, want) << D << "<-" << S << " width " << width;
  }
}

TEST(FastRow, ConvertRowsGiveThePerPixelBytes) {
  std::mt19937 rng(11);
  for (int round = 0; round < 20; ++round) {
    CheckConvertMatchesPerPixel<g2d::kFormatA8R8G8B8, g2d::kFormatX8R8G8B8>(rng);
    CheckConvertMatchesPerPixel<g2d::kFormatA8R8G8B8, g2d::kFormatR8G8B8>(rng);
    CheckConvertMatchesPerPixel<g2d::kFormatR5G6B5, g2d::kFormatA8R8G8B8>(rng);
    CheckConvertMatchesPerPixel<g2d::kFormatR5G6B5, g2d::kFormatX8R8G8B8>(rng);
  }
}

TEST(FastRow, EachVectorWidthOf565PackingGivesThePerPixelBytes) {
  std::mt19937 rng(9);
  for (int32_t width = 0; width <= 70; ++width) {
    const std::vector<uint8_t> src = RandomBytes(rng, static_cast<size_t>(width) * 4);
    std::vector<uint16_t> want(static_cast<size_t>(width));
    for (int32_t i = 0; i < width; ++i) {
      g2d::ConvertedCopy<g2d::kFormatR5G6B5, g2d::kFormatA8R8G8B8>(&want[static_cast<size_t>(i)], &src[static_cast<size_t>(i) * 4]);
    }
    for (auto routine : {g2d::fast_row::ConvertRowTo565Sse2, g2d::fast_row::ConvertRowTo565Wide}) {
      if (routine == g2d::fast_row::ConvertRowTo565Wide && !g2d::fast_row::HasWideVectors()) continue;
      std::vector<uint16_t> got(static_cast<size_t>(width), 0xABCD);
      const int32_t done = routine(reinterpret_cast<uint8_t*>(got.data()), src.data(), width);
      for (int32_t i = 0; i < width; ++i) {
        ASSERT_EQ(got[static_cast<size_t>(i)], i < done ? want[static_cast<size_t>(i)] : 0xABCD) << width << " " << i;
      }
    }
  }
}

TEST(FastRow, BlendRowGivesThePerPixelBytes) {
  std::mt19937 rng(5);
  for (int round = 0; round < 40; ++round) {
    for (int32_t alpha : {255, 254, 128, 1, 0}) {
      const int32_t width = static_cast<int32_t>(rng() % 40);
      const std::vector<uint8_t> src = RandomBytes(rng, static_cast<size_t>(width) * 4);
      std::vector<uint8_t> dst = RandomBytes(rng, static_cast<size_t>(width) * 4);
      // Some destination pixels equal to their source in colour, which the blend must leave alone.
      for (int32_t i = 0; i < width; i += 3) std::memcpy(&dst[static_cast<size_t>(i) * 4], &src[static_cast<size_t>(i) * 4], 3);
      std::vector<uint8_t> want = dst;
      for (int32_t i = 0; i < width; ++i) {
        g2d::BlendPixel<g2d::kFormatX8R8G8B8, g2d::kFormatA8R8G8B8>(&want[static_cast<size_t>(i) * 4], &src[static_cast<size_t>(i) * 4],
                                                                    static_cast<uint8_t>(alpha));
      }
      if (width == 0) continue;
      // Each vector width on its own (the pixels it leaves are untouched), then the whole walk.
      if (alpha != 0) {
        for (auto routine : {g2d::fast_row::BlendRowX8FromA8Sse2, g2d::fast_row::BlendRowX8FromA8Wide}) {
          if (routine == g2d::fast_row::BlendRowX8FromA8Wide && !g2d::fast_row::HasWideVectors()) continue;
          std::vector<uint8_t> part = dst;
          const size_t done = static_cast<size_t>(routine(part.data(), src.data(), width, static_cast<uint8_t>(alpha))) * 4;
          ASSERT_TRUE(std::equal(part.begin(), part.begin() + static_cast<long>(done), want.begin()));
          ASSERT_TRUE(std::equal(part.begin() + static_cast<long>(done), part.end(), dst.begin() + static_cast<long>(done)));
        }
      }
      const g2d::BlitKernelArgs a = OneRow(dst.data(), src.data(), width, 4, 4, alpha);
      ASSERT_TRUE((g2d::PutPixelRect<g2d::kFormatX8R8G8B8, g2d::kFormatA8R8G8B8>(a)));
      ASSERT_EQ(dst, want) << "alpha " << alpha << " width " << width;
    }
  }
}

// A picture row of 24-bit colour with its alpha plane, its last byte just before a page that cannot be read:
// a routine that reads past the row's end fails here whatever the build.
class RowBeforeAGuardPage {
 public:
  explicit RowBeforeAGuardPage(size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    m_Size = (bytes + page - 1) / page * page + page;
    void* p = mmap(nullptr, m_Size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    m_Base = p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
    if (m_Base != nullptr) mprotect(m_Base + m_Size - page, page, PROT_NONE);
    m_Row = m_Base != nullptr ? m_Base + m_Size - page - bytes : nullptr;
  }
  ~RowBeforeAGuardPage() {
    if (m_Base != nullptr) munmap(m_Base, m_Size);
  }
  uint8_t* Row() { return m_Row; }

 private:
  uint8_t* m_Base = nullptr;
  uint8_t* m_Row = nullptr;
  size_t m_Size = 0;
};

TEST(FastRow, EachFormOfThePictureRowWithItsPlaneGivesThePerPixelBytes) {
  namespace fr = g2d::fast_row;
  std::mt19937 rng(17);
  for (int32_t width = 0; width <= 100; ++width) {
    RowBeforeAGuardPage colour(static_cast<size_t>(width) * 3), plane(static_cast<size_t>(width));
    ASSERT_NE(colour.Row(), nullptr);
    for (int32_t i = 0; i < width * 3; ++i) colour.Row()[i] = static_cast<uint8_t>(rng());
    for (int32_t i = 0; i < width; ++i) plane.Row()[i] = static_cast<uint8_t>(rng());
    for (const bool withPlane : {true, false}) {
      std::vector<uint8_t> want(static_cast<size_t>(width) * 4);
      for (int32_t i = 0; i < width; ++i) {
        g2d::ConvertedCopy<g2d::kFormatA8R8G8B8, g2d::kFormatR8G8B8>(&want[static_cast<size_t>(i) * 4], colour.Row() + i * 3);
        if (withPlane) want[static_cast<size_t>(i) * 4 + 3] = plane.Row()[i];
      }
      for (auto routine : {fr::ConvertRowFromR8G8B8WithPlaneWide, fr::ConvertRowFromR8G8B8WithPlaneWords,
                           fr::ConvertRowFromR8G8B8WithPlane}) {
        if (routine == fr::ConvertRowFromR8G8B8WithPlaneWide && !fr::HasWideVectors()) continue;
        std::vector<uint8_t> got(want.size(), 0xAB);
        const int32_t done = routine(got.data(), colour.Row(), withPlane ? plane.Row() : nullptr, width);
        ASSERT_LE(done, width);
        for (size_t i = 0; i < got.size(); ++i) {
          ASSERT_EQ(got[i], i < static_cast<size_t>(done) * 4 ? want[i] : 0xAB) << width << " " << withPlane << " " << i;
        }
        if (routine == fr::ConvertRowFromR8G8B8WithPlane) {
          EXPECT_GE(done, width & ~3) << width;  // all but the last odd pixels
        }
      }
    }
  }
}

// In place (destination = source memory) the block routines must still match the per-pixel walk; a
// destination overlapping source pixels still to be read falls back to it.
TEST(FastRow, OverlappingRowsMatchTheForwardWalk) {
  std::mt19937 rng(3);
  for (int shift : {0, 4, 8}) {
    std::vector<uint8_t> mem = RandomBytes(rng, 4 * 40), ref = mem;
    const g2d::BlitKernelArgs a = OneRow(mem.data() + shift, mem.data(), 32, 4, 4, 255);
    ASSERT_TRUE((g2d::ConvertCopyRect<g2d::kFormatA8R8G8B8, g2d::kFormatX8R8G8B8, false>(a)));
    for (int i = 0; i < 32; ++i) g2d::ConvertedCopy<g2d::kFormatA8R8G8B8, g2d::kFormatX8R8G8B8>(&ref[static_cast<size_t>(shift + 4 * i)], &ref[static_cast<size_t>(4 * i)]);
    EXPECT_EQ(mem, ref) << shift;
  }
}

}  // namespace
