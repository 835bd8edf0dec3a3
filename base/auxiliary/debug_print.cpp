#include "base/auxiliary/debug_print.h"

#include "base/auxiliary/debug_window.h"

#include <cstdarg>
#include <mutex>

#include "base/auxiliary/string_functions.h"
#include "base/template/misuse_report.h"

namespace VuskGameSDK4th::Base::Auxiliary {
namespace {

std::mutex& ObserverMutex() {
  static std::mutex m;
  return m;
}
std::function<void(const char*)>& Observer() {
  static std::function<void(const char*)> f;
  return f;
}

void FormatAndOutput(const char* format, va_list args) { DebugOutput(FormatStringV(format, args).c_str()); }

void ForwardMisuse(const char* text) { DebugPrint("%s", text); }

// The callbacks and locks below this layer report through the debug output from the start of the run.
[[maybe_unused]] const bool g_MisuseReporterSet = (Template::SetMisuseReporter(&ForwardMisuse), true);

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

void SetDebugOutputObserver(std::function<void(const char*)> observer) {
  std::lock_guard<std::mutex> lock(ObserverMutex());
  Observer() = std::move(observer);
}

}  // namespace VuskGameSDK4th::Base::Auxiliary
