#include "platform/sdl/lost_display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <dlfcn.h>
#include <gnu/lib-names.h>
#include <link.h>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/close_signal.h"
#include "platform/log_file.h"
#include "platform/sdl/sdl_api.h"
#include "platform/win_debug.h"

namespace platform::sdl {
namespace {

std::atomic<bool> g_lost{false};
// The process that installed the handler: a child SDL forks (a message box of its own) meets its own broken
// connection and ends alone.
std::atomic<pid_t> g_watcher{0};
// The thread that started SDL's video, while it runs.
std::atomic<std::thread::id> g_videoThread{};
// The socket of video's connection to the server, once a window is made on it; -1 when there is none.
std::atomic<int> g_connection{-1};
// What handled faults before the handler below, for every fault that is not the display's.
struct sigaction g_faultBefore[2];

void SayOnStderr(const char* text) {
  size_t left = std::strlen(text);
  while (left > 0) {
    const ssize_t written = write(STDERR_FILENO, text, left);
    if (written <= 0) return;
    text += written;
    left -= static_cast<size_t>(written);
  }
}

[[noreturn]] void Fault(const char* text) {
  SayOnStderr(text);
  std::abort();
}

// The close after a loss has this long to end the process. Nothing in it waits for the display any more: it
// writes the exit save, the system data and the run log's last line, local files that take well under a
// second, and its longest bounded waits (a sound's fade, a file's lock) are a few seconds at most. A close
// that has not ended by then is held for good by a lock that a thread left through its guard still holds,
// and it would keep the data folder's claim and hold every later start off. Ten seconds is well past every
// close that ends, short enough that a player who starts the game again finds it gone, and well inside the
// time a desktop session waits for its programs before it kills them.
constexpr int kCloseAfterALossSeconds = 10;
constexpr const char kCloseOverstayed[] =
    "platform: the game did not finish closing within 10 s of the display's loss; it ends now\n";
constexpr const char kCloseOverstayedInTheLog[] =
    "platform: the game did not finish closing within 10 s of the display's loss; it ends now";
constexpr int kCloseOverstayedStatus = 1;
static_assert(kCloseAfterALossSeconds == 10, "kCloseOverstayed names the bound");

// Posted once, at the loss (sem_post may be called from a signal handler and takes no lock).
sem_t g_lossNoticed;

// The deadline's thread, made before anything can be lost: after a loss a thread could not be made any more
// (making one takes the dynamic loader's locks, which the thread that jumped may hold). It ends the process
// with the standard error's line and its status, through calls that take no lock; a close that ends in time
// ends the process, and this thread with it, first.
void* EndTheProcessIfTheCloseOverstays(void*) {
  while (sem_wait(&g_lossNoticed) != 0) {
  }
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  until.tv_sec += kCloseAfterALossSeconds;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
  }
  SayOnStderr(kCloseOverstayed);
  // The run log's own lock may be what holds the close: the line goes in through the descriptor kept for
  // such lines, with one write.
  platform::AppendToKeptLog(kCloseOverstayedInTheLog);
  _exit(kCloseOverstayedStatus);
}

void StartTheDeadline() {
  int error = sem_init(&g_lossNoticed, 0, 0) != 0 ? errno : 0;
  if (error == 0) {
    // Every signal held on that thread (it inherits the mask it is made with): the program's own go elsewhere.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    error = pthread_create(&thread, &attributes, &EndTheProcessIfTheCloseOverstays, nullptr);
    pthread_attr_destroy(&attributes);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
  }
  if (error == 0) return;
  // The game plays on without it; a close after a loss that never ends is then not ended by the game.
  const std::string line =
      std::string("platform: the deadline for closing after the display's loss could not start (") +
      std::strerror(error) + "); a close held for good after a loss would not end";
  SayOnStderr((line + "\n").c_str());
  platform::WriteNotice(line.c_str());
}

void Lose() {
  if (!g_lost.exchange(true)) {
    SayOnStderr("platform: the connection to the display broke; the game closes\n");
    platform::RequestCloseForLostDisplay();
    sem_post(&g_lossNoticed);
  }
}

// Xlib's fatal I/O error handler, called on the thread whose call met the broken connection. It must not
// return: Xlib would end the process (exit() in the caller's locks), or, where the program may keep it from
// that, go back to SDL, which may then wait for an event forever.
int OnBrokenConnection(Display* /*display*/) {
  if (getpid() != g_watcher.load(std::memory_order_relaxed)) _exit(1);
  Lose();
  if (sigjmp_buf* guard = lost_display_detail::ActiveGuard()) siglongjmp(*guard, 1);
  // A call outside every guard (the backend makes none): nothing can be unwound from here, and returning would
  // end the process inside the caller's locks. It ends at once instead, and its locks go with it.
  SayOnStderr("platform: the display broke outside a guarded call; the game ends without its exit save\n");
  _exit(1);
}

/// True when the server has closed video's connection.
bool ServerHungUp() {
  const int connection = g_connection.load(std::memory_order_relaxed);
  if (connection < 0) return false;
  pollfd p{connection, POLLRDHUP, 0};
  return poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// The shared objects in the process as dl_iterate_phdr lists them (the program's own is named ""), with
// where their segments lie: what the fault handler may read to name the library of an instruction, as it may
// call nothing that lists them itself.
constexpr size_t kMaxObjects = 512;
constexpr size_t kNameSize = 240;
struct LoadedObject {
  uintptr_t start;  // the lowest and highest address of its loaded segments
  uintptr_t end;
  uintptr_t base;  // what its addresses are relative to (its load bias)
  char name[kNameSize];
};
struct ObjectTable {
  size_t count = 0;
  LoadedObject objects[kMaxObjects];
};
// Two tables: a new list is made in the one the handler does not read, then published.
ObjectTable g_tables[2];
std::atomic<const ObjectTable*> g_objects{nullptr};
std::mutex g_objectsMutex;

// Where an object lies, found once when the handler is installed; both 0 while unknown.
struct Segments {
  uintptr_t start = 0;
  uintptr_t end = 0;
  bool Hold(uintptr_t address) const { return start <= address && address < end; }
};
// The C library's and the dynamic loader's: each has its own locks (the heap's, the list of loaded objects'),
// its own copy and string functions and its own allocator, and a fault in either may leave a lock held.
Segments g_libc;
Segments g_loader;
uintptr_t g_pageSize = 4096;

// The fault taken for the loss, for the lines written after the jump.
struct TakenFault {
  int number;
  uintptr_t address;
  uintptr_t instruction;
  bool named;  // the handler's line named the instruction's library
};
TakenFault g_taken{};
std::atomic<bool> g_faultTaken{false};

void ListObjects(ObjectTable* table) {
  table->count = 0;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto* into = static_cast<ObjectTable*>(data);
        if (into->count == kMaxObjects) return 1;
        LoadedObject& object = into->objects[into->count];
        object.start = UINTPTR_MAX;
        object.end = 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& segment = info->dlpi_phdr[i];
          if (segment.p_type != PT_LOAD) continue;
          object.start = std::min<uintptr_t>(object.start, info->dlpi_addr + segment.p_vaddr);
          object.end = std::max<uintptr_t>(object.end, info->dlpi_addr + segment.p_vaddr + segment.p_memsz);
        }
        if (object.start >= object.end) return 0;
        object.base = info->dlpi_addr;
        std::snprintf(object.name, sizeof object.name, "%s", info->dlpi_name ? info->dlpi_name : "");
        ++into->count;
        return 0;
      },
      table);
}

const LoadedObject* FindObject(const ObjectTable& table, uintptr_t address) {
  for (size_t i = 0; i < table.count; ++i)
    if (table.objects[i].start <= address && address < table.objects[i].end) return &table.objects[i];
  return nullptr;
}

/// Lists the objects loaded now for the handler (libraries come in late: SDL's video brings Xlib, a window the
/// OpenGL stack).
void TakeNoteOfObjects() {
  std::lock_guard<std::mutex> lock(g_objectsMutex);
  ObjectTable* next = g_objects.load(std::memory_order_relaxed) == &g_tables[0] ? &g_tables[1] : &g_tables[0];
  ListObjects(next);
  g_objects.store(next, std::memory_order_release);
}

/// Where the loaded object `soname` lies, from its dynamic section, which lies inside it.
Segments FindLoaded(const ObjectTable& table, const char* soname) {
  Segments found;
  void* handle = dlopen(soname, RTLD_LAZY | RTLD_NOLOAD);
  if (!handle) return found;
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map) {
    if (const LoadedObject* object = FindObject(table, reinterpret_cast<uintptr_t>(map->l_ld))) {
      found.start = object->start;
      found.end = object->end;
    }
  }
  dlclose(handle);
  return found;
}

/// True when `instruction` lies in a loaded object. Only the calls of the signal-safe kind are made.
bool InALoadedObject(uintptr_t instruction) {
#ifdef DLFO_EH_SEGMENT_TYPE
  // The loader's own answer, which takes no lock and knows the objects loaded since the last note.
  dl_find_object found;
  return _dl_find_object(reinterpret_cast<void*>(instruction), &found) == 0;
#else
  const ObjectTable* table = g_objects.load(std::memory_order_acquire);
  return table && FindObject(*table, instruction) != nullptr;
#endif
}

// Text built without allocating and without the C library's formatting, for the fault handler.
struct Line {
  char text[512];
  size_t size = 0;
  Line& operator<<(const char* part) {
    while (*part && size + 1 < sizeof text) text[size++] = *part++;
    text[size] = '\0';
    return *this;
  }
  Line& Hex(uintptr_t value) {
    char digits[2 + 2 * sizeof value + 1] = "0x";
    char reversed[2 * sizeof value];
    int count = 0;
    do {
      reversed[count++] = "0123456789abcdef"[value & 0xf];
      value >>= 4;
    } while (value != 0);
    for (int i = 0; i < count; ++i) digits[2 + i] = reversed[count - 1 - i];
    digits[2 + count] = '\0';
    return *this << digits;
  }
};

/// "SIGSEGV at 0x9, instruction in /usr/lib/x.so+0x1a2b", or with the instruction's address where no object
/// of `table` holds it.
void DescribeFault(Line& line, const TakenFault& fault, const ObjectTable* table, bool* named) {
  line << (fault.number == SIGBUS ? "SIGBUS" : "SIGSEGV") << " at ";
  line.Hex(fault.address) << ", instruction ";
  const LoadedObject* object = table ? FindObject(*table, fault.instruction) : nullptr;
  *named = object != nullptr;
  if (object) {
    line << "in " << (object->name[0] ? object->name : "the program") << "+";
    line.Hex(fault.instruction - object->base);
  } else {
    line << "at ";
    line.Hex(fault.instruction);
  }
}

/// The address of the instruction that faulted, or 0 where this machine's context is not known here.
uintptr_t FaultingInstruction(void* context) {
  [[maybe_unused]] const auto* state = static_cast<const ucontext_t*>(context);
  if (!state) return 0;
#if defined(__x86_64__)
  return static_cast<uintptr_t>(state->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<uintptr_t>(state->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(state->uc_mcontext.pc);
#else
  return 0;
#endif
}

// The faults the handler exists for: a library that reads what the dead connection never answered finds a
// null pointer, and reads a few bytes past it. Only such a fault is taken for the loss: one the process met
// (a signal sent by another process is none), at an address of the first page, which nothing maps, by an
// instruction of a loaded object other than the C library and the dynamic loader (a fault there may leave
// their locks held, and the thread that jumped out would wait for them for ever; and an instruction in no
// object is a jump to nowhere, not a library reading), inside a guarded call of the process that watches,
// once the server has hung up.
bool TakenForTheLoss(int number, const siginfo_t* info, void* context) {
  if (!lost_display_detail::ActiveGuard() || getpid() != g_watcher.load(std::memory_order_relaxed)) return false;
  if (!info || info->si_code <= 0) return false;
  const bool unmapped = number == SIGSEGV ? info->si_code == SEGV_MAPERR : info->si_code == BUS_ADRERR;
  if (!unmapped || reinterpret_cast<uintptr_t>(info->si_addr) >= g_pageSize) return false;
  const uintptr_t instruction = FaultingInstruction(context);
  if (instruction == 0 || g_libc.end == 0 || g_loader.end == 0) return false;
  if (g_libc.Hold(instruction) || g_loader.Hold(instruction) || !InALoadedObject(instruction)) return false;
  return ServerHungUp();
}

// How a SIGSEGV or SIGBUS came: sent (by another process, or raised), met by an instruction that meets it
// again when it runs again, or sent once by the kernel for no instruction (its early notice of a damaged
// memory page, say).
enum class Origin { kSent, kMetAgain, kOnce };

Origin OriginOf(int number, const siginfo_t* info) {
  if (!info || info->si_code <= 0) return Origin::kSent;
  const int code = info->si_code;
  if (number == SIGSEGV) {
    if (code == SEGV_MAPERR || code == SEGV_ACCERR) return Origin::kMetAgain;
    // A general-protection fault (x86: an address outside the canonical range, an aligned operand that is
    // not) has no code of its own: the kernel gives SI_KERNEL, and the instruction meets it again.
    if (code == SI_KERNEL) return Origin::kMetAgain;
#ifdef SEGV_BNDERR
    if (code == SEGV_BNDERR) return Origin::kMetAgain;
#endif
#ifdef SEGV_PKUERR
    if (code == SEGV_PKUERR) return Origin::kMetAgain;
#endif
#ifdef SEGV_MTESERR
    if (code == SEGV_MTESERR) return Origin::kMetAgain;
#endif
  } else {
    if (code == BUS_ADRALN || code == BUS_ADRERR || code == BUS_OBJERR) return Origin::kMetAgain;
#ifdef BUS_MCEERR_AR
    // A damaged page the instruction read: the page stays damaged, and the read meets it again.
    if (code == BUS_MCEERR_AR) return Origin::kMetAgain;
#endif
  }
  return Origin::kOnce;
}

/// Ends the process by the signal's default action: a crash, its status the signal, with a core where the
/// system keeps one.
void EndByDefault(int number, Origin origin) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(number, &action, nullptr);
  // The instruction that faulted runs again on return and meets the fault again.
  if (origin == Origin::kMetAgain) return;
  // Any other does not come again: it is sent anew, with the handler's hold on it let go.
  sigset_t signal;
  sigemptyset(&signal);
  sigaddset(&signal, number);
  pthread_sigmask(SIG_UNBLOCK, &signal, nullptr);
  raise(number);
  _exit(128 + number);
}

/// Hands the signal to what handled it before, as the system would have: a handler by its own flags and
/// mask, or the default action.
void PassOn(int number, siginfo_t* info, void* context) {
  const Origin origin = OriginOf(number, info);
  const struct sigaction& before = g_faultBefore[number == SIGBUS];
  if (before.sa_handler == SIG_IGN && origin == Origin::kSent) return;
  // What the kernel sends is not ignored here: a fault the process meets never is (the system ends the
  // process then), and which of its other codes it lets a program ignore is not known here.
  if (before.sa_handler == SIG_DFL || before.sa_handler == SIG_IGN) return EndByDefault(number, origin);
  if ((before.sa_flags & SA_RESETHAND) != 0) {
    struct sigaction reset {};
    reset.sa_handler = SIG_DFL;
    sigemptyset(&reset.sa_mask);
    sigaction(number, &reset, nullptr);
  }
  // This handler holds the signal; that one holds its own mask too, and the signal unless it asked otherwise.
  // The return from this handler gives the interrupted code its mask back.
  pthread_sigmask(SIG_BLOCK, &before.sa_mask, nullptr);
  if ((before.sa_flags & SA_NODEFER) != 0) {
    sigset_t signal;
    sigemptyset(&signal);
    sigaddset(&signal, number);
    pthread_sigmask(SIG_UNBLOCK, &signal, nullptr);
  }
  if ((before.sa_flags & SA_SIGINFO) != 0)
    before.sa_sigaction(number, info, context);
  else
    before.sa_handler(number);
}

// SIGSEGV and SIGBUS: a fault of the dead connection (TakenForTheLoss) is the display's loss, left through the
// guard as Xlib's report of the loss is, and told on standard error with what faulted (the run log's line is
// written after the jump). Any other fault, and any such signal sent, goes where it went before.
void OnFault(int number, siginfo_t* info, void* context) {
  if (!TakenForTheLoss(number, info, context)) return PassOn(number, info, context);
  g_taken = {number, reinterpret_cast<uintptr_t>(info->si_addr), FaultingInstruction(context), false};
  Line line;
  line << "platform: ";
  DescribeFault(line, g_taken, g_objects.load(std::memory_order_acquire), &g_taken.named);
  line << ", on the display's broken connection: taken for its loss\n";
  SayOnStderr(line.text);
  g_faultTaken.store(true, std::memory_order_relaxed);
  Lose();
  // The jump does not give back the signal mask, which holds this signal while its handler runs.
  sigset_t fault;
  sigemptyset(&fault);
  sigaddset(&fault, number);
  pthread_sigmask(SIG_UNBLOCK, &fault, nullptr);
  siglongjmp(*lost_display_detail::ActiveGuard(), 1);
}

void HandleFaults() {
  {
    auto table = std::make_unique<ObjectTable>();
    ListObjects(table.get());
    g_libc = FindLoaded(*table, LIBC_SO);
    g_loader = FindLoaded(*table, LD_SO);
  }
  if (const long page = sysconf(_SC_PAGESIZE); page > 0) g_pageSize = static_cast<uintptr_t>(page);
  struct sigaction action {};
  action.sa_sigaction = &OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGSEGV, &action, &g_faultBefore[0]);
  sigaction(SIGBUS, &action, &g_faultBefore[1]);
}

// The last of the program's exit handlers (see EndHandlerFirst below). After a lost display the shared
// libraries' destructors are left out: what the program writes is in its files already, and what standard
// I/O still holds is flushed here.
void EndWithoutTheLibrariesAfterALostDisplay(int status, void* /*unused*/) {
  if (!g_lost.load(std::memory_order_relaxed) || getpid() != g_watcher.load(std::memory_order_relaxed)) return;
  std::fflush(nullptr);
  _exit(status);
}

// Exit handlers run in the reverse order of their registration, the destructors of static objects among them
// in the reverse order of their construction. The program's objects are made in the order of their
// initialisation priority, which the linker sorts, and those of one priority in the order of the link. This
// one is made at 101, the earliest priority a program may give, and no other object of the program has it
// (the allocator's, which comes next, has 102): so its handler is registered before any other static object
// of the program is made, and runs after the program's whole end (lost_display.h says what runs after it).
struct EndHandlerFirst {
  EndHandlerFirst() { on_exit(&EndWithoutTheLibrariesAfterALostDisplay, nullptr); }
};
__attribute__((init_priority(101))) EndHandlerFirst g_endHandlerFirst;

}  // namespace

namespace lost_display_detail {

sigjmp_buf*& ActiveGuard() {
  static thread_local sigjmp_buf* active = nullptr;
  return active;
}

void AfterTheJump() {
  if (!g_faultTaken.exchange(false, std::memory_order_relaxed)) return;
  // Out of the handler: the libraries loaded since the last note are listed now, the OpenGL stack among them.
  auto table = std::make_unique<ObjectTable>();
  ListObjects(table.get());
  bool named = false;
  Line line;
  line << "platform: ";
  DescribeFault(line, g_taken, table.get(), &named);
  line << ", on the display's broken connection: taken for its loss";
  // The handler's own line gave the instruction's address alone.
  if (!g_taken.named && named) SayOnStderr((std::string(line.text) + "\n").c_str());
  platform::WriteNotice(line.text);
}

void CheckGuardedCall() {
  if (ActiveGuard() != nullptr)
    Fault("platform: an SDL call that may talk to the display was made inside another; the program aborts\n");
  const std::thread::id video = g_videoThread.load(std::memory_order_relaxed);
  if (video != std::thread::id() && video != std::this_thread::get_id())
    Fault("platform: an SDL call that may talk to the display was made off the thread that runs its video; the "
          "program aborts\n");
}

}  // namespace lost_display_detail

void WatchForLostDisplay() {
  // Xlib as SDL loaded it: the handler is the process's, for every connection SDL opens (its windows', its
  // message boxes').
  void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (!xlib) return;
  if (auto setHandler = reinterpret_cast<decltype(&XSetIOErrorHandler)>(dlsym(xlib, "XSetIOErrorHandler"))) {
    g_watcher.store(getpid(), std::memory_order_relaxed);
    // The deadline first: a loss may come as soon as the handlers are in.
    static std::once_flag once;
    std::call_once(once, [] {
      StartTheDeadline();
      HandleFaults();
    });
    setHandler(&OnBrokenConnection);
    TakeNoteOfObjects();
  }
  dlclose(xlib);
}

void WatchConnectionOf(SDL_Window* window) {
  // What SDL knows of the window (it asks the server nothing), from the library the backend bound and keeps.
  static const auto windowInfo = [] {
    void* sdl = dlopen(SdlLibraryName(), RTLD_LAZY | RTLD_NOLOAD);
    return sdl ? reinterpret_cast<decltype(&SDL_GetWindowWMInfo)>(dlsym(sdl, "SDL_GetWindowWMInfo")) : nullptr;
  }();
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (windowInfo && windowInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
    g_connection.store(ConnectionNumber(info.info.x11.display), std::memory_order_relaxed);
  // The window may have brought libraries in (the OpenGL stack).
  if (g_watcher.load(std::memory_order_relaxed) != 0) TakeNoteOfObjects();
}

bool DisplayLost() { return g_lost.load(std::memory_order_relaxed); }

void SetVideoThread(bool started) {
  g_videoThread.store(started ? std::this_thread::get_id() : std::thread::id(), std::memory_order_relaxed);
  // A new start opens a new connection.
  g_connection.store(-1, std::memory_order_relaxed);
}

}  // namespace platform::sdl
