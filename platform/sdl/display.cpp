// The SDL display: SDL video on the one thread that opened it, its windows, the translation of its events into
// the backend's events, display modes and message boxes.

#include <SDL.h>
#include <dlfcn.h>
#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <time.h>
#include <utility>

#include "platform/fork_child.h"
#include "platform/sdl/box_child_locale.h"
#include "platform/sdl/box_text.h"
#include "platform/sdl/lost_display.h"
#include "platform/sdl/sdl_api.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/sdl/surface_presenter.h"
#include "platform/win_time.h"

namespace platform::sdl {
namespace {

using backend::Event;

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

void SetHints() {
  Sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");           // Ctrl+C ends the process as usual
  Sdl().SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");  // the engine leaves full screen itself
  Sdl().SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");     // the click that activates also clicks
  // Frames arrive finished from the software device: handing them to the window system as they are (shared
  // memory under X11) costs one copy, where SDL's default on a machine without a GPU would upload each one
  // into a texture of a software OpenGL and draw it again, at several times the cost of drawing the frame.
  // The environment variable of the same name still chooses otherwise.
  Sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
}

// SDL's subsystems start and end under this lock (sdl_internal.h), whichever thread asks: sound's end, which
// ends SDL whole when nothing of it is left in use, must not come between video's hints and its start, nor
// into a video start that SDL does not count yet.
std::mutex g_startLock;
std::function<void()> g_videoStartHook;  // test seam; set while no start runs

/// Starts SDL's video on the calling thread with the engine's hints, and watches its connection. Each start sets
/// the hints again: SDL forgets them when it ends whole (SDL_Quit), as it does between two tries of a display
/// that does not answer, and between the desktop's probe and the display's start. Sound neither starts nor
/// ends SDL meanwhile.
bool StartVideo() {
  {
    std::lock_guard<std::mutex> lock(g_startLock);
    SetHints();
    if (g_videoStartHook) g_videoStartHook();
    if (Sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  }
  // Xlib may have come in with video only.
  WatchForLostDisplay();
  return true;
}

/// A display may exist: one is named by the environment.
bool DisplayPlausible() { return EnvSet("SDL_VIDEODRIVER") || EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY"); }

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

class SdlDisplay;

class SdlWindow : public backend::HostWindow {
 public:
  SdlWindow(SdlDisplay& display, HWND hwnd, SDL_Window* window)
      : display_(display), hwnd_(hwnd), window_(window), id_(Sdl().SDL_GetWindowID(window)), presenter_(window) {}
  ~SdlWindow() override;

  void Apply(const backend::WindowState& s) override {
    Sdl().SDL_SetWindowTitle(window_, s.title.c_str());
    Sdl().SDL_SetWindowBordered(window_, s.caption ? SDL_TRUE : SDL_FALSE);
    Sdl().SDL_SetWindowAlwaysOnTop(window_, s.topmost ? SDL_TRUE : SDL_FALSE);
    if (s.fullscreen != state_.fullscreen) Sdl().SDL_SetWindowFullscreen(window_, s.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    state_ = s;
    if (!s.fullscreen) {
      int cw = 0, ch = 0, x = 0, y = 0;
      Sdl().SDL_GetWindowSize(window_, &cw, &ch);
      if (cw != s.width || ch != s.height) Sdl().SDL_SetWindowSize(window_, s.width, s.height);
      Sdl().SDL_GetWindowPosition(window_, &x, &y);
      if (x != s.x || y != s.y) Sdl().SDL_SetWindowPosition(window_, s.x, s.y);
    }
    const Uint32 flags = Sdl().SDL_GetWindowFlags(window_);
    if (!s.visible) {
      if (!(flags & SDL_WINDOW_HIDDEN)) Sdl().SDL_HideWindow(window_);
      return;
    }
    if (flags & SDL_WINDOW_HIDDEN) {
      // A window the engine never activates appears without taking the focus from the game's window.
      if (!s.activate) Sdl().SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "1");
      Sdl().SDL_ShowWindow(window_);
      if (!s.activate) Sdl().SDL_SetHint(SDL_HINT_WINDOW_NO_ACTIVATION_WHEN_SHOWN, "0");
    }
    const bool minimized = (flags & SDL_WINDOW_MINIMIZED) != 0;
    if (s.iconic && !minimized) Sdl().SDL_MinimizeWindow(window_);
    if (!s.iconic && minimized) Sdl().SDL_RestoreWindow(window_);
  }

  void Raise() override { Sdl().SDL_RaiseWindow(window_); }
  void UndoMaximize() override { Sdl().SDL_RestoreWindow(window_); }

  void SetIcon(const std::string& bmpPath) override {
    if (SDL_Surface* picture = Sdl().SDL_LoadBMP_RW(Sdl().SDL_RWFromFile(bmpPath.c_str(), "rb"), 1)) {
      Sdl().SDL_SetWindowIcon(window_, picture);
      Sdl().SDL_FreeSurface(picture);
    }
  }

  void WarpPointer(int x, int y) override {
    if (state_.fullscreen) {
      int aw = 0, ah = 0;
      Sdl().SDL_GetWindowSize(window_, &aw, &ah);
      if (state_.width > 0 && state_.height > 0) {
        x = x * aw / state_.width;
        y = y * ah / state_.height;
      }
    }
    Sdl().SDL_WarpMouseInWindow(window_, x, y);
  }

  PresentTarget* Presenter() override { return &presenter_; }
  /// Shows the last frame again (see SurfacePresenter::ShowAgain).
  void ShowAgain() { presenter_.ShowAgain(); }
  void SetClientSize(int width, int height) override { presenter_.SetClientSize(width, height); }

  HWND Handle() const { return hwnd_; }
  uint32_t Id() const { return id_; }
  SDL_Window* Native() const { return window_; }

  /// Window pixels to client coordinates (a full-screen window is scaled to the screen).
  void ToClient(int& x, int& y) const {
    if (!state_.fullscreen) return;
    int aw = 0, ah = 0;
    Sdl().SDL_GetWindowSize(window_, &aw, &ah);
    if (aw > 0 && ah > 0) {
      x = static_cast<int>(static_cast<int64_t>(x) * state_.width / aw);
      y = static_cast<int>(static_cast<int64_t>(y) * state_.height / ah);
    }
  }

 private:
  SdlDisplay& display_;
  HWND hwnd_;
  SDL_Window* window_;
  uint32_t id_;
  SurfacePresenter presenter_;
  backend::WindowState state_;  // as last applied (display thread)
};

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

class SdlDisplay : public backend::Display {
 public:
  /// Made on the thread that started video, right after the start: what any thread may ask of the display is
  /// read here, as SDL has it then (lost_display.h).
  explicit SdlDisplay(bool real) : real_(real) {
    const char* driver = Sdl().SDL_GetCurrentVideoDriver();
    deviceName_ = driver ? driver : "";
    ReadDesktopSize();
    const int count = Sdl().SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
      SDL_DisplayMode m;
      if (Sdl().SDL_GetDisplayMode(0, i, &m) == 0) modes_.push_back({m.w, m.h, m.refresh_rate > 0 ? m.refresh_rate : 0});
    }
  }
  ~SdlDisplay() override { QuitSubsystem(SDL_INIT_VIDEO); }

  bool ShowsWindows() const override { return real_; }

  std::unique_ptr<backend::HostWindow> CreateWindow(HWND hwnd, const backend::WindowState& s) override {
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (!s.caption) flags |= SDL_WINDOW_BORDERLESS;
    if (s.resizable) flags |= SDL_WINDOW_RESIZABLE;
    SDL_Window* window = Sdl().SDL_CreateWindow(s.title.c_str(), s.x, s.y, s.width, s.height, flags);
    if (!window) {
      std::fprintf(stderr, "platform: SDL_CreateWindow failed (%s)\n", Sdl().SDL_GetError());
      return nullptr;
    }
    WatchConnectionOf(window);
    auto host = std::make_unique<SdlWindow>(*this, hwnd, window);
    host->SetClientSize(s.width, s.height);
    std::lock_guard<std::mutex> lock(mutex_);
    windows_[host->Id()] = host.get();
    return host;
  }

  void Forget(SdlWindow* window) {
    std::lock_guard<std::mutex> lock(mutex_);
    windows_.erase(window->Id());
  }

  void PumpEvents(backend::EventSink& sink) override {
    SDL_Event e;
    while (Sdl().SDL_PollEvent(&e)) Translate(e, sink);
    // What SDL knows of the desktop may have changed with the events it has just read.
    ReadDesktopSize();
  }

  void SetTextInput(bool enabled) override {
    if (enabled)
      Sdl().SDL_StartTextInput();
    else
      Sdl().SDL_StopTextInput();
  }

  void ShowPointer(bool visible) override { Sdl().SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

  bool ShowMessageBox(const backend::MessageBoxRequest& request, int* chosen, std::string* why) override {
    if (!real_) {
      *why = "the video driver shows no windows";
      return false;
    }
    SDL_Window* parent = request.owner ? static_cast<SdlWindow*>(request.owner)->Native() : nullptr;
    std::vector<SDL_MessageBoxButtonData> data;
    for (size_t i = 0; i < request.buttons.size(); ++i) {
      const backend::MessageBoxButton& b = request.buttons[i];
      Uint32 f = 0;
      if (i == request.defaultButton) f |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
      if (b.id == IDCANCEL || b.id == IDNO) f |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
      data.push_back(SDL_MessageBoxButtonData{f, b.id, b.label});
    }
    Uint32 flags = SDL_MESSAGEBOX_INFORMATION;
    if (request.icon == backend::MessageBoxRequest::Error) flags = SDL_MESSAGEBOX_ERROR;
    if (request.icon == backend::MessageBoxRequest::Warning) flags = SDL_MESSAGEBOX_WARNING;
    // SDL's boxes never wrap a line: a long one (a path) would take the box past the screen's edge.
    const std::string text = WrapBoxText(request.text);
    SDL_MessageBoxData box{flags, parent, request.title.c_str(), text.c_str(), static_cast<int>(data.size()),
                           data.data(), nullptr};
    int button = -1;
    int shown;
    {
      // The box's own process draws in UTF-8, whatever the environment's locale.
      ForkedChildTerms utf8;
      utf8.environment = BoxChildEnvironment();
      const ForkedChildScope boxLocale(std::move(utf8));
      shown = Sdl().SDL_ShowMessageBox(&box, &button);
      // SDL offers a box that has a parent window to that window's own driver only: where it cannot draw
      // one (an X server without the core fonts), the desktop's dialog program still can, for a box without
      // a parent.
      if (shown != 0 && parent != nullptr && !DisplayLost()) {
        box.window = nullptr;
        button = -1;
        shown = Sdl().SDL_ShowMessageBox(&box, &button);
      }
    }
    if (shown != 0) {
      // Refused because the display went away (before the box or while it was open): SDL's last error is
      // about something else, if anything.
      if (DisplayLost()) {
        *why = "the display went away";
        return false;
      }
      const char* error = Sdl().SDL_GetError();
      *why = std::string("SDL_ShowMessageBox failed: ") + (error && *error ? error : "no reason given");
      return false;
    }
    if (parent) {
      uint32_t id = Sdl().SDL_GetWindowID(parent);
      Sdl().SDL_PumpEvents();
      Sdl().SDL_FilterEvents(DropOwnerInput, &id);
    }
    *chosen = button;
    return true;
  }

  bool DesktopSize(int* width, int* height) override {
    std::lock_guard<std::mutex> lock(answersMutex_);
    if (desktopWidth_ <= 0 || desktopHeight_ <= 0) return false;
    *width = desktopWidth_;
    *height = desktopHeight_;
    return true;
  }

  std::vector<Mode> Modes() override { return modes_; }

  std::string DeviceName() override { return deviceName_; }

 private:
  // Display thread.
  void ReadDesktopSize() {
    SDL_DisplayMode mode;
    if (Sdl().SDL_GetDesktopDisplayMode(0, &mode) != 0) return;
    std::lock_guard<std::mutex> lock(answersMutex_);
    desktopWidth_ = mode.w;
    desktopHeight_ = mode.h;
  }

  SdlWindow* Find(uint32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second;
  }
  HWND HandleOf(uint32_t id) {
    SdlWindow* w = Find(id);
    return w ? w->Handle() : nullptr;
  }

  void TranslateWindowEvent(const SDL_WindowEvent& e, backend::EventSink& sink) {
    SdlWindow* w = Find(e.windowID);
    if (!w) return;
    Event out;
    out.window = w->Handle();
    switch (e.event) {
      case SDL_WINDOWEVENT_MOVED: out.kind = Event::Moved; out.x = e.data1; out.y = e.data2; break;
      case SDL_WINDOWEVENT_SIZE_CHANGED: out.kind = Event::Resized; out.x = e.data1; out.y = e.data2; break;
      case SDL_WINDOWEVENT_CLOSE: out.kind = Event::Close; break;
      case SDL_WINDOWEVENT_EXPOSED:
        // The window system lost what the window showed: the last frame goes up again at once, whether or
        // not the game draws (it does not while another program has the focus), and the engine is told.
        w->ShowAgain();
        out.kind = Event::Exposed;
        break;
      case SDL_WINDOWEVENT_FOCUS_GAINED: out.kind = Event::FocusGained; break;
      case SDL_WINDOWEVENT_FOCUS_LOST: out.kind = Event::FocusLost; break;
      case SDL_WINDOWEVENT_MINIMIZED: out.kind = Event::Minimized; break;
      case SDL_WINDOWEVENT_MAXIMIZED: out.kind = Event::Maximized; break;
      case SDL_WINDOWEVENT_RESTORED: out.kind = Event::Restored; break;
      case SDL_WINDOWEVENT_LEAVE:
        // A drag that leaves the window keeps it (Windows captures the mouse while a button is held).
        if (Sdl().SDL_GetMouseState(nullptr, nullptr) & (SDL_BUTTON_LMASK | SDL_BUTTON_RMASK | SDL_BUTTON_MMASK)) return;
        out.kind = Event::MouseLeave;
        break;
      default: return;
    }
    sink.OnEvent(out);
  }

  void Translate(const SDL_Event& e, backend::EventSink& sink) {
    Event out;
    switch (e.type) {
      case SDL_WINDOWEVENT:
        TranslateWindowEvent(e.window, sink);
        return;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        out.kind = Event::Key;
        out.vk = VkFromScancode(e.key.keysym.scancode, out.extended);
        if (!out.vk) return;
        out.window = HandleOf(e.key.windowID);
        out.down = e.type == SDL_KEYDOWN;
        out.repeat = e.key.repeat != 0;
        break;
      case SDL_MOUSEMOTION: {
        SdlWindow* w = Find(e.motion.windowID);
        if (!w) return;
        out.kind = Event::MouseMove;
        out.window = w->Handle();
        out.x = e.motion.x;
        out.y = e.motion.y;
        w->ToClient(out.x, out.y);
        break;
      }
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        SdlWindow* w = Find(e.button.windowID);
        out.button = e.button.button == SDL_BUTTON_LEFT     ? 1
                     : e.button.button == SDL_BUTTON_RIGHT  ? 2
                     : e.button.button == SDL_BUTTON_MIDDLE ? 3
                                                            : 0;
        if (!w || !out.button) return;
        out.kind = Event::MouseButton;
        out.window = w->Handle();
        out.down = e.type == SDL_MOUSEBUTTONDOWN;
        out.x = e.button.x;
        out.y = e.button.y;
        w->ToClient(out.x, out.y);
        break;
      }
      case SDL_MOUSEWHEEL: {
        float notches = e.wheel.preciseY;
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
        // SDL's positive y is away from the user, like Windows' positive delta.
        out.kind = Event::MouseWheel;
        out.window = HandleOf(e.wheel.windowID);
        out.wheel = static_cast<int>(std::lround(notches * WHEEL_DELTA));
        break;
      }
      default:
        return;  // text input is off; quit requests come per window as a close
    }
    sink.OnEvent(out);
  }

  const bool real_;
  std::mutex mutex_;  // guards windows_ (innermost)
  std::map<uint32_t, SdlWindow*> windows_;
  // What any thread may ask, as the display thread read it.
  std::string deviceName_;
  std::vector<Mode> modes_;
  std::mutex answersMutex_;  // guards the desktop size (innermost)
  int desktopWidth_ = 0, desktopHeight_ = 0;
};

SdlWindow::~SdlWindow() {
  display_.Forget(this);
  Sdl().SDL_DestroyWindow(window_);
}

}  // namespace

bool StartAudioSubsystem() {
  std::lock_guard<std::mutex> lock(g_startLock);
  return Sdl().SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

void QuitSubsystem(uint32_t flags) {
  // Under the start's lock, what SDL counts as in use is all there is: no video start is under way.
  std::lock_guard<std::mutex> lock(g_startLock);
  Sdl().SDL_QuitSubSystem(flags);
  if (Sdl().SDL_WasInit(0) == 0) Sdl().SDL_Quit();
}

void SetVideoStartHookForTesting(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(g_startLock);
  g_videoStartHook = std::move(hook);
}

namespace {

bool RealDriver(const char* driver) {
  return driver && std::strcmp(driver, "dummy") != 0 && std::strcmp(driver, "offscreen") != 0;
}

/// The display the environment names, for the player: "DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0".
std::string NamedDisplay() {
  std::string named;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    if (!EnvSet(name)) continue;
    if (!named.empty()) named += ", ";
    named += std::string(name) + "=" + std::getenv(name);
  }
  return named;
}

/// SDL_VIDEODRIVER names SDL's X11 driver, DISPLAY names its server, and the driver can load (this SDL has it,
/// and Xlib is there): a start that fails then met a server that did not answer yet, as with no driver named.
/// Any other named driver that fails cannot start at all.
bool NamedXDriverOnANamedDisplay() {
  if (!EnvSet("SDL_VIDEODRIVER") || strcasecmp(std::getenv("SDL_VIDEODRIVER"), "x11") != 0 || !EnvSet("DISPLAY"))
    return false;
  bool built = false;
  for (int i = 0; i < Sdl().SDL_GetNumVideoDrivers() && !built; ++i) {
    const char* driver = Sdl().SDL_GetVideoDriver(i);
    built = driver && strcasecmp(driver, "x11") == 0;
  }
  if (!built) return false;
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
  if (xlib) dlclose(xlib);
  return xlib != nullptr;
}

}  // namespace

std::unique_ptr<backend::Display> OpenDisplay(bool* failedForGood, std::string* problem) {
  *failedForGood = false;
  problem->clear();
  if (!DisplayPlausible()) return nullptr;
  std::string missing;
  if (!BindSdl(&missing)) {
    std::fprintf(stderr, "platform: no display (%s); windows are virtual\n", missing.c_str());
    *failedForGood = true;
    *problem = "SDL2 cannot be loaded (" + missing + ")";
    return nullptr;
  }
  if (DisplayLost()) {
    // The server went away earlier in this run (the game is closing): it is not asked again.
    *failedForGood = true;
    *problem = "the display " + NamedDisplay() + " went away";
    return nullptr;
  }
  // A driver asked for by name is taken as it comes, one in memory included.
  const bool driverAsked = EnvSet("SDL_VIDEODRIVER");
  // A display that is named but does not answer at once (a busy X server, one resetting as its last client
  // left) is asked again for a while, whether SDL's X11 driver is named for it or chosen by SDL. SDL would
  // otherwise settle for a display of its own in memory: the game would play on with no window, seen by
  // nobody. A named driver that cannot start at all is not asked again.
  const bool askAgain = !driverAsked || NamedXDriverOnANamedDisplay();
  const uint64_t deadline = platform::MonotonicMs() + kDisplayRetryMs;
  std::string error;
  for (;;) {
    if (StartVideo()) {
      const char* driver = Sdl().SDL_GetCurrentVideoDriver();
      if (driverAsked || RealDriver(driver)) return std::make_unique<SdlDisplay>(RealDriver(driver));
      error = std::string("SDL chose \"") + (driver ? driver : "") + "\"";
      QuitSubsystem(SDL_INIT_VIDEO);
    } else {
      error = Sdl().SDL_GetError();
      if (!askAgain) break;
    }
    // A server that answered and broke during the start is not asked again.
    if (DisplayLost() || platform::MonotonicMs() >= deadline) break;
    const timespec pause{0, kDisplayRetryIntervalMs * 1000000L};
    nanosleep(&pause, nullptr);
  }
  *failedForGood = true;
  if (DisplayLost())
    *problem = "the display " + NamedDisplay() + " went away";
  else
    *problem = driverAsked ? "SDL_VIDEODRIVER=" + std::string(std::getenv("SDL_VIDEODRIVER")) + ": " + error
                           : "the display " + NamedDisplay() + " does not answer (" + error + ")";
  std::fprintf(stderr, "platform: %s\n", problem->c_str());
  return nullptr;
}

bool ProbeDesktopSize(int* width, int* height) {
  if (!DisplayPlausible() || !BindSdl(nullptr) || !StartVideo()) return false;
  SDL_DisplayMode mode;
  // The size of a display in memory SDL fell back to is not the desktop's.
  const bool ok = (EnvSet("SDL_VIDEODRIVER") || RealDriver(Sdl().SDL_GetCurrentVideoDriver())) &&
                  Sdl().SDL_GetDesktopDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0;
  if (ok) {
    *width = mode.w;
    *height = mode.h;
  }
  QuitSubsystem(SDL_INIT_VIDEO);
  return ok;
}

}  // namespace platform::sdl
