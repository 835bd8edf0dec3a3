#pragma once
// Test support: an X server of the test's own (Xvfb) that the test starts, stops and ends as a desktop
// session would, on a display number picked at random: tests started together, here or by other test
// programs, must not meet on one.

#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace platform::testing {

/// True when Xvfb can be started.
bool HaveXvfb();

/// Fills `address` with the name of display `name` (":N") in the abstract namespace, where an X client tries
/// it first (then its file); returns the address's length.
socklen_t AbstractDisplayAddress(const std::string& name, sockaddr_un* address);

/// Makes the X servers' socket folder `path` where there is none, as a server would: sticky and open to
/// every user (01777) whatever the umask, so that other users' servers can make their sockets in it. A
/// folder already there is left as it is.
void MakeSocketFolder(const std::string& path);

/// Whether a server listens on the name of display `name` (":N") in the abstract namespace, where a client
/// tries it first: a name listened on there is taken whatever the file system says (a server that made no
/// file, or whose file is in another /tmp). The name is asked after, never held: a server starting there at
/// the same time is not kept from it.
bool AbstractNameTaken(const std::string& name);

/// The thread checker's options (TSAN_OPTIONS) for a program whose X server the test takes away, or "" when
/// the test runs without the checker. Its display thread leaves the call that met the broken connection
/// through the guard (platform/sdl/lost_display.h), and with it a lock that Xlib, or the OpenGL library SDL
/// may draw through, held then; nothing takes it again (no call reaches them after the loss), but the next
/// lock the thread takes looks like an inversion against the one still marked as held. Such a program alone
/// runs with those reports suppressed, beside the suppressions of this run: the options are the test's own,
/// with a suppression file written in `folder`.
std::string ThreadCheckerOptionsForALostDisplay(const std::string& folder);

class XServer {
 public:
  XServer() = default;
  /// Ends a server that still runs.
  ~XServer();
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  /// The server's font path for its core fonts (a folder with a fonts.dir), set before it starts; without
  /// one it takes the system's core fonts.
  void UseFontPath(const std::string& folder) { m_fontPath = folder; }

  /// Picks a display number that no server holds (no lock file, no socket file, its name in the abstract
  /// namespace free), without starting one there: a program may be started on it before its server (Start
  /// then starts the server there, and only there).
  void PickDisplay();
  /// Starts the server and returns once it says it takes connections: on the picked number, else on numbers
  /// picked until one starts (another server may take a number first). False when none starts.
  bool Start();
  /// Starts the server as Start does, once a client has tried the display and found no server there: the
  /// first connection to the picked number's name in the abstract namespace is accepted and closed at once,
  /// unanswered, and the name is given back before the server starts. False when none comes within the
  /// bound or the server does not start.
  bool StartAfterAClientTried();
  /// Stops the server (SIGSTOP): it answers nothing until it ends.
  void Freeze();
  /// Ends the server as the end of a session does (SIGTERM, stopped or not), and waits for it.
  void End();

  /// Starts the server with no fonts but those built in (before Start): as on a machine without the X font
  /// packages, where a message box of SDL's own cannot open.
  void LeaveOutCoreFonts() { m_fontPath = "built-ins"; }

  /// ":N"
  const std::string& Name() const { return m_name; }
  std::string DisplayVariable() const { return "DISPLAY=" + m_name; }

 private:
  int m_number = -1;
  std::string m_name;
  int m_pid = -1;
  std::string m_fontPath;
};

}  // namespace platform::testing
