// The soak driver: plays the game headless by injected input, one play-through after another, for a given
// time, and records what a long run must keep steady: resident memory, the time between frames and every
// log line. tools/soak.sh starts it with the settings of a soak run and reads the record.
//
// Usage: soak_driver GAME_FOLDER SECONDS RECORD_FILE (the working folder holds cfg\init.ini)
//
// Record lines, each "WHAT SECONDS FRAME ...":
//   scene S F ID                 the scene on screen changed
//   play S F N RSS_KB            play-through N ended (back at the title or the menu after a game)
//   sample S F RSS_KB N          once a second: resident memory and play-throughs so far
//   late S F WORK_US SCENE       a frame's work (from the end of its wait to the end of its drawing)
//                                took longer than its period
//   frames S F COUNT MAX_US      once a second: frames timed so far and the longest work
//   log S F TEXT                 a line of the engine's debug output (UTF-8)
//   box S F TEXT                 a message box, answered Yes
//   exit S F CODE                the program returned

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <unistd.h>

#include <thread>  // also the clocks: the whole <chrono> holds a literal Shift-JIS sources cannot take

#include "base/appframe/win_msg_hook.h"
#include "base/auxiliary/debug_print.h"
#include "game/app.h"
#include "game/program.h"
#include "game/scene_ids.h"
#include "platform/text_encoding.h"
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
  explicit Player(double seconds) : m_Seconds(seconds), m_Start(Clock::now()), m_FrameStart(m_Start) {}

  LRESULT OnWinMessage(HWND, UINT message, WPARAM, LPARAM) override {
    if (message != kFrameStartMessage) return 0;
    m_FrameStart = Clock::now();
    m_Started = true;
    return 1;
  }

  void OnFrame(CApp& app) {
    const Clock::time_point now = Clock::now();
    const uint64_t frame = app.GetFrameCount();
    g_record.SetFrame(frame);
    if (!m_Hooked && app.GetAppBase() != nullptr && app.GetAppBase()->GetWindow() != nullptr) {
      app.GetAppBase()->GetWindow()->AddHook(this);
      m_Hooked = true;
    }
    Time(app, now, frame);
    PostMessageA(app.GetHWnd(), kFrameStartMessage, 0, 0);
    VuskGameSDK4th::GameBase::CSceneTaskControl* control = app.GetSceneControl();
    if (control == nullptr) return;
    const int scene = control->GetSceneId();
    if (scene != m_Scene) Enter(scene, frame);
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

  void Time(CApp& app, Clock::time_point now, uint64_t frame) {
    if (m_Started) {
      m_Started = false;
      const int64_t work = std::chrono::duration_cast<std::chrono::microseconds>(now - m_FrameStart).count();
      const int fps = app.GetFPSTimer().GetFPS();
      const int64_t period = 1000000 / (fps > 0 ? fps : 60);
      if (work > period) g_record.Line("late", std::to_string(work) + " " + std::to_string(m_Scene));
      if (work > m_Longest) m_Longest = work;
      ++m_Timed;
    }
    if (frame % 60 == 0) {
      g_record.Line("sample", std::to_string(ResidentKilobytes()) + " " + std::to_string(m_PlayThroughs));
      g_record.Line("frames", std::to_string(m_Timed) + " " + std::to_string(m_Longest));
    }
  }

  void Enter(int scene, uint64_t frame) {
    g_record.Line("scene", std::to_string(scene));
    if (InGame(scene)) m_InGame = true;
    if (m_InGame && (scene == SceneId::kTitle || scene == SceneId::kMainMenu)) {
      m_InGame = false;
      ++m_PlayThroughs;
      g_record.Line("play", std::to_string(m_PlayThroughs) + " " + std::to_string(ResidentKilobytes()));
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
  const Clock::time_point m_Start;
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
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s GAME_FOLDER SECONDS RECORD_FILE\n", argv[0]);
    return 2;
  }
  const double seconds = std::atof(argv[2]);
  if (!(seconds > 0) || !g_record.Open(argv[3])) {
    std::fprintf(stderr, "soak_driver: a positive time and a writable record file are needed\n");
    return 2;
  }
  VuskGameSDK4th::Base::Auxiliary::SetDebugOutputObserver([](const char* text) { g_record.Line("log", OneLine(text)); });
  platform::SetMessageBoxHandlerForTesting([](HWND, const char* text, const char* caption, UINT) {
    g_record.Line("box", OneLine(caption) + ": " + OneLine(text));
    return IDYES;
  });
  Player player(seconds);
  CApp::SetFrameHookForTesting([&player](CApp& app) { player.OnFrame(app); });
  const int code = RunGame(argv[1]);
  CApp::SetFrameHookForTesting({});
  g_record.Line("exit", std::to_string(code));
  return code;
}
