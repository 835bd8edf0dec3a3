#pragma once
// Keyboard and mouse state with the Windows virtual-key codes, and the test seam that feeds input through
// the same translation the display events take.
//
// The key state is the one the messages carry: it changes when a key or button event is turned into a
// WM_ message (on the display thread), so after PeekMessageA has drained the queue GetKeyboardState agrees
// with the messages seen. Mouse-button codes report the physical buttons (VK_LBUTTON is the physical left
// one even when SM_SWAPBUTTON is set), while the button messages are swapped, as on Windows.

#include "platform/win_user.h"

// Virtual-key codes the engine and its data use (the documented Windows values).
constexpr BYTE VK_LBUTTON = 0x01;
constexpr BYTE VK_RBUTTON = 0x02;
constexpr BYTE VK_CANCEL = 0x03;
constexpr BYTE VK_MBUTTON = 0x04;
constexpr BYTE VK_BACK = 0x08;
constexpr BYTE VK_TAB = 0x09;
constexpr BYTE VK_RETURN = 0x0D;
constexpr BYTE VK_SHIFT = 0x10;    // either shift key; also VK_LSHIFT / VK_RSHIFT in the key state
constexpr BYTE VK_CONTROL = 0x11;  // either control key
constexpr BYTE VK_MENU = 0x12;     // either Alt key
constexpr BYTE VK_PAUSE = 0x13;
constexpr BYTE VK_CAPITAL = 0x14;
constexpr BYTE VK_ESCAPE = 0x1B;
constexpr BYTE VK_SPACE = 0x20;
constexpr BYTE VK_PRIOR = 0x21;  // Page Up
constexpr BYTE VK_NEXT = 0x22;   // Page Down
constexpr BYTE VK_END = 0x23;
constexpr BYTE VK_HOME = 0x24;
constexpr BYTE VK_LEFT = 0x25;
constexpr BYTE VK_UP = 0x26;
constexpr BYTE VK_RIGHT = 0x27;
constexpr BYTE VK_DOWN = 0x28;
constexpr BYTE VK_SNAPSHOT = 0x2C;
constexpr BYTE VK_INSERT = 0x2D;
constexpr BYTE VK_DELETE = 0x2E;
// '0'..'9' and 'A'..'Z' are their own ASCII codes.
constexpr BYTE VK_LWIN = 0x5B;
constexpr BYTE VK_RWIN = 0x5C;
constexpr BYTE VK_APPS = 0x5D;
constexpr BYTE VK_NUMPAD0 = 0x60;  // .. VK_NUMPAD9 = 0x69
constexpr BYTE VK_MULTIPLY = 0x6A;
constexpr BYTE VK_ADD = 0x6B;
constexpr BYTE VK_SUBTRACT = 0x6D;
constexpr BYTE VK_DECIMAL = 0x6E;
constexpr BYTE VK_DIVIDE = 0x6F;
constexpr BYTE VK_F1 = 0x70;  // .. VK_F12 = 0x7B
constexpr BYTE VK_F4 = 0x73;
constexpr BYTE VK_F6 = 0x75;
constexpr BYTE VK_F7 = 0x76;
constexpr BYTE VK_F8 = 0x77;
constexpr BYTE VK_F10 = 0x79;
constexpr BYTE VK_NUMLOCK = 0x90;
constexpr BYTE VK_SCROLL = 0x91;
constexpr BYTE VK_LSHIFT = 0xA0;
constexpr BYTE VK_RSHIFT = 0xA1;
constexpr BYTE VK_LCONTROL = 0xA2;
constexpr BYTE VK_RCONTROL = 0xA3;
constexpr BYTE VK_LMENU = 0xA4;
constexpr BYTE VK_RMENU = 0xA5;
constexpr BYTE VK_OEM_1 = 0xBA;       // ;:
constexpr BYTE VK_OEM_PLUS = 0xBB;
constexpr BYTE VK_OEM_COMMA = 0xBC;
constexpr BYTE VK_OEM_MINUS = 0xBD;
constexpr BYTE VK_OEM_PERIOD = 0xBE;
constexpr BYTE VK_OEM_2 = 0xBF;       // /?
constexpr BYTE VK_OEM_3 = 0xC0;       // `~
constexpr BYTE VK_OEM_4 = 0xDB;       // [{
constexpr BYTE VK_OEM_5 = 0xDC;       // \|
constexpr BYTE VK_OEM_6 = 0xDD;       // ]}
constexpr BYTE VK_OEM_7 = 0xDE;       // '"

/// Copies the 256-byte key state: bit 7 set = down, bit 0 = toggled (Caps Lock, Num Lock ...).
/// FALSE for a null buffer, or when the failure point "GetKeyboardState" is armed (platform/profile.h).
BOOL GetKeyboardState(BYTE* state);
/// 0x8000 while the key is down; 0x0001 when it was pressed since the previous GetAsyncKeyState of that key.
/// Codes outside 0..255 give 0.
SHORT GetAsyncKeyState(int vk);

namespace platform {

/// Test seam: input events as a device would deliver them, translated exactly like display events into
/// WM_ messages for `hwnd` (posted to its owner's queue) and into the key state. Coordinates are client
/// coordinates of `hwnd`. Buttons are physical: 1 left, 2 right, 3 middle.
void InjectKey(HWND hwnd, BYTE vk, bool down);
void InjectMouseMove(HWND hwnd, int x, int y);
void InjectMouseButton(HWND hwnd, int button, bool down, int x, int y);
/// `delta` as WM_MOUSEWHEEL carries it: WHEEL_DELTA (120) a notch, positive away from the user.
void InjectMouseWheel(HWND hwnd, int delta);
/// The pointer left the window without a button held.
void InjectMouseLeave(HWND hwnd);

}  // namespace platform
