// A display server that goes away under the SDL display: what other threads ask of the display never waits
// for the server, the display's own thread closes, a box it asks for is answered with the reason, and the
// guard refuses the calls that could leave it through the wrong frame.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/close_signal.h"
#include "platform/d3d8.h"
#include "platform/sdl/lost_display.h"
#include "platform/testing/test_process.h"
#include "platform/testing/x_server.h"
#include "platform/win_debug.h"
#include "platform/win_sync.h"
#include "platform/win_sysinfo.h"
#include "platform/win_thread.h"
#include "platform/win_time.h"
#include "platform/win_user.h"

namespace {

using platform::testing::HelperReceive;
using platform::testing::HelperSend;

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

HANDLE g_windowShown = CreateEventA(nullptr, TRUE, FALSE, nullptr);

void SendNotice(const char* text) { HelperSend(std::string("notice ") + text); }

// The display thread: a window, and the message loop until the platform asks to close for a lost display;
// then a box, which nobody can see any more, and the window's end.
unsigned DisplayThread(void*) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "LostDisplayTest";
  RegisterClassExA(&wc);
  HWND hwnd = CreateWindowExA(0, "LostDisplayTest", "lost", WS_POPUP | WS_VISIBLE, 10, 10, 64, 48, nullptr, nullptr,
                              nullptr, nullptr);
  if (!hwnd) return 1;
  SetEvent(g_windowShown);
  while (platform::TakeCloseSignal() != platform::kDisplayLost) {
    MSG msg;
    while (PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(5);
  }
  MessageBoxA(hwnd, "q", "t", MB_OK);
  DestroyWindow(hwnd);
  HelperSend("closed");
  return 0;
}

// What any thread may ask of the display: its modes (through Direct3D), the desktop's width and the device's
// name.
std::string Ask() {
  std::string answer;
  if (IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION)) {
    answer += std::to_string(d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT)) + " modes, ";
    d3d->Release();
  }
  DISPLAY_DEVICEA device{};
  device.cb = sizeof device;
  EnumDisplayDevicesA(nullptr, 0, &device, 0);
  return answer + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + " wide, on " + device.DeviceString;
}

// Helper process on the X server `display`: the display thread as above; each "ask" from the test is
// answered by a thread of its own.
int AskWhileTheServerGoes(const std::string& display) {
  unsetenv("ENGINE_VIDEO");
  unsetenv("SDL_VIDEODRIVER");
  setenv("DISPLAY", display.c_str(), 1);
  platform::SetNoticeWriter(&SendNotice);
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &DisplayThread, nullptr, 0, nullptr));
  if (!thread || WaitForSingleObject(g_windowShown, 60000) != WAIT_OBJECT_0) return 2;
  HelperSend("shown");
  std::string line;
  while (HelperReceive(&line) && line == "ask") std::thread([] { HelperSend("answered " + Ask()); }).detach();
  if (WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0) return 3;
  HelperSend("done");
  return 0;
}
[[maybe_unused]] const bool g_askHelper =
    platform::testing::RunHelperIfRequested("ask-while-the-server-goes", &AskWhileTheServerGoes);

// The X server stops answering, then ends, as at the end of a desktop session. Another thread's questions
// are answered all along from what the display thread read when video started: one that waited for the
// server would also hold the display thread, which takes the same lock on every window call. After the
// loss the display thread closes its window, a box it asks for is taken as not shown because the display
// went away, and questions are still answered.
TEST(LostDisplay, OtherThreadsNeverWaitForTheServerAndTheDisplayThreadClosesWhenItGoes) {
  if (!platform::testing::HaveXvfb()) GTEST_SKIP() << "needs Xvfb";
  platform::testing::XServer server;
  ASSERT_TRUE(server.Start()) << "Xvfb did not start";
  platform::testing::HelperProcess helper("ask-while-the-server-goes", server.Name());
  ASSERT_TRUE(helper.Started());
  std::string line;
  ASSERT_TRUE(helper.Receive(&line, 60000)) << "no window";
  ASSERT_EQ(line, "shown");
  std::string answered;

  server.Freeze();
  ASSERT_TRUE(helper.Send("ask"));
  // The bound only turns a wait for the stopped server into a failure.
  EXPECT_TRUE(helper.Receive(&answered, 20000)) << "a question waited for the stopped server";
  EXPECT_EQ(answered.rfind("answered ", 0), 0u) << answered;
  EXPECT_NE(answered.find(" modes, 1024 wide, on x11"), std::string::npos) << answered;

  server.End();
  std::string notices;
  bool closed = false;
  while (!closed && helper.Receive(&line, 60000)) {
    closed = line == "closed";
    if (line.rfind("notice ", 0) == 0) notices += line + "\n";
  }
  ASSERT_TRUE(closed) << "the display thread never closed\n" << notices;
  EXPECT_NE(notices.find("could not be shown (the display went away)"), std::string::npos) << notices;
  ASSERT_TRUE(helper.Send("ask"));
  EXPECT_TRUE(helper.Receive(&answered, 60000) && answered.rfind("answered ", 0) == 0) << answered;
  helper.Send("end");
  EXPECT_TRUE(helper.Receive(&line, 60000) && line == "done") << line;
  EXPECT_EQ(helper.Wait(), 0);
}

int Nothing() { return 0; }
int NothingGuarded() { return platform::sdl::GuardedDisplayCall(&Nothing); }

// A broken connection is left through the innermost guard: a guarded call inside another would return into
// the outer SDL call, still running, with a dead connection. And only the thread that started video may make
// them: Xlib would hold any other one for good once the display is lost. Either is a fault of the backend,
// and the program aborts at once instead of half-working.
TEST(LostDisplay, AGuardedCallInsideAnotherOrOffTheVideoThreadAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(platform::sdl::GuardedDisplayCall(&NothingGuarded), "made inside another");
  EXPECT_DEATH(
      {
        platform::sdl::SetVideoThread(true);
        std::thread([] { platform::sdl::GuardedDisplayCall(&Nothing); }).join();
      },
      "off the thread that runs its video");
}

}  // namespace
