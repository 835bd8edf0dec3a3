#pragma once
// Fixed-width little-endian integers: how every stored layout (packs, archives, saves, compiled scripts,
// pictures, sounds, shared blocks) holds its numbers, whatever the byte order and alignment of the
// machine. Every reader and writer of such a layout goes through these, and no other copy is kept.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace VuskGameSDK4th::Base::Auxiliary {

/// The n-byte value at p (no alignment needed; n at most the width of U), lowest byte first.
template <class U>
U ReadLEBytes(const void* p, size_t n) {
  // The whole width on a little-endian machine is the bytes as they are: one load, where the loop below
  // stays a loop of shifts (a save's tens of thousands of fields spent most of their reading time there).
  if constexpr (std::endian::native == std::endian::little) {
    if (n == sizeof(U)) {
      U v;
      std::memcpy(&v, p, sizeof(U));
      return v;
    }
  }
  const auto* b = static_cast<const uint8_t*>(p);
  U v = 0;
  for (size_t i = 0; i < n; ++i) v |= static_cast<U>(b[i]) << (8 * i);
  return v;
}

/// The low n bytes of v at p, lowest first.
template <class U>
void WriteLEBytes(void* p, U v, size_t n) {
  if constexpr (std::endian::native == std::endian::little) {
    if (n == sizeof(U)) {
      std::memcpy(p, &v, sizeof(U));
      return;
    }
  }
  auto* b = static_cast<uint8_t*>(p);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint16_t ReadLE16(const void* p) { return ReadLEBytes<uint16_t>(p, 2); }
inline uint32_t ReadLE32(const void* p) { return ReadLEBytes<uint32_t>(p, 4); }
inline uint64_t ReadLE64(const void* p) { return ReadLEBytes<uint64_t>(p, 8); }
/// Two's complement, as the 32-bit program stored its signed fields.
inline int16_t ReadLE16Signed(const void* p) { return static_cast<int16_t>(ReadLE16(p)); }
inline int32_t ReadLE32Signed(const void* p) { return static_cast<int32_t>(ReadLE32(p)); }

inline void WriteLE16(void* p, uint16_t v) { WriteLEBytes(p, v, 2); }
inline void WriteLE32(void* p, uint32_t v) { WriteLEBytes(p, v, 4); }
inline void WriteLE64(void* p, uint64_t v) { WriteLEBytes(p, v, 8); }

/// Appends v to a growing byte image.
inline void AppendLE16(std::vector<uint8_t>& out, uint16_t v) {
  const size_t at = out.size();
  out.resize(at + 2);
  WriteLE16(out.data() + at, v);
}
inline void AppendLE32(std::vector<uint8_t>& out, uint32_t v) {
  const size_t at = out.size();
  out.resize(at + 4);
  WriteLE32(out.data() + at, v);
}

}  // namespace VuskGameSDK4th::Base::Auxiliary
