#include "base/file/pack_format.h"

#include <cstdio>
#include <cstring>

#include "base/auxiliary/little_endian.h"
#include "base/auxiliary/string_functions.h"

namespace VuskGameSDK4th::Base::File {

uint32_t PackEntryKey(std::string_view storedName) {
  // A position-weighted byte sum, spread over all 32 bits.
  uint32_t sum = 0;
  for (size_t i = 0; i < storedName.size(); ++i)
    sum += static_cast<uint32_t>(static_cast<unsigned char>(storedName[i])) * static_cast<uint32_t>(i + 1);
  return sum * 0x9E3779B1u + 0x5A17C3E5u;
}

std::string SingleFilePackSuffix(std::string_view extension) {
  std::string k;
  for (char c : extension) {
    char digits[8];
    std::snprintf(digits, sizeof(digits), "%d", static_cast<int>(static_cast<signed char>(c)));
    k += digits;
  }
  return k;
}

namespace {

// Whether StringToLower(stored) equals `lowered`, compared byte by byte without making the lower-cased
// copy: the directory walk runs over every entry name of a pack on each open. As StringToLower does, the
// two bytes of a Shift-JIS character are taken as they are.
bool LowersTo(std::string_view stored, std::string_view lowered) {
  if (stored.size() != lowered.size()) return false;
  for (size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i];
    if (Auxiliary::IsSJISLeadByte(static_cast<unsigned char>(c))) {
      if (c != lowered[i] || (i + 1 < stored.size() && stored[i + 1] != lowered[i + 1])) return false;
      ++i;
      continue;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (c != lowered[i]) return false;
  }
  return true;
}

}  // namespace

PackDirectoryResult FindDirectoryPackEntry(const uint8_t* directory, size_t size, std::string_view name,
                                           std::string_view altName, PackEntryLocation* found) {
  size_t pos = 0;
  for (;;) {
    if (size - pos < 4) return PackDirectoryResult::Damaged;
    const uint32_t length = Auxiliary::ReadLE32(directory + pos);
    pos += 4;
    if (length == 0) return PackDirectoryResult::Missing;
    if (length > kMaxDirectoryEntryName || size - pos < static_cast<size_t>(length) + 8)
      return PackDirectoryResult::Damaged;
    const char* stored = reinterpret_cast<const char*>(directory + pos);
    const void* zero = std::memchr(stored, 0, length);
    const size_t nameLength = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - stored) : length;
    const std::string_view storedName(stored, nameLength);
    if (LowersTo(storedName, name) || LowersTo(storedName, altName)) {
      const uint32_t key = PackEntryKey(storedName);
      found->offset = Auxiliary::ReadLE32(directory + pos + length) ^ key;
      found->size = Auxiliary::ReadLE32(directory + pos + length + 4) ^ key;
      return PackDirectoryResult::Found;
    }
    pos += static_cast<size_t>(length) + 8;
  }
}

std::string FirstEntryLeavingThePack(const uint8_t* directory, size_t size) {
  size_t pos = 0;
  while (size - pos >= 4) {
    const uint32_t length = Auxiliary::ReadLE32(directory + pos);
    pos += 4;
    if (length == 0 || length > kMaxDirectoryEntryName || size - pos < static_cast<size_t>(length) + 8) break;
    const char* stored = reinterpret_cast<const char*>(directory + pos);
    const void* zero = std::memchr(stored, 0, length);
    const size_t nameLength = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - stored) : length;
    // The parts between separators; a Shift-JIS pair may hold a '\' as its second byte, never a '.'.
    size_t partStart = 0;
    for (size_t i = 0; i <= nameLength; ++i) {
      if (i < nameLength && Auxiliary::IsSJISLeadByte(static_cast<unsigned char>(stored[i]))) {
        ++i;
        continue;
      }
      if (i == nameLength || stored[i] == '\\' || stored[i] == '/') {
        if (i - partStart == 2 && stored[partStart] == '.' && stored[partStart + 1] == '.')
          return std::string(stored, nameLength);
        partStart = i + 1;
      }
    }
    pos += static_cast<size_t>(length) + 8;
  }
  return {};
}

}  // namespace VuskGameSDK4th::Base::File
