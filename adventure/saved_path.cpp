#include "adventure/saved_path.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

bool IsShiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

bool IsGameDataPath(const std::string& name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return false;
  size_t segmentStart = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    const unsigned char c = i < name.size() ? static_cast<unsigned char>(name[i]) : '\\';
    if (i < name.size() && IsShiftJisLead(c)) {
      ++i;
      continue;
    }
    if (c == ':') return false;
    if (c == '\\' || c == '/') {
      if (i - segmentStart == 2 && name.compare(segmentStart, 2, "..") == 0) return false;
      segmentStart = i + 1;
    }
  }
  return true;
}

}  // namespace VuskGameSDK4th::GameLibrary
