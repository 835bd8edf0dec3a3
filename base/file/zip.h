#pragma once
// The engine's compressed buffer: a zlib stream of the data followed by the data's length (u32, little-endian),
// with the first min(32, total) bytes XORed by a sequence derived from the total length. The mask only keeps a
// stored buffer from starting with a recognisable zlib header; it protects nothing.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace VuskGameSDK4th::Base::File {

class CZip {
 public:
  CZip() = default;
  virtual ~CZip();
  CZip(const CZip&) = delete;
  CZip& operator=(const CZip&) = delete;

  /// Remembers the data to compress (not copied) and frees a previous compressed output.
  bool SetCompressSource(const void* data, uint32_t length);
  /// zlib level 0-9 (the engine saves at 9). False without data, for 0 bytes or on a zlib error.
  bool Compress(int level);
  const uint8_t* GetCompressedData() const { return m_CompressedData; }
  uint32_t GetCompressedSize() const { return m_CompressedSize; }
  void ReleaseCompressedData();

  /// Remembers a compressed buffer (not copied: Uncompress unmasks its head in place, so the buffer is no
  /// longer a valid compressed buffer afterwards) and frees a previous output.
  bool SetUncompressSource(void* data, uint32_t length);
  /// False for a buffer shorter than the length field, a stored length no stream of this size can inflate to
  /// or above kMaxUncompressedSize, or a damaged stream; nothing is read outside the buffer.
  bool Uncompress();
  /// The inflated data, followed by one spare byte.
  uint8_t* GetUncompressedData() const { return m_UncompressedData; }
  uint32_t GetUncompressedSize() const { return m_UncompressedSize; }
  void ReleaseUncompressedData();
  /// Hands the inflated buffer to the caller, who frees it with AllocatorFree.
  uint8_t* DetachUncompressedData();

  /// Uncompress of the buffer `data` (its head unmasked in place, as there) straight into `out`, which takes
  /// the inflated bytes and nothing more; the same checks and failures, and `out` is empty on a failure.
  /// Spares the copy out of an own buffer for a caller that keeps the bytes in a vector.
  static bool UncompressTo(uint8_t* data, uint32_t length, std::vector<uint8_t>& out);

  /// The largest inflated size accepted, whatever a damaged length field claims.
  static constexpr uint32_t kMaxUncompressedSize = 512u * 1024 * 1024;

  /// XORs the head of a buffer of `total` bytes with the length-derived mask (its own inverse).
  static void ScrambleHead(uint8_t* data, size_t total);

 private:
  const uint8_t* m_CompressSource = nullptr;
  uint32_t m_CompressSourceSize = 0;
  uint8_t* m_CompressedData = nullptr;
  uint32_t m_CompressedSize = 0;
  uint8_t* m_UncompressSource = nullptr;
  uint32_t m_UncompressSourceSize = 0;
  uint8_t* m_UncompressedData = nullptr;
  uint32_t m_UncompressedSize = 0;
};

}  // namespace VuskGameSDK4th::Base::File
