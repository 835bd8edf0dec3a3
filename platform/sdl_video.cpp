// The display behind the windows: SDL video on the one thread that owns real windows, the translation of
// its events into WM_ messages, display modes, message boxes and text input.

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/profile.h"
#include "platform/text_encoding.h"
#include "platform/user_internal.h"

namespace platform::user {
namespace {

struct DisplayState {
  std::mutex mutex;
  bool sdl = false;         // SDL video is initialised (on `thread`)
  bool initFailed = false;  // do not try again in this process
  bool real = false;        // a screen shows the windows (not the dummy or offscreen driver)
  std::thread::id thread;
  bool modeChanged = false;
  int modeWidth = 0;
  int modeHeight = 0;
  int modeBits = 32;
};

DisplayState& Display() {
  static DisplayState* state = new DisplayState;
  return *state;
}

/// Ends video; with nothing else of SDL in use (audio may be), SDL itself, which frees its hints too.
void QuitVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (SDL_WasInit(0) == 0) SDL_Quit();
}

void QuitDisplay() {
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    for (HWND h : AllWindows()) {
      Window* w = Lookup(h);
      if (w->sdl) DestroyDisplayWindow(*w);
    }
  }
  DisplayState& d = Display();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.sdl) return;
  QuitVideo();
  d.sdl = false;
  d.real = false;
}

// SDL video ends with the thread that started it; another thread may then start it again.
struct DisplayGuard {
  bool active = false;
  ~DisplayGuard() {
    if (active) QuitDisplay();
  }
};

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

void SetHints() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");           // Ctrl+C ends the process as usual
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");  // the engine leaves full screen itself
  SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");     // the click that activates also clicks
}

/// A display may exist: not switched off (ENGINE_VIDEO=none) and named by the environment.
bool DisplayPlausible() {
  const char* video = std::getenv("ENGINE_VIDEO");
  if (video && std::strcmp(video, "none") == 0) return false;
  return EnvSet("SDL_VIDEODRIVER") || EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY");
}

/// Windows virtual-key code of a key position (US layout names), and whether Windows calls it extended.
BYTE VkFromScancode(SDL_Scancode sc, bool& extended) {
  extended = false;
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return static_cast<BYTE>('A' + (sc - SDL_SCANCODE_A));
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return static_cast<BYTE>('1' + (sc - SDL_SCANCODE_1));
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return static_cast<BYTE>(VK_F1 + (sc - SDL_SCANCODE_F1));
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9)
    return static_cast<BYTE>(VK_NUMPAD0 + 1 + (sc - SDL_SCANCODE_KP_1));
  struct Entry {
    SDL_Scancode sc;
    BYTE vk;
    bool ext;
  };
  static constexpr Entry kTable[] = {
      {SDL_SCANCODE_0, '0', false},           {SDL_SCANCODE_RETURN, VK_RETURN, false},
      {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false}, {SDL_SCANCODE_BACKSPACE, VK_BACK, false},
      {SDL_SCANCODE_TAB, VK_TAB, false},       {SDL_SCANCODE_SPACE, VK_SPACE, false},
      {SDL_SCANCODE_MINUS, VK_OEM_MINUS, false}, {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, false},
      {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false}, {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false},
      {SDL_SCANCODE_BACKSLASH, VK_OEM_5, false}, {SDL_SCANCODE_SEMICOLON, VK_OEM_1, false},
      {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false}, {SDL_SCANCODE_GRAVE, VK_OEM_3, false},
      {SDL_SCANCODE_COMMA, VK_OEM_COMMA, false}, {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false},
      {SDL_SCANCODE_SLASH, VK_OEM_2, false},    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},
      {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true}, {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false},
      {SDL_SCANCODE_PAUSE, VK_PAUSE, false},    {SDL_SCANCODE_INSERT, VK_INSERT, true},
      {SDL_SCANCODE_HOME, VK_HOME, true},       {SDL_SCANCODE_PAGEUP, VK_PRIOR, true},
      {SDL_SCANCODE_DELETE, VK_DELETE, true},   {SDL_SCANCODE_END, VK_END, true},
      {SDL_SCANCODE_PAGEDOWN, VK_NEXT, true},   {SDL_SCANCODE_RIGHT, VK_RIGHT, true},
      {SDL_SCANCODE_LEFT, VK_LEFT, true},       {SDL_SCANCODE_DOWN, VK_DOWN, true},
      {SDL_SCANCODE_UP, VK_UP, true},           {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true},
      {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true}, {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false},
      {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false}, {SDL_SCANCODE_KP_PLUS, VK_ADD, false},
      {SDL_SCANCODE_KP_ENTER, VK_RETURN, true}, {SDL_SCANCODE_KP_0, VK_NUMPAD0, false},
      {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, false}, {SDL_SCANCODE_APPLICATION, VK_APPS, true},
      {SDL_SCANCODE_LCTRL, VK_LCONTROL, false}, {SDL_SCANCODE_LSHIFT, VK_LSHIFT, false},
      {SDL_SCANCODE_LALT, VK_LMENU, false},     {SDL_SCANCODE_LGUI, VK_LWIN, true},
      {SDL_SCANCODE_RCTRL, VK_RCONTROL, true},  {SDL_SCANCODE_RSHIFT, VK_RSHIFT, false},
      {SDL_SCANCODE_RALT, VK_RMENU, true},      {SDL_SCANCODE_RGUI, VK_RWIN, true},
  };
  for (const Entry& e : kTable)
    if (e.sc == sc) {
      extended = e.ext;
      return e.vk;
    }
  return 0;
}

/// Display-window pixels to client coordinates (a full-screen window is scaled to the screen).
void ToClient(HWND hwnd, int& x, int& y) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w || !w->sdl || !w->sdlFullscreen) return;
  int aw = 0, ah = 0;
  SDL_GetWindowSize(w->sdl, &aw, &ah);
  if (aw > 0 && ah > 0) {
    x = static_cast<int>(static_cast<int64_t>(x) * w->clientWidth / aw);
    y = static_cast<int>(static_cast<int64_t>(y) * w->clientHeight / ah);
  }
}

HWND TargetOf(uint32_t windowId) {
  HWND h = FindBySdlId(windowId);
  return h ? h : GetActiveWindow();
}

void HandleWindowEvent(const SDL_WindowEvent& e) {
  HWND h = FindBySdlId(e.windowID);
  if (!h) return;
  bool iconic = false, zoomed = false, visible = false;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(h);
    iconic = w->iconic;
    zoomed = w->zoomed;
    visible = w->visible;
    switch (e.event) {
      case SDL_WINDOWEVENT_MOVED:
        if (!w->sdlFullscreen) {
          const POINT o = ClientOrigin(*w);
          const LONG dx = e.data1 - o.x, dy = e.data2 - o.y;
          w->rect = RECT{w->rect.left + dx, w->rect.top + dy, w->rect.right + dx, w->rect.bottom + dy};
        }
        return;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        // Only a resizable window follows the display's size; a fixed one keeps the size the engine set.
        if (w->sdlFullscreen || !(w->style & WS_THICKFRAME)) return;
        w->rect.right += e.data1 - w->clientWidth;
        w->rect.bottom += e.data2 - w->clientHeight;
        w->clientWidth = e.data1;
        w->clientHeight = e.data2;
        if (w->presenter) w->presenter->SetClientSize(w->clientWidth, w->clientHeight);
        break;
      case SDL_WINDOWEVENT_MAXIMIZED:
        // Windows asks the window before it maximises; undo the display's step and ask the same way.
        if (!zoomed) SDL_RestoreWindow(w->sdl);
        break;
      default:
        break;
    }
  }
  switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE: PostToWindow(h, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_EXPOSED: InvalidateRect(h, nullptr, FALSE); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      if (visible && !iconic) ActivateWindow(h, WA_ACTIVE);
      break;
    case SDL_WINDOWEVENT_FOCUS_LOST: DeactivateWindow(h); break;
    case SDL_WINDOWEVENT_MINIMIZED:
      if (!iconic) PostToWindow(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
      if (!zoomed) PostToWindow(h, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
      break;
    case SDL_WINDOWEVENT_RESTORED:
      if (iconic || zoomed) PostToWindow(h, WM_SYSCOMMAND, SC_RESTORE, 0);
      break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: {
      RECT r{};
      GetClientRect(h, &r);
      PostToWindow(h, WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
      break;
    }
    case SDL_WINDOWEVENT_LEAVE:
      if (!(SDL_GetMouseState(nullptr, nullptr) & (SDL_BUTTON_LMASK | SDL_BUTTON_RMASK | SDL_BUTTON_MMASK)))
        TranslateMouseLeave(h);
      break;
    default:
      break;
  }
}

void HandleEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      HandleWindowEvent(e.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      bool extended = false;
      const BYTE vk = VkFromScancode(e.key.keysym.scancode, extended);
      if (vk) TranslateKey(TargetOf(e.key.windowID), vk, e.type == SDL_KEYDOWN, e.key.repeat != 0, extended);
      break;
    }
    case SDL_MOUSEMOTION: {
      HWND h = FindBySdlId(e.motion.windowID);
      int x = e.motion.x, y = e.motion.y;
      ToClient(h, x, y);
      if (h) TranslateMouseMove(h, x, y);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      HWND h = FindBySdlId(e.button.windowID);
      const int button = e.button.button == SDL_BUTTON_LEFT    ? 1
                         : e.button.button == SDL_BUTTON_RIGHT ? 2
                         : e.button.button == SDL_BUTTON_MIDDLE ? 3
                                                                : 0;
      int x = e.button.x, y = e.button.y;
      ToClient(h, x, y);
      if (h && button) TranslateMouseButton(h, button, e.type == SDL_MOUSEBUTTONDOWN, x, y);
      break;
    }
    case SDL_MOUSEWHEEL: {
      float notches = e.wheel.preciseY;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      // SDL's positive y is away from the user, like Windows' positive delta.
      TranslateMouseWheel(TargetOf(e.wheel.windowID), static_cast<int>(std::lround(notches * WHEEL_DELTA)));
      break;
    }
    default:
      break;  // text input is off; quit requests come per window as WM_CLOSE
  }
}

std::function<int(HWND, const char*, const char*, UINT)>& MessageBoxHandler() {
  static auto* handler = new std::function<int(HWND, const char*, const char*, UINT)>;
  return *handler;
}
std::mutex g_messageBoxMutex;

struct Button {
  int id;
  const char* label;
  const char* name;
};

std::vector<Button> ButtonsOf(UINT type) {
  switch (type & 0xF) {
    case MB_OKCANCEL: return {{IDOK, "OK", "ok"}, {IDCANCEL, "Cancel", "cancel"}};
    case MB_ABORTRETRYIGNORE:
      return {{IDABORT, "Abort", "abort"}, {IDRETRY, "Retry", "retry"}, {IDIGNORE, "Ignore", "ignore"}};
    case MB_YESNOCANCEL: return {{IDYES, "Yes", "yes"}, {IDNO, "No", "no"}, {IDCANCEL, "Cancel", "cancel"}};
    case MB_YESNO: return {{IDYES, "Yes", "yes"}, {IDNO, "No", "no"}};
    case MB_RETRYCANCEL: return {{IDRETRY, "Retry", "retry"}, {IDCANCEL, "Cancel", "cancel"}};
    default: return {{IDOK, "OK", "ok"}};
  }
}

int HeadlessAnswer(const std::vector<Button>& buttons, UINT type) {
  size_t def = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
  int answer = buttons[def].id;
  if (const char* env = std::getenv("ENGINE_MESSAGEBOX_ANSWER")) {
    for (const Button& b : buttons)
      if (strcasecmp(env, b.name) == 0 || std::atoi(env) == b.id) answer = b.id;
  }
  return answer;
}

// Input that reached the owner while a modal box was open is dropped, as a disabled owner would drop it.
int DropOwnerInput(void* data, SDL_Event* e) {
  const uint32_t id = *static_cast<uint32_t*>(data);
  switch (e->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: return e->key.windowID != id;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e->button.windowID != id;
    case SDL_MOUSEWHEEL: return e->wheel.windowID != id;
    case SDL_WINDOWEVENT: return !(e->window.windowID == id && e->window.event == SDL_WINDOWEVENT_CLOSE);
    default: return 1;
  }
}

}  // namespace

bool EnsureDisplayOnThisThread() {
  DisplayState& d = Display();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.sdl) return d.thread == std::this_thread::get_id();
  if (d.initFailed) return false;
  if (!DisplayPlausible()) return false;
  SetHints();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "platform: no display (%s); windows are virtual\n", SDL_GetError());
    d.initFailed = true;
    return false;
  }
  d.sdl = true;
  d.thread = std::this_thread::get_id();
  const char* driver = SDL_GetCurrentVideoDriver();
  d.real = driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
  thread_local DisplayGuard guard;
  guard.active = true;
  return true;
}

bool IsDisplayThread() {
  DisplayState& d = Display();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.sdl && d.thread == std::this_thread::get_id();
}

bool HasRealDisplay() {
  DisplayState& d = Display();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.sdl && d.real;
}

void CreateDisplayWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w || w->sdl) return;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if ((w->style & WS_CAPTION) != WS_CAPTION) flags |= SDL_WINDOW_BORDERLESS;
  if (w->style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
  const POINT o = ClientOrigin(*w);
  SDL_Window* s = SDL_CreateWindow(SjisToUtf8(w->title).c_str(), o.x, o.y, std::max(1, w->clientWidth),
                                   std::max(1, w->clientHeight), flags);
  if (!s) {
    std::fprintf(stderr, "platform: SDL_CreateWindow failed (%s); the window is virtual\n", SDL_GetError());
    return;
  }
  w->sdl = s;
  w->sdlId = SDL_GetWindowID(s);
  w->presenter = std::make_unique<platform::SdlPresentTarget>(s);
  w->presenter->SetClientSize(w->clientWidth, w->clientHeight);
  platform::RegisterPresentTarget(hwnd, w->presenter.get());
}

void DestroyDisplayWindow(Window& w) {
  if (!w.sdl) return;
  // A device presenting to this window now presents to memory; the target goes before its SDL window.
  if (w.presenter) {
    platform::RegisterPresentTarget(w.handle, nullptr);
    w.presenter.reset();
  }
  SDL_DestroyWindow(w.sdl);
  w.sdl = nullptr;
  w.sdlId = 0;
  w.sdlFullscreen = false;
}

void SyncDisplayWindow(HWND hwnd) {
  if (!IsDisplayThread()) return;
  int modeW = 0, modeH = 0, bits = 0;
  const bool changed = GetChangedMode(modeW, modeH, bits);
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w || !w->sdl) return;
  SDL_Window* s = w->sdl;
  SDL_SetWindowTitle(s, SjisToUtf8(w->title).c_str());
  const bool caption = (w->style & WS_CAPTION) == WS_CAPTION;
  SDL_SetWindowBordered(s, caption ? SDL_TRUE : SDL_FALSE);
  SDL_SetWindowAlwaysOnTop(s, (w->exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
  // A borderless window covering a changed display mode is the full-screen window: it fills the screen
  // and keeps its own client size (the picture is scaled).
  const bool full = changed && w->visible && !w->iconic && !caption && w->rect.left <= 0 && w->rect.top <= 0 &&
                    w->rect.right >= modeW && w->rect.bottom >= modeH;
  if (full != w->sdlFullscreen) {
    SDL_SetWindowFullscreen(s, full ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    w->sdlFullscreen = full;
  }
  if (!full) {
    int cw = 0, ch = 0, x = 0, y = 0;
    SDL_GetWindowSize(s, &cw, &ch);
    if (cw != std::max(1, w->clientWidth) || ch != std::max(1, w->clientHeight))
      SDL_SetWindowSize(s, std::max(1, w->clientWidth), std::max(1, w->clientHeight));
    const POINT o = ClientOrigin(*w);
    SDL_GetWindowPosition(s, &x, &y);
    if (x != o.x || y != o.y) SDL_SetWindowPosition(s, o.x, o.y);
  }
  const Uint32 flags = SDL_GetWindowFlags(s);
  if (!w->visible) {
    if (!(flags & SDL_WINDOW_HIDDEN)) SDL_HideWindow(s);
    return;
  }
  if (flags & SDL_WINDOW_HIDDEN) SDL_ShowWindow(s);
  const bool minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
  if (w->iconic && !minimized) SDL_MinimizeWindow(s);
  if (!w->iconic && minimized) SDL_RestoreWindow(s);
}

void RaiseDisplayWindow(HWND hwnd) {
  if (!IsDisplayThread()) return;
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (w && w->sdl && w->visible) SDL_RaiseWindow(w->sdl);
}

void SetDisplayIcon(HWND hwnd, HICON icon) {
  const std::string file = IconFile(icon);
  if (file.empty() || !IsDisplayThread()) return;
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w || !w->sdl) return;
  if (SDL_Surface* picture = SDL_LoadBMP(file.c_str())) {
    SDL_SetWindowIcon(w->sdl, picture);
    SDL_FreeSurface(picture);
  }
}

void PumpDisplayEvents() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) HandleEvent(e);
}

void SetTextInputEnabled(bool enabled) {
  if (!IsDisplayThread()) return;
  if (enabled)
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}

void SetPointerVisible(bool visible) {
  if (IsDisplayThread()) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void WarpPointer(int x, int y) {
  if (!HasRealDisplay() || !IsDisplayThread()) return;
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  for (HWND h : AllWindows()) {
    Window* w = Lookup(h);
    if (!w->sdl || !w->visible) continue;
    const POINT o = ClientOrigin(*w);
    int cx = x - o.x, cy = y - o.y;
    if (cx < 0 || cy < 0 || cx >= w->clientWidth || cy >= w->clientHeight) continue;
    if (w->sdlFullscreen) {
      int aw = 0, ah = 0;
      SDL_GetWindowSize(w->sdl, &aw, &ah);
      if (w->clientWidth > 0 && w->clientHeight > 0) {
        cx = cx * aw / w->clientWidth;
        cy = cy * ah / w->clientHeight;
      }
    }
    SDL_WarpMouseInWindow(w->sdl, cx, cy);
    return;
  }
}

bool GetChangedMode(int& width, int& height, int& bits) {
  DisplayState& d = Display();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.modeChanged) return false;
  width = d.modeWidth;
  height = d.modeHeight;
  bits = d.modeBits;
  return true;
}

void DesktopSize(int& width, int& height) {
  width = 1920;
  height = 1080;
  DisplayState& d = Display();
  std::lock_guard<std::mutex> lock(d.mutex);
  SDL_DisplayMode mode;
  if (d.sdl) {
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
      width = mode.w;
      height = mode.h;
    }
    return;
  }
  // Windows are centred on the desktop before the first one exists: ask the display once, without
  // keeping it (the thread that creates the first window owns it).
  static int probedWidth = 0, probedHeight = 0;
  if (!probedWidth && !d.initFailed && DisplayPlausible() && (SetHints(), SDL_InitSubSystem(SDL_INIT_VIDEO) == 0)) {
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0) {
      probedWidth = mode.w;
      probedHeight = mode.h;
    }
    QuitVideo();
  }
  if (probedWidth) {
    width = probedWidth;
    height = probedHeight;
  }
}

}  // namespace platform::user

using namespace platform::user;

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
  DisplayState& d = Display();
  if (platform::ShouldFail("ChangeDisplaySettings")) return DISP_CHANGE_FAILED;
  if (!mode) {
    {
      std::lock_guard<std::mutex> lock(d.mutex);
      d.modeChanged = false;
    }
  } else {
    if (mode->dmSize != sizeof(DEVMODEA)) return DISP_CHANGE_BADMODE;
    int width = 0, height = 0, bits = 0;
    if (!GetChangedMode(width, height, bits)) {
      DesktopSize(width, height);
      bits = static_cast<int>(platform::GetProfile().desktopBits);
    }
    if (mode->dmFields & DM_PELSWIDTH) width = static_cast<int>(mode->dmPelsWidth);
    if (mode->dmFields & DM_PELSHEIGHT) height = static_cast<int>(mode->dmPelsHeight);
    if (mode->dmFields & DM_BITSPERPEL) bits = static_cast<int>(mode->dmBitsPerPel);
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192 || (bits != 16 && bits != 32))
      return DISP_CHANGE_BADMODE;
    if ((mode->dmFields & DM_DISPLAYFREQUENCY) && mode->dmDisplayFrequency != 0 &&
        mode->dmDisplayFrequency != platform::GetProfile().refreshHz)
      return DISP_CHANGE_BADMODE;
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    std::lock_guard<std::mutex> lock(d.mutex);
    d.modeChanged = true;
    d.modeWidth = width;
    d.modeHeight = height;
    d.modeBits = bits;
  }
  if (IsDisplayThread()) {
    std::vector<HWND> windows;
    {
      std::lock_guard<std::recursive_mutex> lock(WindowLock());
      windows = AllWindows();
    }
    for (HWND h : windows) SyncDisplayWindow(h);
  }
  return DISP_CHANGE_SUCCESSFUL;
}

HIMC ImmAssociateContext(HWND hwnd, HIMC context) {
  HIMC previous = nullptr;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(hwnd);
    if (!w) return nullptr;
    previous = w->imc;
    w->imc = context;
  }
  SetTextInputEnabled(context != nullptr);
  return previous;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const std::string body = platform::SjisToUtf8(text ? text : "");
  const std::string title = platform::SjisToUtf8(caption ? caption : "");
  std::function<int(HWND, const char*, const char*, UINT)> handler;
  {
    std::lock_guard<std::mutex> lock(g_messageBoxMutex);
    handler = MessageBoxHandler();
  }
  if (handler) return handler(owner, text ? text : "", caption ? caption : "", type);
  const std::vector<Button> buttons = ButtonsOf(type);

  if (HasRealDisplay() && IsDisplayThread()) {
    SDL_Window* parent = DisplayWindowOf(owner);
    std::vector<SDL_MessageBoxButtonData> data;
    const size_t def = (type & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    for (size_t i = 0; i < buttons.size(); ++i) {
      Uint32 f = 0;
      if (i == def) f |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
      if (buttons[i].id == IDCANCEL || buttons[i].id == IDNO) f |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      data.push_back(SDL_MessageBoxButtonData{f, buttons[i].id, buttons[i].label});
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if ((type & 0xF0) == MB_ICONERROR) flags = SDL_MESSAGEBOX_ERROR;
    if ((type & 0xF0) == MB_ICONWARNING) flags = SDL_MESSAGEBOX_WARNING;
    SDL_MessageBoxData box{flags, parent, title.c_str(), body.c_str(), static_cast<int>(data.size()), data.data(),
                           nullptr};
    int chosen = -1;
    if (SDL_ShowMessageBox(&box, &chosen) == 0) {
      if (parent) {
        uint32_t id = SDL_GetWindowID(parent);
        SDL_PumpEvents();
        SDL_FilterEvents(DropOwnerInput, &id);
      }
      if (chosen >= 0) return chosen;
      for (const Button& b : buttons)  // closed without a button: the escape answer
        if (b.id == IDCANCEL || b.id == IDNO) return b.id;
      return buttons.back().id;
    }
    std::fprintf(stderr, "platform: SDL_ShowMessageBox failed (%s)\n", SDL_GetError());
  }
  const int answer = HeadlessAnswer(buttons, type);
  const char* name = "?";
  for (const Button& b : buttons)
    if (b.id == answer) name = b.name;
  std::fprintf(stderr, "MessageBox [%s] %s -> %s\n", title.c_str(), body.c_str(), name);
  return answer;
}

namespace platform {

void SetMessageBoxHandlerForTesting(std::function<int(HWND, const char*, const char*, UINT)> handler) {
  std::lock_guard<std::mutex> lock(g_messageBoxMutex);
  MessageBoxHandler() = std::move(handler);
}

}  // namespace platform
