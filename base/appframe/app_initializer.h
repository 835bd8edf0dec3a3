#pragma once
// The first object the program builds and the last it destroys. Building it reads the start-up key table
// "cfg\init.ini" from the folder the process was started in, splits the command line, runs the start-up
// callbacks, readies the blend tables and then makes the program's own folder the current directory, so
// every later relative path is taken from the program folder. Destroying it stops every engine thread and
// runs the shutdown callbacks. While it lives, the static accessors read its state from any thread.

#include <cstdint>
#include <string>
#include <vector>

#include "base/appframe/initializer_script.h"
#include "base/auxiliary/performance_counter.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::AppFrame {

/// The step that readies the pixel-format layer's blend tables. The graphics library hands its builder to
/// SetBlendTableBuilder before the start-up object is built; base/ itself knows nothing of graphics.
using BlendTableBuilder = void (*)();
void SetBlendTableBuilder(BlendTableBuilder builder);

class CAppInitializer {
 public:
  CAppInitializer(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine, int showCommand);
  virtual ~CAppInitializer();
  CAppInitializer(const CAppInitializer&) = delete;
  CAppInitializer& operator=(const CAppInitializer&) = delete;

  // Valid only while the start-up object lives.
  static HINSTANCE GetInstanceHandle();
  static int GetArgCount();
  /// A copy of argument n (argument 0 is the program path); "" when n is out of range.
  static std::string GetArg(int n);
  static const CInitializerScript& GetInitializerScript();

  // Process statistics for the debug overlay. Nothing here counts them: all are 0.
  static uint32_t GetGdiObjectCount();
  static uint32_t GetUserObjectCount();
  static void UpdatePerformanceCounters() {}
  static uint32_t GetProcessorTime();
  static uint32_t GetProcessProcessorTime();
  static uint32_t GetHandleCount();
  static uint32_t GetThreadCount();
  static uint64_t GetAvailableBytes();
  static uint64_t GetWorkingSet();
  static uint64_t GetWorkingSetPeak();
  static uint64_t GetPrivateBytes();
  static uint64_t GetVirtualBytes();
  static uint64_t GetVirtualBytesPeak();

 private:
  enum Counter {
    kProcessorTime,
    kAvailableBytes,
    kProcessProcessorTime,
    kHandleCount,
    kThreadCount,
    kWorkingSet,
    kWorkingSetPeak,
    kPrivateBytes,
    kVirtualBytes,
    kVirtualBytesPeak,
    kCounterCount
  };

  void _SetupPerformanceCounters();
  static uint32_t _Read32(Counter counter);
  static uint64_t _Read64(Counter counter);

  HINSTANCE m_Instance;
  HINSTANCE m_PreviousInstance;
  std::string m_CommandLine;
  int m_ShowCommand;
  CInitializerScript m_Script;
  Auxiliary::CPerformanceCounter m_Counters;
  Auxiliary::CPerformanceCounter::Handle m_CounterHandles[kCounterCount] = {};
  std::vector<std::string> m_Args;
};

}  // namespace VuskGameSDK4th::Base::AppFrame
