// Key state, cursor position and the translation of device events into WM_ messages.

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/profile.h"
#include "platform/user_internal.h"

namespace platform::user {
namespace {

struct InputState {
  std::mutex mutex;
  BYTE keys[256] = {};
  bool asyncPressed[256] = {};
  POINT cursor{0, 0};
};

InputState& State() {
  static InputState* state = new InputState;
  return *state;
}

std::atomic<int> g_swapOverride{-1};

bool Down(const InputState& s, BYTE vk) { return (s.keys[vk] & 0x80) != 0; }

void SetKey(InputState& s, BYTE vk, bool down) {
  if (down) {
    if (!Down(s, vk)) {
      s.keys[vk] ^= 0x01;  // the toggle bit flips on every press
      s.asyncPressed[vk] = true;
    }
    s.keys[vk] |= 0x80;
  } else {
    s.keys[vk] &= static_cast<BYTE>(~0x80);
  }
}

/// The generic modifier codes follow their left and right keys.
void UpdateGeneric(InputState& s) {
  auto both = [&](BYTE generic, BYTE left, BYTE right) {
    const bool down = Down(s, left) || Down(s, right);
    if (down)
      s.keys[generic] |= 0x80;
    else
      s.keys[generic] &= static_cast<BYTE>(~0x80);
  };
  both(VK_SHIFT, VK_LSHIFT, VK_RSHIFT);
  both(VK_CONTROL, VK_LCONTROL, VK_RCONTROL);
  both(VK_MENU, VK_LMENU, VK_RMENU);
}

BYTE GenericOf(BYTE vk) {
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
    default: return vk;
  }
}

/// MK_ flags of the logical buttons and modifiers (call with the state locked).
WPARAM MouseKeys(const InputState& s) {
  const bool swapped = ButtonsSwapped();
  WPARAM mk = 0;
  if (Down(s, swapped ? VK_RBUTTON : VK_LBUTTON)) mk |= MK_LBUTTON;
  if (Down(s, swapped ? VK_LBUTTON : VK_RBUTTON)) mk |= MK_RBUTTON;
  if (Down(s, VK_MBUTTON)) mk |= MK_MBUTTON;
  if (Down(s, VK_SHIFT)) mk |= MK_SHIFT;
  if (Down(s, VK_CONTROL)) mk |= MK_CONTROL;
  return mk;
}

bool ClientToScreenPoint(HWND hwnd, int x, int y, POINT& out) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w) return false;
  const POINT o = ClientOrigin(*w);
  out = POINT{o.x + x, o.y + y};
  return true;
}

}  // namespace

bool ButtonsSwapped() {
  const int forced = g_swapOverride.load();
  if (forced >= 0) return forced != 0;
  const char* env = std::getenv("ENGINE_SWAP_BUTTONS");
  return env && std::atoi(env) != 0;
}

void ResetKeyState() {
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::memset(s.keys, 0, sizeof s.keys);
  std::memset(s.asyncPressed, 0, sizeof s.asyncPressed);
}

void TranslateKey(HWND hwnd, BYTE vk, bool down, bool repeat, bool extended) {
  InputState& s = State();
  bool alt = false, control = false, wasDown = false;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    wasDown = Down(s, vk);
    SetKey(s, vk, down);
    UpdateGeneric(s);
    alt = Down(s, VK_MENU);
    control = Down(s, VK_CONTROL);
  }
  if (!hwnd) return;
  const BYTE code = GenericOf(vk);
  // As on Windows: keys pressed with Alt (not AltGr-style Ctrl+Alt), the Alt key itself and F10 are
  // system keys.
  const bool system = (alt && !control) || code == VK_MENU || code == VK_F10;
  UINT message = down ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  DWORD flags = 1;  // repeat count
  if (extended) flags |= 1u << 24;
  if (alt) flags |= 1u << 29;
  if (!down || wasDown || repeat) flags |= 1u << 30;  // previous state
  if (!down) flags |= 1u << 31;                       // transition
  PostToWindow(hwnd, message, code, static_cast<LPARAM>(flags));
}

void TranslateMouseMove(HWND hwnd, int x, int y) {
  InputState& s = State();
  POINT screen;
  if (!ClientToScreenPoint(hwnd, x, y, screen)) return;
  WPARAM mk;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    s.cursor = screen;
    mk = MouseKeys(s);
  }
  PostToWindow(hwnd, WM_MOUSEMOVE, mk, MAKELPARAM(x, y));
}

void TranslateMouseButton(HWND hwnd, int button, bool down, int x, int y) {
  if (button < 1 || button > 3) return;
  InputState& s = State();
  const BYTE physical = button == 1 ? VK_LBUTTON : button == 2 ? VK_RBUTTON : VK_MBUTTON;
  // The messages name the logical button: with swapped buttons the physical right one is "left".
  int logical = button;
  if (ButtonsSwapped() && button != 3) logical = button == 1 ? 2 : 1;
  static constexpr UINT kDown[] = {0, WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MBUTTONDOWN};
  static constexpr UINT kUp[] = {0, WM_LBUTTONUP, WM_RBUTTONUP, WM_MBUTTONUP};
  POINT screen;
  const bool onWindow = ClientToScreenPoint(hwnd, x, y, screen);
  WPARAM mk;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    SetKey(s, physical, down);
    if (onWindow) s.cursor = screen;
    mk = MouseKeys(s);
  }
  if (onWindow) PostToWindow(hwnd, down ? kDown[logical] : kUp[logical], mk, MAKELPARAM(x, y));
}

void TranslateMouseWheel(HWND hwnd, int delta) {
  if (delta == 0) return;
  InputState& s = State();
  WPARAM mk;
  POINT screen;
  {
    std::lock_guard<std::mutex> lock(s.mutex);
    mk = MouseKeys(s);
    screen = s.cursor;
  }
  delta = delta > 32767 ? 32767 : delta < -32768 ? -32768 : delta;
  PostToWindow(hwnd, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(mk), delta), MAKELPARAM(screen.x, screen.y));
}

void TranslateMouseLeave(HWND hwnd) {
  POINT outside;
  if (!ClientToScreenPoint(hwnd, -1, -1, outside)) return;
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  s.cursor = outside;
}

}  // namespace platform::user

using namespace platform::user;

BOOL GetKeyboardState(BYTE* state) {
  if (!state || platform::ShouldFail("GetKeyboardState")) return FALSE;
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  std::memcpy(state, s.keys, sizeof s.keys);
  return TRUE;
}

SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  SHORT result = Down(s, static_cast<BYTE>(vk)) ? static_cast<SHORT>(0x8000) : 0;
  if (s.asyncPressed[vk]) result |= 0x0001;
  s.asyncPressed[vk] = false;
  return result;
}

BOOL GetCursorPos(POINT* point) {
  if (!point) return FALSE;
  InputState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  *point = s.cursor;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  {
    InputState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.cursor = POINT{x, y};
  }
  WarpPointer(x, y);
  return TRUE;
}

namespace platform {

void InjectKey(HWND hwnd, BYTE vk, bool down) { TranslateKey(hwnd, vk, down, false, false); }
void InjectMouseMove(HWND hwnd, int x, int y) { TranslateMouseMove(hwnd, x, y); }
void InjectMouseButton(HWND hwnd, int button, bool down, int x, int y) {
  TranslateMouseButton(hwnd, button, down, x, y);
}
void InjectMouseWheel(HWND hwnd, int delta) { TranslateMouseWheel(hwnd, delta); }
void InjectMouseLeave(HWND hwnd) { TranslateMouseLeave(hwnd); }
// The tests' hooks, declared for them in platform/testing/hooks.h.
void SetSwapButtonsForTesting(int swapped) { g_swapOverride = swapped; }
void ResetInputForTesting() {
  ResetKeyState();
  g_swapOverride = -1;
}

}  // namespace platform
