#pragma once
// Test helpers of the adventure engine's tests: the plain bytes inside an archive file, and archive files
// made from chosen plain bytes.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/file/archive.h"

namespace adventuretest {

inline std::vector<uint8_t> PlainBytes(const std::string& path) {
  VuskGameSDK4th::Base::File::CArchive archive(false);
  if (!archive.Load(path.c_str())) return {};
  return archive.GetBuffer();
}

inline bool WritePacked(const std::string& path, std::vector<uint8_t> bytes) {
  VuskGameSDK4th::Base::File::CArchive archive(true);
  archive.SerializeBytes(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return archive.Save(path.c_str());
}

inline uint32_t U32At(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | bytes.at(offset + static_cast<size_t>(i));
  return v;
}

inline void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.at(offset + static_cast<size_t>(i)) = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace adventuretest
