#include "platform/sdl/lost_display.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/close_signal.h"

namespace platform::sdl {
namespace {

std::atomic<bool> g_lost{false};
// The process that installed the handler: a child SDL forks (a message box of its own) meets its own broken
// connection and ends alone.
std::atomic<pid_t> g_watcher{0};

void SayOnStderr(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

// Xlib's fatal I/O error handler (an `int (*)(Display*)`), called on the thread whose call met the broken
// connection. It must not return: Xlib would end the process (exit() in the caller's locks), or, where the
// program may keep it from that, go back to SDL, which may then wait for an event forever.
int OnBrokenConnection(void* /*display*/) {
  if (getpid() != g_watcher.load(std::memory_order_relaxed)) _exit(1);
  if (!g_lost.exchange(true)) {
    SayOnStderr("platform: the connection to the display broke; the game closes\n");
    platform::RequestCloseForLostDisplay();
  }
  if (lost_display_detail::Guard* guard = lost_display_detail::InnermostGuard()) siglongjmp(guard->resume, 1);
  // A call outside every guard (the backend makes none): nothing can be unwound from here, and returning would
  // end the process inside the caller's locks. It ends at once instead, and its locks go with it.
  SayOnStderr("platform: the display broke outside a guarded call; the game ends without its exit save\n");
  _exit(1);
}

}  // namespace

namespace lost_display_detail {

Guard*& InnermostGuard() {
  static thread_local Guard* innermost = nullptr;
  return innermost;
}

}  // namespace lost_display_detail

void WatchForLostDisplay() {
  // Xlib as SDL loaded it: the handler is the process's, for every connection SDL opens (its windows', its
  // message boxes').
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  using Handler = int (*)(void*);
  auto setHandler = reinterpret_cast<Handler (*)(Handler)>(dlsym(xlib, "XSetIOErrorHandler"));
  if (setHandler) {
    g_watcher.store(getpid(), std::memory_order_relaxed);
    setHandler(OnBrokenConnection);
  }
  dlclose(xlib);
}

bool DisplayLost() { return g_lost.load(std::memory_order_relaxed); }

}  // namespace platform::sdl
