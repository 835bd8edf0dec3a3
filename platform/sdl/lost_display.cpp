#include "platform/sdl/lost_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/close_signal.h"
#include "platform/sdl/sdl_api.h"

namespace platform::sdl {
namespace {

std::atomic<bool> g_lost{false};
// The process that installed the handler: a child SDL forks (a message box of its own) meets its own broken
// connection and ends alone.
std::atomic<pid_t> g_watcher{0};
// The thread that started SDL's video, while it runs.
std::atomic<std::thread::id> g_videoThread{};
// The socket of video's connection to the server, once a window is made on it; -1 when there is none.
std::atomic<int> g_connection{-1};
// What handled faults before the handler below, for every fault that is not the display's.
struct sigaction g_faultBefore[2];

void SayOnStderr(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

[[noreturn]] void Fault(const char* text) {
  SayOnStderr(text);
  std::abort();
}

void Lose() {
  if (!g_lost.exchange(true)) {
    SayOnStderr("platform: the connection to the display broke; the game closes\n");
    platform::RequestCloseForLostDisplay();
  }
}

// Xlib's fatal I/O error handler, called on the thread whose call met the broken connection. It must not
// return: Xlib would end the process (exit() in the caller's locks), or, where the program may keep it from
// that, go back to SDL, which may then wait for an event forever.
int OnBrokenConnection(Display* /*display*/) {
  if (getpid() != g_watcher.load(std::memory_order_relaxed)) _exit(1);
  Lose();
  if (sigjmp_buf* guard = lost_display_detail::ActiveGuard()) siglongjmp(*guard, 1);
  // A call outside every guard (the backend makes none): nothing can be unwound from here, and returning would
  // end the process inside the caller's locks. It ends at once instead, and its locks go with it.
  SayOnStderr("platform: the display broke outside a guarded call; the game ends without its exit save\n");
  _exit(1);
}

/// True when the server has closed video's connection.
bool ServerHungUp() {
  const int connection = g_connection.load(std::memory_order_relaxed);
  if (connection < 0) return false;
  pollfd p{connection, POLLRDHUP, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// SIGSEGV and SIGBUS: a fault inside a guarded call once the server has hung up is the display's loss, met
// by a library that reads the answers the dead connection never gave; it is left through the guard as
// Xlib's report of the loss is. Any other fault goes where it went before.
void OnFault(int number, siginfo_t* info, void* context) {
  sigjmp_buf* guard = lost_display_detail::ActiveGuard();
  if (guard && getpid() == g_watcher.load(std::memory_order_relaxed) && ServerHungUp()) {
    Lose();
    // The jump does not give back the signal mask, which holds this signal while its handler runs.
    sigset_t fault;
    sigemptyset(&fault);
    sigaddset(&fault, number);
    pthread_sigmask(SIG_UNBLOCK, &fault, nullptr);
    siglongjmp(*guard, 1);
  }
  const struct sigaction& before = g_faultBefore[number == SIGBUS];
  if ((before.sa_flags & SA_SIGINFO) != 0) {
    before.sa_sigaction(number, info, context);
  } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
    before.sa_handler(number);
  } else {
    // The faulting instruction runs again on return and ends the process as it would have.
    signal(number, SIG_DFL);
  }
}

void HandleFaults() {
  struct sigaction action {};
  action.sa_sigaction = &OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &g_faultBefore[0]);
  sigaction(SIGBUS, &action, &g_faultBefore[1]);
}

// The last of the program's exit handlers (see EndHandlerFirst below). After a lost display the shared
// libraries' destructors are left out: what the program writes is in its files already, and what standard
// I/O still holds is flushed here.
void EndWithoutTheLibrariesAfterALostDisplay(int status, void* /*unused*/) {
  if (!g_lost.load(std::memory_order_relaxed) || getpid() != g_watcher.load(std::memory_order_relaxed)) return;
  std::fflush(nullptr);
  _exit(status);
}

// Exit handlers run in the reverse order of their registration, the destructors of static objects among them
// in the reverse order of their construction; the shared libraries' destructors come after all of them. This
// one is registered before any static object of the program is made (the earliest initialisation priority),
// so it runs after the program's whole end and before the libraries'.
struct EndHandlerFirst {
  EndHandlerFirst() { on_exit(&EndWithoutTheLibrariesAfterALostDisplay, nullptr); }
};
__attribute__((init_priority(101))) EndHandlerFirst g_endHandlerFirst;

}  // namespace

namespace lost_display_detail {

sigjmp_buf*& ActiveGuard() {
  static thread_local sigjmp_buf* active = nullptr;
  return active;
}

void CheckGuardedCall() {
  if (ActiveGuard() != nullptr)
    Fault("platform: an SDL call that may talk to the display was made inside another; the program aborts\n");
  const std::thread::id video = g_videoThread.load(std::memory_order_relaxed);
  if (video != std::thread::id() && video != std::this_thread::get_id())
    Fault("platform: an SDL call that may talk to the display was made off the thread that runs its video; the "
          "program aborts\n");
}

}  // namespace lost_display_detail

void WatchForLostDisplay() {
  // Xlib as SDL loaded it: the handler is the process's, for every connection SDL opens (its windows', its
  // message boxes').
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  if (auto setHandler = reinterpret_cast<decltype(&XSetIOErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"))) {
    g_watcher.store(getpid(), std::memory_order_relaxed);
    setHandler(&OnBrokenConnection);
    static std::once_flag faults;
    std::call_once(faults, &HandleFaults);
  }
  dlclose(xlib);
}

void WatchConnectionOf(SDL_Window* window) {
  // What SDL knows of the window (it asks the server nothing), from the library the backend bound and keeps.
  static const auto windowInfo = [] {
    void* sdl = dlopen(SdlLibraryName(), RTLD_LAZY | RTLD_NOLOAD);
    return sdl ? reinterpret_cast<decltype(&SDL_GetWindowWMInfo)>(dlsym(sdl, "SDL_GetWindowWMInfo")) : nullptr;
  }();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (windowInfo && windowInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
    g_connection.store(ConnectionNumber(info.info.x11.display), std::memory_order_relaxed);
}

bool DisplayLost() { return g_lost.load(std::memory_order_relaxed); }

void SetVideoThread(bool started) {
  g_videoThread.store(started ? std::this_thread::get_id() : std::thread::id(), std::memory_order_relaxed);
  // A new start opens a new connection.
  g_connection.store(-1, std::memory_order_relaxed);
}

}  // namespace platform::sdl
