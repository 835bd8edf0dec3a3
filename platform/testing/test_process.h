#pragma once
// Test support: runs the test program itself again as a helper process, for tests of what must hold
// between two processes (named mutexes, single-instance guards). The helper is a fresh exec of the
// program, never a bare fork of a test process that may have other threads running; it talks to the
// test through its standard input and output, one line at a time.

#include <string>
#include <vector>

namespace platform::testing {

/// The test's side of one helper process.
class HelperProcess {
 public:
  /// Starts helper `name` (see RunHelperIfRequested) with one argument. With a launcher (a program found on
  /// the PATH and its arguments, one that runs the command line that follows them, as "unshare -pf" does), the
  /// helper is started through it: the launcher is then the process this object waits for, signals and kills,
  /// and the helper, whose parent it is, ends when it does.
  HelperProcess(const std::string& name, const std::string& argument, const std::vector<std::string>& launcher = {});
  /// Kills a helper that still runs.
  ~HelperProcess();
  HelperProcess(const HelperProcess&) = delete;
  HelperProcess& operator=(const HelperProcess&) = delete;

  bool Started() const { return m_pid > 0; }
  bool Send(const std::string& line);
  /// One line of the helper's output; false at its end or when `timeoutMs` has passed.
  bool Receive(std::string* line, int timeoutMs = 20000);
  /// SIGKILL, then waits for the end.
  void Kill();
  /// Sends the signal (SIGTERM, SIGINT ...) as another program would; false when the helper is gone.
  bool Signal(int signal);
  /// Waits for the end; the exit code, or -1 when it did not exit normally.
  int Wait();
  /// Waits for the end; its status as waitpid gives it (an exit code or a signal), or -1 without a helper.
  int WaitForStatus();

 private:
  int m_pid = -1;
  int m_toHelper = -1;
  int m_fromHelper = -1;
  std::string m_pending;
};

/// Call from a static initialiser of the test program: when the program was started as helper `name`,
/// runs `body` with the argument and ends the process with its result; otherwise returns false at once.
/// A helper ends (SIGKILL) when the test process that started it does, however that one ends.
bool RunHelperIfRequested(const char* name, int (*body)(const std::string& argument));

/// Inside a helper: one line from the test (false when the test closed its side), one line to it.
bool HelperReceive(std::string* line);
void HelperSend(const std::string& line);
/// Inside a helper: a notice of the platform's sent to the test as the line "notice <text>" (a notice writer).
void HelperSendNotice(const char* text);

}  // namespace platform::testing
