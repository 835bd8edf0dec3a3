#pragma once
// The signals that ask a program to end (SIGTERM when the desktop session ends, SIGINT for Ctrl+C in a
// terminal) as the requests to close they are. Windows asks a game to close through its window; here the
// request is recorded by the signal handler and the application thread takes it in its message loop, then
// ends the way the window's close button ends it, so that everything a normal exit writes is written.

namespace platform {

/// Catches SIGTERM and SIGINT for the rest of the process: the handler only records the request (it is
/// async-signal-safe). The handler is used once: a second signal of the same kind, for a program that no
/// longer answers, ends the process as it would without this call. The signal mask is left alone.
void CatchCloseSignals();

/// The signal number of a close request that arrived since the last call (the request is taken), else 0.
/// Any thread; the application thread asks once a frame.
int TakeCloseSignal();

}  // namespace platform
