#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/profile.h"
#include "platform/testing/hooks.h"
#include "platform/win_dc.h"
#include "platform/win_input.h"
#include "platform/win_user.h"

namespace {

struct Seen {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

std::mutex g_seenMutex;
std::vector<Seen> g_seen;
LRESULT g_createResult = 0;

LRESULT RecordProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  {
    std::lock_guard<std::mutex> lock(g_seenMutex);
    g_seen.push_back({message, wParam, lParam});
  }
  if (message == WM_CREATE) return g_createResult;
  if (message == WM_USER + 1) return 42;
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

std::vector<UINT> SeenMessages() {
  std::lock_guard<std::mutex> lock(g_seenMutex);
  std::vector<UINT> out;
  for (const Seen& s : g_seen) out.push_back(s.message);
  return out;
}

bool SawMessage(UINT message, Seen* found = nullptr) {
  std::lock_guard<std::mutex> lock(g_seenMutex);
  for (const Seen& s : g_seen)
    if (s.message == message) {
      if (found) *found = s;
      return true;
    }
  return false;
}

/// Dispatches everything pending; returns the messages taken from the queue.
std::vector<MSG> Pump() {
  std::vector<MSG> taken;
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    taken.push_back(msg);
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  return taken;
}

constexpr DWORD kGameStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

class WindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("ENGINE_VIDEO", "none", 1);  // virtual windows, whatever display the machine has
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = RecordProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = "TestWindow";
    RegisterClassExA(&wc);
  }
  void SetUp() override {
    std::lock_guard<std::mutex> lock(g_seenMutex);
    g_seen.clear();
    g_createResult = 0;
    platform::ResetInputForTesting();
  }
  void TearDown() override {
    for (HWND h : m_windows) DestroyWindow(h);
    Pump();
  }
  HWND Make(DWORD style = kGameStyle, int w = 806, int h = 625) {
    HWND hwnd = CreateWindowExA(0, "TestWindow", "t", style, 10, 20, w, h, nullptr, nullptr, nullptr, nullptr);
    if (hwnd) m_windows.push_back(hwnd);
    return hwnd;
  }
  std::vector<HWND> m_windows;
};

// A screen that refuses a top-level window (its size, say) fails the creation: the window does not live on
// in memory where nobody sees or closes it.
TEST_F(WindowTest, AWindowTheScreenRefusesIsNotCreated) {
  platform::InjectFailure("CreateHostWindow", 1);
  SetLastError(0);
  EXPECT_EQ(Make(), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  platform::ClearFailures();
  HWND next = Make();
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(IsWindow(next));
}

TEST_F(WindowTest, SystemListBoxIsFoundOnlyAsSystemClassAndCanBeShadowed) {
  WNDCLASSEXA wc{};
  HINSTANCE self = reinterpret_cast<HINSTANCE>(0x400000);
  EXPECT_TRUE(GetClassInfoExA(nullptr, "LISTBOX", &wc));
  EXPECT_NE(wc.lpfnWndProc, nullptr);
  EXPECT_FALSE(GetClassInfoExA(self, "LISTBOX", &wc));  // the documented rule for system classes

  // An application class whose name differs only in case is registered and wins over the system one.
  WNDCLASSEXA own{};
  own.cbSize = sizeof own;
  own.lpfnWndProc = RecordProc;
  own.hInstance = self;
  own.lpszClassName = "ListBox";
  ASSERT_NE(RegisterClassExA(&own), 0);
  EXPECT_EQ(RegisterClassExA(&own), 0);
  EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
  ASSERT_TRUE(GetClassInfoExA(self, "listbox", &wc));
  EXPECT_EQ(wc.lpfnWndProc, RecordProc);
  EXPECT_STREQ(wc.lpszClassName, "ListBox");
  EXPECT_TRUE(UnregisterClassA("ListBox", self));
}

TEST_F(WindowTest, ListBoxKeepsItemsAndAnswersSendsFromOtherThreads) {
  HWND list = CreateWindowExA(0, "LISTBOX", "debug", WS_OVERLAPPEDWINDOW | WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 0,
                              0, 300, 150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  m_windows.push_back(list);
  EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one")), 0);
  std::atomic<bool> sent{false};
  std::thread other([&] {
    EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two")), 1);
    sent = true;
  });
  while (!sent) {  // the owner answers the send while it looks at its queue
    MSG msg;
    PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    std::this_thread::yield();
  }
  other.join();
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 2);
  char text[8] = {};
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text)), 3);
  EXPECT_STREQ(text, "two");
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 5, reinterpret_cast<LPARAM>(text)), LB_ERR);
  EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 1, 0), 1);
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
}

TEST_F(WindowTest, CreationSendsCreateMessagesAndCanBeRefused) {
  HWND hwnd = Make();
  ASSERT_NE(hwnd, nullptr);
  auto seen = SeenMessages();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0], WM_NCCREATE);
  EXPECT_EQ(seen[1], WM_CREATE);

  g_createResult = -1;
  EXPECT_EQ(Make(), nullptr);
  EXPECT_TRUE(SawMessage(WM_NCDESTROY));
}

LRESULT SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto previous = reinterpret_cast<WNDPROC>(GetWindowLongA(hwnd, GWL_USERDATA));
  if (message == WM_USER + 2) return 7;
  return CallWindowProcA(previous, hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, SlotsSubclassAndBoundsCheck) {
  HWND hwnd = Make();
  LONG_PTR old = SetWindowLongA(hwnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc));
  EXPECT_EQ(old, reinterpret_cast<LONG_PTR>(RecordProc));
  SetWindowLongA(hwnd, GWL_USERDATA, old);
  EXPECT_EQ(SendMessageA(hwnd, WM_USER + 2, 0, 0), 7);
  EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 0, 0), 42);  // reaches the class procedure

  EXPECT_EQ(GetWindowLongA(hwnd, GWL_STYLE) & WS_CAPTION, static_cast<LONG_PTR>(WS_CAPTION));
  SetWindowLongA(hwnd, 8, 99);
  EXPECT_EQ(GetWindowLongA(hwnd, 8), 99);
  EXPECT_EQ(GetWindowLongA(hwnd, 9), 0);  // past the 16 extra bytes
  EXPECT_EQ(SetWindowLongA(hwnd, 200, 1), 0);
  EXPECT_EQ(GetWindowLongA(reinterpret_cast<HWND>(0x1234), GWL_STYLE), 0);
}

TEST_F(WindowTest, QueueOrderRemovalQuitAndThreadMessages) {
  HWND hwnd = Make();
  Pump();
  PostQuitMessage(3);
  PostMessageA(hwnd, WM_USER + 5, 1, 0);
  PostMessageA(nullptr, WM_DESTROY, 0, 0);  // a thread message: nobody's procedure sees it
  PostMessageA(hwnd, WM_USER + 6, 2, 0);

  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_USER + 5u);
  ASSERT_TRUE(PeekMessageA(&msg, hwnd, WM_USER + 6, WM_USER + 6, PM_REMOVE));  // filtered, out of order
  EXPECT_EQ(msg.wParam, 2u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 5u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_DESTROY);
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(DispatchMessageA(&msg), 0);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));  // WM_QUIT only once the posts are gone
  EXPECT_EQ(msg.message, WM_QUIT);
  EXPECT_EQ(msg.wParam, 3u);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_FALSE(SawMessage(WM_DESTROY));
}

TEST_F(WindowTest, DestroyedWindowIsDeadForEveryCall) {
  HWND hwnd = Make();
  PostMessageA(hwnd, WM_USER + 5, 0, 0);
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_TRUE(SawMessage(WM_DESTROY));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(PostMessageA(hwnd, WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
  EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 0, 0), 0);
  RECT r;
  EXPECT_FALSE(GetClientRect(hwnd, &r));
  for (const MSG& m : Pump()) EXPECT_NE(m.message, WM_USER + 5u);  // queued messages went with it
}

TEST_F(WindowTest, OtherThreadsPostButOnlyTheOwnerDestroysAndSendsWaitForIt) {
  HWND hwnd = Make();
  Pump();
  std::promise<LRESULT> result;
  std::thread other([&] {
    EXPECT_TRUE(PostMessageA(hwnd, WM_USER + 7, 0, 0));
    EXPECT_FALSE(DestroyWindow(hwnd));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    result.set_value(SendMessageA(hwnd, WM_USER + 1, 0, 0));
  });
  auto future = result.get_future();
  // The send is answered only when the owner looks at its queue.
  while (future.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) Pump();
  other.join();
  EXPECT_EQ(future.get(), 42);
  EXPECT_TRUE(SawMessage(WM_USER + 7));
}

TEST_F(WindowTest, SendToAWindowWhoseThreadEndsReturnsZero) {
  std::promise<HWND> made;
  std::promise<void> release;
  std::thread owner([&] {
    HWND h = CreateWindowExA(0, "TestWindow", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    made.set_value(h);
    release.get_future().wait();  // never pumps
  });
  HWND hwnd = made.get_future().get();
  std::thread sender([&] { EXPECT_EQ(SendMessageA(hwnd, WM_USER + 1, 0, 0), 0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  release.set_value();
  owner.join();
  sender.join();
  EXPECT_FALSE(IsWindow(hwnd));  // windows end with their thread
}

TEST_F(WindowTest, PaintComesWhenTheQueueIsEmptyAndStaysUntilValidated) {
  HWND hwnd = Make(kGameStyle | WS_VISIBLE);
  PostMessageA(hwnd, WM_USER + 5, 0, 0);
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER + 5u);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  DispatchMessageA(&msg);
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  InvalidateRect(hwnd, nullptr, FALSE);
  EXPECT_EQ(Pump().size(), 1u);
}

TEST_F(WindowTest, ShowingActivatesAndMinimisingDeactivates) {
  HWND hwnd = Make();
  EXPECT_EQ(GetActiveWindow(), nullptr);
  ShowWindow(hwnd, SW_SHOW);
  Seen s{};
  ASSERT_TRUE(SawMessage(WM_ACTIVATEAPP, &s));
  EXPECT_EQ(s.wParam, static_cast<WPARAM>(TRUE));
  ASSERT_TRUE(SawMessage(WM_ACTIVATE, &s));
  EXPECT_EQ(LOWORD(s.wParam), WA_ACTIVE);
  EXPECT_EQ(GetActiveWindow(), hwnd);
  std::thread([&] { EXPECT_EQ(GetActiveWindow(), nullptr); }).join();  // another thread's active window

  {
    std::lock_guard<std::mutex> lock(g_seenMutex);
    g_seen.clear();
  }
  ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_TRUE(IsIconic(hwnd));
  EXPECT_EQ(GetActiveWindow(), nullptr);
  ASSERT_TRUE(SawMessage(WM_ACTIVATE, &s));
  EXPECT_EQ(LOWORD(s.wParam), WA_INACTIVE);
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_FALSE(IsIconic(hwnd));
  EXPECT_EQ(GetActiveWindow(), hwnd);
}

TEST_F(WindowTest, GeometryFollowsTheStyleFrame) {
  RECT r{0, 0, 800, 600};
  ASSERT_TRUE(AdjustWindowRectEx(&r, kGameStyle, FALSE, 0));
  EXPECT_EQ(r.right - r.left, 806);
  EXPECT_EQ(r.bottom - r.top, 600 + 2 * 3 + GetSystemMetrics(SM_CYCAPTION));
  RECT plain{0, 0, 800, 600};
  AdjustWindowRectEx(&plain, WS_POPUP, FALSE, 0);
  EXPECT_EQ(plain.right, 800);

  HWND hwnd = Make(kGameStyle, r.right - r.left, r.bottom - r.top);
  RECT client;
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 800);
  EXPECT_EQ(client.bottom, 600);
  POINT p{0, 0};
  ClientToScreen(hwnd, &p);
  EXPECT_EQ(p.x, 10 + 3);
  EXPECT_EQ(p.y, 20 + 3 + GetSystemMetrics(SM_CYCAPTION));
  ScreenToClient(hwnd, &p);
  EXPECT_EQ(p.x, 0);

  // A new style shows in the client size once the frame is applied.
  SetWindowLongA(hwnd, GWL_STYLE, WS_POPUP | WS_VISIBLE);
  SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 640, 480, SWP_FRAMECHANGED);
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 640);
  EXPECT_EQ(client.bottom, 480);
  EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  EXPECT_TRUE(IsWindowVisible(hwnd));

  char title[4];
  SetWindowTextA(hwnd, "long title");
  EXPECT_EQ(GetWindowTextA(hwnd, title, sizeof title), 3);
  EXPECT_STREQ(title, "lon");
}

// Sizes and positions from a configuration can be anything: the geometry stays in the 16-bit range without
// overflowing on the way.
TEST_F(WindowTest, ExtremeGeometryIsKeptInTheSixteenBitRange) {
  constexpr int kMax = 2147483647, kMin = -kMax - 1;
  struct Case {
    RECT in;
    RECT out;
  } cases[] = {
      {{0, 0, kMax, kMax}, {-3, -22, 32767, 32767}},
      {{kMin, kMin, 10, 10}, {-32768, -32768, 13, 13}},
      {{0, 0, 800, 600}, {-3, -22, 803, 603}},
  };
  for (const Case& c : cases) {
    RECT r = c.in;
    ASSERT_TRUE(AdjustWindowRectEx(&r, kGameStyle, FALSE, 0));
    EXPECT_EQ(r.left, c.out.left);
    EXPECT_EQ(r.top, c.out.top);
    EXPECT_EQ(r.right, c.out.right);
    EXPECT_EQ(r.bottom, c.out.bottom);
  }

  HWND hwnd = CreateWindowExA(0, "TestWindow", "", kGameStyle, kMax, kMin, kMax, kMax, nullptr, nullptr, nullptr,
                              nullptr);
  ASSERT_NE(hwnd, nullptr);
  m_windows.push_back(hwnd);
  RECT outer, client;
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(outer.left, 32767);
  EXPECT_EQ(outer.top, -32768);
  EXPECT_EQ(outer.right - outer.left, 32767);
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 32767 - 6);
  SetWindowPos(hwnd, nullptr, kMin, kMax, -5, kMax, SWP_NOZORDER);
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(outer.left, -32768);
  EXPECT_EQ(outer.right, -32768);  // a negative width is none
  EXPECT_EQ(outer.bottom - outer.top, 32767);
  SetWindowPos(hwnd, nullptr, kMax, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(outer.left, 32767);
  EXPECT_EQ(outer.bottom - outer.top, 32767);
}

// The context BeginPaint hands out is a window context like GetDC's: a painting procedure may select into it
// and fill with it before EndPaint gives it back.
TEST_F(WindowTest, PaintContextTakesTheUsualGdiCalls) {
  HWND hwnd = Make(kGameStyle | WS_VISIBLE);
  PAINTSTRUCT ps{};
  HDC dc = BeginPaint(hwnd, &ps);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(ps.hdc, dc);
  EXPECT_EQ(ps.rcPaint.right, 806 - 6);
  const HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  EXPECT_NE(old, nullptr);
  EXPECT_TRUE(PatBlt(dc, 0, 0, 10, 10, PATCOPY));
  EXPECT_EQ(SelectObject(dc, old), GetStockObject(BLACK_BRUSH));
  EXPECT_TRUE(EndPaint(hwnd, &ps));
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, hwnd, WM_PAINT, WM_PAINT, PM_NOREMOVE));  // validated
}

TEST_F(WindowTest, MouseAndKeysBecomeMessagesAndKeyState) {
  HWND hwnd = Make(kGameStyle | WS_VISIBLE);
  Pump();
  platform::InjectMouseButton(hwnd, 1, true, 30, 40);
  platform::InjectKey(hwnd, VK_LSHIFT, true);
  platform::InjectMouseWheel(hwnd, -240);
  BYTE keys[256];
  ASSERT_TRUE(GetKeyboardState(keys));
  EXPECT_TRUE(keys[VK_LBUTTON] & 0x80);
  EXPECT_TRUE(keys[VK_SHIFT] & 0x80);
  EXPECT_TRUE(keys[VK_LSHIFT] & 0x80);
  EXPECT_FALSE(keys[VK_RSHIFT] & 0x80);
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), static_cast<SHORT>(0x8001));
  EXPECT_EQ(GetAsyncKeyState(VK_LBUTTON), static_cast<SHORT>(0x8000));
  EXPECT_EQ(GetAsyncKeyState(1000), 0);

  auto taken = Pump();
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(LOWORD(taken[0].lParam), 30);
  EXPECT_EQ(HIWORD(taken[0].lParam), 40);
  EXPECT_EQ(taken[1].message, WM_KEYDOWN);
  EXPECT_EQ(taken[1].wParam, VK_SHIFT);  // messages carry the generic code
  EXPECT_EQ(taken[2].message, WM_MOUSEWHEEL);
  EXPECT_EQ(static_cast<SHORT>(HIWORD(taken[2].wParam)), -240);
  EXPECT_TRUE(taken[2].wParam & (MK_LBUTTON | MK_SHIFT));
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(static_cast<SHORT>(LOWORD(taken[2].lParam)), cursor.x);  // the wheel carries screen coordinates

  platform::InjectKey(hwnd, VK_LSHIFT, false);
  GetKeyboardState(keys);
  EXPECT_FALSE(keys[VK_SHIFT] & 0x80);
  platform::InjectFailure("GetKeyboardState", 1);
  EXPECT_FALSE(GetKeyboardState(keys));
}

TEST_F(WindowTest, SwappedButtonsSwapTheMessagesNotThePhysicalState) {
  HWND hwnd = Make(kGameStyle | WS_VISIBLE);
  Pump();
  platform::SetSwapButtonsForTesting(1);
  EXPECT_EQ(GetSystemMetrics(SM_SWAPBUTTON), 1);
  platform::InjectMouseButton(hwnd, 2, true, 1, 1);  // physical right
  auto taken = Pump();
  ASSERT_EQ(taken.size(), 1u);
  EXPECT_EQ(taken[0].message, WM_LBUTTONDOWN);
  BYTE keys[256];
  GetKeyboardState(keys);
  EXPECT_TRUE(keys[VK_RBUTTON] & 0x80);
  EXPECT_FALSE(keys[VK_LBUTTON] & 0x80);
}

TEST_F(WindowTest, AltF4ClosesThroughTheDefaultProcedure) {
  HWND hwnd = Make(kGameStyle | WS_VISIBLE);
  Pump();
  platform::InjectKey(hwnd, VK_LMENU, true);
  platform::InjectKey(hwnd, VK_F4, true);
  auto taken = Pump();
  ASSERT_GE(taken.size(), 2u);
  EXPECT_EQ(taken[0].message, WM_SYSKEYDOWN);
  EXPECT_TRUE(SawMessage(WM_CLOSE));
  EXPECT_FALSE(IsWindow(hwnd));
  platform::InjectKey(nullptr, VK_LMENU, false);
  platform::InjectKey(nullptr, VK_F4, false);
}

TEST_F(WindowTest, DisplayModesAreCheckedAndReported) {
  DEVMODEA mode{};
  mode.dmSize = sizeof mode;
  mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
  mode.dmPelsWidth = 800;
  mode.dmPelsHeight = 600;
  const int desktopWidth = GetSystemMetrics(SM_CXSCREEN);
  for (DWORD bits : {8u, 15u, 24u}) {
    mode.dmBitsPerPel = bits;
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_TEST), DISP_CHANGE_BADMODE) << bits;
  }
  mode.dmBitsPerPel = 16;
  EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_TEST), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth);  // a test changes nothing
  EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
  EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth);
  platform::InjectFailure("ChangeDisplaySettings", 1);
  EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_FAILED);
}

TEST_F(WindowTest, InputContextIsHandedBack) {
  HWND hwnd = Make();
  HIMC original = ImmAssociateContext(hwnd, nullptr);
  EXPECT_NE(original, nullptr);
  EXPECT_EQ(ImmAssociateContext(hwnd, original), nullptr);
  EXPECT_EQ(ImmAssociateContext(hwnd, original), original);
}

TEST_F(WindowTest, MessageBoxWithoutDisplayAnswersFromTheSetting) {
  unsetenv("ENGINE_MESSAGEBOX_ANSWER");
  EXPECT_EQ(MessageBoxA(nullptr, "q", "t", MB_YESNO | MB_ICONINFORMATION), IDYES);
  EXPECT_EQ(MessageBoxA(nullptr, "q", "t", MB_YESNO | MB_DEFBUTTON2), IDNO);
  setenv("ENGINE_MESSAGEBOX_ANSWER", "no", 1);
  EXPECT_EQ(MessageBoxA(nullptr, "q", "t", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "q", "t", MB_OK), IDOK);  // not an answer of this box
  unsetenv("ENGINE_MESSAGEBOX_ANSWER");
  platform::SetMessageBoxHandlerForTesting([](HWND, const char* text, const char*, UINT) {
    return std::string(text) == "q" ? IDCANCEL : IDOK;
  });
  EXPECT_EQ(MessageBoxA(nullptr, "q", "t", MB_OKCANCEL), IDCANCEL);
  platform::SetMessageBoxHandlerForTesting({});
}

TEST_F(WindowTest, IconsComeFromTheProgramFolderByResourceNameOnly) {
  EXPECT_NE(LoadIconA(nullptr, IDI_WINLOGO), nullptr);
  EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
  HINSTANCE self = reinterpret_cast<HINSTANCE>(0x400000);
  EXPECT_EQ(LoadIconA(self, "../../etc/passwd"), nullptr);
  EXPECT_EQ(LoadIconA(self, "NO_SUCH_ICON"), nullptr);
}

}  // namespace
