// The program itself (build/gamedir/vngame) started as a player or a tool starts it, at the edges of its
// life: a second copy on its data folder, termination signals that come close together or from a closed
// terminal, a run log that is not a regular file or is far too large, a display that does not answer, an X
// server of its own that ends under it, and a kill or a close signal while its message box is up.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/auxiliary/debug_window.h"
#include "base/testing/temp_folder.h"
#include "game/testing/game_folder.h"
#include "platform/testing/wait_for.h"
#include "platform/testing/x_server.h"
#include "platform/text_encoding.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using enginetest::ReadFileBytes;
using platform::testing::HaveXvfb;
using platform::testing::XServer;

// Generous bounds: the machine may be busy and the program built with sanitizers. Outcomes are asserted,
// never how long they took.
constexpr int kStartBoundMs = 120000;
constexpr int kEndBoundMs = 120000;

// One start of the program from a start folder of the test's own, with the sample's key table under a name
// and a data folder of the test's own, its output in files.
class Program {
 public:
  /// `env` is added to this process's environment, without any display or data-folder setting of it (and
  /// replaces what it names, the test's data home and runtime folder too; a name without '=' is left unset).
  Program(const fs::path& root, const std::vector<std::string>& env) : m_root(root) {
    const fs::path gameFolder = fs::absolute("../gamedir");
    fs::create_directories(root / "start" / "cfg");
    fs::create_directories(root / "data");
    std::ofstream(root / "start" / "cfg" / "init.ini", std::ios::binary)
        << "AppName\tProgramProcessTest" << enginetest::RunTag() << "\r\nUserDataDirectory\tProgramProcess\r\n"
        << ReadFileBytes(gameFolder / "cfg" / "init.ini");
    for (char** entry = environ; *entry != nullptr; ++entry) {
      const std::string e = *entry;
      bool dropped = false;
      for (const char* name : {"ENGINE_VIDEO=", "ENGINE_AUDIO=", "XDG_DATA_HOME=", "XDG_RUNTIME_DIR=", "DISPLAY=",
                               "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "ASAN_OPTIONS=", "ENGINE_DEBUG_STDERR="})
        dropped |= e.rfind(name, 0) == 0;
      for (const std::string& added : env) dropped |= Names(added, e);
      if (!dropped) m_env.push_back(e);
    }
    std::vector<std::string> defaults = {"XDG_DATA_HOME=" + (root / "data").string()};
    // The game's locks (one running copy of a program file, one of a game) in a folder of the test's own:
    // starts of other tests, of the same program file, run beside this one.
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);
    defaults.push_back("XDG_RUNTIME_DIR=" + (root / "runtime").string());
    defaults.push_back("ENGINE_MESSAGEBOX_ANSWER=ok");
    defaults.push_back("ASAN_OPTIONS=detect_leaks=0");
    for (const std::string& e : defaults) {
      bool replaced = false;
      for (const std::string& added : env) replaced |= Names(added, e);
      if (!replaced) m_env.push_back(e);
    }
    for (const std::string& e : env)
      if (e.find('=') != std::string::npos) m_env.push_back(e);
    m_program = (gameFolder / "vngame").string();
  }
  ~Program() {
    if (m_pid > 0 && !m_ended) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }

  /// The game's data folder under the test's data home (another's, where `env` names it).
  fs::path DataFolder() const {
    for (const std::string& e : m_env)
      if (e.rfind("XDG_DATA_HOME=", 0) == 0)
        return fs::path(e.substr(std::strlen("XDG_DATA_HOME="))) / "ProgramProcess";
    return m_root / "data" / "ProgramProcess";
  }
  std::string Errors() const { return ReadFileBytes(m_root / "program.err"); }

  /// Starts the program file of `gameFolder` (where the game's files are then read) with `args`, in place
  /// of the built one without any.
  void RunFrom(const fs::path& gameFolder, const std::vector<std::string>& args) {
    m_program = (gameFolder / "vngame").string();
    m_args = args;
  }

  bool Start() {
    std::vector<char*> envp;
    for (std::string& e : m_env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv = {m_program.data()};
    for (std::string& a : m_args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string start = (m_root / "start").string(), err = (m_root / "program.err").string();
    // Only async-signal-safe calls in the child: this test process may have other threads.
    m_pid = fork();
    if (m_pid == 0) {
      const int out = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || dup2(out, 1) < 0 || dup2(out, 2) < 0 || chdir(start.c_str()) != 0) _exit(126);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    return m_pid > 0;
  }

  /// True once the game runs its frames: its display device is made (the system report is written).
  bool AwaitPlaying() const {
    for (int waited = 0; waited < kStartBoundMs; waited += 20) {
      if (fs::exists(DataFolder() / "info.txt")) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  bool Signal(int signal) const { return kill(m_pid, signal) == 0; }
  pid_t Pid() const { return m_pid; }

  /// Whether a library whose file name holds `name` is mapped into the running program.
  bool Maps(const std::string& name) const {
    return ReadFileBytes("/proc/" + std::to_string(m_pid) + "/maps").find(name) != std::string::npos;
  }

  /// The wait status once the program ended; -1 (after SIGKILL) when it did not end within the bound.
  int AwaitEnd() {
    for (int waited = 0; waited < kEndBoundMs; waited += 20) {
      int status = 0;
      if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_ended = true;
        return status;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }

 private:
  // Whether the setting `added` ("NAME=value", or "NAME" to leave it unset) names the variable of `entry`.
  static bool Names(const std::string& added, const std::string& entry) {
    const std::string name = added.substr(0, added.find('='));
    return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
  }

  fs::path m_root;
  std::vector<std::string> m_env;
  std::string m_program;
  std::vector<std::string> m_args;
  pid_t m_pid = -1;
  bool m_ended = false;
};

std::string Describe(int status) {
  if (status == -1) return "did not end";
  if (WIFEXITED(status)) return "exit " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return std::string("killed by ") + strsignal(WTERMSIG(status));
  return "status " + std::to_string(status);
}

const std::vector<std::string> kHeadless = {"ENGINE_VIDEO=none", "ENGINE_AUDIO=null"};

bool ProgramBuilt() { return fs::exists(fs::absolute("../gamedir") / "vngame"); }

/// Whether another start of the program with the same game folder and key table plays (the one before it
/// let go of the game's lock), and then closes.
bool NextStartPlays(const fs::path& root) {
  Program next(root, kHeadless);
  fs::remove(next.DataFolder() / "info.txt");  // the one before wrote it
  if (!next.Start() || !next.AwaitPlaying()) return false;
  next.Signal(SIGTERM);
  const int status = next.AwaitEnd();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}


// A process as the system lists it: its number and its start time, which a later process under the same
// number does not share.
struct ProcessId {
  pid_t pid;
  unsigned long long started;
};

// The state letter, parent and start time in /proc/<pid>/stat; false when there is no such process.
bool ReadStat(pid_t pid, char* state, pid_t* parent, unsigned long long* started) {
  // Read with plain calls: a process that ends meanwhile fails the read, which a stream would throw for.
  char buffer[1024];
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const ssize_t got = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (got <= 0) return false;
  const std::string stat(buffer, static_cast<size_t>(got));
  const size_t name = stat.rfind(')');  // the command's name may hold anything
  if (name == std::string::npos) return false;
  std::istringstream fields(stat.substr(name + 1));
  std::string skip;
  fields >> *state >> *parent;
  for (int field = 5; field < 22; ++field) fields >> skip;  // up to the start time, the 22nd
  fields >> *started;
  return !fields.fail();
}

/// The processes whose parent is `parent`.
std::vector<ProcessId> ChildrenOf(pid_t parent) {
  std::vector<ProcessId> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
    char state = 0;
    pid_t itsParent = 0;
    unsigned long long started = 0;
    if (pid > 0 && ReadStat(pid, &state, &itsParent, &started) && itsParent == parent)
      children.push_back({pid, started});
  }
  closedir(proc);
  return children;
}

/// Whether `process` has ended (a zombie has: it waits only to be reaped by whichever process took it).
bool Ended(const ProcessId& process) {
  char state = 0;
  pid_t parent = 0;
  unsigned long long started = 0;
  return !ReadStat(process.pid, &state, &parent, &started) || started != process.started || state == 'Z' ||
         state == 'X';
}

/// The top-level windows of the server, as xwininfo lists them (names in UTF-8).
std::string WindowsOn(const XServer& server) {
  const std::string command = "env LC_ALL=C.UTF-8 " + server.DisplayVariable() + " xwininfo -root -tree 2>/dev/null";
  std::string listing;
  if (FILE* out = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t got; (got = fread(buffer, 1, sizeof buffer, out)) > 0;) listing.append(buffer, got);
    pclose(out);
  }
  return listing;
}

/// The names below `folder` (its sub-folders' too), one a line.
std::string NamesBelow(const fs::path& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
    names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  std::string listing;
  for (const std::string& name : names) listing += name + "\n";
  return listing;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// Two copies of one game on one data folder, the second started in another session: with a runtime folder
// of its own, or with none (a shell from su, ssh or cron), so the game's locks there do not meet; and
// whatever stands under the lock file's name in the folder (which copies of older builds lock). The copy
// that plays keeps the folder: the second ends at once, as a second start in one session does, before it
// touches the folder. The first's save in flight is not tidied away as a crash's leftover, the run log
// holds the first's run alone, and what stood under the lock file's name is left as it was.
TEST(ProgramProcess, ASecondCopyOnTheSameDataFolderFromAnotherSessionEndsAtOnceAndLeavesTheFolderAlone) {
  if (!ProgramBuilt()) GTEST_SKIP() << "the program is not built";
  const struct {
    const char* name;
    std::vector<std::string> runtime;
    // Makes what stands under the lock file's name; `outside` is a folder out of the data folder.
    void (*plant)(const fs::path& lock, const fs::path& outside);
  } cases[] = {
      {"a runtime folder of its own", {}, nullptr},
      {"no runtime folder", {"XDG_RUNTIME_DIR"}, nullptr},
      {"a FIFO at the lock file's name", {}, [](const fs::path& lock, const fs::path&) {
         ASSERT_EQ(mkfifo(lock.c_str(), 0600), 0);
       }},
      {"a folder at the lock file's name", {}, [](const fs::path& lock, const fs::path&) {
         fs::create_directory(lock);
       }},
      {"a link to a file outside at the lock file's name", {}, [](const fs::path& lock, const fs::path& outside) {
         std::ofstream(outside / "a file") << "not the game's";
         fs::create_symlink(outside / "a file", lock);
       }},
      {"a dangling link at the lock file's name", {}, [](const fs::path& lock, const fs::path& outside) {
         fs::create_symlink(outside / "nothing", lock);
       }},
  };
  const std::string alreadyRunning = platform::SjisToUtf8("このゲームはすでに起動しています");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    enginetest::TempFolder root;
    Program first(root.Path() / "first", kHeadless);
    const fs::path lock = first.DataFolder() / ".lock";
    if (c.plant != nullptr) {
      fs::create_directories(first.DataFolder());
      c.plant(lock, root.Path());
      if (HasFatalFailure()) return;
    }
    // The file this build makes where nothing stood.
    const fs::file_type planted = c.plant != nullptr ? fs::symlink_status(lock).type() : fs::file_type::regular;
    ASSERT_TRUE(first.Start());
    if (!first.AwaitPlaying()) {
      ADD_FAILURE() << "the game never played\n" << first.Errors();
      continue;
    }
    const fs::path inFlight = first.DataFolder() / "save" / "save01.sav.tmp";
    fs::create_directories(inFlight.parent_path());
    std::ofstream(inFlight, std::ios::binary) << "the first copy's save, half written";
    const std::string names = NamesBelow(first.DataFolder());

    std::vector<std::string> env = kHeadless;
    env.push_back("XDG_DATA_HOME=" + (root.Path() / "first" / "data").string());
    env.insert(env.end(), c.runtime.begin(), c.runtime.end());
    Program second(root.Path() / "second", env);
    ASSERT_EQ(second.DataFolder(), first.DataFolder());
    ASSERT_TRUE(second.Start());
    int status = second.AwaitEnd();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n" << second.Errors();
    EXPECT_NE(second.Errors().find(alreadyRunning), std::string::npos) << second.Errors();
    EXPECT_TRUE(fs::exists(inFlight)) << "the second copy removed the first's save in flight";
    EXPECT_EQ(NamesBelow(first.DataFolder()), names);

    EXPECT_TRUE(first.Signal(SIGTERM));
    status = first.AwaitEnd();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n" << first.Errors();
    EXPECT_TRUE(fs::exists(first.DataFolder() / "save" / "read.sav"));
    const std::string log = ReadFileBytes(first.DataFolder() / "log.txt");
    EXPECT_EQ(Count(log, "### -"), 1u) << "runs in the log";
    EXPECT_EQ(Count(log, " ---------end of process "), 1u) << "runs ended in the log";
    EXPECT_EQ(fs::symlink_status(lock).type(), planted) << "what stood there was changed";
  }
}

// A tool that signals the program and then its group (timeout, a session manager), Ctrl+C pressed twice, a
// terminal closed under the game: each closes it as its window's close button does, and the settings and
// read marks are written. A signal after that save may end the process at once; before it, none may.
TEST(ProgramProcess, CloseSignalsTogetherOrFromAClosedTerminalLeaveTheExitSaveWritten) {
  if (!ProgramBuilt()) GTEST_SKIP() << "the program is not built";
  const struct {
    const char* name;
    std::vector<int> signals;
  } cases[] = {{"two SIGTERMs 2 ms apart", {SIGTERM, SIGTERM}},
               {"SIGINT twice", {SIGINT, SIGINT}},
               {"SIGHUP", {SIGHUP}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    enginetest::TempFolder root;
    Program program(root.Path(), kHeadless);
    ASSERT_TRUE(program.Start());
    if (!program.AwaitPlaying()) {
      ADD_FAILURE() << "the game never played\n" << program.Errors();
      continue;
    }
    for (size_t i = 0; i < c.signals.size(); ++i) {
      if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      EXPECT_TRUE(program.Signal(c.signals[i]));
    }
    const int status = program.AwaitEnd();
    EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == 0) ||
                (WIFSIGNALED(status) && WTERMSIG(status) == c.signals.back()))
        << Describe(status) << "\n" << program.Errors();
    EXPECT_TRUE(fs::exists(program.DataFolder() / "save" / "cfg.sav")) << Describe(status);
    EXPECT_TRUE(fs::exists(program.DataFolder() / "save" / "read.sav")) << Describe(status);
  }
}

// Whatever stands under the run log's name, the start goes on and a close request ends it: a FIFO nobody
// reads is never waited on, a link to a device that never ends is never read, and a log far larger than
// its ten runs is read from its end and cut down to it. The first two are left as they are, with logging off
// for the run and the player told why.
TEST(ProgramProcess, ARunLogThatIsNotAFileOrFarTooLargeNeitherHoldsNorFloodsTheStart) {
  if (!ProgramBuilt()) GTEST_SKIP() << "the program is not built";
  using VuskGameSDK4th::Base::Auxiliary::CDebugWindow;
  const struct {
    const char* name;
    void (*make)(const fs::path& log);
    bool isFile;
  } cases[] = {
      {"a FIFO", [](const fs::path& log) { ASSERT_EQ(mkfifo(log.c_str(), 0644), 0); }, false},
      {"a link to /dev/zero", [](const fs::path& log) { fs::create_symlink("/dev/zero", log); }, false},
      {"300 MB without a run", [](const fs::path& log) {
         std::ofstream(log, std::ios::binary) << "";
         fs::resize_file(log, 300u << 20);  // a hole: quick to make, read as zeros
         std::ofstream(log, std::ios::binary | std::ios::app) << "\r\nthe old log's last line\r\n";
       }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    enginetest::TempFolder root;
    Program program(root.Path(), kHeadless);
    const fs::path log = program.DataFolder() / "log.txt";
    fs::create_directories(program.DataFolder());
    c.make(log);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(program.Start());
    if (!program.AwaitPlaying()) {
      ADD_FAILURE() << "the game never played\n" << program.Errors();
      continue;
    }
    EXPECT_TRUE(program.Signal(SIGTERM));
    const int status = program.AwaitEnd();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n" << program.Errors();
    EXPECT_TRUE(fs::exists(program.DataFolder() / "save" / "cfg.sav"));
    if (c.isFile) {
      const std::string content = ReadFileBytes(log);
      EXPECT_LE(content.size(), CDebugWindow::kMaxRunLogBytes + CDebugWindow::kMaxRunLogBytes);
      EXPECT_EQ(content.rfind("the old log's last line\r\n### ", 0), 0u) << content.substr(0, 200);
      EXPECT_NE(content.find(" ---------end of process "), std::string::npos);
    } else {
      EXPECT_FALSE(fs::is_regular_file(log)) << "left as it was";
      EXPECT_NE(program.Errors().find("log.txt"), std::string::npos) << program.Errors();
    }
  }
}

// A sound device that does not open (here a driver that is not there, as with no sound server) leaves the
// game playing without sound, and the run log says so once, with the system's reason.
TEST(ProgramProcess, ASoundDeviceThatDoesNotOpenIsToldInTheRunLogOnce) {
  if (!ProgramBuilt()) GTEST_SKIP() << "the program is not built";
  enginetest::TempFolder root;
  Program program(root.Path(), {"ENGINE_VIDEO=none", "SDL_AUDIODRIVER=no-such-driver"});
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.AwaitPlaying()) << "the game never played\n" << program.Errors();
  EXPECT_TRUE(program.Signal(SIGTERM));
  const int status = program.AwaitEnd();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n" << program.Errors();
  const std::string log = ReadFileBytes(program.DataFolder() / "log.txt");
  EXPECT_EQ(Count(log, "The sound device could not be opened"), 1u) << log;
  // SDL's reason names the driver it did not find.
  EXPECT_EQ(Count(log, "no-such-driver"), 1u) << log;
}

// A display that is named but does not answer, or none named at all: the start says so and ends with a
// failure instead of playing on in memory, seen by nobody.
TEST(ProgramProcess, WithoutADisplayThatAnswersTheStartEndsWithAClearError) {
  if (!ProgramBuilt()) GTEST_SKIP() << "the program is not built";
  const struct {
    const char* name;
    std::vector<std::string> env;
    const char* said;
  } cases[] = {
      {"a display that names no server", {"ENGINE_AUDIO=null", "DISPLAY=:987"}, "DISPLAY=:987"},
      {"no display named", {"ENGINE_AUDIO=null"}, "WAYLAND_DISPLAY"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    enginetest::TempFolder root;
    Program program(root.Path(), c.env);
    ASSERT_TRUE(program.Start());
    const int status = program.AwaitEnd();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0) << Describe(status) << "\n" << program.Errors();
    EXPECT_NE(program.Errors().find(c.said), std::string::npos) << program.Errors();
    EXPECT_NE(program.Errors().find("ENGINE_VIDEO=none"), std::string::npos) << "how to run without a window";
    EXPECT_FALSE(fs::exists(program.DataFolder() / "save" / "cfg.sav")) << "the game never played";
  }
}

// The X server the game plays on ends, as it does when the desktop session ends: during the close that the
// session's SIGTERM started (the server goes 0 to 40 ms after it), or while the game plays; on a server that
// answered only after the game had asked for it (the game started with the session, the server late), and
// with SDL drawing through OpenGL as the environment may ask. Each time the game closes by itself, writes its
// settings and read marks, and lets go of its lock, so the next start plays. Xlib's own answer to a broken
// connection is exit() inside whatever the game was doing: no exit save while it played, and during the close
// a hang in the window lock that kept every later start out. A late server made the game draw through
// OpenGL, whose library then met the dead connection: it faulted, or its end at the process's exit waited for
// good for the connection's lock that the broken call had left held.
TEST(ProgramProcess, AnXServerEndingDuringTheCloseOrWhilePlayingLeavesTheExitSaveWrittenAndTheNextStartPlays) {
  if (!ProgramBuilt()) GTEST_SKIP() << "the program is not built";
  if (!HaveXvfb()) GTEST_SKIP() << "needs Xvfb";
  const struct {
    const char* name;
    bool serverAfterTheGame;
    bool openGl;
    bool closeFirst;
    int serverEndsAfterMs;
    bool serverEndsAsOpenGlStarts = false;
  } cases[] = {{"the server ends with the close request", false, false, true, 0},
               {"the server ends 10 ms into the close", false, false, true, 10},
               {"the server ends 20 ms into the close", false, false, true, 20},
               {"the server ends 40 ms into the close", false, false, true, 40},
               {"the server ends while the game plays", false, false, false, 200},
               {"a server started after the game ends while it plays", true, false, false, 200},
               {"a server started after the game ends 10 ms into the close", true, false, true, 10},
               {"on OpenGL, the server ends while the game plays", false, true, false, 200},
               {"on OpenGL, the server ends 10 ms into the close", false, true, true, 10},
               {"on OpenGL, the server ends as its driver starts", false, true, false, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    enginetest::TempFolder root;
    XServer server;
    // A number is picked in advance only for a game started before its server; elsewhere the server starts
    // first, and Start moves to another number where someone else's server took the one it picked.
    if (c.serverAfterTheGame) {
      server.PickDisplay();
    } else {
      ASSERT_TRUE(server.Start()) << "Xvfb did not start";
    }
    std::vector<std::string> env = {"ENGINE_AUDIO=null", server.DisplayVariable()};
    const std::string checker = platform::testing::ThreadCheckerOptionsForALostDisplay(root.Path().string());
    if (!checker.empty()) env.push_back("TSAN_OPTIONS=" + checker);
    // The environment's word overrides the engine's choice of SDL's plain window surface.
    if (c.openGl) env.push_back("SDL_FRAMEBUFFER_ACCELERATION=1");
    Program program(root.Path(), env);
    ASSERT_TRUE(program.Start());
    if (c.serverAfterTheGame) {
      ASSERT_TRUE(server.StartAfterAClientTried()) << "the game never tried the display, or Xvfb did not start";
    }
    if (!program.AwaitPlaying()) {
      ADD_FAILURE() << "the game never played\n" << program.Errors();
      continue;
    }
    if (c.serverEndsAsOpenGlStarts) {
      // The OpenGL library loads its driver as SDL makes the first frame's renderer, and then asks the server
      // for what the renderer needs: the server goes right then. (A system whose driver has another name goes
      // on after the bound, into the frames.)
      platform::testing::WaitFor([&] { return program.Maps("_dri.so"); }, 20000);
    } else {
      // Into the frames (the display device is made just before the first).
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    // The engine's settings of SDL hold for every start of its video, the tries of a display that did not
    // answer yet included: frames go to the window as they are, not through OpenGL.
    if (!c.openGl) {
      EXPECT_FALSE(program.Maps("libGLX")) << "the window surface is drawn through OpenGL";
    }
    if (c.closeFirst) {
      EXPECT_TRUE(program.Signal(SIGTERM));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.serverEndsAfterMs));
    server.End();
    const int status = program.AwaitEnd();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n" << program.Errors();
    EXPECT_TRUE(fs::exists(program.DataFolder() / "save" / "cfg.sav")) << Describe(status);
    EXPECT_TRUE(fs::exists(program.DataFolder() / "save" / "read.sav")) << Describe(status);
    // The program's own end ran whole: the run log's last line is written at its very end.
    EXPECT_NE(ReadFileBytes(program.DataFolder() / "log.txt").find(" ---------end of process "), std::string::npos);
    if (status == -1) continue;  // still running until the program object goes: the next start cannot play
    EXPECT_TRUE(NextStartPlays(root.Path()));
  }
}

// An exit save that cannot be written is told in a box, which waits for the player; at the end of a
// desktop session nobody answers it. The session's next SIGTERM ends the process then, as it would once the
// save was written, instead of being taken as a close request that nothing reads any more.
TEST(ProgramProcess, ASecondCloseSignalEndsTheProcessWhileTheFailedExitSavesBoxWaits) {
  if (!ProgramBuilt()) GTEST_SKIP() << "the program is not built";
  if (!HaveXvfb()) GTEST_SKIP() << "needs Xvfb";
  if (std::system("command -v setpriv >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs setpriv";
  enginetest::TempFolder root;
  XServer server;
  // Without the core fonts SDL's own box cannot open, and SDL shows its box through the desktop's dialog
  // program.
  server.LeaveOutCoreFonts();
  ASSERT_TRUE(server.Start()) << "Xvfb did not start";
  // SDL shows its boxes through the desktop's dialog program: here one that waits for its answer for as long
  // as the program that asked lives, as a box nobody answers does. It says it is up (a file) once it runs:
  // the program's child is then no longer the program's copy between its fork and its exec, which holds
  // what the program holds. The system ends it with its parent (its parent-death signal, kept through
  // exec); a parent gone before the signal was set shows in the parent process id, which is then another's.
  // Never a check of the parent's number: a number is reused.
  const fs::path bin = root.Path() / "bin";
  const fs::path shown = root.Path() / "box shown";
  fs::create_directories(bin);
  std::ofstream(bin / "zenity") << "#!/bin/sh\n"
                                   ": > '" << shown.string() << "'\n"
                                   "exec setpriv --pdeathsig KILL -- /bin/sh -c "
                                   "'[ \"$PPID\" = \"$1\" ] || exit 1; exec sleep infinity' box $PPID\n";
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  Program program(root.Path(), {"ENGINE_AUDIO=null", server.DisplayVariable(),
                                "PATH=" + bin.string() + ":" + (path ? path : "/usr/bin:/bin")});
  // A folder under the settings file's name: the start moves it aside as a damaged file (which tells that
  // the settings were read), and one put there again makes the exit save fail.
  const fs::path settings = program.DataFolder() / "save" / "cfg.sav";
  fs::create_directories(settings / "in the way");
  ASSERT_TRUE(program.Start());
  ASSERT_TRUE(program.AwaitPlaying()) << program.Errors();
  for (int waited = 0; waited < kStartBoundMs && fs::exists(settings); waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_FALSE(fs::exists(settings)) << "the start did not move the folder aside";
  fs::create_directories(settings / "in the way");
  EXPECT_TRUE(program.Signal(SIGTERM));
  // The program's standard error is UTF-8.
  const std::string warning = platform::SjisToUtf8("設定と既読の記録を保存できませんでした");
  bool told = false;
  for (int waited = 0; waited < kEndBoundMs && !told; waited += 20) {
    told = program.Errors().find(warning) != std::string::npos;
    if (!told) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(told) << program.Errors();
  // The session's next SIGTERM comes while the box waits.
  for (int waited = 0; waited < kEndBoundMs && !fs::exists(shown); waited += 20)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(shown)) << "no box was shown\n" << program.Errors();
  EXPECT_TRUE(program.Signal(SIGTERM));
  const int status = program.AwaitEnd();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << Describe(status) << "\n" << program.Errors();
  if (status != -1) {
    EXPECT_TRUE(NextStartPlays(root.Path())) << "the box left something holding the game's lock";
  }
}

// With no desktop dialog program, SDL shows a box on X in a child it forks, which draws the box with the
// server's core fonts and never execs: a copy of the game that lives until the box is answered. A game killed
// while such a box is up (a start script that does not compile: the script error's box) takes the box along,
// and the child never held the game's locks (the data folder's claim, the game's mutexes): the next start
// plays. Before, the box stayed on the screen with nobody to read its answer, and every start was refused
// until someone answered it.
TEST(ProgramProcess, AGameKilledWhileItsMessageBoxIsUpTakesTheBoxAlongAndTheNextStartPlays) {
  if (!ProgramBuilt()) GTEST_SKIP() << "the program is not built";
  if (!HaveXvfb()) GTEST_SKIP() << "needs Xvfb";
  if (std::system("command -v xwininfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "needs xwininfo";
  enginetest::TempFolder root;
  XServer server;
  server.UseFontPath(std::string(GAME_TESTDATA_DIR) + "/box_font");
  ASSERT_TRUE(server.Start()) << "Xvfb did not start";
  // The game folder with a start script that does not compile, started as a script tool starts it.
  const fs::path game = root.Path() / "game";
  fs::create_directories(game);
  for (const auto& entry : fs::directory_iterator(fs::absolute("../gamedir")))
    gamefolder::Mirror(entry.path(), game / entry.path().filename());
  fs::create_directories(game / "pg");
  fs::remove(game / "pg" / "title.txt");  // a link to the built folder's file, if it has one
  std::ofstream(game / "pg" / "title.txt", std::ios::binary) << "function scene() {\n  local x = ;\n}\n";
  // A PATH with no dialog program on it.
  const fs::path bin = root.Path() / "bin";
  fs::create_directories(bin);
  Program program(root.Path(), {"ENGINE_AUDIO=null", server.DisplayVariable(), "PATH=" + bin.string()});
  program.RunFrom(game, {"SCRIPT_TOOL_EXECUTE"});
  ASSERT_TRUE(program.Start());
  const std::string title = platform::SjisToUtf8("スクリプトのエラー");
  std::vector<ProcessId> children;
  const bool shown = platform::testing::WaitFor(
      [&] {
        children = ChildrenOf(program.Pid());
        return !children.empty() && WindowsOn(server).find(title) != std::string::npos;
      },
      kStartBoundMs);
  ASSERT_TRUE(shown) << "no box came up\n" << program.Errors() << WindowsOn(server);

  EXPECT_TRUE(program.Signal(SIGKILL));
  const int status = program.AwaitEnd();
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << Describe(status);
  const bool childrenEnded = platform::testing::WaitFor(
      [&] { return std::all_of(children.begin(), children.end(), Ended); }, kEndBoundMs);
  EXPECT_TRUE(childrenEnded) << "the box's child outlived the game";
  EXPECT_TRUE(platform::testing::WaitFor([&] { return WindowsOn(server).find(title) == std::string::npos; },
                                         kEndBoundMs))
      << "the box stayed on the screen\n" << WindowsOn(server);
  EXPECT_TRUE(NextStartPlays(root.Path())) << "something of the killed game still holds its locks";
  // A child left over (before the mend) is ended here, not left to the machine.
  for (const ProcessId& child : children)
    if (!Ended(child)) kill(child.pid, SIGKILL);
}


// A close signal while one of the game's boxes waits for its answer (the close question; a start script's
// failure; a warning at the start, before the window, which the desktop's dialog program shows where SDL's
// own box cannot open) is taken as it is with no box up: the box goes at once and the game closes with
// everything its exit writes (the settings, the read marks, the run log's last line), nobody having
// answered. Before, the
// signal waited behind the box, and the system's SIGKILL that follows a shutdown's SIGTERM lost the run's
// settings and read marks.
TEST(ProgramProcess, ACloseSignalWhileABoxWaitsTakesTheBoxAwayAndTheGameClosesWithItsExitSave) {
  if (!ProgramBuilt()) GTEST_SKIP() << "the program is not built";
  if (!HaveXvfb()) GTEST_SKIP() << "needs Xvfb";
  if (std::system("command -v xwininfo >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "needs xwininfo and xdotool";
  enum Box { kCloseQuestion, kStartWarning, kScriptFailure };
  const struct {
    const char* name;
    Box box;  // the close question is asked by the window's Alt+F4; the start's warning by a FIFO at the run log
    bool dialogProgram;  // no core fonts: the box is shown by the dialog program
    int signal;
  } cases[] = {{"the close question, SIGTERM", kCloseQuestion, false, SIGTERM},
               {"the close question, SIGHUP", kCloseQuestion, false, SIGHUP},
               {"the close question in the dialog program, SIGTERM", kCloseQuestion, true, SIGTERM},
               {"the start's warning in the dialog program, SIGTERM", kStartWarning, true, SIGTERM},
               {"a start script's failure, SIGTERM", kScriptFailure, false, SIGTERM}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
#if defined(__SANITIZE_THREAD__)
    // The thread checker runs a signal's handler when the thread it came to next passes through the checker;
    // at the start nothing but the waiting thread takes signals, and it waits for the dialog program in a call
    // the checker does not count as blocking: the handler would run only once the box is answered.
    if (c.box == kStartWarning) continue;
#endif
    enginetest::TempFolder root;
    XServer server;
    if (c.dialogProgram)
      server.LeaveOutCoreFonts();
    else
      server.UseFontPath(std::string(GAME_TESTDATA_DIR) + "/box_font");
    ASSERT_TRUE(server.Start()) << "Xvfb did not start";
    // A PATH with no dialog program (SDL's own box, a forked copy of the game), or with one that says it is
    // up (a file) and waits for an answer that never comes.
    const fs::path bin = root.Path() / "bin", dialogShown = root.Path() / "box shown";
    fs::create_directories(bin);
    if (c.dialogProgram) {
      std::ofstream(bin / "zenity") << "#!/bin/sh\n: > '" << dialogShown.string() << "'\nexec sleep infinity\n";
      fs::permissions(bin / "zenity", fs::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    const std::string rest = c.dialogProgram ? std::string(":") + (path ? path : "/usr/bin:/bin") : "";
    Program program(root.Path(), {"ENGINE_AUDIO=null", server.DisplayVariable(), "PATH=" + bin.string() + rest});
    if (c.box == kScriptFailure) {
      const fs::path game = root.Path() / "game";
      fs::create_directories(game);
      for (const auto& entry : fs::directory_iterator(fs::absolute("../gamedir")))
        gamefolder::Mirror(entry.path(), game / entry.path().filename());
      fs::create_directories(game / "pg");
      fs::remove(game / "pg" / "title.txt");
      std::ofstream(game / "pg" / "title.txt", std::ios::binary) << "function scene() {\n  local x = ;\n}\n";
      program.RunFrom(game, {"SCRIPT_TOOL_EXECUTE"});
    }
    if (c.box == kStartWarning) {  // the run's log is off (the warning), its last line not looked for
      fs::create_directories(program.DataFolder());
      ASSERT_EQ(mkfifo((program.DataFolder() / "log.txt").c_str(), 0600), 0);
    }
    ASSERT_TRUE(program.Start());
    const std::string title = platform::SjisToUtf8(c.box == kScriptFailure ? "スクリプトのエラー" : "終了確認");
    // The key goes to the game's window (on this server, with no window manager, the game's own Alt+F4),
    // asked again until the question shows: a key sent while the window is being made is lost.
    const std::string askToClose = "env " + server.DisplayVariable() + " sh -c 'for w in $(timeout 10 xdotool "
                                   "search --onlyvisible --pid " + std::to_string(program.Pid()) +
                                   " 2>/dev/null); do timeout 10 xdotool windowfocus --sync $w key --window $w "
                                   "alt+F4; done' >/dev/null 2>&1";
    std::vector<ProcessId> children;
    int asked = 0;
    const bool shown = platform::testing::WaitFor(
        [&] {
          children = ChildrenOf(program.Pid());
          if (!children.empty() &&
              (c.dialogProgram ? fs::exists(dialogShown) : WindowsOn(server).find(title) != std::string::npos))
            return true;
          if (c.box == kCloseQuestion && program.AwaitPlaying() && ++asked % 50 == 1)
            std::system(askToClose.c_str());
          return false;
        },
        kStartBoundMs);
    ASSERT_TRUE(shown) << "no box came up\n" << program.Errors() << WindowsOn(server)
                       << (c.box == kStartWarning ? "" : ReadFileBytes(program.DataFolder() / "log.txt"));

    EXPECT_TRUE(program.Signal(c.signal));
    const int status = program.AwaitEnd();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << Describe(status) << "\n" << program.Errors();
    EXPECT_TRUE(std::all_of(children.begin(), children.end(), Ended)) << "the box's child outlived the game";
    if (status == -1)  // left to the machine otherwise (before the mend: a copy of the game with the box)
      for (const ProcessId& child : children)
        if (!Ended(child)) kill(child.pid, SIGKILL);
    EXPECT_TRUE(platform::testing::WaitFor([&] { return WindowsOn(server).find(title) == std::string::npos; },
                                           kEndBoundMs))
        << "the box stayed on the screen\n" << WindowsOn(server);
    EXPECT_TRUE(fs::exists(program.DataFolder() / "save" / "cfg.sav")) << Describe(status);
    EXPECT_TRUE(fs::exists(program.DataFolder() / "save" / "read.sav")) << Describe(status);
    if (c.box == kStartWarning) continue;
    std::string log = ReadFileBytes(program.DataFolder() / "log.txt");
    log.erase(log.find_last_not_of("\r\n ") + 1);
    const size_t lastLine = log.rfind('\n');
    EXPECT_NE(log.find(" ---------end of process ", lastLine == std::string::npos ? 0 : lastLine),
              std::string::npos)
        << "the run log's last line is not its end\n" << log.substr(log.size() > 600 ? log.size() - 600 : 0);
  }
}

}  // namespace
