// The display belongs to the thread that opened it and ends with it: before anyone waiting for that thread
// learns that it has ended, so a process that ends right after never races the display's shutdown.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/testing/test_process.h"
#include "platform/win_sync.h"
#include "platform/win_sysinfo.h"
#include "platform/win_thread.h"
#include "platform/win_user.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeShownWindow() {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "DisplayThreadTest";
  RegisterClassExA(&wc);
  return CreateWindowExA(0, "DisplayThreadTest", "display", WS_POPUP | WS_VISIBLE, 10, 10, 64, 48, nullptr, nullptr,
                         nullptr, nullptr);
}

/// The display device's name: the driver's while a display is open, "offscreen" when none is.
std::string DisplayDevice() {
  DISPLAY_DEVICEA device{};
  device.cb = sizeof device;
  return EnumDisplayDevicesA(nullptr, 0, &device, 0) ? device.DeviceString : "";
}

// The application thread of the helper below: a window on the display and a few turns of the message loop.
// Then, as the engine's threads do, it destroys its window and reports its end itself (the thread registry
// is told before the thread's function returns), or it leaves the window for the thread's end to take down.
HANDLE g_reported = CreateEventA(nullptr, TRUE, FALSE, nullptr);

unsigned ApplicationThread(void* reportsItself) {
  HWND hwnd = MakeShownWindow();
  if (!hwnd) return 1;
  for (int turn = 0; turn < 3; ++turn) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  if (reportsItself) {
    DestroyWindow(hwnd);
    SetEvent(g_reported);
  }
  return 0;
}

// Helper process: main waits for the application thread (its report, or its handle) and ends the process at
// once, as the program does.
int EndRightAfterTheApplicationThread(const std::string& how) {
  unsetenv("ENGINE_VIDEO");
  const bool reportsItself = how == "report";
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(
      nullptr, 0, &ApplicationThread, reportsItself ? &g_reported : nullptr, 0, nullptr));
  if (!thread || WaitForSingleObject(reportsItself ? g_reported : thread, INFINITE) != WAIT_OBJECT_0) return 2;
  std::exit(0);
}
[[maybe_unused]] const bool g_exitHelper =
    platform::testing::RunHelperIfRequested("end-after-application-thread", &EndRightAfterTheApplicationThread);

std::string Self() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  return n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
}

// Holds its thread in the thread's end (after the thread's function returned) until the test lets it go; the
// bound only ends a broken run.
HANDLE g_gate = CreateEventA(nullptr, TRUE, FALSE, nullptr);

struct HeldAtThreadEnd {
  ~HeldAtThreadEnd() { WaitForSingleObject(g_gate, 30000); }
};

unsigned WindowThenHeldEnd(void* seen) {
  if (!MakeShownWindow()) return 1;
  *static_cast<std::string*>(seen) = DisplayDevice();
  // Made after the display opened, so a thread-local of the display's would end only after this one.
  thread_local HeldAtThreadEnd held;
  (void)held;
  return 0;
}

// As the engine's threads end: the window goes, then the thread reports its end and is still running.
unsigned WindowDestroyedThenReported(void* seen) {
  HWND hwnd = MakeShownWindow();
  if (!hwnd) return 1;
  *static_cast<std::string*>(seen) = DisplayDevice();
  DestroyWindow(hwnd);
  SetEvent(g_reported);
  WaitForSingleObject(g_gate, 30000);
  return 0;
}

TEST(DisplayThread, TheDisplayEndsWithItsLastWindow) {
  unsetenv("ENGINE_VIDEO");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ResetEvent(g_reported);
  ResetEvent(g_gate);
  std::string whileRunning;
  HANDLE thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &WindowDestroyedThenReported, &whileRunning, 0, nullptr));
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(g_reported, INFINITE), WAIT_OBJECT_0);
  const std::string afterReport = DisplayDevice();
  SetEvent(g_gate);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  unsetenv("SDL_VIDEODRIVER");
  setenv("ENGINE_VIDEO", "none", 1);
  if (whileRunning != "dummy") GTEST_SKIP() << "SDL's dummy video driver is not available";
  EXPECT_EQ(afterReport, "offscreen") << "the thread reported its end with its display still open";
}

TEST(DisplayThread, TheDisplayIsClosedBeforeItsThreadIsReportedFinished) {
  unsetenv("ENGINE_VIDEO");
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  ResetEvent(g_gate);
  std::string whileRunning;
  HANDLE thread =
      reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &WindowThenHeldEnd, &whileRunning, 0, nullptr));
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
  const std::string afterEnd = DisplayDevice();
  SetEvent(g_gate);
  CloseHandle(thread);
  unsetenv("SDL_VIDEODRIVER");
  setenv("ENGINE_VIDEO", "none", 1);
  if (whileRunning != "dummy") GTEST_SKIP() << "SDL's dummy video driver is not available";
  EXPECT_EQ(afterEnd, "offscreen") << "the thread was reported finished with its display still open";
}

// The process ends right after its application thread, many times over: on the dummy driver, and on a real
// X server when one can be started (where the display's shutdown has most to do).
TEST(DisplayThread, ProcessesEndingRightAfterTheApplicationThreadExitCleanly) {
  const std::string self = Self();
  ASSERT_FALSE(self.empty());
  const std::string loop = "i=0; while [ $i -lt 15 ]; do for how in report handle; do "
                           "ENGINE_TEST_HELPER=end-after-application-thread ENGINE_TEST_HELPER_ARG=$how \"$0\" "
                           ">/dev/null 2>&1 || exit $?; done; i=$((i+1)); done";
  const std::string dummy = "env -u ENGINE_VIDEO SDL_VIDEODRIVER=dummy sh -c '" + loop + "' '" + self + "'";
  EXPECT_EQ(std::system(dummy.c_str()), 0);
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xvfb-run for the X server";
  // Under the sanitizer build the leak check stays off in the children: the X11 display driver's libraries
  // keep small blocks to the end. -noreset: a bare server resets as each child, its last client, leaves, and
  // would refuse the next child's connection while it does.
  const std::string x = "env -u ENGINE_VIDEO -u SDL_VIDEODRIVER ASAN_OPTIONS=detect_leaks=0 timeout 240 xvfb-run -a "
                        "-s '-screen 0 320x240x24 -noreset' sh -c '" + loop + "' '" + self + "'";
  EXPECT_EQ(std::system(x.c_str()), 0);
}

}  // namespace
