#include "base/auxiliary/debug_window.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "base/thread/global_critical_section.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/path_functions.h"
#include "base/auxiliary/string_functions.h"
#include "base/auxiliary/system_functions.h"
#include "platform/log_file.h"
#include "platform/durable_file.h"
#include "platform/text_encoding.h"
#include "platform/win_debug.h"
#include "platform/win_file.h"
#include "platform/win_thread.h"
#include "platform/win_user.h"

namespace VuskGameSDK4th::Base::Auxiliary {

namespace {

constexpr int kKeptRuns = 10;
constexpr char kBackupName[] = "backup_log.txt";

// Set when the process's sink has been destroyed at exit; output from static objects destroyed after it
// then goes nowhere instead of reaching a dead object.
std::atomic<bool> g_ProcessSinkGone{false};
std::atomic<DebugWindowStarter> g_Starter{nullptr};

std::string FormatStamp(const char* format) {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  GetLocalDateTime(year, month, day, hour, minute, second);
  char buffer[128];
  std::snprintf(buffer, sizeof(buffer), format, year, month, day, hour, minute, second);
  return buffer;
}

// Calls `each` with the log's raw lines, split at LF and each without its CR. The log is UTF-8, so no byte
// is paired with the next as a Shift-JIS reader would pair it.
template <typename Each>
void ForEachRawLine(std::string_view content, Each&& each) {
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    start = end + 1;
  }
}

// Whether the cfg reader's first token of the line is "###": one leading blank is skipped, tokens end at a
// blank, a tab or a comma.
bool FirstTokenIsStamp(std::string_view line) {
  size_t start = (!line.empty() && line[0] == ' ') ? 1 : 0;
  size_t end = line.find_first_of(" \t,", start);
  if (end == std::string_view::npos) end = line.size();
  return line.substr(start, end - start) == "###";
}

bool BeginsRun(std::string_view line) { return line.size() >= 6 && line.substr(0, 4) == "### "; }

std::string JoinCollapsed(const std::string& folder, const char* name) {
  return CollapseBackslashes(folder + "\\" + name);
}

}  // namespace

void SetDebugWindowStarter(DebugWindowStarter starter) { g_Starter = starter; }

CDebugWindow& CDebugWindow::GetInstance() { return Thread::GetLazySingleton<CDebugWindow>(); }

CDebugWindow::CDebugWindow() : m_IsProcessSink(true) {}

CDebugWindow::CDebugWindow(std::string userDataDirectory)
    : m_FolderGiven(true), m_UserDataDirectory(std::move(userDataDirectory)) {}

CDebugWindow::~CDebugWindow() {
  {
    Thread::CCriticalLock lock(&m_OutputLock);
    _CloseLog();
  }
  if (m_IsProcessSink) g_ProcessSinkGone = true;
}

void CDebugWindow::Output(const char* text) {
  if (!text) text = "";
  bool toList = false;
  {
    Thread::CCriticalLock lock(&m_OutputLock);
    if (m_WindowEnabled && m_WindowState == WindowState::Open) {
      m_Lines.emplace_back(text);
      if (m_Lines.size() > kKeptWindowLines) m_Lines.pop_front();
      // The window's lines are shown on standard error too, unless the debugger output below puts the
      // same line there already.
      if (!(m_LogEnabled && platform::DebugStringsGoToStderr())) {
        std::string utf8 = platform::SjisToUtf8(text);
        utf8 += '\n';
        std::fwrite(utf8.data(), 1, utf8.size(), stderr);
      }
      toList = m_hWnd.load() != nullptr;
    }
    if (m_LogEnabled) {
      _OpenLog();
      std::string line = text;
      line += "\r\n";
      OutputDebugStringA(line.c_str());
      _WriteLog(text);
    }
  }
  if (toList) _AddToList(text);
}

void CDebugWindow::_AddToList(const char* text) {
  HWND hwnd = m_hWnd.load();
  // The window's own thread sends to itself directly; any other waits for that thread under the list lock,
  // which the window's thread therefore never takes.
  const bool own = GetCurrentThreadId() == m_WindowThread.load();
  if (!own) m_ListLock.Enter();
  SendMessageA(hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  LRESULT count = SendMessageA(hwnd, LB_GETCOUNT, 0, 0);
  // The oldest lines leave the list box as the list's do.
  while (count != LB_ERR && count > static_cast<LRESULT>(kKeptWindowLines))
    count = SendMessageA(hwnd, LB_DELETESTRING, 0, 0);
  if (count != LB_ERR && count > 0) SendMessageA(hwnd, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
  if (!own) m_ListLock.Leave();
}

void CDebugWindow::EnableLog() {
  Thread::CCriticalLock lock(&m_OutputLock);
  m_LogEnabled = true;
  _OpenLog();
}

void CDebugWindow::EnableWindow() {
  _StartWindow();
  m_WindowEnabled = true;
}

void CDebugWindow::ClearWindow() {
  if (!m_WindowEnabled) return;
  _StartWindow();
  {
    Thread::CCriticalLock lock(&m_OutputLock);
    m_Lines.clear();
  }
  if (HWND hwnd = m_hWnd.load()) {
    Thread::CCriticalLock list(&m_ListLock);
    SendMessageA(hwnd, LB_RESETCONTENT, 0, 0);
  }
}

std::vector<std::string> CDebugWindow::GetWindowLines() const {
  Thread::CCriticalLock lock(&m_OutputLock);
  return std::vector<std::string>(m_Lines.begin(), m_Lines.end());
}

void CDebugWindow::_StartWindow() {
  bool failed = false;
  {
    Thread::CCriticalLock lock(&m_StartLock);
    if (m_WindowState != WindowState::NotStarted) return;
    // A window the platform cannot make (its creation fails) leaves the lines in memory only.
    if (m_IsProcessSink) {
      if (DebugWindowStarter starter = g_Starter.load()) {
        DWORD thread = 0;
        HWND hwnd = starter(&thread);
        failed = hwnd == nullptr;
        m_WindowThread = thread;
        m_hWnd = hwnd;
      }
    }
    m_WindowState = failed ? WindowState::Failed : WindowState::Open;
  }
  // Reported after the start lock is left: the line goes through Output like any other.
  if (failed) DebugPrint("CDebugWindow::_StartWindow() デバッグウィンドウの作成に失敗しました");
}

void CDebugWindow::_OpenLog() {
  if (!m_LogEnabled || m_LogOpen) return;
  // Lines produced while the log is being opened are not logged.
  m_LogEnabled = false;
  if (!m_FolderGiven) m_UserDataDirectory = GetUserDataDirectory();
  m_LogPath = JoinCollapsed(m_UserDataDirectory, "log.txt");
  // A backup is only ever the rotation's new log before it replaces the old one: one left behind is what a
  // run killed in the middle of that replacement left, and the old log is still whole.
  DeleteFileA(JoinCollapsed(m_UserDataDirectory, kBackupName).c_str());

  // Only the end of a large log is read: the runs it keeps fit in it.
  std::string content;
  uint64_t size = 0;
  switch (platform::ReadTextFileTail(m_LogPath, kMaxLogBytes, content, &size)) {
    case platform::TextFileRead::kRead:
      _RotateLog(content, size > content.size());
      break;
    case platform::TextFileRead::kNotAFile:
      // A FIFO, a device or a folder under the log's name is not the run's log, nor is it removed: logging
      // stays off for the run.
      m_LogNotAFile = true;
      return;
    case platform::TextFileRead::kMissing:
    case platform::TextFileRead::kFailed:
      CreateDirectoryTree(m_UserDataDirectory);
      break;
  }
  // A log that can be neither opened nor created leaves logging off for the rest of the run.
  if (!platform::AppendToTextFile(m_LogPath, "")) return;
  m_LogOpen = true;
  m_LogEnabled = true;
  _KeepForLastLines();
  _WriteLog(FormatStamp("### --------------%04d/%02d/%02d %02d:%02d:%02d-------------- ###").c_str());
}

void CDebugWindow::_RotateLog(const std::string& content, bool cut) {
  std::string_view whole = content;
  // The end of a larger log begins with a piece of a line, left out.
  const auto fromSecondLine = [](std::string_view text) {
    const size_t firstEnd = text.find('\n');
    return text.substr(firstEnd == std::string_view::npos ? text.size() : firstEnd + 1);
  };
  if (cut) whole = fromSecondLine(whole);
  int stamps = 0;
  ForEachRawLine(whole, [&stamps](std::string_view line) { stamps += FirstTokenIsStamp(line) ? 1 : 0; });
  if (stamps <= kKeptRuns && !cut) return;

  // Everything from the stamp of the tenth-last run to the end. A log cut to its end is replaced whatever
  // it holds: from its first run on, or, with no run in it (not a log this engine wrote), its last lines
  // up to one run's share.
  if (cut && stamps == 0 && whole.size() > kMaxRunLogBytes)
    whole = fromSecondLine(whole.substr(whole.size() - kMaxRunLogBytes));
  int counter = stamps == 0 ? kKeptRuns : std::max(stamps, kKeptRuns) + 1;
  std::string kept;
  kept.reserve(whole.size());
  ForEachRawLine(whole, [&counter, &kept](std::string_view line) {
    if (BeginsRun(line)) --counter;
    if (counter <= kKeptRuns) {
      kept += line;
      kept += "\r\n";
    }
  });
  // The old log is replaced only by a complete, flushed backup; on any failure it stays as it was and
  // this run is appended to it.
  std::string backupPath = JoinCollapsed(m_UserDataDirectory, kBackupName);
  platform::ReplaceFileDurably(m_LogPath, kept.data(), kept.size(), backupPath);
}

void CDebugWindow::_WriteLog(const char* text, bool always) {
  if (!m_LogOpen) return;
  // The log is read by people: UTF-8, whatever the engine's Shift-JIS text.
  std::string line = platform::SjisToUtf8(text);
  line += "\r\n";
  // One run writes at most kMaxRunLogBytes (a fault repeated for hours must not fill the disk); past that,
  // one line says so and the rest of the run's lines stay out, but for the run's end.
  if (!always) {
    if (m_RunLogBytes >= kMaxRunLogBytes) return;
    m_RunLogBytes += line.size();
    if (m_RunLogBytes >= kMaxRunLogBytes) {
      m_RunLogBytes = kMaxRunLogBytes;
      line = platform::SjisToUtf8(
          "CDebugWindow ログが大きくなりすぎたので、この実行のこれ以降の行は書きません\r\n");
    }
  }
  if (platform::AppendToTextFile(m_LogPath, line)) return;
  // The folder may have been removed while the game ran. Lines produced while it is made again are not
  // logged (they would come straight back here).
  m_LogEnabled = false;
  CreateDirectoryTree(m_UserDataDirectory);
  bool written = platform::AppendToTextFile(m_LogPath, line);
  m_LogOpen = written;
  m_LogEnabled = written;
  if (written) _KeepForLastLines();
}

void CDebugWindow::_KeepForLastLines() {
  // The process's log takes the lines of a thread that may not wait for this sink's lock (the platform's
  // end of a close held for good after the display's loss): a descriptor of it is kept for them.
  if (m_IsProcessSink) platform::KeepLogForLastLines(m_LogPath);
}

void CDebugWindow::_CloseLog() {
  if (!m_LogOpen) return;
  _WriteLog(FormatStamp(" ---------end of process %04d/%02d/%02d %02d:%02d:%02d--------- ").c_str(), true);
  _WriteLog("", true);
  m_LogOpen = false;
}

// The free functions the rest of the engine calls.

namespace {
CDebugWindow* ProcessSink() { return g_ProcessSinkGone ? nullptr : &CDebugWindow::GetInstance(); }
}  // namespace

void DebugOutputToSink(const char* text) {
  if (CDebugWindow* sink = ProcessSink()) sink->Output(text);
}

bool IsDebugWindowEnabled() {
  CDebugWindow* sink = ProcessSink();
  return sink && sink->IsWindowEnabled();
}

bool EnableDebugLog() {
  CDebugWindow* sink = ProcessSink();
  if (sink == nullptr) return false;
  sink->EnableLog();
  return sink->IsLogEnabled();
}

bool IsDebugLogNotAFile() {
  CDebugWindow* sink = ProcessSink();
  return sink && sink->IsLogNotAFile();
}

void EnableDebugWindow() {
  if (CDebugWindow* sink = ProcessSink()) sink->EnableWindow();
}

void ClearDebugWindow() {
  if (CDebugWindow* sink = ProcessSink()) sink->ClearWindow();
}

}  // namespace VuskGameSDK4th::Base::Auxiliary
