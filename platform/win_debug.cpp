#include "platform/win_debug.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text_encoding.h"

namespace {
bool Enabled() {
  static const bool enabled = [] {
    const char* v = std::getenv("ENGINE_DEBUG_STDERR");
    return v && *v && std::strcmp(v, "0") != 0;
  }();
  return enabled;
}
}  // namespace

bool platform::DebugStringsGoToStderr() { return Enabled(); }

void OutputDebugStringA(LPCSTR text) {
  if (!text || !Enabled()) return;
  std::string utf8 = platform::SjisToUtf8(text);
  std::fwrite(utf8.data(), 1, utf8.size(), stderr);
}
