#pragma once
// A display server that goes away under SDL video (the X server ends with the desktop session, or crashes).
// Xlib's own answer to a broken connection is to end the process with exit() on the thread that met it, in
// the middle of whatever SDL call, and holding whatever lock that thread holds; and a handler that lets the
// call go on leaves SDL waiting for events that will never come (a window's hiding waits for the server to
// say it is hidden). So every SDL call that may talk to the display runs under a guard: a broken
// connection leaves the call at once through its guard, which returns what the call returns on failure. The
// display is then lost for good: the program is asked to close (platform::RequestCloseForLostDisplay), and
// from then on no call of SDL's video reaches SDL (windows, surfaces and the connection are left to the end
// of the process), so the close runs its usual course and writes what it always writes.

#include <setjmp.h>

#include <type_traits>

namespace platform::sdl {

/// Hands broken display connections to the guards from now on. Called once SDL is loaded and again once its
/// video started (it may bring Xlib in only then); nothing happens while Xlib is not in the process (SDL on
/// another kind of display).
void WatchForLostDisplay();

/// True once a display connection broke in this process.
bool DisplayLost();

namespace lost_display_detail {

struct Guard {
  sigjmp_buf resume;
  Guard* outer;
};
/// The calling thread's innermost guard, or null.
Guard*& InnermostGuard();

}  // namespace lost_display_detail

/// Calls `call` under a guard; `lost` is returned when the display is lost, before or during the call.
template <typename R, typename... A>
R GuardedDisplayCall(R lost, R (*call)(A...), A... args) {
  using lost_display_detail::Guard;
  using lost_display_detail::InnermostGuard;
  if (DisplayLost()) return lost;
  Guard guard;
  guard.outer = InnermostGuard();
  // The jump back comes from inside SDL and Xlib only (C code, nothing to unwind): this frame is the one
  // that called them.
  if (sigsetjmp(guard.resume, 0) != 0) {
    InnermostGuard() = guard.outer;
    return lost;
  }
  InnermostGuard() = &guard;
  R result = call(args...);
  InnermostGuard() = guard.outer;
  return result;
}

template <typename... A>
void GuardedDisplayCall(void (*call)(A...), A... args) {
  using lost_display_detail::Guard;
  using lost_display_detail::InnermostGuard;
  if (DisplayLost()) return;
  Guard guard;
  guard.outer = InnermostGuard();
  if (sigsetjmp(guard.resume, 0) != 0) {
    InnermostGuard() = guard.outer;
    return;
  }
  InnermostGuard() = &guard;
  call(args...);
  InnermostGuard() = guard.outer;
}

}  // namespace platform::sdl
