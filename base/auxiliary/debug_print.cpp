#include "base/auxiliary/debug_print.h"

#include "base/auxiliary/debug_window.h"

#include <algorithm>
#include <cstdarg>
#include <mutex>

#include "base/auxiliary/string_functions.h"
#include "base/template/misuse_report.h"
#include "platform/win_debug.h"

namespace VuskGameSDK4th::Base::Auxiliary {
namespace {

std::mutex& ObserverMutex() {
  static std::mutex m;
  return m;
}
std::function<void(const char*)>& Observer() {
  // Lives for the process: lines still come from static objects destroyed at exit.
  static auto* f = new std::function<void(const char*)>;
  return *f;
}

void FormatAndOutput(const char* format, va_list args) { DebugOutput(FormatStringV(format, args).c_str()); }

void ForwardMisuse(const char* text) { DebugPrint("%s", text); }

// The callbacks and locks below this layer report through the debug output from the start of the run.
[[maybe_unused]] const bool g_MisuseReporterSet = (Template::SetMisuseReporter(&ForwardMisuse), true);

// So do the platform's notices of what it did in the player's place (a message box no one could see).
void ForwardNotice(const char* text) { DebugPrint("%s", text); }
[[maybe_unused]] const bool g_NoticeWriterSet = (platform::SetNoticeWriter(&ForwardNotice), true);

}  // namespace

bool DebugPrint(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndOutput(format, args);
  va_end(args);
  return true;
}

bool DebugModePrint(const char* format, ...) {
  if (!IsDebugWindowEnabled()) return false;
  va_list args;
  va_start(args, format);
  FormatAndOutput(format, args);
  va_end(args);
  return true;
}

void DebugOutput(const char* text) {
  if (!text) text = "";
  {
    std::lock_guard<std::mutex> lock(ObserverMutex());
    if (Observer()) Observer()(text);
  }
  DebugOutputToSink(text);
}

namespace {

bool IsPowerOfTen(uint64_t n) {
  if (n < 10) return false;
  while (n % 10 == 0) n /= 10;
  return n == 1;
}

// The count goes on the text's own line, whatever line ends the text brought with it.
std::string CountLine(const std::string& text, uint64_t count, bool final) {
  const size_t end = text.find_last_not_of("\r\n");
  return text.substr(0, end == std::string::npos ? 0 : end + 1) + " (" + std::to_string(count) +
         (final ? " times in all)" : " times so far)");
}

}  // namespace

CRepeatedLine::~CRepeatedLine() { Flush(); }

void CRepeatedLine::Flush() {
  // Written outside the lock (the lines go through the whole output path).
  std::vector<std::string> lines;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    for (const Entry& entry : m_Entries)
      if (entry.count > entry.reported) lines.push_back(CountLine(entry.text, entry.count, true));
    m_Entries.clear();
  }
  for (const std::string& line : lines) DebugOutput(line.c_str());
}

bool CRepeatedLine::Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatStringV(format, args);
  va_end(args);
  return Output(text);
}

bool CRepeatedLine::Output(const std::string& text) {
  std::string line, pushedOut;
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(m_Lock);
    ++m_Uses;
    Entry* found = nullptr;
    for (Entry& entry : m_Entries)
      if (entry.text == text) found = &entry;
    if (found == nullptr) {
      first = true;
      if (m_Entries.size() < m_KeptTexts) {
        found = &m_Entries.emplace_back();
      } else {
        // The text unused longest makes room; its count, when it has one to give, goes out with it.
        found = &*std::min_element(m_Entries.begin(), m_Entries.end(),
                                   [](const Entry& a, const Entry& b) { return a.lastUse < b.lastUse; });
        if (found->count > found->reported) pushedOut = CountLine(found->text, found->count, true);
        *found = Entry{};
      }
      found->text = text;
      found->reported = 1;
      line = text;
    } else if (IsPowerOfTen(found->count + 1)) {
      found->reported = found->count + 1;
      line = CountLine(text, found->reported, false);
    }
    ++found->count;
    found->lastUse = m_Uses;
  }
  if (!pushedOut.empty()) DebugOutput(pushedOut.c_str());
  if (!line.empty()) DebugOutput(line.c_str());
  return first;
}

void SetDebugOutputObserver(std::function<void(const char*)> observer) {
  std::lock_guard<std::mutex> lock(ObserverMutex());
  Observer() = std::move(observer);
}

}  // namespace VuskGameSDK4th::Base::Auxiliary
