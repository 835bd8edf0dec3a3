#include "base/appframe/debug_window_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/appframe/app_callback_list.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/debug_window.h"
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

}  // namespace
}  // namespace VuskGameSDK4th::Base::AppFrame
