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
//
// Xlib calls the handler with the connection locked (its user lock, and on some paths its inner lock too),
// and the jump out of it never gives the locks back: Xlib lets the thread that jumped through its user lock
// and makes every other thread that enters it on that connection wait for ever. Three rules follow, and the
// guard holds the first two:
//
// - One thread uses SDL's video at a time: the one that started it (the display's thread, or one probing the
//   desktop size while no display is open), until it ends it. What other threads may ask of a display (its
//   desktop size, modes and device name) is answered from what that thread read when video started (the
//   desktop size again after each round of events). A guarded call from another thread while video runs is
//   a fault of the backend: the process aborts.
// - No engine code runs inside a guarded call. SDL calls back into the engine only from calls that are not
//   guarded (the event filter): a broken connection met in a guarded call made inside another could only
//   leave through the inner guard and return into the outer SDL call, live, with a dead connection. A guarded
//   call made inside another is a fault: the process aborts.
// - Once a display is lost, the end of the process runs the program's own end as always (its static
//   objects, the run log's last line), then flushes standard I/O and ends with the status exit() was given
//   (_exit), without what the shared libraries would run after that: those may talk to the dead connection
//   and wait for the lock above (the OpenGL library's destructor does). Everything the program writes to
//   files is written by then; nothing of it waits for the end of the process. Exit handlers run in the
//   reverse order of their registration, and the one that ends the process is registered before any static
//   object of the program is made. So after a loss, of what exit() runs:
//   - still run: the destructors of the thread's thread_local objects, the program's static destructors and
//     exit handlers, and every exit handler (atexit, on_exit) and C++ static destructor registered after the
//     program's first static object was made, by whatever library: those of the libraries loaded later
//     (SDL, Xlib and the OpenGL stack, which the program loads while it runs) among them;
//   - skipped: the exit handlers and C++ static destructors that the libraries loaded with the program
//     registered while they started (the C++ library's own among them), the destructors of the program's
//     own .fini_array (functions marked as destructors), and those of every shared library's .fini_array
//     (and DT_FINI), whenever it was loaded.
//   The close has a deadline: no rule can see every lock a thread left held when it jumped out of a guarded
//   call (the dynamic loader's, taken below a library that faulted in its constructor, say), and a close that
//   waits for one would never end, keeping the data folder's claim against every later start. So once the
//   display is lost (by Xlib's report or by a fault), a process still running 10 s later ends then, with a
//   line on standard error and in the run log written without taking any lock (the log's through a
//   descriptor the log keeps for such lines, platform/log_file.h), and status 1: what its close wrote by then
//   stays written, and its locks (the data folder's claim among them) go with it. A deadline whose thread
//   cannot start is told once, on standard error and in the run log.
//
// A display's loss may also show as a fault: a library that reads the answers the dead connection never gave
// finds a null pointer and reads a few bytes past it (the OpenGL driver on Xlib does) before Xlib's report
// comes. Such a fault is taken for the loss, and left through the guard as the report is, only when it is all
// of these: met in a guarded call of the process that watches, once the server has hung up the connection;
// met by an instruction (not a signal another process sent), at an address of the first page, which nothing
// maps (SEGV_MAPERR, or BUS_ADRERR); and with the instruction in a loaded object other than the C library and
// the dynamic loader, whose locks (the heap's, the list of loaded objects') the jump would leave held (an
// instruction in no object is a jump to nowhere, not a library reading). It is told on standard error and in
// the run log with the signal, the address and the library and offset of the instruction. Every other SIGSEGV
// or SIGBUS goes to what handled it before: a handler by its own flags and mask, or the default action (the
// process ends by the signal, with a core where the system keeps one): by the instruction that meets it again
// for a fault that comes again (SEGV_MAPERR, SEGV_ACCERR, SEGV_BNDERR, SEGV_PKUERR, SEGV_MTESERR, a
// general-protection fault's SIGSEGV, which the kernel gives as SI_KERNEL, BUS_ADRALN, BUS_ADRERR, BUS_OBJERR,
// BUS_MCEERR_AR), and at once, sent anew, for one that was sent or any other code (the kernel's early notice
// of a damaged page, BUS_MCEERR_AO, comes once).

#include <setjmp.h>

#include <type_traits>

struct SDL_Window;

namespace platform::sdl {

/// Hands broken display connections to the guards from now on. Called once SDL is loaded and again each time
/// its video started (it may bring Xlib in only then); nothing happens while Xlib is not in the process (SDL
/// on another kind of display).
void WatchForLostDisplay();

/// Takes note of the connection `window` is on (video's one connection to the server), whose hang-up tells
/// a fault inside a guarded call from any other. Video's thread, after each window it makes.
void WatchConnectionOf(SDL_Window* window);

/// True once a display connection broke in this process.
bool DisplayLost();

/// The calling thread has started SDL's video (true) or ended it (false): until it ends it, guarded calls are
/// for this thread alone.
void SetVideoThread(bool started);

namespace lost_display_detail {

/// The guard of the calling thread's guarded call, or null outside one.
sigjmp_buf*& ActiveGuard();

/// On the way out of a guarded call left through its guard: the run log's line of a fault taken for the loss.
void AfterTheJump();

/// Aborts unless the calling thread may make a guarded call now (the rules above).
void CheckGuardedCall();

/// What a guarded call returns when the display is lost: SDL's failure for its kind of result. Only results
/// that have one are allowed: a null pointer, or an int that is negative on failure (-1). A truth value
/// (SDL_bool), flags or an id (Uint32) would read a lost display as success.
template <typename R>
R LostResult() {
  static_assert(std::is_void_v<R> || std::is_pointer_v<R> || std::is_same_v<R, int>,
                "a guarded SDL call returns nothing, a pointer or an int that is negative on failure");
  if constexpr (std::is_pointer_v<R>) return nullptr;
  if constexpr (std::is_same_v<R, int>) return -1;
}

}  // namespace lost_display_detail

/// Calls `call` under a guard; LostResult<R>() is returned when the display is lost, before or during the
/// call.
template <typename R, typename... A>
R GuardedDisplayCall(R (*call)(A...), A... args) {
  using lost_display_detail::ActiveGuard;
  if (DisplayLost()) return lost_display_detail::LostResult<R>();
  lost_display_detail::CheckGuardedCall();
  sigjmp_buf guard;
  // The jump back comes from inside SDL and Xlib only (C code, nothing to unwind): this frame is the one
  // that called them.
  if (sigsetjmp(guard, 0) != 0) {
    ActiveGuard() = nullptr;
    lost_display_detail::AfterTheJump();
    return lost_display_detail::LostResult<R>();
  }
  ActiveGuard() = &guard;
  if constexpr (std::is_void_v<R>) {
    call(args...);
    ActiveGuard() = nullptr;
  } else {
    R result = call(args...);
    ActiveGuard() = nullptr;
    return result;
  }
}

}  // namespace platform::sdl
