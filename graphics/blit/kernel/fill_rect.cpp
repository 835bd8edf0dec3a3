#include "graphics/blit/kernel/fill_rect.h"

#include <algorithm>

#include "graphics/blit/pixel/fast_row.h"
#include "graphics/blit/pixel/format_dispatch.h"
#include "graphics/blit/pixel/transfer_clip.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ENGINE_WIDE_FILL 1
#endif

namespace VuskGameSDK4th::Base::Graphics::Graphics2D {

namespace fill_detail {

#if defined(ENGINE_WIDE_FILL)
// 32-byte stores: the registers at phases k, k + 32 and k + 64 repeat every 96 bytes.
__attribute__((target("avx2"))) void PatternRowWide(uint8_t* d, int64_t n, const PixelPattern& p) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(d), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.bytes)));
  const int64_t k = (32 - static_cast<int64_t>(reinterpret_cast<uintptr_t>(d) & 31)) & 31;
  d += k;
  n -= k;
  const uint8_t* q = p.bytes + k;
  const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q));
  const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 32));
  const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(q + 64));
  for (; n >= 192; n -= 192, d += 192) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(d), v0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + 32), v1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + 64), v2);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + 96), v0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + 128), v1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + 160), v2);
  }
  for (; n >= 96; n -= 96, d += 96) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(d), v0);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + 32), v1);
    _mm256_store_si256(reinterpret_cast<__m256i*>(d + 64), v2);
  }
  if (n >= 32) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(d), v0);
    if (n >= 64) _mm256_store_si256(reinterpret_cast<__m256i*>(d + 32), v1);
    const int64_t done = n >= 64 ? 64 : 32;
    d += done;
    n -= done;
    q += done;
  }
  std::memcpy(d, q, static_cast<size_t>(n));
}
bool HasWidePatternRow() { return fast_row::HasWideVectors(); }
#else
void PatternRowWide(uint8_t* d, int64_t n, const PixelPattern& p) { PatternRowNarrow(d, n, p); }
bool HasWidePatternRow() { return false; }
#endif

void PatternRow(uint8_t* d, int64_t n, const PixelPattern& p) {
  if (n >= 96 && HasWidePatternRow()) {
    PatternRowWide(d, n, p);
  } else {
    PatternRowNarrow(d, n, p);
  }
}

void PatternRowNarrow(uint8_t* d, int64_t n, const PixelPattern& p) {
  if (n < 96) {
    std::memcpy(d, p.bytes, static_cast<size_t>(n));
    return;
  }
#if defined(__SSE2__)
  // 16-byte stores from the first aligned address: the registers at phases k, k + 16 and k + 32 repeat every
  // 48 bytes; the head before it is covered by one unaligned store.
  _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_load_si128(reinterpret_cast<const __m128i*>(p.bytes)));
  const int64_t k = (16 - static_cast<int64_t>(reinterpret_cast<uintptr_t>(d) & 15)) & 15;
  d += k;
  n -= k;
  const uint8_t* q = p.bytes + k;
  const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
  const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 16));
  const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + 32));
  for (; n >= 96; n -= 96, d += 96) {
    _mm_store_si128(reinterpret_cast<__m128i*>(d), v0);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 16), v1);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 32), v2);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 48), v0);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 64), v1);
    _mm_store_si128(reinterpret_cast<__m128i*>(d + 80), v2);
  }
  std::memcpy(d, q, static_cast<size_t>(n));
#else
  for (; n >= 48; n -= 48, d += 48) std::memcpy(d, p.bytes, 48);
  std::memcpy(d, p.bytes, static_cast<size_t>(n));
#endif
}

void PatternRows(uint8_t* row, int64_t rowBytes, int32_t rows, int64_t pitch, const PixelPattern& p) {
  // Rows that follow each other without a gap are one run: a pixel boundary keeps the pattern's phase.
  if (pitch == rowBytes) {
    PatternRow(row, rowBytes * rows, p);
    return;
  }
  for (int32_t y = 0; y < rows; ++y, row += pitch) PatternRow(row, rowBytes, p);
}

}  // namespace fill_detail

namespace {

using namespace fill_detail;

// Null memory refuses; otherwise the clipped destination position and size, or nothing left.
struct FillArea {
  bool refused = false;
  bool empty = true;
  POINT at{};
  int32_t width = 0, height = 0;
};

FillArea ClipFill(const BlitKernelArgs& a) {
  FillArea f;
  if (a.dstBits == nullptr || a.srcBits == nullptr) {
    f.refused = true;
    return f;
  }
  POINT p{a.x, a.y};
  RECT r = a.srcRect;
  if (!ClipTransferRect(&p, &r, a.clipRect, a.dstWidth, a.dstHeight, a.srcWidth, a.srcHeight)) return f;
  f.empty = false;
  f.at = p;
  f.width = r.right - r.left;
  f.height = r.bottom - r.top;
  return f;
}

template <int32_t D, int32_t S>
bool FillRect(const BlitKernelArgs& a) {
  const FillArea f = ClipFill(a);
  if (f.refused) return false;
  if (f.empty) return true;
  constexpr int kBytes = PixelLayout<D>::kBytes;
  // The colour is read and written into the destination format once; with a plane its alpha goes to the
  // plane and the pixels become opaque.
  PixelChannels c = PixelLayout<S>::Read(a.srcBits);
  const uint8_t planeValue = c.a;
  if (a.dstAlphaBits != nullptr) c.a = 255;
  uint8_t pixel[4] = {};
  PixelLayout<D>::Write(pixel, c);
  const PixelPattern pattern(pixel, kBytes);
  uint8_t* row = a.dstBits + static_cast<int64_t>(f.at.y) * a.dstPitch + static_cast<int64_t>(f.at.x) * kBytes;
  PatternRows(row, static_cast<int64_t>(f.width) * kBytes, f.height, a.dstPitch, pattern);
  if (a.dstAlphaBits != nullptr) {
    uint8_t* plane = a.dstAlphaBits + static_cast<int64_t>(f.at.y) * a.dstAlphaPitch + f.at.x;
    for (int32_t y = 0; y < f.height; ++y, plane += a.dstAlphaPitch) {
      std::memset(plane, planeValue, static_cast<size_t>(f.width));
    }
  }
  return true;
}

// An X8R8G8B8 colour reads exactly like an R8G8B8 one (its byte 3 is never looked at), so it shares that
// kernel.
template <int32_t D, int32_t S>
struct FillOp {
  static bool Run(const BlitKernelArgs& a) { return FillRect<D, S == kFormatX8R8G8B8 ? kFormatR8G8B8 : S>(a); }
};

template <int32_t D>
bool FillAlphaRect(const BlitKernelArgs& a) {
  const FillArea f = ClipFill(a);
  if (f.refused) return false;
  const uint8_t alpha = static_cast<uint8_t>(std::clamp(a.alpha, 0, 255));
  if (a.dstAlphaBits != nullptr) {
    if (f.empty) return true;
    uint8_t* plane = a.dstAlphaBits + static_cast<int64_t>(f.at.y) * a.dstAlphaPitch + f.at.x;
    for (int32_t y = 0; y < f.height; ++y, plane += a.dstAlphaPitch) {
      std::memset(plane, alpha, static_cast<size_t>(f.width));
    }
    return true;
  }
  if constexpr (!PixelLayout<D>::kHasAlpha) {
    return false;
  } else {
    if (f.empty) return true;
    constexpr int kBytes = PixelLayout<D>::kBytes;
    // The alpha field's bits, found by setting the alpha of an all-zero and an all-one pixel.
    uint8_t zeros[4] = {}, ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    PixelLayout<D>::SetAlpha(zeros, alpha);
    PixelLayout<D>::SetAlpha(ones, 0);
    uint32_t value = 0, keep = 0;
    std::memcpy(&value, zeros, kBytes);
    std::memcpy(&keep, ones, kBytes);
    uint8_t* row = a.dstBits + static_cast<int64_t>(f.at.y) * a.dstPitch + static_cast<int64_t>(f.at.x) * kBytes;
    for (int32_t y = 0; y < f.height; ++y, row += a.dstPitch) MaskedRow<kBytes>(row, f.width, keep, value);
    return true;
  }
}

}  // namespace

bool FillRectDispatch(BlitInfo info) {
  const BlitKernelArgs args = ToKernelArgs(info);
  return DispatchFormatPair<FillOp>(info.dstFormat, info.srcFormat, false, args);
}

bool FillAlphaRectDispatch(BlitInfo info) {
  if (BlitBytesPerPixel(info.srcFormat) == 0) return false;
  const BlitKernelArgs args = ToKernelArgs(info);
  switch (info.dstFormat) {
    case kFormatR8G8B8: return FillAlphaRect<kFormatR8G8B8>(args);
    case kFormatA8R8G8B8: return FillAlphaRect<kFormatA8R8G8B8>(args);
    case kFormatX8R8G8B8: return FillAlphaRect<kFormatX8R8G8B8>(args);
    case kFormatR5G6B5: return FillAlphaRect<kFormatR5G6B5>(args);
    case kFormatX1R5G5B5: return FillAlphaRect<kFormatX1R5G5B5>(args);
    case kFormatA1R5G5B5: return FillAlphaRect<kFormatA1R5G5B5>(args);
    case kFormatA4R4G4B4: return FillAlphaRect<kFormatA4R4G4B4>(args);
    case kFormatR3G3B2: return FillAlphaRect<kFormatR3G3B2>(args);
    case kFormatA8R3G3B2: return FillAlphaRect<kFormatA8R3G3B2>(args);
    case kFormatX4R4G4B4: return FillAlphaRect<kFormatX4R4G4B4>(args);
    default: return false;
  }
}

}  // namespace VuskGameSDK4th::Base::Graphics::Graphics2D
