#include "base/file/zip.h"

#include <zlib.h>

#include "base/allocator/allocator_manager.h"
#include "base/auxiliary/little_endian.h"

namespace VuskGameSDK4th::Base::File {

using Allocator::AllocatorAlloc;
using Allocator::AllocatorFree;

CZip::~CZip() {
  ReleaseCompressedData();
  ReleaseUncompressedData();
}

void CZip::ScrambleHead(uint8_t* data, size_t total) {
  // One start byte from the total length, each following byte from the one before.
  const uint32_t t = static_cast<uint32_t>(total);
  uint8_t mask = static_cast<uint8_t>((t * 0x9E3779B1u) >> 24) ^ static_cast<uint8_t>(t);
  const size_t n = total < 32 ? total : 32;
  for (size_t i = 0; i < n; ++i) {
    data[i] ^= mask;
    mask = static_cast<uint8_t>(mask * 13 + 0x3B);
  }
}

bool CZip::SetCompressSource(const void* data, uint32_t length) {
  ReleaseCompressedData();
  m_CompressSource = static_cast<const uint8_t*>(data);
  m_CompressSourceSize = length;
  return true;
}

bool CZip::Compress(int level) {
  ReleaseCompressedData();
  if (m_CompressSource == nullptr || m_CompressSourceSize == 0) return false;
  const uint64_t bound = static_cast<uint64_t>(compressBound(m_CompressSourceSize)) + 4;
  if (bound + 1 > UINT32_MAX) return false;
  auto* out = static_cast<uint8_t*>(AllocatorAlloc(static_cast<size_t>(bound) + 1));
  if (out == nullptr) return false;
  uLongf streamSize = static_cast<uLongf>(bound);
  if (compress2(out, &streamSize, m_CompressSource, m_CompressSourceSize, level) != Z_OK || streamSize + 4 > bound) {
    AllocatorFree(out);
    return false;
  }
  const uint32_t n = m_CompressSourceSize;
  Auxiliary::WriteLE32(out + streamSize, n);
  m_CompressedData = out;
  m_CompressedSize = static_cast<uint32_t>(streamSize + 4);
  ScrambleHead(m_CompressedData, m_CompressedSize);
  return true;
}

void CZip::ReleaseCompressedData() {
  AllocatorFree(m_CompressedData);
  m_CompressedData = nullptr;
  m_CompressedSize = 0;
}

bool CZip::SetUncompressSource(void* data, uint32_t length) {
  ReleaseUncompressedData();
  m_UncompressSource = static_cast<uint8_t*>(data);
  m_UncompressSourceSize = length;
  return true;
}

namespace {

// The inflated length a masked buffer claims once its head is unmasked in place; 0 for a buffer too short to
// hold the length field or a claim no stream of its size can inflate to (deflate never expands data by more
// than about 1032:1, and the fixed cap keeps a forged length from reserving gigabytes up front).
uint32_t UnmaskAndCheck(uint8_t* data, uint32_t total) {
  if (data == nullptr || total == 0) return 0;
  CZip::ScrambleHead(data, total);
  if (total < 4) return 0;
  const uint32_t n = Auxiliary::ReadLE32(data + total - 4);
  const uint64_t streamSize = total - 4;
  if (n == 0 || n > CZip::kMaxUncompressedSize || n > streamSize * 1032 + 64) return 0;
  return n;
}

}  // namespace

bool CZip::Uncompress() {
  ReleaseUncompressedData();
  const uint32_t n = UnmaskAndCheck(m_UncompressSource, m_UncompressSourceSize);
  if (n == 0) return false;
  auto* out = static_cast<uint8_t*>(AllocatorAlloc(static_cast<size_t>(n) + 1));
  if (out == nullptr) return false;
  uLongf outSize = n;
  if (uncompress(out, &outSize, m_UncompressSource, static_cast<uLong>(m_UncompressSourceSize - 4)) != Z_OK) {
    AllocatorFree(out);
    return false;
  }
  out[outSize] = 0;
  m_UncompressedData = out;
  m_UncompressedSize = static_cast<uint32_t>(outSize);
  return true;
}

bool CZip::UncompressTo(uint8_t* data, uint32_t length, std::vector<uint8_t>& out) {
  out.clear();
  const uint32_t n = UnmaskAndCheck(data, length);
  if (n == 0) return false;
  out.resize(n);
  uLongf outSize = n;
  if (uncompress(out.data(), &outSize, data, static_cast<uLong>(length - 4)) != Z_OK) {
    out.clear();
    return false;
  }
  out.resize(outSize);
  return true;
}

void CZip::ReleaseUncompressedData() {
  AllocatorFree(m_UncompressedData);
  m_UncompressedData = nullptr;
  m_UncompressedSize = 0;
}

uint8_t* CZip::DetachUncompressedData() {
  uint8_t* data = m_UncompressedData;
  m_UncompressedData = nullptr;
  m_UncompressedSize = 0;
  return data;
}

}  // namespace VuskGameSDK4th::Base::File
