// The null display through the Windows calls: windows in memory, frames kept in memory, boxes answered.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d8.h"
#include "platform/null/null_backend.h"
#include "platform/win_user.h"

namespace {

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

HWND MakeWindow(DWORD style, int width, int height) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = PlainProc;
  wc.lpszClassName = "NullBackendTest";
  RegisterClassExA(&wc);
  return CreateWindowExA(0, "NullBackendTest", "null", style, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
}

// Without a display the window lives in memory: the back buffer takes its client area, and a presented frame
// (or the presented part of one) is kept where the window would have shown it.
TEST(NullDisplay, WindowSizesTheBackBufferAndKeepsPresentedFrames) {
  setenv("ENGINE_VIDEO", "none", 1);
  platform::null::KeepPresentedPixels(true);
  HWND hwnd = MakeWindow(WS_POPUP, 200, 150);
  ASSERT_NE(hwnd, nullptr);
  IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION);
  D3DPRESENT_PARAMETERS pp{};
  pp.SwapEffect = D3DSWAPEFFECT_COPY;
  pp.Windowed = TRUE;
  IDirect3DDevice8* device = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, hwnd, 0x44, &pp, &device), D3D_OK);
  EXPECT_EQ(pp.BackBufferWidth, 200u);
  EXPECT_EQ(pp.BackBufferHeight, 150u);

  platform::null::PresentedFrame frame;
  ASSERT_TRUE(platform::null::GetPresentedFrame(hwnd, &frame));
  EXPECT_EQ(frame.count, 0u);
  ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF2040C0, 0, 0), D3D_OK);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ASSERT_TRUE(platform::null::GetPresentedFrame(hwnd, &frame));
  EXPECT_EQ(frame.count, 1u);
  EXPECT_EQ(frame.width, 200);
  EXPECT_EQ(frame.height, 150);
  EXPECT_EQ(frame.dest.right, 200);
  ASSERT_EQ(frame.pixels.size(), 200u * 150u * 4u);
  uint32_t last = 0;
  std::memcpy(&last, frame.pixels.data() + frame.pixels.size() - 4, 4);
  EXPECT_EQ(last & 0xFFFFFF, 0x2040C0u);

  // A part presented from another thread: the null display takes frames from any thread.
  const RECT top{0, 0, 200, 10};
  ASSERT_EQ(device->Clear(1, &top, D3DCLEAR_TARGET, 0xFF00FF00, 0, 0), D3D_OK);
  const RECT part{10, 5, 14, 15};
  HRESULT other = E_FAIL;
  std::thread([&] { other = device->Present(&part, &part, nullptr, nullptr); }).join();
  EXPECT_EQ(other, D3D_OK);
  ASSERT_TRUE(platform::null::GetPresentedFrame(hwnd, &frame));
  EXPECT_EQ(frame.count, 2u);
  EXPECT_EQ(frame.width, 4);
  EXPECT_EQ(frame.height, 10);
  EXPECT_EQ(frame.dest.left, 10);
  std::memcpy(&last, frame.pixels.data(), 4);
  EXPECT_EQ(last & 0xFFFFFF, 0x00FF00u);  // row 5 of the back buffer
  std::memcpy(&last, frame.pixels.data() + 5 * 4 * 4, 4);
  EXPECT_EQ(last & 0xFFFFFF, 0x2040C0u);  // row 10

  // Unless asked to, the window counts and places its frames but keeps no copy of their pixels.
  platform::null::KeepPresentedPixels(false);
  ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
  ASSERT_TRUE(platform::null::GetPresentedFrame(hwnd, &frame));
  EXPECT_EQ(frame.count, 3u);
  EXPECT_EQ(frame.width, 200);
  EXPECT_EQ(frame.height, 150);
  EXPECT_TRUE(frame.pixels.empty());

  device->Release();
  d3d->Release();
  ASSERT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(platform::null::GetPresentedFrame(hwnd, &frame));
}

// Nobody can answer a box without a display: the setting does, by a button's name or number, else the
// default button.
TEST(NullDisplay, MessageBoxesAreAnsweredFromTheSetting) {
  setenv("ENGINE_VIDEO", "none", 1);
  struct Case {
    const char* setting;  // null: unset
    UINT type;
    int expected;
  } cases[] = {
      {nullptr, MB_YESNO, IDYES},
      {nullptr, MB_YESNO | MB_DEFBUTTON2, IDNO},
      {"no", MB_YESNO, IDNO},
      {"NO", MB_YESNO, IDNO},
      {"2", MB_OKCANCEL, IDCANCEL},
      {"retry", MB_YESNO, IDYES},  // not a button of this box
      {"cancel", MB_YESNOCANCEL, IDCANCEL},
  };
  for (const Case& c : cases) {
    if (c.setting)
      setenv("ENGINE_MESSAGEBOX_ANSWER", c.setting, 1);
    else
      unsetenv("ENGINE_MESSAGEBOX_ANSWER");
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.expected) << (c.setting ? c.setting : "(unset)");
  }
  unsetenv("ENGINE_MESSAGEBOX_ANSWER");
}

// What a presented list box shows, row by row: background (white), highlight (the selection's blue) or ink
// (anything else: the glyphs and their anti-aliased edges).
struct ListRows {
  std::vector<int> ink;        // ink pixels per row
  std::vector<int> highlight;  // highlight pixels per row
};

ListRows ReadListRows(const platform::null::PresentedFrame& frame) {
  ListRows rows;
  rows.ink.assign(frame.height, 0);
  rows.highlight.assign(frame.height, 0);
  for (int y = 0; y < frame.height; ++y)
    for (int x = 0; x < frame.width; ++x) {
      const uint8_t* p = frame.pixels.data() + (static_cast<size_t>(y) * frame.width + x) * 4;  // B, G, R, X
      const bool white = p[0] == 255 && p[1] == 255 && p[2] == 255;
      const bool blue = p[0] == 128 && p[1] == 0 && p[2] == 0;
      rows.ink[y] += !white && !blue;
      rows.highlight[y] += blue;
    }
  return rows;
}

// Bands of consecutive rows with ink: one per line of text.
int TextBands(const std::vector<int>& ink) {
  int bands = 0;
  for (size_t y = 0; y < ink.size(); ++y) bands += ink[y] > 0 && (y == 0 || ink[y - 1] == 0);
  return bands;
}

// Handles what the list box's thread has queued (its painting).
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

// A list box of its own is painted with GDI text into its window's frame: one row of text a line, the newest
// line selected and scrolled into view, nothing once emptied.
TEST(NullDisplay, ListBoxPaintsItsLinesAndFollowsTheSelection) {
  setenv("ENGINE_VIDEO", "none", 1);
  platform::null::KeepPresentedPixels(true);
  HWND list = CreateWindowExA(0, "LISTBOX", "list", WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_VSCROLL | LBS_NOINTEGRALHEIGHT,
                              0, 0, 300, 150, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  RECT client{};
  GetClientRect(list, &client);
  auto add = [&](const std::string& text) {
    const LRESULT index = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
  };
  platform::null::PresentedFrame frame;

  add("first line");
  add("second line \x93\xfa\x96\x7b\x8c\xea");  // Shift-JIS text as the engine writes it
  add("third");
  Pump();
  ASSERT_TRUE(platform::null::GetPresentedFrame(list, &frame));
  ASSERT_EQ(frame.width, client.right);
  ASSERT_EQ(frame.height, client.bottom);
  ListRows rows = ReadListRows(frame);
  EXPECT_EQ(TextBands(rows.ink), 3);
  // The selection is the third row: highlighted below the other two, and only there.
  int firstBlue = -1, lastBlue = -1, lastInk = -1;
  for (int y = 0; y < frame.height; ++y) {
    if (rows.highlight[y] > 0 && firstBlue < 0) firstBlue = y;
    if (rows.highlight[y] > 0) lastBlue = y;
    if (rows.ink[y] > 0) lastInk = y;
  }
  ASSERT_GT(firstBlue, 0);
  EXPECT_LE(lastInk, lastBlue) << "the newest line is drawn inside its highlight";
  EXPECT_EQ(rows.highlight[firstBlue], frame.width) << "the whole row is highlighted";
  const int rowHeight = lastBlue - firstBlue + 1;
  EXPECT_EQ(firstBlue, 2 * rowHeight);

  // More lines than fit: the newest stays selected and whole at the bottom, every row above it shows a line.
  for (int i = 0; i < 30; ++i) add("line " + std::to_string(i));
  Pump();
  ASSERT_TRUE(platform::null::GetPresentedFrame(list, &frame));
  rows = ReadListRows(frame);
  const int whole = frame.height / rowHeight;
  int blueRows = 0;
  for (int y = 0; y < frame.height; ++y) blueRows += rows.highlight[y] > 0;
  EXPECT_EQ(blueRows, rowHeight);
  EXPECT_GT(rows.highlight[whole * rowHeight - 1], 0) << "the selection is the last whole row";
  EXPECT_EQ(TextBands(rows.ink), whole) << "below the newest line only the empty part of a row shows";

  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  Pump();
  ASSERT_TRUE(platform::null::GetPresentedFrame(list, &frame));
  rows = ReadListRows(frame);
  for (int y = 0; y < frame.height; ++y) {
    EXPECT_EQ(rows.ink[y], 0) << "row " << y;
    EXPECT_EQ(rows.highlight[y], 0) << "row " << y;
  }
  EXPECT_TRUE(DestroyWindow(list));
}

}  // namespace
