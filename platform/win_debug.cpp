#include "platform/win_debug.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/text_encoding.h"

namespace {
std::atomic<platform::NoticeWriter> g_noticeWriter{nullptr};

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

void platform::SetNoticeWriter(NoticeWriter writer) { g_noticeWriter = writer; }

void platform::WriteNotice(const char* text) {
  if (!text) text = "";
  if (NoticeWriter writer = g_noticeWriter.load()) {
    writer(text);
    return;
  }
  std::string line = text;
  line += '\n';
  if (!Enabled()) {
    const std::string utf8 = SjisToUtf8(line.c_str());
    std::fwrite(utf8.data(), 1, utf8.size(), stderr);
  }
  OutputDebugStringA(line.c_str());
}
