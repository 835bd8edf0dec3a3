#pragma once
// The signals that ask a program to end (SIGTERM when the desktop session ends or a tool stops the program,
// SIGINT for Ctrl+C in a terminal, SIGHUP when the terminal it runs in is closed) as the requests to close
// they are. Windows asks a game to close through its window; here the request is recorded by the signal
// handler and the application thread takes it in its message loop, then ends the way the window's close
// button ends it, so that everything a normal exit writes is written.

namespace platform {

/// Catches SIGTERM, SIGINT and SIGHUP (each unless the program was started with it ignored): the handler
/// only records the request and takes away a message box that waits for its answer (the box's child ends,
/// platform/fork_child.h; the box answers as when it is closed), so that the request is taken at once. It is
/// async-signal-safe.
/// Every one of them is a close request, however many come and however close together (a tool that signals
/// the process and then its group, Ctrl+C pressed twice), until ReleaseCloseSignals. SIGPIPE is ignored
/// from here on: an output whose reader went away (a terminal's pipe closed with it) fails its write
/// instead of ending the game before its exit save. The signal mask is left alone.
void CatchCloseSignals();

/// Gives the close signals back what they did before CatchCloseSignals (nothing when they were not caught):
/// called once the exit save is written, so that a program whose last steps hang can still be ended by the
/// next signal. A box shown from then on (the failed exit save's) waits for its answer again.
void ReleaseCloseSignals();

/// What TakeCloseSignal gives for RequestCloseForLostDisplay's request (no signal has this number).
inline constexpr int kDisplayLost = -1;

/// A close request from the platform: the display the windows are on went away (the X server ended, as it
/// does when the desktop session ends). Taken as a signal's request is; async-signal-safe.
void RequestCloseForLostDisplay();

/// The signal number of a close request that arrived since the last call (the request is taken), kDisplayLost
/// for a lost display's, else 0. Any thread; the application thread asks once a frame.
int TakeCloseSignal();

}  // namespace platform
