// A display server that goes away under the SDL display: what other threads ask of the display never waits
// for the server, the display's own thread closes, a box it asks for is answered with the reason, and the
// guard refuses the calls that could leave it through the wrong frame.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <gnu/lib-names.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/close_signal.h"
#include "platform/log_file.h"
#include "platform/d3d8.h"
#include "platform/sdl/lost_display.h"
#include "platform/sdl/sdl_backend.h"
#include "platform/sdl/sdl_internal.h"
#include "platform/testing/test_process.h"
#include "platform/testing/x_server.h"
#include "platform/win_debug.h"
#include "platform/win_process.h"
#include "platform/win_sync.h"
#include "platform/win_sysinfo.h"
#include "platform/win_thread.h"
#include "platform/win_time.h"
#include "platform/win_user.h"

namespace {

using platform::testing::HelperReceive;
using platform::testing::HelperSend;

HANDLE g_windowShown = CreateEventA(nullptr, TRUE, FALSE, nullptr);

// The display thread: a window, and the message loop until the platform asks to close for a lost display;
// then a box, which nobody can see any more, and the window's end.
unsigned DisplayThread(void*) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "LostDisplayTest";
  RegisterClassExA(&wc);
  HWND hwnd = CreateWindowExA(0, "LostDisplayTest", "lost", WS_POPUP | WS_VISIBLE, 10, 10, 64, 48, nullptr, nullptr,
                              nullptr, nullptr);
  if (!hwnd) return 1;
  SetEvent(g_windowShown);
  while (platform::TakeCloseSignal() != platform::kDisplayLost) {
    MSG msg;
    while (PeekMessageA(&msg, hwnd, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    Sleep(5);
  }
  MessageBoxA(hwnd, "q", "t", MB_OK);
  DestroyWindow(hwnd);
  HelperSend("closed");
  return 0;
}

// What any thread may ask of the display: its modes (through Direct3D), the desktop's width and the device's
// name.
std::string Ask() {
  std::string answer;
  if (IDirect3D8* d3d = Direct3DCreate8(D3D_SDK_VERSION)) {
    answer += std::to_string(d3d->GetAdapterModeCount(D3DADAPTER_DEFAULT)) + " modes, ";
    d3d->Release();
  }
  DISPLAY_DEVICEA device{};
  device.cb = sizeof device;
  EnumDisplayDevicesA(nullptr, 0, &device, 0);
  return answer + std::to_string(GetSystemMetrics(SM_CXSCREEN)) + " wide, on " + device.DeviceString;
}

// Helper process on the X server `display`: the display thread as above; each "ask" from the test is
// answered by a thread of its own.
int AskWhileTheServerGoes(const std::string& display) {
  unsetenv("ENGINE_VIDEO");
  unsetenv("SDL_VIDEODRIVER");
  setenv("DISPLAY", display.c_str(), 1);
  platform::SetNoticeWriter(&platform::testing::HelperSendNotice);
  HANDLE thread = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, &DisplayThread, nullptr, 0, nullptr));
  if (!thread || WaitForSingleObject(g_windowShown, 60000) != WAIT_OBJECT_0) return 2;
  HelperSend("shown");
  std::string line;
  while (HelperReceive(&line) && line == "ask") std::thread([] { HelperSend("answered " + Ask()); }).detach();
  if (WaitForSingleObject(thread, INFINITE) != WAIT_OBJECT_0) return 3;
  HelperSend("done");
  return 0;
}
[[maybe_unused]] const bool g_askHelper =
    platform::testing::RunHelperIfRequested("ask-while-the-server-goes", &AskWhileTheServerGoes);

// The X server stops answering, then ends, as at the end of a desktop session. Another thread's questions
// are answered all along from what the display thread read when video started: one that waited for the
// server would also hold the display thread, which takes the same lock on every window call. After the
// loss the display thread closes its window, a box it asks for is taken as not shown because the display
// went away, and questions are still answered.
TEST(LostDisplay, OtherThreadsNeverWaitForTheServerAndTheDisplayThreadClosesWhenItGoes) {
  if (!platform::testing::HaveXvfb()) GTEST_SKIP() << "needs Xvfb";
  platform::testing::XServer server;
  ASSERT_TRUE(server.Start()) << "Xvfb did not start";
  // The helper's options for the thread checker, where it runs (read by the helper at its start only).
  struct Folder {
    std::string path = "/tmp/lost-display-XXXXXX";
    Folder() { mkdtemp(path.data()); }
    ~Folder() { std::filesystem::remove_all(path); }
  } folder;
  const char* ownOptions = std::getenv("TSAN_OPTIONS");
  const std::string options = ownOptions ? ownOptions : "";
  const std::string checker = platform::testing::ThreadCheckerOptionsForALostDisplay(folder.path);
  if (!checker.empty()) setenv("TSAN_OPTIONS", checker.c_str(), 1);
  platform::testing::HelperProcess helper("ask-while-the-server-goes", server.Name());
  if (!checker.empty()) setenv("TSAN_OPTIONS", options.c_str(), 1);
  ASSERT_TRUE(helper.Started());
  std::string line;
  ASSERT_TRUE(helper.Receive(&line, 60000)) << "no window";
  ASSERT_EQ(line, "shown");
  std::string answered;

  server.Freeze();
  ASSERT_TRUE(helper.Send("ask"));
  // The bound only turns a wait for the stopped server into a failure.
  EXPECT_TRUE(helper.Receive(&answered, 20000)) << "a question waited for the stopped server";
  EXPECT_EQ(answered.rfind("answered ", 0), 0u) << answered;
  EXPECT_NE(answered.find(" modes, 1024 wide, on x11"), std::string::npos) << answered;

  server.End();
  std::string notices;
  bool closed = false;
  while (!closed && helper.Receive(&line, 60000)) {
    closed = line == "closed";
    if (line.rfind("notice ", 0) == 0) notices += line + "\n";
  }
  ASSERT_TRUE(closed) << "the display thread never closed\n" << notices;
  EXPECT_NE(notices.find("could not be shown (the display went away)"), std::string::npos) << notices;
  ASSERT_TRUE(helper.Send("ask"));
  EXPECT_TRUE(helper.Receive(&answered, 60000) && answered.rfind("answered ", 0) == 0) << answered;
  helper.Send("end");
  EXPECT_TRUE(helper.Receive(&line, 60000) && line == "done") << line;
  EXPECT_EQ(helper.Wait(), 0);
}

// A display that lets every client connect and then goes away: a relay on the display `name` to the server
// `to` that hangs up each connection once the server's answer to the connection's setup and `answers` more
// messages have gone through.
class HangingUpRelay {
 public:
  HangingUpRelay(const std::string& name, const std::string& to, int answers) : m_answers(answers) {
    m_listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address;
    const socklen_t length = platform::testing::AbstractDisplayAddress(name, &address);
    if (bind(m_listener, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(m_listener, 8) != 0)
      return;
    m_thread = std::thread([this, to] { Serve(to); });
  }
  ~HangingUpRelay() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (std::thread& relay : m_relays) relay.join();
    close(m_listener);
  }
  bool Listening() const { return m_thread.joinable(); }

 private:
  // Each connection on a thread of its own: a client may open a second one before the first has gone.
  void Serve(const std::string& to) {
    while (!m_stop) {
      pollfd p{m_listener, POLLIN, 0};
      if (poll(&p, 1, 50) != 1) continue;
      const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      m_relays.emplace_back([this, client, to] {
        const int server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address;
        const socklen_t length = platform::testing::AbstractDisplayAddress(to, &address);
        if (connect(server, reinterpret_cast<const sockaddr*>(&address), length) == 0) Relay(client, server);
        close(server);
        close(client);
      });
    }
  }

  // Both ways until the server has said as much as the relay lets through.
  void Relay(int client, int server) {
    std::vector<unsigned char> said;  // what the server sent, not yet counted as whole messages
    int messages = -1;                // messages after the setup's answer, which comes first
    while (!m_stop) {
      pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
      if (poll(p, 2, 50) <= 0) continue;
      unsigned char buffer[4096];
      if (p[0].revents) {
        const ssize_t n = read(client, buffer, sizeof buffer);
        if (n <= 0 || write(server, buffer, static_cast<size_t>(n)) != n) return;
      }
      if (p[1].revents) {
        const ssize_t n = read(server, buffer, sizeof buffer);
        if (n <= 0) return;
        said.insert(said.end(), buffer, buffer + n);
        // Whole messages only: the setup's answer (8 bytes and its length in words at 6), then replies and
        // generic events (32 bytes and their length in words at 4), errors and the other events (32 bytes).
        size_t whole = 0;
        while (messages < m_answers) {
          const size_t at = whole;
          size_t size = 0;
          if (messages < 0 && said.size() - at >= 8)
            size = 8 + 4 * static_cast<size_t>(said[at + 6] | said[at + 7] << 8);
          if (messages >= 0 && said.size() - at >= 32) {
            const bool lengthened = said[at] == 1 || (said[at] & 0x7f) == 35;  // a reply, a generic event
            const uint32_t words = said[at + 4] | said[at + 5] << 8 | said[at + 6] << 16 | uint32_t{said[at + 7]} << 24;
            size = 32 + (lengthened ? 4 * size_t{words} : 0);
          }
          if (size == 0 || said.size() - at < size) break;
          whole += size;
          ++messages;
        }
        if (write(client, said.data(), whole) != static_cast<ssize_t>(whole)) return;
        said.erase(said.begin(), said.begin() + static_cast<std::ptrdiff_t>(whole));
        if (messages == m_answers) return;
      }
    }
  }

  int m_answers;
  int m_listener = -1;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  std::vector<std::thread> m_relays;  // made by m_thread, joined once it has ended
};

// Helper process: opens the SDL display on `display` and says what became of it.
int OpenThroughTheRelay(const std::string& display) {
  unsetenv("SDL_VIDEODRIVER");
  setenv("DISPLAY", display.c_str(), 1);
  bool failedForGood = false;
  std::string problem;
  auto opened = platform::sdl::OpenDisplay(&failedForGood, &problem);
  HelperSend(std::string(opened ? "opened" : "refused") + " " + problem);
  return 0;
}
[[maybe_unused]] const bool g_openHelper =
    platform::testing::RunHelperIfRequested("open-through-the-relay", &OpenThroughTheRelay);

// The server goes away while SDL's video starts: the start stops at once and says so, instead of asking a
// display that is gone again for its whole patience and then giving the reason SDL had last.
TEST(LostDisplay, AServerThatGoesWhileVideoStartsIsNotAskedAgain) {
  if (!platform::testing::HaveXvfb()) GTEST_SKIP() << "needs Xvfb";
  platform::testing::XServer server, relayName;
  ASSERT_TRUE(server.Start()) << "Xvfb did not start";
  relayName.PickDisplay();
  for (int answers : {0, 2, 8, 16, 32}) {
    SCOPED_TRACE(answers);
    HangingUpRelay relay(relayName.Name(), server.Name(), answers);
    ASSERT_TRUE(relay.Listening());
    platform::testing::HelperProcess helper("open-through-the-relay", relayName.Name());
    std::string line;
    EXPECT_TRUE(helper.Receive(&line, 60000));
    EXPECT_EQ(line, "refused the display " + relayName.DisplayVariable() + " went away");
    EXPECT_EQ(helper.Wait(), 0);
  }
}

// Helper process: opens the SDL display on the display named first in `argument` with the SDL video driver
// named second, and says what became of it and how many times SDL's video was started for it.
int OpenWithANamedDriver(const std::string& argument) {
  const size_t space = argument.find(' ');
  setenv("DISPLAY", argument.substr(0, space).c_str(), 1);
  setenv("SDL_VIDEODRIVER", argument.substr(space + 1).c_str(), 1);
  std::atomic<int> starts{0};
  platform::sdl::SetVideoStartHookForTesting([&starts] { ++starts; });
  bool failedForGood = false;
  std::string problem;
  auto opened = platform::sdl::OpenDisplay(&failedForGood, &problem);
  platform::sdl::SetVideoStartHookForTesting({});
  HelperSend(std::string(opened ? "opened" : "refused") + " " + problem + (starts == 1 ? " (one start)" : ""));
  return 0;
}
[[maybe_unused]] const bool g_namedDriverHelper =
    platform::testing::RunHelperIfRequested("open-with-a-named-driver", &OpenWithANamedDriver);

// SDL's X11 driver named for a display whose server does not answer yet (it starts as the last client of
// the one before left): the display is asked again as it is with no driver named, and opens. A named driver
// that SDL does not have fails at its first start.
TEST(LostDisplay, ANamedX11DriverAsksALateServerAgainAndADriverThatCannotStartIsNotAsked) {
  if (!platform::testing::HaveXvfb()) GTEST_SKIP() << "needs Xvfb";
  platform::testing::XServer server;
  server.PickDisplay();
  std::string line;
  {
    platform::testing::HelperProcess helper("open-with-a-named-driver", server.Name() + " x11");
    ASSERT_TRUE(server.StartAfterAClientTried()) << "the display was never tried, or Xvfb did not start";
    EXPECT_TRUE(helper.Receive(&line, 60000));
    EXPECT_EQ(line, "opened ");
    EXPECT_EQ(helper.Wait(), 0);
  }
  platform::testing::HelperProcess helper("open-with-a-named-driver", server.Name() + " no-such-driver");
  EXPECT_TRUE(helper.Receive(&line, 60000));
  EXPECT_EQ(line, "refused SDL_VIDEODRIVER=no-such-driver: no-such-driver not available (one start)");
  EXPECT_EQ(helper.Wait(), 0);
}

int Nothing() { return 0; }
int NothingGuarded() { return platform::sdl::GuardedDisplayCall(&Nothing); }

// A broken connection is left through the innermost guard: a guarded call inside another would return into
// the outer SDL call, still running, with a dead connection. And only the thread that started video may make
// them: Xlib would hold any other one for good once the display is lost. Either is a fault of the backend,
// and the program aborts at once instead of half-working.
TEST(LostDisplay, AGuardedCallInsideAnotherOrOffTheVideoThreadAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(platform::sdl::GuardedDisplayCall(&NothingGuarded), "made inside another");
  EXPECT_DEATH(
      {
        platform::sdl::SetVideoThread(true);
        std::thread([] { platform::sdl::GuardedDisplayCall(&Nothing); }).join();
      },
      "off the thread that runs its video");
}

// Faults met in a guarded call, as a library meets them: a read a few bytes past a null pointer (how the
// OpenGL driver meets the dead connection's missing answers), the same inside the C library, and a read of a
// page that is not mapped, far from null.
volatile uintptr_t g_nearNull = 9;
int ReadNearNull() { return *reinterpret_cast<volatile const char*>(g_nearNull); }
int CopyInTheCLibrary() {
  // The C library's own copy, not one the compiler or a checker puts in its place.
  static const auto copy = reinterpret_cast<void* (*)(void*, const void*, size_t)>(
      dlsym(dlopen(LIBC_SO, RTLD_LAZY | RTLD_NOLOAD), "memcpy"));
  char to[16];
  copy(to, reinterpret_cast<const void*>(g_nearNull + 7), sizeof to);
  return to[0];
}
int ReadAnUnmappedPage() {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  void* at = mmap(nullptr, page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  munmap(at, page);
  return *static_cast<volatile const char*>(at);
}
// The C library's own entry `name`, not one a checker puts in its place.
template <typename F>
F FromTheCLibrary(const char* name) {
  return reinterpret_cast<F>(dlsym(dlopen(LIBC_SO, RTLD_LAZY | RTLD_NOLOAD), name));
}
// The dynamic loader meets a name a few bytes past null while it holds its own lock.
int OpenANameNearNull() {
  static const auto openLibrary = FromTheCLibrary<void* (*)(const char*, int)>("dlopen");
  return openLibrary(reinterpret_cast<const char*>(g_nearNull), RTLD_NOW) != nullptr;
}
// A call to an address in no loaded object, made by the loader while it holds its lock.
int ListObjectsThroughACallbackNearNull() {
  using Callback = int (*)(dl_phdr_info*, size_t, void*);
  static const auto list = FromTheCLibrary<int (*)(Callback, void*)>("dl_iterate_phdr");
  return list(reinterpret_cast<Callback>(g_nearNull), nullptr);
}
// The kernel's early notice of a damaged memory page (a SIGBUS that nothing faults again for), as the kernel
// sends it: to this thread, with the code it gives.
int NoticeADamagedPage() {
  siginfo_t info{};
  info.si_signo = SIGBUS;
  info.si_code = BUS_MCEERR_AO;
  info.si_addr = &info;
  info.si_addr_lsb = 12;
  return static_cast<int>(syscall(SYS_rt_tgsigqueueinfo, getpid(), gettid(), SIGBUS, &info));
}

// A fault handler the program had before the display's: it says whether the system's rules for it held when
// it ran (its mask held SIGUSR1, SA_RESETHAND gave the default action back) and ends the process.
void HandlerBefore(int, siginfo_t*, void*) {
  sigset_t held;
  pthread_sigmask(SIG_BLOCK, nullptr, &held);
  struct sigaction now {};
  sigaction(SIGSEGV, nullptr, &now);
  const char* line = sigismember(&held, SIGUSR1) == 1 && now.sa_handler == SIG_DFL ? "before: by its rules\n"
                                                                                    : "before: not by its rules\n";
  if (write(STDOUT_FILENO, line, std::strlen(line)) < 0) _exit(4);
  _exit(3);
}

// Helper process on the X server named first in `argument`, the kind of fault second, the file for its
// standard error third: it makes a window, says "shown", and at "fault" makes a guarded call that meets that
// fault; then it says what the call returned and the platform's notices (which the game writes in the run
// log). Kind "wait" then closes as a close that never finishes would: it waits for ever. At "ping" it says
// "alive". Its faults go to the default action unless it has a handler of its own ("before"), whatever a
// checker the test runs under put there; it leaves no core.
int FaultOnTheDisplay(const std::string& argument) {
  std::istringstream words(argument);
  std::string display, kind, stderrPath;
  words >> display >> kind >> stderrPath;
  const rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);
  struct sigaction before {};
  sigemptyset(&before.sa_mask);
  if (kind == "before") {
    before.sa_sigaction = &HandlerBefore;
    before.sa_flags = SA_SIGINFO | SA_RESETHAND;
    sigaddset(&before.sa_mask, SIGUSR1);
  } else {
    before.sa_handler = SIG_DFL;
  }
  sigaction(SIGSEGV, &before, nullptr);
  sigaction(SIGBUS, &before, nullptr);
  const int errors = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (errors < 0 || dup2(errors, STDERR_FILENO) < 0) return 2;
  // The run log beside it, kept as the game's log keeps it.
  const std::string log = std::filesystem::path(stderrPath).replace_filename("log.txt").string();
  if (!platform::KeepLogForLastLines(platform::HostPathToEngine(log))) return 2;
  unsetenv("ENGINE_VIDEO");
  unsetenv("SDL_VIDEODRIVER");
  setenv("DISPLAY", display.c_str(), 1);
  platform::SetNoticeWriter(&platform::testing::HelperSendNotice);
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "FaultOnTheDisplay";
  RegisterClassExA(&wc);
  if (!CreateWindowExA(0, "FaultOnTheDisplay", "fault", WS_POPUP | WS_VISIBLE, 10, 10, 64, 48, nullptr, nullptr,
                       nullptr, nullptr))
    return 2;
  HelperSend("shown");
  std::string line;
  if (!HelperReceive(&line)) return 2;
  if (line == "ping") {
    HelperSend("alive");
    return 0;
  }
  int (*fault)() = kind == "libc"       ? &CopyInTheCLibrary
                   : kind == "unmapped" ? &ReadAnUnmappedPage
                   : kind == "loader"   ? &OpenANameNearNull
                   : kind == "noobject" ? &ListObjectsThroughACallbackNearNull
                   : kind == "damaged"  ? &NoticeADamagedPage
                                        : &ReadNearNull;
  HelperSend("returned " + std::to_string(platform::sdl::GuardedDisplayCall(fault)));
  if (kind == "wait")
    for (;;) pause();
  return 0;
}
[[maybe_unused]] const bool g_faultHelper =
    platform::testing::RunHelperIfRequested("fault-on-the-display", &FaultOnTheDisplay);

// Only a fault of the dead connection is taken for the display's loss: one met a few bytes past null, by a
// library other than the C library and the dynamic loader, in a guarded call, once the server has hung up; it
// is told on standard error and in the run log with what faulted. A SIGSEGV or SIGBUS another process sends
// ends the process at once, as it would without the handler, and so does one the kernel sends that nothing
// faults again for (its notice of a damaged page); a fault inside the C library or the loader (whose locks the
// jump out could leave held), at an instruction in no loaded object, far from null, or with the server still
// there crashes as it would have; and a handler the program had before gets the fault by its own rules. Once
// the display is lost, the process ends by itself even when its close never finishes, with a status that is
// not 0.
TEST(LostDisplay, OnlyANearNullFaultOutsideTheCLibraryOnTheHungUpConnectionIsTakenForTheLoss) {
  if (!platform::testing::HaveXvfb()) GTEST_SKIP() << "needs Xvfb";
  const std::string theLoss = "platform: SIGSEGV at 0x9, instruction in the program+0x";
  struct Case {
    const char* name;
    const char* kind;  // the helper's fault (see FaultOnTheDisplay), or "none"
    int sent;          // the signal sent to the helper instead, or 0
    bool hangUp;       // the server ends before the fault
    int signal;        // the signal that ends the helper, or 0 when it exits
    int code;          // when it exits: its status, or -1 for any status but 0
    const char* says;  // a line it says then
  } cases[] = {
      {"a SIGSEGV sent", "none", SIGSEGV, false, SIGSEGV, 0, nullptr},
      {"a SIGBUS sent", "none", SIGBUS, false, SIGBUS, 0, nullptr},
      {"a SIGBUS that does not come again", "damaged", 0, false, SIGBUS, 0, nullptr},
      {"a fault in the C library, hung up", "libc", 0, true, SIGSEGV, 0, nullptr},
      {"a fault in the dynamic loader, hung up", "loader", 0, true, SIGSEGV, 0, nullptr},
      {"an instruction in no object, hung up", "noobject", 0, true, SIGSEGV, 0, nullptr},
      {"a fault far from null, hung up", "unmapped", 0, true, SIGSEGV, 0, nullptr},
      {"a fault near null, the server alive", "near", 0, false, SIGSEGV, 0, nullptr},
      {"a fault near null, a handler before", "before", 0, false, 0, 3, "before: by its rules"},
      {"a fault near null outside the C library, hung up", "near", 0, true, 0, 0, "returned -1"},
      {"the same, and a close that never ends", "wait", 0, true, 0, -1,
       "stderr platform: the game did not finish closing within 10 s of the display's loss"},
  };
  struct Folder {
    std::string path = "/tmp/lost-display-XXXXXX";
    Folder() { mkdtemp(path.data()); }
    ~Folder() { std::filesystem::remove_all(path); }
  } folder;
  const std::string stderrPath = folder.path + "/stderr";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::XServer server;
    ASSERT_TRUE(server.Start()) << "Xvfb did not start";
    platform::testing::HelperProcess helper("fault-on-the-display",
                                            server.Name() + " " + c.kind + " " + stderrPath);
    std::string line;
    ASSERT_TRUE(helper.Receive(&line, 60000) && line == "shown") << line;
    if (c.sent) {
      helper.Signal(c.sent);
      helper.Send("ping");
    } else {
      if (c.hangUp) server.End();
      helper.Send("fault");
    }
    std::string said;
    while (helper.Receive(&line, 60000)) said += line + "\n";
    // Said and done, or still running a minute after its last line: a helper that hangs ends by SIGKILL here
    // (one that has ended keeps its status).
    helper.Signal(SIGKILL);
    const int status = helper.WaitForStatus();
    std::ifstream errors(stderrPath);
    while (std::getline(errors, line))
      if (line.rfind("platform:", 0) == 0) said += "stderr " + line + "\n";
    // A close that never ends may hold the run log's writer: the deadline's line reaches the log without it.
    std::ifstream logFile(folder.path + "/log.txt", std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(logFile)), std::istreambuf_iterator<char>());
    EXPECT_EQ(log.find("platform: the game did not finish closing within 10 s of the display's loss; it ends "
                       "now\r\n") != std::string::npos,
              std::string(c.kind) == "wait")
        << log;
    if (c.signal) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << "status " << status << "\n" << said;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && (c.code < 0 ? WEXITSTATUS(status) != 0 : WEXITSTATUS(status) == c.code))
          << "status " << status << "\n" << said;
      EXPECT_NE(said.find(c.says), std::string::npos) << said;
    }
    // The loss's own line, on standard error and in the run log, names the library of the instruction and
    // its offset there: here, the test program.
    const bool lost = c.signal == 0 && c.hangUp;
    EXPECT_EQ(said.find("stderr " + theLoss) != std::string::npos, lost) << said;
    EXPECT_EQ(said.find("notice " + theLoss) != std::string::npos, lost) << said;
  }
}

// Helper process: the deadline's thread cannot be made (every new thread asks for a stack larger than the
// address space) when the process starts watching for the display's loss; the helper says what its standard
// error got (the file named by `argument`) and the platform's notices.
int StartWithoutADeadline(const std::string& argument) {
  const int errors = open(argument.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (errors < 0 || dup2(errors, STDERR_FILENO) < 0) return 2;
  platform::SetNoticeWriter(&platform::testing::HelperSendNotice);
  pthread_attr_t huge;
  pthread_attr_init(&huge);
  if (pthread_attr_setstacksize(&huge, size_t{1} << 50) != 0 || pthread_setattr_default_np(&huge) != 0) return 2;
  platform::sdl::WatchForLostDisplay();
  std::ifstream said(argument);
  for (std::string line; std::getline(said, line);) HelperSend("stderr " + line);
  return 0;
}
[[maybe_unused]] const bool g_noDeadlineHelper =
    platform::testing::RunHelperIfRequested("start-without-a-deadline", &StartWithoutADeadline);

// A deadline that cannot start leaves a close after the display's loss without its bound: that is told once,
// on standard error and in the run log, where it was silent.
TEST(LostDisplay, ADeadlineThatCannotStartIsTold) {
  struct Folder {
    std::string path = "/tmp/lost-display-XXXXXX";
    Folder() { mkdtemp(path.data()); }
    ~Folder() { std::filesystem::remove_all(path); }
  } folder;
  platform::testing::HelperProcess helper("start-without-a-deadline", folder.path + "/stderr");
  std::string said, line;
  while (helper.Receive(&line, 60000)) said += line + "\n";
  EXPECT_EQ(helper.Wait(), 0) << said;
  const std::string told = "platform: the deadline for closing after the display's loss could not start (";
  EXPECT_NE(said.find("stderr " + told), std::string::npos) << said;
  EXPECT_NE(said.find("notice " + told), std::string::npos) << said;
}

#if defined(__x86_64__)
// A read at an address outside the canonical range: a general-protection fault.
volatile uintptr_t g_nonCanonical = uintptr_t{1} << 63;

// Helper process: a child of its own, traced, watches for the display's loss as the game does (the test
// program holds Xlib, so the fault handler goes in) and then meets a general-protection fault; the helper
// says the code and the instruction of each SIGSEGV the child got, and how the child ended.
int TraceAGeneralProtectionFault(const std::string&) {
  const pid_t child = fork();
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(2);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(SIGSEGV, &byDefault, nullptr);
    raise(SIGSTOP);
    platform::sdl::WatchForLostDisplay();
    return *reinterpret_cast<volatile const char*>(g_nonCanonical);
  }
  std::string said;
  int status = 0;
  while (waitpid(child, &status, 0) == child && WIFSTOPPED(status)) {
    int pass = WSTOPSIG(status);
    if (pass == SIGSTOP) {
      pass = 0;
    } else if (pass == SIGSEGV) {
      siginfo_t info{};
      user_regs_struct registers{};
      ptrace(PTRACE_GETSIGINFO, child, nullptr, &info);
      ptrace(PTRACE_GETREGS, child, nullptr, &registers);
      said += "SIGSEGV " + std::to_string(info.si_code) + " at " + std::to_string(registers.rip) + ", ";
    }
    ptrace(PTRACE_CONT, child, nullptr, reinterpret_cast<void*>(static_cast<uintptr_t>(pass)));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) {
    HelperSend("untraceable");
  } else {
    HelperSend(said + (WIFSIGNALED(status) ? "ended by " + std::to_string(WTERMSIG(status)) : "exited"));
  }
  return 0;
}
[[maybe_unused]] const bool g_traceHelper =
    platform::testing::RunHelperIfRequested("trace-a-general-protection-fault", &TraceAGeneralProtectionFault);

// A general-protection fault comes with SI_KERNEL and meets its instruction again: the handler gives the
// default action back and returns, and the process ends by the fault at its instruction (where a core shows
// it), not by a SIGSEGV sent anew from inside the handler.
TEST(LostDisplay, AGeneralProtectionFaultEndsTheProcessAtItsInstruction) {
  platform::testing::HelperProcess helper("trace-a-general-protection-fault", "");
  std::string line;
  ASSERT_TRUE(helper.Receive(&line, 60000));
  EXPECT_EQ(helper.Wait(), 0);
  if (line == "untraceable") GTEST_SKIP() << "processes cannot be traced here";
  // The fault, then the same instruction's fault again, which ends the process.
  const std::string first = line.substr(0, line.find(", ") + 2);
  EXPECT_EQ(first.rfind("SIGSEGV " + std::to_string(SI_KERNEL) + " at ", 0), 0u) << line;
  EXPECT_EQ(line, first + first + "ended by " + std::to_string(SIGSEGV));
}
#endif

}  // namespace
