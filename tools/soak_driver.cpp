// The soak driver: plays the game headless by injected input, one play-through after another, for a given
// time, and records what a long run must keep steady: resident memory, the time between frames and every
// log line. tools/soak.sh starts it with the settings of a soak run and reads the record.
//
// Usage: soak_driver GAME_FOLDER SECONDS RECORD_FILE [frames|frames-talk]
// (the working folder holds cfg\init.ini)
//
// With "frames" it plays once for the frame table instead (bench/run-benchmarks.py): the title left idle,
// then a new game read at a player's pace without skipping, so that every transition plays through, with
// the first message of chapter 1 held on screen for a while, after which the story is saved on the save
// page, the save copied into every slot a page can hold (48; the folder's data page layout decides how many
// show) and the load page opened; it closes back at the title after the story, or after SECONDS. Every
// timed frame gets a "frame" line. "frames-talk" closes after the held message.
//
// Record lines, each "WHAT SECONDS FRAME ...":
//   scene S F ID                 the scene on screen changed
//   play S F N RSS_KB HEAP_KB FREE_KB ANON_KB FILE_KB
//                                play-through N ended (back at the title or the menu after a game); with
//                                the allocator's bytes in use and the bytes it holds free, and the resident
//                                memory split into the process's own (anonymous) pages and the pages of
//                                mapped files (the program, its libraries, the fonts), which the kernel
//                                may drop while they are not used and read again when they are
//   sample S F RSS_KB N HEAP_KB FREE_KB ANON_KB FILE_KB
//                                once a second: the same, with play-throughs so far
//   late S F WORK_US SCENE CPU_US WAIT_US OTHERS_US LOST PERIOD_US READ_KB
//                                a frame's work (from the end of its wait to the end of its drawing) took
//                                longer than its period: CPU_US of it the game thread ran, WAIT_US it was
//                                ready but waited for a processor; OTHERS_US the longest wait for a
//                                processor of any other thread (the drawing pool's; a thread started since:
//                                all of its wait) since the frame before; LOST 1 when the frame restored
//                                the device; PERIOD_US the frame's budget; READ_KB what the game thread
//                                read from files in it (a load)
//   frames S F COUNT MAX_US RUN_MS WAIT_MS
//                                once a second: frames timed so far, the longest work, and the game
//                                thread's time so far on a processor and waiting for one
//   log S F TEXT                 a line of the engine's debug output (UTF-8)
//   box S F TEXT                 a message box, answered Yes
//   exit S F CODE                the program returned
//   frame S F WORK_US WAIT_US CPU_US PROCESS_US SCENE CHAPTER SCREEN LAYER_TRANS SCENE_TRANS LABEL READ_KB DRAWN
//         OTHERS_US
//                                (frames modes) one frame's work as "late" times it, the part of it the game
//                                thread waited for a processor, its processor time and that of all the
//                                process's threads in the same span; the scene, the story's
//                                chapter (0 outside it), the screen of the chapter (the player's clicks so
//                                far in it), the transitions the talk layers and the scene control were
//                                running (their script names, "-": none), and what the frame is: "title" (the
//                                title left idle), "talk" (chapter 1's held message), "datapage" (from
//                                the call of the load page of used slots on), "story", or "-"; what it
//                                read from files, 1 when it was drawn (0: the loop left out the drawing of
//                                a late frame), and the longest wait for a processor of any other thread
//                                since the frame before (as "late" has it)

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include <dirent.h>
#include <malloc.h>
#include <unistd.h>

#include <thread>  // also the clocks: the whole <chrono> holds a literal Shift-JIS sources cannot take

#include "base/appframe/win_msg_hook.h"
#include "base/auxiliary/debug_print.h"
#include "game/app.h"
#include "game/data_scene.h"
#include "game/program.h"
#include "game/scene_ids.h"
#include "graphics/transition/trans3d_factory.h"
#include "platform/testing/hooks.h"
#include "platform/text_encoding.h"
#include "platform/win_file.h"
#include "platform/win_input.h"
#include "platform/win_user.h"

namespace {

using Clock = std::chrono::steady_clock;

class Record {
 public:
  bool Open(const char* path) {
    m_File = std::fopen(path, "w");
    m_Start = Clock::now();
    return m_File != nullptr;
  }
  void SetFrame(uint64_t frame) { m_Frame = frame; }
  /// One line; flushed at once, so a crash loses nothing written before it.
  void Line(const char* what, const std::string& rest) {
    const double seconds = std::chrono::duration<double>(Clock::now() - m_Start).count();
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_File == nullptr) return;
    std::fprintf(m_File, "%s %.3f %llu %s\n", what, seconds, static_cast<unsigned long long>(m_Frame), rest.c_str());
    std::fflush(m_File);
  }

 private:
  std::mutex m_Mutex;
  std::FILE* m_File = nullptr;
  Clock::time_point m_Start;
  uint64_t m_Frame = 0;
};

Record g_record;

long ResidentKilobytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The resident memory split as the kernel counts it: "ANON FILE" in kilobytes (shared memory counts with
// the files).
std::string ResidentSplitKilobytes() {
  std::ifstream status("/proc/self/status");
  long anon = 0, file = 0, shmem = 0;
  std::string line;
  while (std::getline(status, line)) {
    long* field = line.rfind("RssAnon:", 0) == 0    ? &anon
                  : line.rfind("RssFile:", 0) == 0  ? &file
                  : line.rfind("RssShmem:", 0) == 0 ? &shmem
                                                     : nullptr;
    if (field != nullptr) *field = std::strtol(line.c_str() + line.find(':') + 1, nullptr, 10);
  }
  return std::to_string(anon) + " " + std::to_string(file + shmem);
}

// The allocator's view: bytes handed out and bytes it holds free (kept from the system for reuse), so that
// resident growth reads as either live objects or memory kept after their release.
std::string HeapKilobytes() {
  const struct mallinfo2 info = mallinfo2();
  const size_t used = info.uordblks + info.hblkhd;
  return std::to_string(used / 1024) + " " + std::to_string(info.fordblks / 1024);
}

// The calling thread's time on a processor and its time ready to run but waiting for one, in nanoseconds
// (the scheduler's own account), so that a late frame shows whether it worked long or waited for a core.
struct ThreadTimes {
  long long run = 0;
  long long wait = 0;
};
ThreadTimes ReadThreadTimes(const char* path) {
  ThreadTimes times;
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) return times;
  if (std::fscanf(file, "%lld %lld", &times.run, &times.wait) != 2) times = {};
  std::fclose(file);
  return times;
}
ThreadTimes ThisThreadTimes() { return ReadThreadTimes("/proc/thread-self/schedstat"); }

// The processor time of all the process's threads so far, in nanoseconds.
long long ProcessCpuNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// The bytes the calling thread has read from files so far: a frame that read any loaded something.
long long ThisThreadReadBytes() {
  long long bytes = 0;
  std::FILE* file = std::fopen("/proc/thread-self/io", "r");
  if (file == nullptr) return 0;
  if (std::fscanf(file, "rchar: %lld", &bytes) != 1) bytes = 0;
  std::fclose(file);
  return bytes;
}

// The wait of every other thread of the process (the drawing pool, the loaders, the sound), by thread id.
std::map<long, long long> OtherThreadWaits() {
  std::map<long, long long> waits;
  const long self = static_cast<long>(gettid());
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return waits;
  while (const dirent* entry = readdir(tasks)) {
    const long id = std::strtol(entry->d_name, nullptr, 10);
    if (id <= 0 || id == self) continue;
    const std::string path = std::string("/proc/self/task/") + entry->d_name + "/schedstat";
    waits[id] = ReadThreadTimes(path.c_str()).wait;
  }
  closedir(tasks);
  return waits;
}

// One line of the log: its line ends dropped, newlines inside it kept apart.
std::string OneLine(const char* text) {
  std::string line = platform::SjisToUtf8(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  return line;
}

bool InGame(int scene) {
  switch (scene) {
    case SceneId::kAdvNewGame:
    case SceneId::kAdvFromChapterOne:
    case SceneId::kAdvRestore:
    case SceneId::kJumpToGameMainBegin:
    case SceneId::kJumpToGameMainMain:
    case SceneId::kJumpToGameMainRestore: return true;
    default: return false;
  }
}

void Click(HWND hwnd, int x, int y) {
  platform::InjectMouseMove(hwnd, x, y);
  platform::InjectMouseButton(hwnd, 1, true, x, y);
  platform::InjectMouseButton(hwnd, 1, false, x, y);
}

// The player: clicks through the logo and the title, starts a new game from the menu, and reads the story
// with the skip key held, clicking now and then for choices and waits. Every action falls on a frame the
// scene's own count fixes, so a run does the same on any machine.
//
// It also times each frame's work. The loop pumps the window's messages first thing after its wait, so a
// message posted at the end of one frame arrives as the next one starts; the frame hook marks its end.
class Player : public VuskGameSDK4th::Base::AppFrame::IWinMsgHook {
 public:
  enum class Mode { kSoak, kFrames, kFramesTalk };
  Player(double seconds, Mode mode) : m_Seconds(seconds), m_Mode(mode), m_Start(Clock::now()), m_FrameStart(m_Start) {}

  LRESULT OnWinMessage(HWND, UINT message, WPARAM, LPARAM) override {
    if (message != kFrameStartMessage) return 0;
    m_ThreadStart = ThisThreadTimes();
    m_ProcessStart = ProcessCpuNanoseconds();
    m_ReadStart = ThisThreadReadBytes();
    m_FrameStart = Clock::now();
    m_Started = true;
    return 1;
  }

  /// Counts the Presents the forced losses fail, as the log reports them.
  void OnLog(const std::string& line) {
    if (line.find("DEVICELOST") != std::string::npos) ++m_Losses;
  }

  void OnFrame(CApp& app) {
    const Clock::time_point now = Clock::now();
    m_ProcessNow = ProcessCpuNanoseconds();
    const ThreadTimes threadNow = ThisThreadTimes();
    const long long readNow = ThisThreadReadBytes();
    std::map<long, long long> othersNow = OtherThreadWaits();
    long long othersWait = 0;  // the longest any other thread waited for a processor since the last frame
    for (const auto& [id, wait] : othersNow) {
      // A thread started since then (a sound's stream the frame started and waited for) waited all of its
      // wait since then; before the first look every thread is new, and none is counted.
      const auto before = m_OthersWait.find(id);
      if (before != m_OthersWait.end())
        othersWait = std::max(othersWait, wait - before->second);
      else if (!m_OthersWait.empty())
        othersWait = std::max(othersWait, wait);
    }
    m_OthersWait = std::move(othersNow);
    const uint64_t frame = app.GetFrameCount();
    m_Frame = frame;
    g_record.SetFrame(frame);
    if (!m_Hooked && app.GetAppBase() != nullptr && app.GetAppBase()->GetWindow() != nullptr) {
      app.GetAppBase()->GetWindow()->AddHook(this);
      m_Hooked = true;
    }
    Time(app, now, threadNow, readNow, othersWait, frame);
    PostMessageA(app.GetHWnd(), kFrameStartMessage, 0, 0);
    VuskGameSDK4th::GameBase::CSceneTaskControl* control = app.GetSceneControl();
    if (control == nullptr) return;
    const int scene = control->GetSceneId();
    if (scene != m_Scene) Enter(scene, frame);
    if (m_Mode != Mode::kSoak) {
      PlayForFrames(app, scene, frame - m_SceneFrame);
      return;
    }
    if (!m_Closing && std::chrono::duration<double>(now - m_Start).count() >= m_Seconds) {
      m_Closing = true;
      Skip(app, false);
      g_record.Line("closing", "");
      PostMessageA(app.GetHWnd(), WM_CLOSE, 0, 0);
    }
    if (m_Closing || control->IsBusy()) return;
    Act(app, scene, frame - m_SceneFrame);
  }

 private:
  static constexpr UINT kFrameStartMessage = WM_USER + 0x5A;
  static constexpr int kCentreX = 400, kCentreY = 300;
  static constexpr int kStartX = 456, kStartY = 374;

  void Time(CApp& app, Clock::time_point now, const ThreadTimes& threadNow, long long readNow, long long othersWait,
            uint64_t frame) {
    // A forced loss fails a Present; the next frame's start restores the device.
    const int losses = m_Losses.load();
    const bool restored = losses != m_LossesSeen;
    m_LossesSeen = losses;
    if (m_Started) {
      m_Started = false;
      const int64_t work = std::chrono::duration_cast<std::chrono::microseconds>(now - m_FrameStart).count();
      const int fps = app.GetFPSTimer().GetFPS();
      const int64_t period = 1000000 / (fps > 0 ? fps : 60);
      if (work > period) {
        const long long cpu = (threadNow.run - m_ThreadStart.run) / 1000;
        const long long wait = (threadNow.wait - m_ThreadStart.wait) / 1000;
        g_record.Line("late", std::to_string(work) + " " + std::to_string(m_Scene) + " " + std::to_string(cpu) + " " +
                                  std::to_string(wait) + " " + std::to_string(othersWait / 1000) + " " +
                                  (restored ? "1" : "0") + " " + std::to_string(period) + " " +
                                  std::to_string((readNow - m_ReadStart) / 1024));
      }
      if (work > m_Longest) m_Longest = work;
      ++m_Timed;
      if (m_Mode != Mode::kSoak) RecordFrame(app, work, threadNow, readNow, othersWait);
    }
    if (frame % 60 == 0) {
      g_record.Line("sample", std::to_string(ResidentKilobytes()) + " " + std::to_string(m_PlayThroughs) + " " +
                                  HeapKilobytes() + " " + ResidentSplitKilobytes());
      g_record.Line("frames", std::to_string(m_Timed) + " " + std::to_string(m_Longest) + " " +
                                  std::to_string(threadNow.run / 1000000) + " " + std::to_string(threadNow.wait / 1000000));
    }
  }

  // The frame just timed, with what was on screen in it: the state the hook sees is the one it drew.
  void RecordFrame(CApp& app, int64_t work, const ThreadTimes& threadNow, long long readNow, long long othersWait) {
    VuskGameSDK4th::GameBase::CSceneTaskControl* control = app.GetSceneControl();
    VuskGameSDK4th::GameLibrary::CTalkManager* talk = app.GetTalkManager();
    int chapter = 0;
    std::string layerTrans = "-", sceneTrans = "-";
    if (control != nullptr && control->GetInner()->IsTransition())
      sceneTrans = TransName(control->GetInner()->GetTransitionType());
    if (talk != nullptr && InGame(m_Scene)) {
      chapter = ChapterOf(talk->GetScriptName());
      VuskGameSDK4th::GameBase::CTaskControlWithTrans& layers = talk->GetLayers().GetContainer();
      if (LayersInTransition(*talk)) layerTrans = TransName(layers.GetTransitionType());
    }
    const char* label = m_Label != nullptr ? m_Label : InGame(m_Scene) ? "story" : "-";
    const long long process = (m_ProcessNow - m_ProcessStart) / 1000;
    g_record.Line("frame", std::to_string(work) + " " + std::to_string((threadNow.wait - m_ThreadStart.wait) / 1000) +
                               " " + std::to_string((threadNow.run - m_ThreadStart.run) / 1000) + " " +
                               std::to_string(process) + " " + std::to_string(m_Scene) + " " +
                               std::to_string(chapter) + " " +
                               std::to_string(m_Screen) + " " + layerTrans + " " + sceneTrans + " " + label + " " +
                               std::to_string((readNow - m_ReadStart) / 1024) + " " +
                               (app.GetFPSTimer().IsLate() ? "0" : "1") + " " + std::to_string(othersWait / 1000));
  }

  // The talk layers run a transition that moves: one the talk manager no longer updates (its chapter has
  // ended) stays set but stands still.
  bool LayersInTransition(VuskGameSDK4th::GameLibrary::CTalkManager& talk) {
    const uint64_t frame = m_Frame;
    if (frame != m_ProgressFrame) {
      VuskGameSDK4th::GameBase::CTaskControlWithTrans& layers = talk.GetLayers().GetContainer();
      const int progress = layers.IsTransition() ? layers.GetTransitionProgress() : -1;
      m_LayersMoving = progress >= 0 && progress != m_LayerProgress;
      m_LayerProgress = progress;
      m_ProgressFrame = frame;
    }
    return m_LayersMoving;
  }

  static std::string TransName(int type) {
    const char* name = VuskGameSDK4th::Base::Graphics::Graphics3D::GetTransScriptName(type);
    return name != nullptr ? name : "Trans_" + std::to_string(type);
  }

  // "scr\003.txt" is chapter 3; 0 for a name without a number.
  static int ChapterOf(const std::string& script) {
    const size_t digit = script.find_first_of("0123456789");
    return digit == std::string::npos ? 0 : std::atoi(script.c_str() + digit);
  }

  // The frame table's player. The title is left alone for kTitleIdle frames; in the story the player
  // clicks every kClickEvery frames, never while the talk layers or the scene run a transition (a click
  // would not cut one short, but the screens stay apart), and holds chapter 1's first whole message on
  // screen for kTalkHold frames. The labels set here name the frame the hook times next.
  void PlayForFrames(CApp& app, int scene, uint64_t in) {
    constexpr uint64_t kTitleIdle = 300, kTitleSettle = 60, kClickEvery = 8, kTalkHold = 300, kTalkSettle = 30;
    const HWND hwnd = app.GetHWnd();
    m_Label = nullptr;
    if (m_DataStep == 4 && ++m_DataLabelled < 40) m_Label = "datapage";
    if (!m_Closing && (std::chrono::duration<double>(Clock::now() - m_Start).count() >= m_Seconds ||
                       (m_PlayThroughs > 0 && !InGame(scene)) || (m_Mode == Mode::kFramesTalk && m_Held))) {
      m_Closing = true;
      g_record.Line("closing", "");
      PostMessageA(hwnd, WM_CLOSE, 0, 0);
    }
    VuskGameSDK4th::GameBase::CSceneTaskControl* control = app.GetSceneControl();
    if (m_Closing || control->IsBusy()) return;
    switch (scene) {
      case SceneId::kLogo:
        if (in % 60 == 30) Click(hwnd, kCentreX, kCentreY);
        return;
      case SceneId::kTitle:
        if (m_TitleIdle < kTitleIdle) {
          if (++m_TitleIdle > kTitleSettle) m_Label = "title";
        } else if (in % 60 == 30) {
          Click(hwnd, kCentreX, kCentreY);
        }
        return;
      case SceneId::kMainMenu:
        if (in % 60 == 30) Click(hwnd, kStartX, kStartY);
        return;
      case SceneId::kDataSave:
      case SceneId::kDataLoad:
        DataPage(app, scene, in);
        return;
      default:
        break;
    }
    VuskGameSDK4th::GameLibrary::CTalkManager* talk = app.GetTalkManager();
    if (!InGame(scene) || talk == nullptr) return;
    const int chapter = ChapterOf(talk->GetScriptName());
    if (chapter != m_Chapter) {
      m_Chapter = chapter;
      m_Screen = 0;
    }
    if (LayersInTransition(*talk)) return;
    auto& messages = talk->GetMessages();
    if (chapter == 1 && !m_Held && messages.IsTextVisible() && !messages.IsTextAppearing()) {
      if (++m_Holding > kTalkSettle) m_Label = "talk";
      if (m_Holding >= kTalkHold) m_Held = true;
      return;
    }
    if (m_DataStep == 3) {
      m_DataStep = 4;
      m_DataLabelled = 0;
      app.CallScene(SceneId::kDataLoad);
      m_Label = "datapage";
      return;
    }
    if (m_Mode == Mode::kFrames && m_Held && m_DataStep == 0) {
      // The save page, where the story is saved in the first slot.
      m_DataStep = 1;
      app.CallScene(SceneId::kDataSave);
      return;
    }
    if (++m_SinceClick >= kClickEvery) {
      m_SinceClick = 0;
      ++m_Screen;
      // The clicks walk down the screen, so that one of them meets a choice wherever the layout puts it.
      Click(hwnd, kCentreX, 160 + (m_Screen % 7) * 50);
    }
  }

  // The data page with every slot used: the first slot is saved on the save page, copied into all the
  // others the layout holds (kDataSlots), and the load page is called from the story; the frames from that
  // call on are "datapage" until the page has stood for a while, and the player goes back to the story.
  void DataPage(CApp& app, int scene, uint64_t in) {
    constexpr int kDataSlots = 48;
    constexpr uint64_t kDataFrames = 60;
    if (scene == SceneId::kDataSave && m_DataStep == 1 && in >= 20) {
      Click(app.GetHWnd(), 50, 90);
      m_DataStep = 2;
      m_DataClicked = in;
    } else if (scene == SceneId::kDataSave && m_DataStep == 2 && in >= m_DataClicked + 20) {
      const std::string first = CDataScene::SlotFile(0, "sav"), picture = CDataScene::SlotFile(0, "bmp");
      for (int slot = 1; slot < kDataSlots; ++slot) {
        if (!CopyWhole(first, CDataScene::SlotFile(slot, "sav")) || !CopyWhole(picture, CDataScene::SlotFile(slot, "bmp")))
          g_record.Line("datapage", "the save in the first slot could not be copied");
      }
      m_DataStep = 3;
      app.ReturnScene();
    } else if (scene == SceneId::kDataLoad && m_DataStep == 4 && in >= kDataFrames) {
      m_DataStep = 5;
      app.ReturnScene();
    }
  }

  static bool CopyWhole(const std::string& from, const std::string& to) {
    HANDLE in = CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(in, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(in);
    HANDLE out = CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    const bool written = WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) && put == bytes.size();
    CloseHandle(out);
    return written && !bytes.empty();
  }

  void Enter(int scene, uint64_t frame) {
    g_record.Line("scene", std::to_string(scene));
    if (InGame(scene)) m_InGame = true;
    if (m_InGame && (scene == SceneId::kTitle || scene == SceneId::kMainMenu)) {
      m_InGame = false;
      ++m_PlayThroughs;
      g_record.Line("play", std::to_string(m_PlayThroughs) + " " + std::to_string(ResidentKilobytes()) + " " +
                                HeapKilobytes() + " " + ResidentSplitKilobytes());
    }
    m_Scene = scene;
    m_SceneFrame = frame;
  }

  void Act(CApp& app, int scene, uint64_t in) {
    const HWND hwnd = app.GetHWnd();
    switch (scene) {
      case SceneId::kLogo:
      case SceneId::kTitle:
        Skip(app, false);
        if (in % 60 == 30) Click(hwnd, kCentreX, kCentreY);
        break;
      case SceneId::kMainMenu:
        Skip(app, false);
        if (in % 60 == 30) Click(hwnd, kStartX, kStartY);
        break;
      default: {
        // The story: skipping stops at choices and waits for a click; the clicks walk down the screen, so
        // one of them meets a choice wherever the layout puts it.
        Skip(app, true);
        if (in % 20 == 10) Click(hwnd, kCentreX, 160 + static_cast<int>((in / 20) % 7) * 50);
        break;
      }
    }
  }

  void Skip(CApp& app, bool held) {
    if (held == m_SkipHeld) return;
    m_SkipHeld = held;
    platform::InjectKey(app.GetHWnd(), VK_CONTROL, held);
  }

  const double m_Seconds;
  const Mode m_Mode;
  const Clock::time_point m_Start;
  // The frame table's player.
  const char* m_Label = nullptr;
  uint64_t m_TitleIdle = 0;
  int m_Chapter = 0;
  int m_Screen = 0;
  uint64_t m_SinceClick = 0;
  uint64_t m_Holding = 0;
  bool m_Held = false;
  uint64_t m_Frame = 0;
  uint64_t m_ProgressFrame = ~uint64_t{0};
  int m_LayerProgress = -1;
  bool m_LayersMoving = false;
  int m_DataStep = 0;
  int m_DataLabelled = 0;
  uint64_t m_DataClicked = 0;
  ThreadTimes m_ThreadStart;
  long long m_ProcessStart = 0;
  long long m_ProcessNow = 0;
  long long m_ReadStart = 0;
  std::map<long, long long> m_OthersWait;
  std::atomic<int> m_Losses{0};
  int m_LossesSeen = 0;
  Clock::time_point m_FrameStart;
  bool m_Started = false;
  bool m_Hooked = false;
  int64_t m_Timed = 0;
  int64_t m_Longest = 0;
  int m_Scene = -1;
  uint64_t m_SceneFrame = 0;
  bool m_InGame = false;
  bool m_SkipHeld = false;
  bool m_Closing = false;
  int m_PlayThroughs = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string modeName = argc == 5 ? argv[4] : "";
  if ((argc != 4 && argc != 5) || (argc == 5 && modeName != "frames" && modeName != "frames-talk")) {
    std::fprintf(stderr, "usage: %s GAME_FOLDER SECONDS RECORD_FILE [frames|frames-talk]\n", argv[0]);
    return 2;
  }
  const Player::Mode mode = modeName == "frames"        ? Player::Mode::kFrames
                            : modeName == "frames-talk" ? Player::Mode::kFramesTalk
                                                        : Player::Mode::kSoak;
  const double seconds = std::atof(argv[2]);
  if (!(seconds > 0) || !g_record.Open(argv[3])) {
    std::fprintf(stderr, "soak_driver: a positive time and a writable record file are needed\n");
    return 2;
  }
  Player player(seconds, mode);
  VuskGameSDK4th::Base::Auxiliary::SetDebugOutputObserver([&player](const char* text) {
    const std::string line = OneLine(text);
    player.OnLog(line);
    g_record.Line("log", line);
  });
  platform::SetMessageBoxHandlerForTesting([](HWND, const char* text, const char* caption, UINT) {
    g_record.Line("box", OneLine(caption) + ": " + OneLine(text));
    return IDYES;
  });
  CApp::SetFrameHookForTesting([&player](CApp& app) { player.OnFrame(app); });
  const int code = RunGame(argv[1]);
  CApp::SetFrameHookForTesting({});
  VuskGameSDK4th::Base::Auxiliary::SetDebugOutputObserver([](const char* text) { g_record.Line("log", OneLine(text)); });
  g_record.Line("exit", std::to_string(code));
  return code;
}
