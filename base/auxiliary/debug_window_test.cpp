#include "base/auxiliary/debug_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <latch>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/auxiliary/debug_print.h"
#include "base/testing/log_capture.h"
#include "base/testing/temp_folder.h"
#include "platform/log_file.h"
#include "platform/profile.h"
#include "platform/testing/gdi_dib_hooks.h"
#include "platform/win_thread.h"
#include "platform/win_user.h"

namespace VuskGameSDK4th::Base::Auxiliary {
namespace {

namespace fs = std::filesystem;

const char kStampPrefix[] = "### --------------";
const char kEndPrefix[] = " ---------end of process ";

class TempFolder {
 public:
  TempFolder() {
    // Named after the test and the run: a death-test child runs the test again and must find the same folder.
    m_Path = fs::temp_directory_path() / (std::string("debug_window_test_") +
                                          ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                                          enginetest::RunTag());
    fs::remove_all(m_Path);
    fs::create_directories(m_Path);
  }
  ~TempFolder() { fs::remove_all(m_Path); }
  const fs::path& Path() const { return m_Path; }

 private:
  fs::path m_Path;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
}

// Splits at CR LF; every line of the log must end in CR LF.
std::vector<std::string> CrLfLines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find("\r\n", start);
    if (end == std::string::npos) {
      ADD_FAILURE() << "line without CR LF: " << content.substr(start);
      break;
    }
    lines.push_back(content.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A log of `runs` runs, run i holding the line "run i", after `preamble` lines that belong to no run.
std::string LogWithRuns(int runs, int preamble) {
  std::string log;
  for (int i = 0; i < preamble; ++i) log += "orphan " + std::to_string(i) + "\r\n";
  for (int i = 1; i <= runs; ++i)
    log += "### --------------2026/01/0" + std::to_string(i % 10) + " 10:00:00-------------- ###\r\nrun " +
           std::to_string(i) + "\r\n";
  return log;
}

TEST(DebugPrint, FormatsAndRemovesOneTrailingLineFeed) {
  struct Case {
    const char* text;
    const char* expected;
  };
  for (Case c : {Case{"line\n", "line"}, Case{"line\n\n", "line\n"}, Case{"", ""}, Case{"\n", ""},
                 Case{"no feed", "no feed"}}) {
    enginetest::LogCapture log;
    DebugPrint("%s", c.text);
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0], c.expected) << '"' << c.text << '"';
  }
  enginetest::LogCapture log;
  DebugPrint("%d:%s", 42, "x");
  DebugOutput("100% taken as is %s");
  DebugPrint("%s", std::string(3000, 'a').c_str());
  ASSERT_EQ(log.Lines().size(), 3u);
  EXPECT_EQ(log.Lines()[0], "42:x");
  EXPECT_EQ(log.Lines()[1], "100% taken as is %s");
  EXPECT_EQ(log.Lines()[2], std::string(1024, 'a')) << "formatting stops at 1024 characters";
}

// A failure that comes back at every frame: its line once, its count at 10 (100, 1000 ...), and its total
// when other texts push it out or the object ends. Texts that alternate are each kept apart.
TEST(DebugPrint, ARepeatedLineIsWrittenOnceThenCounted) {
  enginetest::LogCapture log;
  {
    CRepeatedLine repeated;
    for (int i = 0; i < 25; ++i) {
      EXPECT_EQ(repeated.Print("fails %d", 7), i == 0);
      if (i % 5 == 0) {
        EXPECT_EQ(repeated.Output("other"), i == 0);
      }
    }
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"fails 7", "other", "fails 7 (10 times so far)"}));
    // A site keeps four texts: the fifth pushes out the one unused longest, with its count.
    for (const char* text : {"a", "b", "c"}) EXPECT_TRUE(repeated.Output(text));
    // Flushed, a site starts over: the counts are written and each text is written again when it comes.
    EXPECT_FALSE(repeated.Output("c"));
    repeated.Flush();
    EXPECT_TRUE(repeated.Output("c"));
  }
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"fails 7", "other", "fails 7 (10 times so far)", "a", "b",
                                                   "other (5 times in all)", "c", "fails 7 (25 times in all)",
                                                   "c (2 times in all)", "c"}));
}

// The count stands on the line of its text, also when the text reaches the counter with line feeds at its end
// (a finished text, or a format that ends in more than the one line feed a formatted line drops).
TEST(DebugPrint, ACountStandsOnItsTextsLine) {
  enginetest::LogCapture log;
  {
    CRepeatedLine repeated;
    for (int i = 0; i < 10; ++i) {
      repeated.Output("finished\n");
      repeated.Output("crlf\r\n");
      repeated.Print("formatted %d\n\n", 2);
    }
    repeated.Output("finished\n");
  }
  const std::vector<std::string> lines = log.Lines();
  for (const char* count : {"finished (10 times so far)", "crlf (10 times so far)", "formatted 2 (10 times so far)",
                            "finished (11 times in all)"})
    EXPECT_EQ(std::count(lines.begin(), lines.end(), count), 1) << count;
  for (const std::string& line : lines) EXPECT_EQ(line.find("\n ("), std::string::npos) << "a count on a line of its own";
}

TEST(DebugPrint, DebugModePrintIsSilentWithoutTheWindow) {
  ASSERT_FALSE(IsDebugWindowEnabled());
  enginetest::LogCapture log;
  EXPECT_FALSE(DebugModePrint("trace %d", 1));
  EXPECT_TRUE(log.Lines().empty());
}

TEST(DebugWindow, LogHoldsStampLinesAndEndOfProcessInUtf8) {
  TempFolder dir;
  {
    CDebugWindow sink(dir.Path().string());
    sink.Output("before logging");
    EXPECT_FALSE(fs::exists(dir.Path() / "log.txt")) << "lines before EnableLog go nowhere";
    sink.EnableLog();
    sink.Output("ログ出力");  // Shift-JIS in memory
    sink.Output("");
  }
  std::vector<std::string> lines = CrLfLines(ReadFile(dir.Path() / "log.txt"));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(StartsWith(lines[0], kStampPrefix)) << lines[0];
  EXPECT_EQ(lines[0].size(), std::string("### --------------2026/01/01 10:00:00-------------- ###").size());
  EXPECT_EQ(lines[1], "\xE3\x83\xAD\xE3\x82\xB0\xE5\x87\xBA\xE5\x8A\x9B") << "UTF-8 for people to read";
  EXPECT_EQ(lines[2], "");
  EXPECT_TRUE(StartsWith(lines[3], kEndPrefix)) << lines[3];
  EXPECT_EQ(lines[4], "");
}

TEST(DebugWindow, NoLogNoEndLine) {
  TempFolder dir;
  { CDebugWindow sink(dir.Path().string()); }
  EXPECT_FALSE(fs::exists(dir.Path() / "log.txt"));
}

TEST(DebugWindow, CreatesMissingUserDataFolder) {
  TempFolder dir;
  fs::path folder = dir.Path() / "a" / "b";
  {
    CDebugWindow sink(folder.string());
    sink.EnableLog();
  }
  EXPECT_EQ(CrLfLines(ReadFile(folder / "log.txt")).size(), 3u);
}

TEST(DebugWindow, RemovedFolderIsMadeAgainForTheNextLine) {
  TempFolder dir;
  fs::path folder = dir.Path() / "data";
  CDebugWindow sink(folder.string());
  sink.EnableLog();
  fs::remove_all(folder);
  sink.Output("again");
  EXPECT_TRUE(sink.IsLogEnabled());
  EXPECT_EQ(ReadFile(folder / "log.txt"), "again\r\n");
}

TEST(DebugWindow, RotationKeepsTheLastTenRuns) {
  struct Case {
    int runs;
    int preamble;
    int firstKeptRun;
  };
  // Ten runs stay whole (with whatever precedes them); at eleven the oldest run and anything before it go.
  for (Case c : {Case{3, 0, 1}, Case{10, 2, 1}, Case{11, 0, 2}, Case{11, 3, 2}, Case{15, 1, 6}}) {
    TempFolder dir;
    std::string old = LogWithRuns(c.runs, c.preamble);
    WriteFile(dir.Path() / "log.txt", old);
    {
      CDebugWindow sink(dir.Path().string());
      sink.EnableLog();
    }
    std::string content = ReadFile(dir.Path() / "log.txt");
    std::string expectedOld = c.firstKeptRun == 1 ? old : old.substr(old.find("### ", old.find("run " + std::to_string(c.firstKeptRun - 1))));
    ASSERT_EQ(content.substr(0, expectedOld.size()), expectedOld) << c.runs << " runs";
    std::vector<std::string> added = CrLfLines(content.substr(expectedOld.size()));
    ASSERT_EQ(added.size(), 3u);
    EXPECT_TRUE(StartsWith(added[0], kStampPrefix));
    EXPECT_FALSE(fs::exists(dir.Path() / "backup_log.txt"));
  }
}

TEST(DebugWindow, FailedBackupKeepsTheWholeLog) {
  for (const char* point : {"CreateFileA", "WriteFile", "FlushFileBuffers", "MoveFileExA"}) {
    TempFolder dir;
    std::string old = LogWithRuns(11, 1);
    WriteFile(dir.Path() / "log.txt", old);
    platform::InjectFailure(point, 1);
    {
      CDebugWindow sink(dir.Path().string());
      sink.EnableLog();
      sink.Output("still logging");
    }
    platform::ClearFailures();
    std::string content = ReadFile(dir.Path() / "log.txt");
    EXPECT_EQ(content.substr(0, old.size()), old) << point << ": no run may be lost without a complete backup";
    std::vector<std::string> added = CrLfLines(content.substr(old.size()));
    ASSERT_EQ(added.size(), 4u) << point;
    EXPECT_EQ(added[1], "still logging");
    EXPECT_FALSE(fs::exists(dir.Path() / "backup_log.txt")) << point;
  }
}

TEST(DebugWindow, ABackupLeftByAKilledRotationGoesAtTheNextStart) {
  TempFolder dir;
  const std::string old = LogWithRuns(3, 0);
  WriteFile(dir.Path() / "log.txt", old);
  WriteFile(dir.Path() / "backup_log.txt", "half of a rotated log");
  {
    CDebugWindow sink(dir.Path().string());
    sink.EnableLog();
  }
  EXPECT_FALSE(fs::exists(dir.Path() / "backup_log.txt"));
  EXPECT_EQ(ReadFile(dir.Path() / "log.txt").substr(0, old.size()), old);
}

TEST(DebugWindow, OneRunWritesABoundedShareOfTheLog) {
  TempFolder dir;
  const std::string line(1000, 'x');
  const size_t lines = CDebugWindow::kMaxRunLogBytes / 1000 + 100;
  {
    CDebugWindow sink(dir.Path().string());
    sink.EnableLog();
    for (size_t i = 0; i < lines; ++i) sink.Output(line.c_str());
  }
  const std::string content = ReadFile(dir.Path() / "log.txt");
  EXPECT_LE(content.size(), CDebugWindow::kMaxRunLogBytes + 200);
  const std::vector<std::string> written = CrLfLines(content);
  ASSERT_GE(written.size(), 4u);
  EXPECT_LT(written.size(), lines);
  EXPECT_NE(written[written.size() - 3].find("CDebugWindow "), std::string::npos) << "the cut is told";
  EXPECT_TRUE(StartsWith(written[written.size() - 2], kEndPrefix)) << "the run's end is still written";
  // The next run has a share of its own.
  {
    CDebugWindow sink(dir.Path().string());
    sink.EnableLog();
    sink.Output("next run");
  }
  const std::vector<std::string> after = CrLfLines(ReadFile(dir.Path() / "log.txt"));
  EXPECT_EQ(after[after.size() - 3], "next run");
}

TEST(DebugWindow, UnwritableLogLeavesLoggingOff) {
  TempFolder dir;
  fs::create_directories(dir.Path() / "log.txt");  // a folder where the file should be
  CDebugWindow sink(dir.Path().string());
  sink.EnableLog();
  EXPECT_FALSE(sink.IsLogEnabled());
  EXPECT_TRUE(sink.IsLogNotAFile());
  sink.Output("nowhere");
  EXPECT_TRUE(fs::is_directory(dir.Path() / "log.txt"));
}

// A log larger than the runs it keeps can hold (written by something else, or grown by hand) is read from
// its end only, and cut down to that end whatever number of runs it holds: from its first whole run on, or,
// with no run in it, its last lines up to one run's share.
TEST(DebugWindow, ALogPastItsBoundIsReadFromItsEndAndCut) {
  const std::string runs = LogWithRuns(3, 0);
  const struct {
    const char* name;
    std::string tail;  // after a hole of twice the bound (a sparse file: cheap to make)
    std::string kept;
  } cases[] = {
      {"three runs", "orphan\r\n" + runs, runs},
      {"no run", "cut line\r\nlast old line\r\n", "last old line\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder dir;
    const fs::path log = dir.Path() / "log.txt";
    WriteFile(log, "");
    fs::resize_file(log, 2 * CDebugWindow::kMaxLogBytes);
    std::ofstream(log, std::ios::binary | std::ios::app) << c.tail;
    {
      CDebugWindow sink(dir.Path().string());
      sink.EnableLog();
      EXPECT_TRUE(sink.IsLogEnabled());
    }
    const std::string content = ReadFile(log);
    ASSERT_EQ(content.substr(0, c.kept.size()), c.kept);
    const std::vector<std::string> added = CrLfLines(content.substr(c.kept.size()));
    ASSERT_EQ(added.size(), 3u);
    EXPECT_TRUE(StartsWith(added[0], kStampPrefix));
    EXPECT_TRUE(StartsWith(added[1], kEndPrefix));
  }
}

TEST(DebugWindow, ListHoldsLinesOnlyWhenEnabled) {
  TempFolder dir;
  CDebugWindow sink(dir.Path().string());
  sink.ClearWindow();  // window not enabled: does not start it
  sink.Output("before");
  EXPECT_TRUE(sink.GetWindowLines().empty());
  sink.EnableWindow();
  EXPECT_TRUE(sink.IsWindowEnabled());
  sink.Output("one");
  sink.Output("two");
  EXPECT_EQ(sink.GetWindowLines(), (std::vector<std::string>{"one", "two"}));
  sink.ClearWindow();
  EXPECT_TRUE(sink.GetWindowLines().empty());
  sink.Output("three");
  EXPECT_EQ(sink.GetWindowLines(), (std::vector<std::string>{"three"}));
}

TEST(DebugWindowProcess, EndOfProcessLineIsWrittenAtExit) {
  TempFolder dir;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
        DebugPrint("before the log");
        EnableDebugLog();
        DebugPrint("child %d", 7);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  std::vector<std::string> lines = CrLfLines(ReadFile(dir.Path() / "Brenic" / "log.txt"));
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(StartsWith(lines[0], kStampPrefix));
  EXPECT_EQ(lines[1], "child 7");
  EXPECT_TRUE(StartsWith(lines[2], kEndPrefix));
  EXPECT_EQ(lines[3], "");
}

// A line the platform writes where it may not wait for the log's writer (the end of a close that is held for
// good) reaches the process's log while another line waits in the output path, and keeps the log's form.
TEST(DebugWindowProcess, TheProcesssLogTakesALineWrittenWithoutItsLock) {
  TempFolder dir;
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
        EnableDebugLog();
        DebugPrint("before");
        std::latch waiting(1);
        std::latch never(1);
        SetDebugOutputObserver([&](const char*) {
          waiting.count_down();
          never.wait();
        });
        std::thread([] { DebugPrint("never written"); }).detach();
        waiting.wait();
        platform::AppendToKeptLog("last words");
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  const std::vector<std::string> lines = CrLfLines(ReadFile(dir.Path() / "Brenic" / "log.txt"));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_TRUE(StartsWith(lines[0], kStampPrefix));
  EXPECT_EQ(lines[1], "before");
  EXPECT_EQ(lines[2], "last words");
}

TEST(DebugWindowProcess, DebugModePrintWritesOnceTheWindowIsEnabled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // In a child: the process's window stays enabled for good once switched on.
  EXPECT_EXIT(
      {
        ClearDebugWindow();  // what start-up does before the window can be enabled: nothing
        if (IsDebugWindowEnabled() || DebugModePrint("early")) std::exit(1);
        EnableDebugWindow();
        enginetest::LogCapture log;
        bool printed = DebugModePrint("trace %d", 2);
        std::exit(printed && IsDebugWindowEnabled() && log.Count("trace 2") == 1 &&
                          CDebugWindow::GetInstance().GetWindowLines() == std::vector<std::string>{"trace 2"}
                      ? 0
                      : 2);
      },
      ::testing::ExitedWithCode(0), "trace 2");
}

// The debug window's list box, made on the thread that starts it (the game makes it on a thread of its own),
// so that every line and paint reaches it at once.
HWND StartListBoxHere(DWORD* thread) {
  *thread = GetCurrentThreadId();
  return CreateWindowExA(0, "LISTBOX", "list", WS_VISIBLE | WS_OVERLAPPEDWINDOW | WS_VSCROLL | LBS_NOINTEGRALHEIGHT,
                         0, 0, 300, 150, nullptr, nullptr, nullptr, nullptr);
}

// A game that writes a line at every frame keeps its debug window open for hours: the window's list and its
// list box hold the newest lines only, the newest selected, and each paint of the list box gives back the
// picture it painted. Run in a child: the process's window stays enabled for good.
int CheckLinesAtEveryFrame() {
  SetDebugWindowStarter(&StartListBoxHere);
  EnableDebugWindow();
  HWND list = CDebugWindow::GetInstance().GetWindowHandle();
  if (list == nullptr) return 30;
  UpdateWindow(list);
  const size_t pictures = platform::LiveDibSectionCount();
  constexpr size_t kKept = CDebugWindow::kKeptWindowLines;
  for (size_t i = 0; i < 3 * kKept; ++i) {
    DebugPrint("frame %zu", i);
    if (i % 8 == 0) UpdateWindow(list);  // what the window's thread does at a turn of its loop
  }
  UpdateWindow(list);
  const size_t picturesAfter = platform::LiveDibSectionCount();
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  char first[64] = {};
  char last[64] = {};
  SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
  SendMessageA(list, LB_GETTEXT, kKept - 1, reinterpret_cast<LPARAM>(last));
  const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
  const std::vector<std::string> lines = CDebugWindow::GetInstance().GetWindowLines();
  std::fprintf(stderr, "pictures %zu -> %zu; list box %ld lines, %s .. %s, row %ld selected; list %zu lines\n",
               pictures, picturesAfter, static_cast<long>(count), first, last, static_cast<long>(selected),
               lines.size());
  if (picturesAfter != pictures) return 31;
  if (count != static_cast<LRESULT>(kKept) || first != "frame " + std::to_string(2 * kKept) ||
      last != "frame " + std::to_string(3 * kKept - 1) || selected != static_cast<LRESULT>(kKept) - 1)
    return 32;
  if (lines.size() != kKept || lines.front() != first || lines.back() != last) return 33;
  return 0;
}

TEST(DebugWindowProcess, ALineAtEveryFrameKeepsTheWindowsMemoryFlat) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(CheckLinesAtEveryFrame()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace VuskGameSDK4th::Base::Auxiliary
