#include "base/appframe/debug_window_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "base/appframe/app_callback_list.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/debug_window.h"
#include "base/testing/log_capture.h"
#include "platform/profile.h"
#include "platform/win_user.h"

namespace VuskGameSDK4th::Base::AppFrame {
namespace {

// The process's debug output starts the window once; the test runs in a child of its own so the window,
// its thread and the process-wide sink start fresh.
int CheckDebugWindow() {
  RegisterDebugWindowApp();
  Auxiliary::EnableDebugWindow();
  HWND list = Auxiliary::CDebugWindow::GetInstance().GetWindowHandle();
  if (list == nullptr || !IsWindow(list)) return 10;
  char title[64] = {};
  GetWindowTextA(list, title, sizeof title);
  if (std::string(title) != "デバッグ表示") return 11;
  RECT client{};
  GetClientRect(list, &client);
  if (client.right != 300 || client.bottom != 150) return 12;

  Auxiliary::DebugPrint("first line");
  Auxiliary::DebugPrint("second %d", 2);
  if (SendMessageA(list, LB_GETCOUNT, 0, 0) != 2) return 13;
  char text[64] = {};
  SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
  if (std::string(text) != "second 2") return 14;
  if (SendMessageA(list, LB_GETCURSEL, 0, 0) != 1) return 15;  // the newest line is selected
  Auxiliary::ClearDebugWindow();
  if (SendMessageA(list, LB_GETCOUNT, 0, 0) != 0) return 16;

  // The shutdown callbacks close the window and end its thread; the other threads are not stopped.
  CAppCallbackList::GetInstance().RunShutdown();
  if (IsWindow(list)) return 17;
  return 0;
}

TEST(DebugWindowApp, ShowsEveryLineInItsOwnListBoxUntilTheProcessEnds) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(CheckDebugWindow()), ::testing::ExitedWithCode(0), "");
}

// The platform refuses the list box's window once: the start fails, is reported once and never retried
// from any path (a retry would succeed and fill the list), and no thread waits for a window that is not
// there. The log goes on without it.
int CheckFailedStart() {
  enginetest::LogCapture log;
  RegisterDebugWindowApp();
  platform::InjectFailure("CreateHostWindow", 1);
  Auxiliary::EnableDebugWindow();
  if (Auxiliary::CDebugWindow::GetInstance().GetWindowHandle() != nullptr) return 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 50; ++i) Auxiliary::DebugPrint("thread %d", t);
    });
  for (auto& thread : threads) thread.join();
  Auxiliary::ClearDebugWindow();
  Auxiliary::DebugPrint("after clear");
  platform::ClearFailures();
  if (!Auxiliary::CDebugWindow::GetInstance().GetWindowLines().empty()) return 21;
  if (Auxiliary::CDebugWindow::GetInstance().GetWindowHandle() != nullptr) return 22;
  if (log.Count("CDebugWindow::_StartWindow() デバッグウィンドウの作成に失敗しました") != 1) return 23;
  if (!Auxiliary::IsDebugWindowEnabled()) return 24;
  return 0;
}

TEST(DebugWindowApp, APlatformThatRefusesTheWindowLeavesTheLinesInMemoryOnly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(CheckFailedStart()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace VuskGameSDK4th::Base::AppFrame
