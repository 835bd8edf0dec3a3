#pragma once
// Test helpers of the adventure engine's tests: the plain bytes inside an archive file, and archive files
// made from chosen plain bytes.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/auxiliary/little_endian.h"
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
  (void)bytes.at(offset + 3);  // out of range throws, as a test wants
  return VuskGameSDK4th::Base::Auxiliary::ReadLE32(bytes.data() + offset);
}

inline void PutU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t v) {
  (void)bytes.at(offset + 3);
  VuskGameSDK4th::Base::Auxiliary::WriteLE32(bytes.data() + offset, v);
}

}  // namespace adventuretest
