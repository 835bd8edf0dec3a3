// The display behind the windows, in Windows' terms: which thread owns the backend's display, the host window
// behind every top-level window, the translation of display events into WM_ messages, display modes, message
// boxes and text input. What is drawn and read on the screen is the backend's (platform/backend/backend.h).

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/profile.h"
#include "platform/text_encoding.h"
#include "platform/display_required.h"
#include "platform/fork_child.h"
#include "platform/user_internal.h"
#include "platform/win_debug.h"

namespace platform::user {
namespace {

struct DisplayState {
  std::mutex mutex;  // taken after WindowLock(), never before it
  std::unique_ptr<backend::Display> display;  // open on `thread`
  bool failedForGood = false;                 // do not try again in this process
  std::string problem;                        // why it failed for good, for the player
  bool needed = false;                        // a window that may open the display fails without one
  std::string refusal;                        // why such a window was refused, once one was
  std::thread::id thread;
  int windows = 0;  // host windows on `display` (changed on `thread` only)
  bool modeChanged = false;
  int modeWidth = 0;
  int modeHeight = 0;
  int modeBits = 32;
  int probedWidth = 0;
  int probedHeight = 0;
};

DisplayState& State() {
  static DisplayState* state = new DisplayState;  // lives for the process: exit-time code may ask it
  return *state;
}

/// The display this thread owns, or null. Only the owner replaces the pointer, so the owner may use it
/// without the lock.
backend::Display* OwnDisplay() {
  DisplayState& d = State();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.display && d.thread == std::this_thread::get_id() ? d.display.get() : nullptr;
}

backend::WindowState StateOf(const Window& w, bool fullscreen) {
  backend::WindowState s;
  s.title = SjisToUtf8(w.title);
  const POINT o = ClientOrigin(w);
  s.x = o.x;
  s.y = o.y;
  s.width = std::max(1, w.clientWidth);
  s.height = std::max(1, w.clientHeight);
  s.caption = (w.style & WS_CAPTION) == WS_CAPTION;
  s.resizable = (w.style & WS_THICKFRAME) != 0;
  s.topmost = (w.exStyle & WS_EX_TOPMOST) != 0;
  s.visible = w.visible;
  s.iconic = w.iconic;
  s.fullscreen = fullscreen;
  s.activate = !w.cls->system;  // a system control of its own (the debug list) never takes the focus
  return s;
}

/// Screen windows of other threads' windows that went while the display thread was busy: destroyed on the
/// display thread, at its next pump or when its display closes (WindowLock() held).
std::vector<std::unique_ptr<backend::HostWindow>>& Orphans() {
  static auto* orphans = new std::vector<std::unique_ptr<backend::HostWindow>>;
  return *orphans;
}

/// Destroys every screen window the display thread hosts for other threads (on the display thread, before
/// its display closes). WindowLock() held.
void DropScreenHosts();

/// The host of a window the calling thread may drive: the null display's from any thread, the screen's from
/// the display thread only. WindowLock() held.
backend::HostWindow* DrivableHost(Window& w) {
  if (!w.host) return nullptr;
  if (w.onScreenDisplay && !IsDisplayThread()) return nullptr;
  return w.host.get();
}

// The window that last lost the screen's focus (display thread only).
HWND g_lastFocused = nullptr;

// Hands the screen's focus back to the engine's active window (or the one that had it last) after a window
// of another thread was shown: the debug list must not take the game's keyboard. WindowLock() held.
void GiveFocusBack() {
  HWND target = GetActiveWindow();
  if (!target) target = g_lastFocused;
  Window* w = Lookup(target);
  if (w && w->onScreenDisplay && w->visible && !w->iconic) w->host->Raise();
}

void HandleWindowEvent(const backend::Event& e) {
  HWND h = e.window;
  if (!h) return;
  bool iconic = false, zoomed = false, visible = false;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Window* w = Lookup(h);
    if (!w) return;
    iconic = w->iconic;
    zoomed = w->zoomed;
    visible = w->visible;
    if (e.kind == backend::Event::FocusLost && w->onScreenDisplay) g_lastFocused = h;
    switch (e.kind) {
      case backend::Event::Moved:
        if (!w->hostFullscreen) {
          const POINT o = ClientOrigin(*w);
          const LONG dx = e.x - o.x, dy = e.y - o.y;
          w->rect = RECT{w->rect.left + dx, w->rect.top + dy, w->rect.right + dx, w->rect.bottom + dy};
        }
        return;
      case backend::Event::Resized:
        // Only a resizable window follows the display's size; a fixed one keeps the size the engine set.
        if (w->hostFullscreen || !(w->style & WS_THICKFRAME)) return;
        w->rect.right += e.x - w->clientWidth;
        w->rect.bottom += e.y - w->clientHeight;
        w->clientWidth = e.x;
        w->clientHeight = e.y;
        SetHostClientSize(*w);
        break;
      case backend::Event::Maximized:
        // Windows asks the window before it maximises; undo the display's step and ask the same way.
        if (!zoomed && w->screenHost)
          w->screenHost->UndoMaximize();
        else if (!zoomed && w->host)
          w->host->UndoMaximize();
        break;
      default:
        break;
    }
  }
  switch (e.kind) {
    case backend::Event::Close: PostToWindow(h, WM_CLOSE, 0, 0); break;
    case backend::Event::Exposed: InvalidateRect(h, nullptr, FALSE); break;
    case backend::Event::FocusGained:
      if (visible && !iconic) ActivateWindow(h, WA_ACTIVE);
      break;
    case backend::Event::FocusLost: DeactivateWindow(h); break;
    case backend::Event::Minimized:
      if (!iconic) PostToWindow(h, WM_SYSCOMMAND, SC_MINIMIZE, 0);
      break;
    case backend::Event::Maximized:
      if (!zoomed) PostToWindow(h, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
      break;
    case backend::Event::Restored:
      if (iconic || zoomed) PostToWindow(h, WM_SYSCOMMAND, SC_RESTORE, 0);
      break;
    case backend::Event::Resized: {
      RECT r{};
      GetClientRect(h, &r);
      PostToWindow(h, WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
      break;
    }
    case backend::Event::MouseLeave: TranslateMouseLeave(h); break;
    default: break;
  }
}

class MessageSink : public backend::EventSink {
 public:
  void OnEvent(const backend::Event& e) override {
    switch (e.kind) {
      case backend::Event::Key:
        TranslateKey(e.window ? e.window : GetActiveWindow(), e.vk, e.down, e.repeat, e.extended);
        break;
      case backend::Event::MouseMove:
        if (e.window) TranslateMouseMove(e.window, e.x, e.y);
        break;
      case backend::Event::MouseButton:
        if (e.window && e.button) TranslateMouseButton(e.window, e.button, e.down, e.x, e.y);
        break;
      case backend::Event::MouseWheel:
        TranslateMouseWheel(e.window ? e.window : GetActiveWindow(), e.wheel);
        break;
      default:
        HandleWindowEvent(e);
        break;
    }
  }
};

std::function<int(HWND, const char*, const char*, UINT)>& MessageBoxHandler() {
  static auto* handler = new std::function<int(HWND, const char*, const char*, UINT)>;
  return *handler;
}
std::mutex g_messageBoxMutex;

std::vector<backend::MessageBoxButton> ButtonsOf(UINT type) {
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

// The answer of a box closed without a button (its window's close, Escape).
int EscapeAnswer(const backend::MessageBoxRequest& request) {
  for (const backend::MessageBoxButton& b : request.buttons)
    if (b.id == IDCANCEL || b.id == IDNO) return b.id;
  return request.buttons.back().id;
}

// The run log's line for a box that nobody answered: `opening`, then the answer taken and the box's text.
void WriteBoxNotice(const std::string& opening, const backend::MessageBoxRequest& request, int chosen,
                    const char* caption, const char* text) {
  const char* answer = "";
  for (const backend::MessageBoxButton& b : request.buttons)
    if (b.id == chosen) answer = b.label;
  std::string question = text ? text : "";
  std::replace(question.begin(), question.end(), '\r', ' ');  // one line (neither byte ends a Shift-JIS pair)
  std::replace(question.begin(), question.end(), '\n', ' ');
  std::string notice = opening + answer;
  notice += "\" was taken for the player: [";
  notice += caption ? caption : "";
  notice += "] " + question;
  platform::WriteNotice(notice.c_str());
}

void DropScreenHosts() {
  Orphans().clear();
  for (HWND h : AllWindows()) {
    Window* w = Lookup(h);
    if (!w->screenHost) continue;
    w->relay->SetForwarding(false);
    w->screenHost.reset();
    w->screenRefused = false;
  }
}

/// The display thread's share of other threads' windows: it makes their screen windows, applies their
/// changed states and shows the frames their relays kept. Nothing here waits for another thread, so a
/// window thread that waits for the display thread (or the reverse) never deadlocks.
void HostOtherThreadsWindows(backend::Display& display) {
  std::vector<HWND> repaint;
  bool giveFocusBack = false;
  {
    std::lock_guard<std::recursive_mutex> lock(WindowLock());
    Orphans().clear();
    for (HWND h : AllWindows()) {
      Window* w = Lookup(h);
      if (!w->relay || w->destroying) continue;
      if (!w->screenHost) {
        if (w->screenRefused) continue;
        const backend::WindowState state = StateOf(*w, false);
        w->screenHost = display.CreateWindow(h, state);
        if (!w->screenHost) {
          w->screenRefused = true;
          continue;
        }
        w->screenHost->SetClientSize(w->clientWidth, w->clientHeight);
        w->screenHost->Apply(state);
        w->screenDirty = false;
        giveFocusBack = true;
        w->relay->SetForwarding(true);
        repaint.push_back(h);  // what it painted before is in memory only: paint it again for the screen
        continue;
      }
      if (w->screenDirty) {
        w->screenDirty = false;
        w->screenHost->Apply(StateOf(*w, false));
        giveFocusBack = true;
      }
      w->relay->Deliver(*w->screenHost->Presenter());
    }
    // Showing a window may move the screen's focus to it.
    if (giveFocusBack) GiveFocusBack();
  }
  for (HWND h : repaint) InvalidateRect(h, nullptr, FALSE);
}

}  // namespace

RelayPresenter::RelayPresenter(PresentTarget* memory) : memory_(memory) {}

void RelayPresenter::Present(const PresentFrame& frame) {
  memory_->Present(frame);
  const RECT& s = frame.source;
  const int width = s.right - s.left, height = s.bottom - s.top;
  std::lock_guard<std::mutex> lock(mutex_);
  if (!forwarding_ || width <= 0 || height <= 0) return;
  const int bpp = frame.format == D3DFMT_R5G6B5 ? 2 : 4;
  pixels_.resize(static_cast<size_t>(width) * height * bpp);
  for (int y = 0; y < height; ++y)
    std::memcpy(pixels_.data() + static_cast<size_t>(y) * width * bpp,
                frame.pixels + static_cast<ptrdiff_t>(s.top + y) * frame.pitch + static_cast<ptrdiff_t>(s.left) * bpp,
                static_cast<size_t>(width) * bpp);
  width_ = width;
  height_ = height;
  format_ = frame.format;
  dest_ = frame.dest;
  fresh_ = true;
}

bool RelayPresenter::GetClientSize(int* width, int* height) { return memory_->GetClientSize(width, height); }

void RelayPresenter::SetForwarding(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  forwarding_ = on;
  fresh_ = false;
  if (!on) std::vector<uint8_t>().swap(pixels_);
}

void RelayPresenter::Deliver(PresentTarget& screen) {
  std::vector<uint8_t> pixels;
  PresentFrame frame{};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!fresh_) return;
    fresh_ = false;
    pixels = pixels_;
    const int bpp = format_ == D3DFMT_R5G6B5 ? 2 : 4;
    frame = PresentFrame{nullptr, width_, height_, width_ * bpp, format_, RECT{0, 0, width_, height_}, dest_};
  }
  frame.pixels = pixels.data();
  screen.TryPresent(frame);
}

bool EnsureDisplayOnThisThread() {
  CurrentQueue();  // the queue's end closes the display too, whichever way the thread ends
  DisplayState& d = State();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.display) return d.thread == std::this_thread::get_id();
  if (d.failedForGood) return false;
  d.display = backend::OpenDisplay(&d.failedForGood, &d.problem);
  if (!d.display) return false;
  d.thread = std::this_thread::get_id();
  return true;
}

bool IsDisplayThread() { return OwnDisplay() != nullptr; }

bool HasRealDisplay() {
  DisplayState& d = State();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.display && d.display->ShowsWindows();
}

void CloseDisplayIfUnused() {
  std::lock_guard<std::recursive_mutex> windows(WindowLock());
  DisplayState& d = State();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.display || d.thread != std::this_thread::get_id() || d.windows > 0) return;
  // Other threads' windows do not keep the display: they go back to memory only.
  DropScreenHosts();
  d.display.reset();
  d.thread = std::thread::id();
}

void CloseDisplayOfThisThread() {
  std::lock_guard<std::recursive_mutex> windows(WindowLock());
  DisplayState& d = State();
  // Closed under the lock: queries from other threads use the display under it, and a probe of the desktop
  // must not start the display's video while it is ending.
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.display || d.thread != std::this_thread::get_id()) return;
  DropScreenHosts();
  d.display.reset();
  d.thread = std::thread::id();
  d.windows = 0;
}

// False, with the reason kept, when the program needs a display for its windows and none is open: none is
// named, the one named did not answer, or SDL is missing. True while one is open on any thread, when none
// is needed, and when none is wanted (ENGINE_VIDEO=none).
static bool DisplayAnswers() {
  DisplayState& d = State();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.needed || d.display || backend::DisplaySwitchedOff()) return true;
  d.refusal = d.problem.empty() ? "no display is named (neither DISPLAY nor WAYLAND_DISPLAY is set)" : d.problem;
  return false;
}

bool CreateHostWindow(HWND hwnd, bool mayOpenDisplay) {
  if (platform::ShouldFail("CreateHostWindow")) return false;
  const bool onScreen = mayOpenDisplay ? EnsureDisplayOnThisThread() : IsDisplayThread();
  if (!onScreen && mayOpenDisplay && !DisplayAnswers()) return false;
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w || w->host) return true;
  const backend::WindowState state = StateOf(*w, false);
  if (onScreen) {
    w->host = OwnDisplay()->CreateWindow(hwnd, state);
    if (!w->host && OwnDisplay()->ShowsWindows()) {
      // Refused by a screen that shows windows: the creation fails, and a display opened for it goes again.
      CloseDisplayIfUnused();
      return false;
    }
    DisplayState& d = State();
    std::lock_guard<std::mutex> displayLock(d.mutex);
    if (w->host) ++d.windows;
  }
  w->onScreenDisplay = w->host != nullptr;
  // A display that keeps no window is closed at once (see DestroyHostWindow).
  if (onScreen && !w->onScreenDisplay) CloseDisplayIfUnused();
  // No display on this thread, or one that shows no windows (the dummy driver): the window lives in memory.
  if (!w->host) w->host = backend::HeadlessDisplay().CreateWindow(hwnd, state);
  w->host->SetClientSize(w->clientWidth, w->clientHeight);
  if (w->onScreenDisplay) {
    platform::RegisterPresentTarget(hwnd, w->host->Presenter());
  } else {
    // The display thread may host it on the screen (see HostOtherThreadsWindows); the relay keeps its
    // frames in memory and, while it is, hands them to that thread.
    w->relay = std::make_shared<RelayPresenter>(w->host->Presenter());
    platform::RegisterPresentTarget(hwnd, w->relay.get());
  }
  return true;
}

void DestroyHostWindow(Window& w) {
  if (!w.host) return;
  // A device presenting to this window now presents to its back buffer; the target goes before its window.
  platform::RegisterPresentTarget(w.handle, nullptr);
  if (w.screenHost) {
    // Made on the display thread, so destroyed there too.
    if (IsDisplayThread())
      w.screenHost.reset();
    else
      Orphans().push_back(std::move(w.screenHost));
  }
  w.relay.reset();
  w.host.reset();
  w.hostFullscreen = false;
  if (!w.onScreenDisplay) return;
  w.onScreenDisplay = false;
  {
    DisplayState& d = State();
    std::lock_guard<std::mutex> lock(d.mutex);
    --d.windows;
  }
  // The display ends with its last window, on its own thread: the engine's threads destroy their windows
  // before they report their end to whoever waits for them (the thread registry), so nothing of the display
  // is left running when main goes on to end the process. A later window opens it again.
  CloseDisplayIfUnused();
}

void SyncHostWindow(HWND hwnd) {
  int modeW = 0, modeH = 0, bits = 0;
  const bool changed = GetChangedMode(modeW, modeH, bits);
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w) return;
  if (w->relay) w->screenDirty = true;  // the display thread applies it at its next pump
  backend::HostWindow* host = DrivableHost(*w);
  if (!host) return;
  // A borderless window covering a changed display mode is the full-screen window: it fills the screen
  // and keeps its own client size (the picture is scaled).
  const bool caption = (w->style & WS_CAPTION) == WS_CAPTION;
  const bool full = changed && w->visible && !w->iconic && !caption && w->rect.left <= 0 && w->rect.top <= 0 &&
                    w->rect.right >= modeW && w->rect.bottom >= modeH;
  w->hostFullscreen = full;
  host->Apply(StateOf(*w, full));
}

void RaiseHostWindow(HWND hwnd) {
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w || !w->visible) return;
  if (backend::HostWindow* host = DrivableHost(*w)) host->Raise();
}

void SetHostIcon(HWND hwnd, HICON icon) {
  const std::string file = IconFile(icon);
  if (file.empty()) return;
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  Window* w = Lookup(hwnd);
  if (!w) return;
  if (backend::HostWindow* host = DrivableHost(*w)) host->SetIcon(file);
}

void SetHostClientSize(Window& w) {
  if (w.host) w.host->SetClientSize(w.clientWidth, w.clientHeight);
  if (w.screenHost) w.screenHost->SetClientSize(w.clientWidth, w.clientHeight);
}

void PumpDisplayEvents() {
  backend::Display* display = OwnDisplay();
  if (!display) return;
  if (display->ShowsWindows()) HostOtherThreadsWindows(*display);
  MessageSink sink;
  display->PumpEvents(sink);
}

void SetTextInputEnabled(bool enabled) {
  if (backend::Display* display = OwnDisplay()) display->SetTextInput(enabled);
}

void SetPointerVisible(bool visible) {
  if (backend::Display* display = OwnDisplay()) display->ShowPointer(visible);
}

void WarpPointer(int x, int y) {
  if (!HasRealDisplay() || !IsDisplayThread()) return;
  std::lock_guard<std::recursive_mutex> lock(WindowLock());
  for (HWND h : AllWindows()) {
    Window* w = Lookup(h);
    if (!w->host || !w->onScreenDisplay || !w->visible) continue;
    const POINT o = ClientOrigin(*w);
    const int cx = x - o.x, cy = y - o.y;
    if (cx < 0 || cy < 0 || cx >= w->clientWidth || cy >= w->clientHeight) continue;
    w->host->WarpPointer(cx, cy);
    return;
  }
}

bool GetChangedMode(int& width, int& height, int& bits) {
  DisplayState& d = State();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (!d.modeChanged) return false;
  width = d.modeWidth;
  height = d.modeHeight;
  bits = d.modeBits;
  return true;
}

void DesktopSize(int& width, int& height) {
  DisplayState& d = State();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.display) {
    if (d.display->DesktopSize(&width, &height)) return;
  } else if (d.probedWidth || (!d.failedForGood && backend::ProbeDesktopSize(&d.probedWidth, &d.probedHeight))) {
    // Windows are centred on the desktop before the first one exists: the display is asked once, without
    // keeping it (the thread that creates the first window owns it).
    width = d.probedWidth;
    height = d.probedHeight;
    return;
  }
  backend::HeadlessDisplay().DesktopSize(&width, &height);
}

std::vector<backend::Display::Mode> DisplayModes() {
  DisplayState& d = State();
  std::lock_guard<std::mutex> lock(d.mutex);
  if (d.display) {
    auto modes = d.display->Modes();
    if (!modes.empty()) return modes;
  }
  return backend::HeadlessDisplay().Modes();
}

std::string DisplayDeviceName() {
  DisplayState& d = State();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.display ? d.display->DeviceName() : backend::HeadlessDisplay().DeviceName();
}

}  // namespace platform::user

using namespace platform::user;

LONG ChangeDisplaySettingsA(DEVMODEA* mode, DWORD flags) {
  DisplayState& d = State();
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
    if (width <= 0 || height <= 0 || width > kMaxDisplayModeSide || height > kMaxDisplayModeSide || (bits != 16 && bits != 32))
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
    for (HWND h : windows) SyncHostWindow(h);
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
  std::function<int(HWND, const char*, const char*, UINT)> handler;
  {
    std::lock_guard<std::mutex> lock(g_messageBoxMutex);
    handler = MessageBoxHandler();
  }
  if (handler) return handler(owner, text ? text : "", caption ? caption : "", type);

  platform::backend::MessageBoxRequest request;
  request.title = platform::SjisToUtf8(caption ? caption : "");
  request.text = platform::SjisToUtf8(text ? text : "");
  request.buttons = ButtonsOf(type);
  request.defaultButton = (type & MB_DEFBUTTON2) && request.buttons.size() > 1 ? 1 : 0;
  if ((type & 0xF0) == MB_ICONERROR) request.icon = platform::backend::MessageBoxRequest::Error;
  if ((type & 0xF0) == MB_ICONWARNING) request.icon = platform::backend::MessageBoxRequest::Warning;

  int chosen = -1;
  // A box asked for before any window exists (a start-up problem) opens the display for itself and closes
  // it again, so the player sees it and the application thread can still take the display afterwards.
  bool borrowed = false;
  if (OwnDisplay() == nullptr) {
    DisplayState& d = State();
    bool anyDisplay;
    {
      std::lock_guard<std::mutex> lock(d.mutex);
      anyDisplay = d.display != nullptr;
    }
    borrowed = !anyDisplay && EnsureDisplayOnThisThread();
  }
  struct GiveBack {
    bool borrowed;
    ~GiveBack() {
      if (borrowed) CloseDisplayIfUnused();
    }
  } giveBack{borrowed};
  std::string why = "no display on this thread";
  platform::backend::Display* display = OwnDisplay();
  if (display != nullptr && !display->ShowsWindows()) {
    why = "no screen shows the windows";
  } else if (display != nullptr && platform::ShouldFail("ShowMessageBox")) {
    why = "failure injected";
  } else if (display != nullptr) {
    {
      // The owner's host stays while the box is open: only this thread (its owner) could destroy it.
      std::lock_guard<std::recursive_mutex> lock(WindowLock());
      Window* w = Lookup(owner);
      if (w && w->onScreenDisplay) request.owner = w->host.get();
    }
    // A box may be shown by a child forked for it; this thread waits for its answer, so the child is never
    // left on the screen once this process has died. A close request (a close signal) takes it away: the
    // game closes as it would with no box up, instead of waiting for someone to answer.
    platform::ForkedChildTerms terms;
    terms.endWithThisThread = true;
    terms.endOnCloseRequest = true;
    const platform::ForkedChildScope boxEndsWithTheGame(std::move(terms));
    if (display->ShowMessageBox(request, &chosen, &why)) return chosen >= 0 ? chosen : EscapeAnswer(request);
    if (platform::ForkedChildScope::CloseRequested()) {
      // Answered as a box closed without a button; the caller goes on to take the request.
      chosen = EscapeAnswer(request);
      WriteBoxNotice("A close request took a message box away, so \"", request, chosen, caption, text);
      return chosen;
    }
  }
  // No one sees the box: the setting answers, else its default button, and the run log says so.
  request.owner = nullptr;
  platform::backend::HeadlessDisplay().ShowMessageBox(request, &chosen, &why);
  WriteBoxNotice("A message box could not be shown (" + why + "), so \"", request, chosen, caption, text);
  return chosen;
}

namespace platform {

// The tests' hook, declared for them in platform/testing/hooks.h.
void SetMessageBoxHandlerForTesting(std::function<int(HWND, const char*, const char*, UINT)> handler) {
  std::lock_guard<std::mutex> lock(g_messageBoxMutex);
  MessageBoxHandler() = std::move(handler);
}

void RequireDisplayForWindows() {
  user::DisplayState& d = user::State();
  std::lock_guard<std::mutex> lock(d.mutex);
  d.needed = true;
}

std::string WhyNoDisplay() {
  user::DisplayState& d = user::State();
  std::lock_guard<std::mutex> lock(d.mutex);
  return d.refusal;
}

}  // namespace platform
