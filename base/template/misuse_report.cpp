#include "base/template/misuse_report.h"

#include <atomic>

#include "platform/win_debug.h"

namespace VuskGameSDK4th::Base::Template {
namespace {

// Constant-initialised, so a report made by another static constructor before the registration finds
// the debugger output rather than an unbuilt object.
constinit std::atomic<MisuseReporter> g_Reporter{nullptr};

}  // namespace

void SetMisuseReporter(MisuseReporter reporter) { g_Reporter.store(reporter); }

void ReportMisuse(const char* text) {
  if (MisuseReporter reporter = g_Reporter.load()) {
    reporter(text);
  } else {
    OutputDebugStringA(text);
  }
}

}  // namespace VuskGameSDK4th::Base::Template
