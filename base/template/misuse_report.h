#pragma once
// Where the lowest layers (callbacks, locks) report being used wrongly. They sit below the debug output,
// so they cannot call it: the debug output registers itself here when the program links it, and until
// then a report goes to the debugger output alone.

namespace VuskGameSDK4th::Base::Template {

using MisuseReporter = void (*)(const char* text);

/// Any thread; null returns to the debugger output.
void SetMisuseReporter(MisuseReporter reporter);
/// Hands one finished line to the registered reporter.
void ReportMisuse(const char* text);

}  // namespace VuskGameSDK4th::Base::Template
