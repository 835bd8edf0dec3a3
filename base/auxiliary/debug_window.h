#pragma once
// The sink behind DebugOutput and its state: the debug window's list of lines (only with "DebugMode"),
// the debugger output and the run log "log.txt" in the per-user data folder, which keeps the last ten
// runs.
//
// The debug window is an application of its own (a thread with a list-box window), which the application
// frame, a layer above, registers as the starter. Every line is kept in a list in memory and written to
// standard error as UTF-8, and while the window has a handle it is added to the list box as well. Both
// keep the newest kKeptWindowLines lines: a game that writes a line at every frame runs for hours with the
// window open. The window is started at most once, never while the output lock is held and never from the
// output path: a start that fails leaves the lines out of the list for the rest of the run.

#include <atomic>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "base/thread/critical_section.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Auxiliary {

class CDebugWindow {
 public:
  static CDebugWindow& GetInstance();
  /// The most one run writes to the log (its share of the ten runs it keeps).
  static constexpr size_t kMaxRunLogBytes = 4u * 1024 * 1024;
  /// The most a start reads of the log, and the size past which it is cut down: what the runs it keeps
  /// can hold, each its share and its end lines.
  static constexpr uint64_t kMaxLogBytes = 10 * (uint64_t{kMaxRunLogBytes} + 4096);
  /// The most lines the window's list and its list box hold; an older line makes room for a new one.
  static constexpr size_t kKeptWindowLines = 1000;

  /// The process's sink: the log goes to the per-user data folder of the start-up key table, looked up
  /// when the log is first opened.
  CDebugWindow();
  /// A sink whose log lives in `userDataDirectory` (an engine path).
  explicit CDebugWindow(std::string userDataDirectory);
  /// Writes the end-of-process line and an empty line when the log was ever opened.
  virtual ~CDebugWindow();
  CDebugWindow(const CDebugWindow&) = delete;
  CDebugWindow& operator=(const CDebugWindow&) = delete;

  /// One finished line: to the list when the window is open, to the debugger output and the log while
  /// logging is on. Any thread; lines of different threads never interleave.
  void Output(const char* text);
  /// Switches logging on: rotates and opens the log and writes this run's stamp.
  void EnableLog();
  /// Switches the window on and starts it (once).
  void EnableWindow();
  bool IsWindowEnabled() const { return m_WindowEnabled.load(); }
  bool IsLogEnabled() const { return m_LogEnabled.load(); }
  /// True when logging stays off because something other than a regular file stands under the log's name.
  bool IsLogNotAFile() const { return m_LogNotAFile.load(); }
  /// With the window switched on: starts it if that was never tried, then empties its list.
  void ClearWindow();

  /// The list box's window once the window was started by the application frame's starter, else null.
  HWND GetWindowHandle() const { return m_hWnd.load(); }
  /// The lines the list holds, oldest first (the newest kKeptWindowLines).
  std::vector<std::string> GetWindowLines() const;

 private:
  enum class WindowState { NotStarted, Open, Failed };

  void _StartWindow();
  void _AddToList(const char* text);
  void _OpenLog();
  /// `cut`: `content` is the end of a log larger than kMaxLogBytes, which is replaced in any case.
  void _RotateLog(const std::string& content, bool cut);
  /// `always`: the line is written even when this run's share of the log is used up.
  void _WriteLog(const char* text, bool always = false);
  void _CloseLog();
  /// The process's sink: keeps the open log's descriptor for lines written without its lock.
  void _KeepForLastLines();

  mutable Thread::CCriticalSection m_OutputLock;
  Thread::CCriticalSection m_StartLock;  // serialises the one start; never held while outputting
  std::atomic<bool> m_WindowEnabled{false};
  std::atomic<bool> m_LogEnabled{false};
  std::atomic<bool> m_LogNotAFile{false};
  std::atomic<WindowState> m_WindowState{WindowState::NotStarted};
  bool m_LogOpen = false;
  size_t m_RunLogBytes = 0;  // what this run wrote to the log so far
  bool m_IsProcessSink = false;
  bool m_FolderGiven = false;
  std::string m_UserDataDirectory;
  std::string m_LogPath;
  std::deque<std::string> m_Lines;
  std::atomic<HWND> m_hWnd{nullptr};  // the list box, once started
  std::atomic<DWORD> m_WindowThread{0};
  // Serialises the lines sent to the list box. Held while a send waits for the window's thread, so it is
  // never the output lock: that thread may itself write a line meanwhile.
  Thread::CCriticalSection m_ListLock;
};

/// How the debug window is started: returns the list box's window handle and the thread that owns it, or
/// null when the window could not be made. Without a starter the lines stay in memory (and on standard
/// error). Set once at start-up by the application frame.
using DebugWindowStarter = HWND (*)(DWORD* threadId);
void SetDebugWindowStarter(DebugWindowStarter starter);

/// What DebugOutput hands each text to: the process's sink, or nothing once it was destroyed at exit.
void DebugOutputToSink(const char* text);

}  // namespace VuskGameSDK4th::Base::Auxiliary
