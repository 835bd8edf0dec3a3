// The SDL display through the Windows calls: SDL's events (on the dummy driver) become the messages a real
// window receives.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/testing/hooks.h"
#include "platform/win_input.h"
#include "platform/win_user.h"

namespace {

// Pushes hand-made SDL events into SDL's queue and checks which window messages come out of
// PeekMessageA, in what order and with what values. One thread makes the window, pushes the events
// and reads the messages. The creation messages are drained before the first push, so what is
// collected afterwards comes from the pushed events.
constexpr DWORD kGameStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// The display path: real SDL events (on the dummy driver) become the same messages.
TEST(SdlDisplay, EventsOnTheDummyDriverBecomeTheSameMessages) {
  std::thread([] {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "SdlEventTest";
    RegisterClassExA(&wc);
    unsetenv("ENGINE_VIDEO");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::ResetInputForTesting();
    HWND hwnd = CreateWindowExA(0, "SdlEventTest", "\x83\x51\x81\x5B\x83\x80", kGameStyle | WS_VISIBLE, 0, 0, 806,
                                628, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);

    uint32_t id = 0;
    // SDL numbers its windows from 1, so 0 can stand for "not found yet".
    for (uint32_t i = 1; i < 64 && !id; ++i)
      if (SDL_Window* s = SDL_GetWindowFromID(i)) id = SDL_GetWindowID(s);
    ASSERT_NE(id, 0u);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);

    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = id;
    e.button.button = SDL_BUTTON_RIGHT;
    e.button.state = SDL_PRESSED;
    e.button.x = 5;
    e.button.y = 6;
    SDL_PushEvent(&e);
    // SDL_PushEvent copies the event; clearing it keeps one event's union fields out of the next.
    e = SDL_Event{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.y = -1;
    e.wheel.preciseY = -1.0f;  // a notch toward the user
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_PAGEUP;
    SDL_PushEvent(&e);
    e = SDL_Event{};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);

    std::vector<UINT> got;
    std::vector<MSG> all;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      // WM_PAINT stays pending until it is handled, so dropping it undispatched could keep this
      // loop running.
      if (msg.message == WM_PAINT || msg.message == WM_MOUSEMOVE) {
        DispatchMessageA(&msg);
        continue;
      }
      // Kept but not dispatched: DefWindowProcA would answer WM_CLOSE by destroying the window.
      all.push_back(msg);
    }
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0].message, WM_RBUTTONDOWN);
    EXPECT_EQ(LOWORD(all[0].lParam), 5);
    EXPECT_EQ(all[1].message, WM_MOUSEWHEEL);
    // HIWORD is unsigned: one notch back, -1 * 120, reads as 65416 until the cast restores its
    // sign.
    EXPECT_EQ(static_cast<SHORT>(HIWORD(all[1].wParam)), -120);
    EXPECT_EQ(all[2].message, WM_KEYDOWN);
    EXPECT_EQ(all[2].wParam, VK_PRIOR);
    EXPECT_EQ(all[3].message, WM_CLOSE);
    BYTE keys[256];
    GetKeyboardState(keys);
    // The high bit means held down; no release was pushed for either.
    EXPECT_TRUE(keys[VK_RBUTTON] & 0x80);
    EXPECT_TRUE(keys[VK_PRIOR] & 0x80);
    DestroyWindow(hwnd);
    unsetenv("SDL_VIDEODRIVER");
    setenv("ENGINE_VIDEO", "none", 1);
    // Clears the button and key still held, which later tests would otherwise inherit.
    platform::ResetInputForTesting();
  }).join();
}

}  // namespace
