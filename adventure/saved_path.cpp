#include "adventure/saved_path.h"

#include "base/auxiliary/string_functions.h"

namespace VuskGameSDK4th::GameLibrary {

bool IsGameDataPath(const std::string& name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return false;
  size_t segmentStart = 0;
  for (size_t i = 0; i <= name.size(); ++i) {
    const unsigned char c = i < name.size() ? static_cast<unsigned char>(name[i]) : '\\';
    if (i < name.size() && Base::Auxiliary::IsSJISLeadByte(c)) {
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
