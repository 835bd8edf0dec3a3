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

PackDirectoryResult FindDirectoryPackEntry(const uint8_t* directory, size_t size, std::string_view name,
                                           std::string_view altName, PackEntryLocation* found) {
  size_t pos = 0;
  std::string lowered;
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
    lowered = Auxiliary::StringToLower(std::string(stored, nameLength));
    if (lowered == name || lowered == altName) {
      const uint32_t key = PackEntryKey(std::string_view(stored, nameLength));
      found->offset = Auxiliary::ReadLE32(directory + pos + length) ^ key;
      found->size = Auxiliary::ReadLE32(directory + pos + length + 4) ^ key;
      return PackDirectoryResult::Found;
    }
    pos += static_cast<size_t>(length) + 8;
  }
}

}  // namespace VuskGameSDK4th::Base::File
