// The headless display: windows kept in memory, frames counted (and copied into memory when asked, see
// KeepPresentedPixels), message boxes answered from the ENGINE_MESSAGEBOX_ANSWER setting and written to
// standard error so a log shows what was asked.

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/null/null_backend.h"

namespace platform::null {
namespace {

// Guards every null window's frame and the registry of windows; innermost (the API layer may hold its
// window lock or the presentation registry's lock when it calls in).
std::mutex& Mutex() {
  static std::mutex* mutex = new std::mutex;  // lives for the process: windows may go at exit
  return *mutex;
}

class NullWindow;
std::map<HWND, NullWindow*>& Windows() {
  static auto* windows = new std::map<HWND, NullWindow*>;
  return *windows;
}

int BytesPerPixel(D3DFORMAT format) { return format == D3DFMT_R5G6B5 ? 2 : 4; }

bool g_keepPixels = false;  // under Mutex()

class MemoryPresenter : public PresentTarget {
 public:
  void Present(const PresentFrame& frame) override {
    const RECT& s = frame.source;
    const int width = s.right - s.left;
    const int height = s.bottom - s.top;
    if (width <= 0 || height <= 0) return;
    const int bpp = BytesPerPixel(frame.format);
    std::lock_guard<std::mutex> lock(Mutex());
    last_.count++;
    last_.width = width;
    last_.height = height;
    last_.format = frame.format;
    last_.dest = frame.dest;
    if (!g_keepPixels) {
      std::vector<uint8_t>().swap(last_.pixels);
      return;
    }
    last_.pixels.resize(static_cast<size_t>(width) * height * bpp);
    for (int y = 0; y < height; ++y)
      std::memcpy(last_.pixels.data() + static_cast<size_t>(y) * width * bpp,
                  frame.pixels + static_cast<ptrdiff_t>(s.top + y) * frame.pitch + static_cast<ptrdiff_t>(s.left) * bpp,
                  static_cast<size_t>(width) * bpp);
  }
  bool GetClientSize(int* width, int* height) override {
    std::lock_guard<std::mutex> lock(Mutex());
    *width = clientWidth_;
    *height = clientHeight_;
    return *width > 0 && *height > 0;
  }
  // Called with Mutex() held.
  void SetClientSizeLocked(int width, int height) {
    clientWidth_ = width;
    clientHeight_ = height;
  }
  const PresentedFrame& LastLocked() const { return last_; }

 private:
  PresentedFrame last_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
};

class NullWindow : public backend::HostWindow {
 public:
  NullWindow(HWND hwnd, const backend::WindowState& state) : hwnd_(hwnd) {
    std::lock_guard<std::mutex> lock(Mutex());
    presenter_.SetClientSizeLocked(state.width, state.height);
    Windows()[hwnd_] = this;
  }
  ~NullWindow() override {
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Windows().find(hwnd_);
    if (it != Windows().end() && it->second == this) Windows().erase(it);
  }
  void Apply(const backend::WindowState&) override {}  // nothing shows it
  void Raise() override {}
  void UndoMaximize() override {}
  void SetIcon(const std::string&) override {}
  void WarpPointer(int, int) override {}
  PresentTarget* Presenter() override { return &presenter_; }
  void SetClientSize(int width, int height) override {
    std::lock_guard<std::mutex> lock(Mutex());
    presenter_.SetClientSizeLocked(width, height);
  }
  const MemoryPresenter& PresenterLocked() const { return presenter_; }

 private:
  HWND hwnd_;
  MemoryPresenter presenter_;
};

class NullDisplay : public backend::Display {
 public:
  bool ShowsWindows() const override { return false; }
  std::unique_ptr<backend::HostWindow> CreateWindow(HWND hwnd, const backend::WindowState& state) override {
    return std::make_unique<NullWindow>(hwnd, state);
  }
  void PumpEvents(backend::EventSink&) override {}  // no user, no events
  void SetTextInput(bool) override {}
  void ShowPointer(bool) override {}

  // Nobody can answer: the setting does (a button's name or number), else the default button.
  bool ShowMessageBox(const backend::MessageBoxRequest& request, int* chosen, std::string*) override {
    const auto& buttons = request.buttons;
    const size_t def = request.defaultButton < buttons.size() ? request.defaultButton : 0;
    int answer = buttons[def].id;
    const char* name = buttons[def].name;
    if (const char* env = std::getenv("ENGINE_MESSAGEBOX_ANSWER")) {
      for (const backend::MessageBoxButton& b : buttons)
        if (strcasecmp(env, b.name) == 0 || std::atoi(env) == b.id) {
          answer = b.id;
          name = b.name;
        }
    }
    std::fprintf(stderr, "MessageBox [%s] %s -> %s\n", request.title.c_str(), request.text.c_str(), name);
    *chosen = answer;
    return true;
  }

  // A desktop of the size most screens have; the modes a display adapter commonly lists.
  bool DesktopSize(int* width, int* height) override {
    *width = 1920;
    *height = 1080;
    return true;
  }
  std::vector<Mode> Modes() override {
    return {{640, 480, 0}, {800, 600, 0}, {1024, 768, 0}, {1280, 720, 0}, {1280, 1024, 0}, {1920, 1080, 0}};
  }
  std::string DeviceName() override { return "offscreen"; }
};

}  // namespace

backend::Display& GetDisplay() {
  static NullDisplay* display = new NullDisplay;  // never closed: windows may be made and dropped at exit
  return *display;
}

void KeepPresentedPixels(bool keep) {
  std::lock_guard<std::mutex> lock(Mutex());
  g_keepPixels = keep;
}

bool GetPresentedFrame(HWND hwnd, PresentedFrame* frame) {
  std::lock_guard<std::mutex> lock(Mutex());
  auto it = Windows().find(hwnd);
  if (it == Windows().end()) return false;
  *frame = it->second->PresenterLocked().LastLocked();
  return true;
}

}  // namespace platform::null
