#include "base/appframe/app_initializer.h"

#include <atomic>

#include "base/appframe/app_callback_list.h"
#include "base/appframe/command_line.h"
#include "base/appframe/debug_window_app.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/system_functions.h"
#include "base/thread/thread_manager.h"
#include "platform/win_commctrl.h"
#include "platform/win_process.h"

namespace VuskGameSDK4th::Base::AppFrame {

namespace {

std::atomic<CAppInitializer*> g_Initializer{nullptr};
std::atomic<BlendTableBuilder> g_BlendTableBuilder{nullptr};

// Windows versions before 2000 (code 8 of the engine's table) cannot count GUI objects.
constexpr int kFirstVersionWithGuiCounts = 8;

// The current-process pseudo handle, as GetCurrentProcess gives it on Windows.
HANDLE CurrentProcess() { return reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)); }

}  // namespace

void SetBlendTableBuilder(BlendTableBuilder builder) { g_BlendTableBuilder = builder; }

CAppInitializer::CAppInitializer(HINSTANCE instance, HINSTANCE previousInstance, const char* commandLine,
                                 int showCommand)
    : m_Instance(instance),
      m_PreviousInstance(previousInstance),
      m_CommandLine(commandLine ? commandLine : ""),
      m_ShowCommand(showCommand) {
  // Still the folder the process was started in.
  m_Script.Load("cfg\\init.ini");
  // The text passed in is kept; the arguments always come from the process's own command line, whose
  // argument 0 is the program path.
  m_Args = SplitCommandLine(GetCommandLineA());
  _SetupPerformanceCounters();
  g_Initializer = this;
  Auxiliary::SetUserDataDirectorySource([] { return GetInitializerScript().GetString("UserDataDirectory"); });
  InitCommonControls();
  CAppCallbackList::GetInstance().RunStartup();
  if (BlendTableBuilder builder = g_BlendTableBuilder.load()) builder();
  RegisterDebugWindowApp();
  Auxiliary::ClearDebugWindow();
  // From here on every relative path is taken from the program folder.
  Auxiliary::SetCurrentDir(Auxiliary::GetModuleDirectory());
}

CAppInitializer::~CAppInitializer() {
  Thread::CThreadManager::GetInstance()->StopAll();
  CAppCallbackList::GetInstance().RunShutdown();
  Auxiliary::SetUserDataDirectorySource({});
  g_Initializer = nullptr;
}

// Outside the start-up object's life the accessors answer as for an empty command line and key table.

HINSTANCE CAppInitializer::GetInstanceHandle() {
  const CAppInitializer* self = g_Initializer.load();
  return self ? self->m_Instance : nullptr;
}

int CAppInitializer::GetArgCount() {
  const CAppInitializer* self = g_Initializer.load();
  return self ? static_cast<int>(self->m_Args.size()) : 0;
}

std::string CAppInitializer::GetArg(int n) {
  const CAppInitializer* self = g_Initializer.load();
  if (!self || n < 0 || static_cast<size_t>(n) >= self->m_Args.size()) return std::string();
  return self->m_Args[static_cast<size_t>(n)];
}

const CInitializerScript& CAppInitializer::GetInitializerScript() {
  static const CInitializerScript empty;
  const CAppInitializer* self = g_Initializer.load();
  return self ? self->m_Script : empty;
}

uint32_t CAppInitializer::GetGdiObjectCount() {
  if (Auxiliary::GetOSVersion() < kFirstVersionWithGuiCounts) return 0;
  return GetGuiResources(CurrentProcess(), GR_GDIOBJECTS);
}

uint32_t CAppInitializer::GetUserObjectCount() {
  if (Auxiliary::GetOSVersion() < kFirstVersionWithGuiCounts) return 0;
  return GetGuiResources(CurrentProcess(), GR_USEROBJECTS);
}

void CAppInitializer::_SetupPerformanceCounters() {
  static const char* const kProcessCounters[] = {"% Processor Time", "Handle Count",     "Thread Count",
                                                 "Working Set",      "Working Set Peak", "Private Bytes",
                                                 "Virtual Bytes",    "Virtual Bytes Peak"};
  m_CounterHandles[kProcessorTime] = m_Counters.AddCounter("Processor", "_total", "% Processor Time");
  m_CounterHandles[kAvailableBytes] = m_Counters.AddCounter("Memory", "", "Available Bytes");
  for (int i = 0; i < 8; ++i)
    m_CounterHandles[kProcessProcessorTime + i] = m_Counters.AddCounter("Process", "", kProcessCounters[i]);
}

uint32_t CAppInitializer::_Read32(Counter counter) {
  const CAppInitializer* self = g_Initializer.load();
  return self ? self->m_Counters.GetValue(self->m_CounterHandles[counter]) : 0;
}

uint64_t CAppInitializer::_Read64(Counter counter) {
  const CAppInitializer* self = g_Initializer.load();
  return self ? self->m_Counters.GetValue64(self->m_CounterHandles[counter]) : 0;
}

uint32_t CAppInitializer::GetProcessorTime() { return _Read32(kProcessorTime); }
uint32_t CAppInitializer::GetProcessProcessorTime() { return _Read32(kProcessProcessorTime); }
uint32_t CAppInitializer::GetHandleCount() { return _Read32(kHandleCount); }
uint32_t CAppInitializer::GetThreadCount() { return _Read32(kThreadCount); }
uint64_t CAppInitializer::GetAvailableBytes() { return _Read64(kAvailableBytes); }
uint64_t CAppInitializer::GetWorkingSet() { return _Read64(kWorkingSet); }
uint64_t CAppInitializer::GetWorkingSetPeak() { return _Read64(kWorkingSetPeak); }
uint64_t CAppInitializer::GetPrivateBytes() { return _Read64(kPrivateBytes); }
uint64_t CAppInitializer::GetVirtualBytes() { return _Read64(kVirtualBytes); }
uint64_t CAppInitializer::GetVirtualBytesPeak() { return _Read64(kVirtualBytesPeak); }

}  // namespace VuskGameSDK4th::Base::AppFrame
