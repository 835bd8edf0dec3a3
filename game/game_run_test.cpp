// The game played headless from start to exit, in a helper process of its own (the program's start-up
// object, instance guard and threads exist once a process). Input goes in through the platform's message
// queue from the frame hook, so every scene change lands on a frame the scenes' tables fix, whatever the
// machine's speed. The helper reports what it saw, one line each: "scene ID FRAME", "created N FRAME",
// "box TEXT", "note TEXT", and at the end "exit CODE".

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/script_tool_helper.h"
#include "adventure/talk_cg_image_manager.h"
#include "adventure/talk_cg_image_rain.h"
#include "adventure/talk_manager.h"
#include "base/auxiliary/debug_print.h"
#include "base/file/file_mapping.h"
#include "base/testing/temp_folder.h"
#include "game/app.h"
#include "game/config_scene.h"
#include "game/data_scene.h"
#include "game/menu_side_column.h"
#include "game/sound_view_scene.h"
#include "game/play_view_scene.h"
#include "game/cg_view_scene.h"
#include "game/begin_script.h"
#include "game/game_picture.h"
#include "game/program.h"
#include "game/testing/game_folder.h"
#include "platform/testing/hooks.h"
#include "platform/testing/test_process.h"
#include "platform/dsound.h"
#include "platform/profile.h"
#include "platform/text_encoding.h"
#include "platform/win_input.h"
#include "platform/win_user.h"
#include "tools/adv_script.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::HelperProcess;
using platform::testing::HelperSend;

// ---- The helper's side -----------------------------------------------------------------------------------

// Where the menu's and the confirmation's buttons are (centres of their cells).
constexpr int kStartX = 456, kStartY = 374;
constexpr int kConfigX = 456, kConfigY = 406;
constexpr int kQuitX = 456, kQuitY = 438;
constexpr int kYesX = 400, kYesY = 326;
constexpr int kNoX = 400, kNoY = 384;

struct Frame {
  CApp& app;
  uint64_t number;
  int scene;
  bool busy;
};

void Click(CApp& app, int x, int y, int button = 1) {
  platform::InjectMouseMove(app.GetHWnd(), x, y);
  platform::InjectMouseButton(app.GetHWnd(), button, true, x, y);
  platform::InjectMouseButton(app.GetHWnd(), button, false, x, y);
}
void Note(const std::string& what, uint64_t frame) { HelperSend("note " + what + " " + std::to_string(frame)); }

// A scenario acts on the frames it sees; its state lives in the closure.
using Scenario = std::function<void(const Frame&)>;

// From the logo to the menu: a click on the first logo screen (always cuts it short), one on the second
// (only once the logo was seen in an earlier run), one during the title's build-up (ignored) and one on the
// prompt. Then `atMenu` runs on every frame of the menu once it is idle.
Scenario ToMenu(std::function<void(const Frame&)> atMenu) {
  struct State {
    uint64_t titleAt = 0;
    bool menuIdle = false;
  };
  auto state = std::make_shared<State>();
  return [state, atMenu](const Frame& f) {
    if (f.scene == 2 && (f.number == 100 || f.number == 200)) Click(f.app, 400, 300);
    if (f.scene == 3 && state->titleAt == 0) state->titleAt = f.number;
    if (f.scene == 3 && f.number == state->titleAt + 100) Click(f.app, 400, 300);
    if (f.scene == 3 && f.number == state->titleAt + 250) {
      Note("prompt-click", f.number + 1);
      Click(f.app, 400, 300);
    }
    if (f.scene == 4 && !f.busy) state->menuIdle = true;
    if (state->menuIdle) atMenu(f);
  };
}

// Quits from the menu through its quit button and, when asked, the confirmation's Yes.
Scenario QuitFromMenu(bool confirmationOn) {
  auto clicked = std::make_shared<uint64_t>(0);
  Scenario menu = ToMenu([=](const Frame& m) {
      if (*clicked == 0 && m.scene == 4) {
        *clicked = m.number + 1;
        Note("quit-click", *clicked);
        Click(m.app, kQuitX, kQuitY);
      }
      // The window has opened (15 frames) when the Yes goes in.
      if (confirmationOn && *clicked != 0 && m.number == *clicked + 15) {
        Note("yes-click", m.number + 1);
        Click(m.app, kYesX, kYesY);
      }
  });
  return [=](const Frame& f) {
    if (f.number == 1) f.app.GetConfigData().SetSetting(CApp::kSettingConfirm, confirmationOn ? 1 : 0);
    menu(f);
  };
}

// Into the configuration screen and back (a right click), then a close of the window answered No, then one
// answered Yes.
Scenario ConfigAndClose() {
  struct State {
    int step = 0;
    uint64_t at = 0;
  };
  auto s = std::make_shared<State>();
  auto menu = ToMenu([s](const Frame& f) {
    switch (s->step) {
      case 0:
        Note("config-click", f.number + 1);
        Click(f.app, kConfigX, kConfigY);
        s->step = 1;
        break;
      case 1:
        if (f.scene == 13 && !f.busy) {
          Note("back-click", f.number + 1);
          Click(f.app, 400, 300, 2);
          s->step = 2;
        }
        break;
      case 2:
        if (f.scene == 4 && !f.busy) {
          Note("close-no", f.number);
          PostMessageA(f.app.GetHWnd(), WM_CLOSE, 0, 0);
          s->at = f.number;
          s->step = 3;
        }
        break;
      case 3:
        if (f.number == s->at + 10) {
          Note("close-yes", f.number);
          PostMessageA(f.app.GetHWnd(), WM_CLOSE, 0, 0);
          s->step = 4;
        }
        break;
      default:
        break;
    }
  });
  return menu;
}

// Stays on the title until told to go on ("go" on its input), then closes the window (answered Yes).
Scenario IdleOnTitle() {
  auto told = std::make_shared<bool>(false);
  return [told](const Frame& f) {
    if (f.scene == 3 && !*told) {
      *told = true;
      HelperSend("on-title");
      std::string line;
      platform::testing::HelperReceive(&line);
      PostMessageA(f.app.GetHWnd(), WM_CLOSE, 0, 0);
    }
  };
}

// Says so on the title's first frame and then plays on: only something from outside ends the game.
Scenario StayOnTitle() {
  auto told = std::make_shared<bool>(false);
  return [told](const Frame& f) {
    if (f.scene == 3 && !*told) {
      *told = true;
      HelperSend("on-title");
    }
  };
}

// Quits as above; on the title's first frame it also loads a picture that does not exist, as the scenes
// do, and reports whether the stand-in came out: the layout's size, magenta inside a dark frame.
Scenario StandInThenQuit() {
  auto checked = std::make_shared<bool>(false);
  Scenario quit = QuitFromMenu(true);
  return [=](const Frame& f) {
    if (f.scene == 3 && !*checked) {
      *checked = true;
      VuskGameSDK4th::Base::Graphics::Graphics3D::CTextureMulti picture;
      const bool loaded = LoadGamePicture(picture, "obj\\no_such_picture.bmp", 40, 20);
      const SIZE size = picture.GetSize();
      const bool standIn = !loaded && size.cx == 40 && size.cy == 20 && picture.GetPixel(20, 10) == 0xFFFF00FFu &&
                           picture.GetPixel(0, 0) == 0xFF400040u;
      Note(standIn ? "stand-in-ok" : "stand-in-wrong", f.number);
    }
    quit(f);
  };
}

// A new game from the menu, read to the end by a player who clicks in the middle of the screen every few
// frames (which also picks the chapters' choices and cuts the staff roll short); back on the title it closes
// the window (answered Yes).
Scenario NewGameStory() {
  struct State {
    bool started = false;
    bool inStory = false;
    bool closed = false;
    bool aheadNoted = false;
  };
  auto s = std::make_shared<State>();
  auto menu = ToMenu([s](const Frame& f) {
    if (!s->started && f.scene == 4) {
      s->started = true;
      Note("start-click", f.number + 1);
      Click(f.app, kStartX, kStartY);
    }
  });
  return [s, menu](const Frame& f) {
    if (!s->started) {
      menu(f);
      return;
    }
    // The first chapter's opening, queued while the new-game jump fades in: pictures and sounds.
    if (f.scene == 19 && !s->aheadNoted) {
      s->aheadNoted = true;
      auto* talk = f.app.GetTalkManager();
      Note("opening-ahead-" + std::to_string(talk->GetLayers().GetPreloadCount()) + "-" +
               std::to_string(talk->GetSounds().GetPreloadCount()),
           f.number);
    }
    if (f.scene == 14) s->inStory = true;
    if (f.scene == 14 && !f.busy && f.number % 5 == 0) Click(f.app, 400, 300);
    if (s->inStory && f.scene == 3 && !s->closed) {
      s->closed = true;
      Note("title-again", f.number);
      PostMessageA(f.app.GetHWnd(), WM_CLOSE, 0, 0);
    }
  };
}

// In the first chapter: a right click on a shown message with the right-click setting 3 calls the save page;
// a right click there returns to the story, and the window is then closed (answered Yes).
Scenario TalkScreen() {
  struct State {
    int step = 0;
    uint64_t at = 0;
  };
  auto s = std::make_shared<State>();
  auto menu = ToMenu([s](const Frame& f) {
    if (s->step == 0 && f.scene == 4) {
      s->step = 1;
      Click(f.app, kStartX, kStartY);
    }
  });
  return [s, menu](const Frame& f) {
    if (f.number == 1) f.app.GetConfigData().SetSetting(CApp::kSettingRightClick, 3);
    if (s->step == 0) {
      menu(f);
      return;
    }
    // A step that never comes ends the run, for the test to report.
    if (f.number == 40000 && s->step < 5) {
      Note("stuck-at-" + std::to_string(s->step), f.number);
      PostMessageA(f.app.GetHWnd(), WM_CLOSE, 0, 0);
      s->step = 5;
    }
    const bool shown = f.scene == 14 && !f.busy && f.app.GetTalkManager()->IsMsgWindowVisible();
    switch (s->step) {
      case 1:
        if (shown) {
          s->at = f.number;
          s->step = 2;
        }
        break;
      case 2:
        if (shown && f.number >= s->at + 30) {
          Note("right-click", f.number + 1);
          Click(f.app, 400, 300, 2);
          s->step = 3;
        }
        break;
      case 3:
        if (f.scene == 6 && !f.busy) {
          Note("back-click", f.number + 1);
          Click(f.app, 400, 300, 2);
          s->step = 4;
        }
        break;
      case 4:
        if (shown) {
          Note("story-again", f.number);
          PostMessageA(f.app.GetHWnd(), WM_CLOSE, 0, 0);
          s->step = 5;
        }
        break;
      default:
        break;
    }
  };
}

// The configuration screen called from the menu while the menu's music plays: full screen chosen, then
// Cancel. The helper reports the preview switch, the window's display and the setting at each step.
Scenario ConfigCancel() {
  struct State {
    int step = 0;
    uint64_t at = 0;
  };
  auto s = std::make_shared<State>();
  auto centre = [](VuskGameSDK4th::GameBase::IButton& button) {
    int l = 0, t = 0, r = 0, b = 0;
    button.GetRect(l, t, r, b);
    return POINT{(l + r) / 2, (t + b) / 2};
  };
  auto report = [](const Frame& f, const std::string& what) {
    Note(what + "-bpp-" + std::to_string(f.app.GetFullScreenBpp()) + "-setting-" +
             std::to_string(f.app.GetConfigData().GetSetting(CApp::kSettingDisplay)),
         f.number);
  };
  return ToMenu([=](const Frame& f) {
    auto* control = f.app.GetSceneControl();
    auto* config = f.scene == 13 ? dynamic_cast<CConfigScene*>(control->GetInner()->GetTask(13)) : nullptr;
    switch (s->step) {
      case 0:
        Click(f.app, kConfigX, kConfigY);
        s->step = 1;
        break;
      case 1:
        if (config && !f.busy) {
          Note(config->GetSettingButton(CConfigScene::kBgmPreview).IsDisable() ? "preview-disabled" : "preview-usable",
               f.number);
          const POINT p = centre(config->GetSettingButton(1));
          Click(f.app, p.x, p.y);
          s->at = f.number;
          s->step = 2;
        }
        break;
      case 2:
        if (f.number == s->at + 5 && config) {
          report(f, "full");
          const POINT p = centre(config->GetMenuButton(CConfigScene::kMenuCancel));
          Click(f.app, p.x, p.y);
          s->step = 3;
        }
        break;
      case 3:
        if (f.scene == 4 && !f.busy) {
          report(f, "cancelled");
          PostMessageA(f.app.GetHWnd(), WM_CLOSE, 0, 0);
          s->step = 4;
        }
        break;
      default:
        break;
    }
  });
}

// The message window's buttons sit on a plate that rests mostly below the screen (only its top strip shows)
// until the cursor comes over that strip; the plate then rises over 15 frames and its buttons take clicks.
constexpr int kPlateStripY = 596;
constexpr int kPlateButtonY = 580;
// A wheel turned away from the player steps back into the backlog.
constexpr int kWheelOlder = 120;
// The skip setting: 1 passes over read text only.
constexpr int kSettingSkipReadOnly = 7;
// The message speed setting, and the configuration screen's gauges of the message speed and the music.
constexpr int kSettingMessageSpeed = 4;
// The voices' volume setting (beside the music's and the effects').
constexpr int kSettingVoice = 10;
constexpr int kMessageSpeedGauge = 1, kBgmGauge = 4;
constexpr int kSkipX = 368, kAutoX = 434, kTitleX = 632;

// The story's talk state, as the test reads it.
std::string ShownText(CApp& app) { return app.GetTalkManager()->GetMessages().GetState().m_Message.m_Text; }
size_t LogSize(CApp& app) { return app.GetTalkManager()->GetMessages().GetState().m_Log.size(); }
bool TextWaiting(CApp& app) {
  auto& messages = app.GetTalkManager()->GetMessages();
  return !messages.IsWindowMoving() && messages.IsTextVisible() && !messages.IsTextAppearing() &&
         !messages.IsTextHiding();
}

// The level of what the sound output mixes, measured from the moment it is reset: the root of the mean
// square of the samples (0 to 32767). The output hands every mixed block to the observer on its own thread.
std::atomic<uint64_t> g_mixSquares{0};
std::atomic<uint64_t> g_mixSamples{0};
void ResetMixLevel() {
  g_mixSquares = 0;
  g_mixSamples = 0;
}
int MixLevel() {
  const uint64_t n = g_mixSamples;
  return n == 0 ? -1 : static_cast<int>(std::sqrt(static_cast<double>(g_mixSquares) / static_cast<double>(n)));
}
// The samples of the mix at full scale (+32767 or -32768) and the largest of all, counted from the moment
// they are reset.
std::atomic<uint64_t> g_mixFullScale{0};
std::atomic<int> g_mixPeak{0};
void ResetMixCount() {
  g_mixFullScale = 0;
  g_mixPeak = 0;
}
// Enough of the mix to tell its level: a tenth of a second, stereo. The headless output mixes by the clock
// when the sound layer is called, which the music's stream does once a second: a count of frames alone may
// end before any of the mix was heard.
bool MixMeasured() { return g_mixSamples >= 2 * 4410; }

// The configuration screen while it is the current scene, else null.
CConfigScene* ConfigScreen(CApp& app) {
  return dynamic_cast<CConfigScene*>(app.GetSceneControl()->GetInner()->GetTask(13));
}
POINT Centre(const RECT& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
// The scene of an id while it is the current one, else null.
template <typename T>
T* SceneOf(CApp& app, int id) {
  return dynamic_cast<T*>(app.GetSceneControl()->GetInner()->GetTask(id));
}
void ClickButton(CApp& app, VuskGameSDK4th::GameBase::IButton& button) {
  RECT r{};
  button.GetRect(r.left, r.top, r.right, r.bottom);
  const POINT p = Centre(r);
  Click(app, p.x, p.y);
}
// The story pictures' entries of the gallery (its first category) that the settings hold unlocked.
int UnlockedStoryPictures(CApp& app) {
  auto& config = app.GetConfigData();
  int unlocked = 0;
  for (int n = 0; n < config.GetCgCountInPage(0); ++n) {
    const auto* entry = config.GetCgEntry(0, n);
    bool any = false;
    for (const auto& item : entry->m_Items) any = any || config.GetCgFlag(item.m_FlagIndex) != 0;
    unlocked += any ? 1 : 0;
  }
  return unlocked;
}

// The whole game as a player goes through it, twice.
// First run: a new game; in the first chapter a click on the Auto button straight away (the plate still
// rests, so nothing happens), then the cursor over the plate's strip and the click again (auto mode on: the
// story advances by itself), Auto off, the backlog opened with the wheel, stepped back and closed with a
// click; reading on into the second chapter, the Title button and Yes lead back to the title.
// Between the runs, from the menu, the configuration screen: the message speed to its most and the music's
// volume to half, by dragging their gauges' knobs, with the mix measured before and after.
// Second run: a new game with the Skip button: the read text goes by without a click and the skip halts
// where the first run left off; Skip off, the first unread message (at the new speed), then read to the end,
// the staff roll and the title again.
Scenario PlayThrough() {
  enum Step {
    kMenu, kFirstShown, kDirectAuto, kHoverAuto, kAutoClick, kAutoRuns, kAutoOff, kAfterAuto, kBacklog, kBacklogOlder,
    kBacklogClose, kReadIntoTwo, kHoverTitle, kTitleClick, kYes, kSecondTitle, kConfigShown, kConfigGauges,
    kConfigMeasure, kConfigLeave, kSecondMenu, kSecondShown,
    kHoverSkip, kSkipping, kSkipOff, kFastMessage, kReadToEnd, kSavePage, kGallery, kReplay, kMusicRoom,
    kBackToStory, kLastTitle, kDone
  };
  struct State {
    Step step = kMenu;
    uint64_t at = 0;
    size_t log = 0;
    uint32_t command = 0;
    int counter = 0;
    std::string lastRead;
    int appearing = 0;
    int drags = 0;
    bool menusSeen = false;
    int track = -1;
  };
  auto s = std::make_shared<State>();
  auto menu = ToMenu([s](const Frame& f) {
    if (s->step == kMenu && f.scene == 4) {
      s->step = kFirstShown;
      Click(f.app, kStartX, kStartY);
    }
  });
  auto go = [s](Step step, uint64_t frame) {
    s->step = step;
    s->at = frame;
  };
  return [s, menu, go](const Frame& f) {
    if (s->step == kMenu) {
      menu(f);
      return;
    }
    CApp& app = f.app;
    HWND window = app.GetHWnd();
    auto* talk = app.GetTalkManager();
    const bool story = f.scene == 14 && !f.busy;
    const uint64_t since = f.number - s->at;
    const int counter = app.GetGameData().GetLocalSystemData(100);
    // A step that never comes ends the run, for the test to report.
    if (f.number == 150000 && s->step != kDone) {
      Note("stuck-at-" + std::to_string(s->step), f.number);
      PostMessageA(window, WM_CLOSE, 0, 0);
      s->step = kDone;
    }
    switch (s->step) {
      case kFirstShown:
        // The first message comes in a character at a time at the default message speed.
        if (story && talk->GetMessages().IsTextAppearing()) ++s->appearing;
        if (story && TextWaiting(app)) {
          Note("appear-frames-" + std::to_string(s->appearing), f.number);
          go(kDirectAuto, f.number);
        }
        break;
      case kDirectAuto:
        if (since == 10) {
          Click(app, kAutoX, kPlateButtonY);
          go(kHoverAuto, f.number);
        }
        break;
      case kHoverAuto:
        if (since == 10) {
          Note(talk->IsAutoMode() ? "direct-auto-on" : "direct-auto-off", f.number);
          platform::InjectMouseMove(window, kAutoX, kPlateStripY);
          go(kAutoClick, f.number);
        }
        break;
      case kAutoClick:
        if (since == 20) {
          Click(app, kAutoX, kPlateButtonY);
          go(kAutoRuns, f.number);
        }
        break;
      case kAutoRuns:
        if (since == 1) {
          Note(talk->IsAutoMode() ? "auto-on" : "auto-off", f.number);
          s->log = LogSize(app);
        }
        if (since == 600) {
          Note("auto-advanced-" + std::to_string(LogSize(app) - s->log), f.number);
          Click(app, kAutoX, kPlateButtonY);
          go(kAutoOff, f.number);
        }
        break;
      case kAutoOff:
        if (since == 1) {
          Note(talk->IsAutoMode() ? "auto-still-on" : "auto-off-again", f.number);
          platform::InjectMouseMove(window, 400, 300);
        }
        // A page the auto mode began to turn before the click is shown to its end (on a slow machine the
        // click can meet it, and its pictures may take many frames to come): counted from the first frame
        // the story waits for the reader, nothing is read.
        if (since >= 1 && TextWaiting(app)) {
          s->log = LogSize(app);
          go(kAfterAuto, f.number);
        }
        break;
      case kAfterAuto:
        if (since == 300) Note("after-auto-" + std::to_string(LogSize(app) - s->log), f.number);
        if (since > 300 && story && TextWaiting(app)) {
          platform::InjectMouseWheel(window, kWheelOlder);
          go(kBacklog, f.number);
        }
        break;
      case kBacklog:
        if (since == 1) {
          Note(talk->GetMessages().IsLogOpen() ? "log-open" : "log-shut", f.number);
          platform::InjectMouseWheel(window, kWheelOlder);
          go(kBacklogOlder, f.number);
        }
        break;
      case kBacklogOlder:
        if (since == 1) {
          Note("log-index-" + std::to_string(talk->GetMessages().GetLogIndex()), f.number);
          Click(app, 400, 300);
          go(kBacklogClose, f.number);
        }
        break;
      case kBacklogClose:
        if (since == 1) {
          Note(talk->GetMessages().IsLogOpen() ? "log-still-open" : "log-closed", f.number);
          go(kReadIntoTwo, f.number);
        }
        break;
      case kReadIntoTwo:
        // Three messages into the second chapter.
        if (counter == 2 && s->counter != 2) s->log = LogSize(app);
        s->counter = counter;
        if (counter == 2 && LogSize(app) >= s->log + 3 && story && TextWaiting(app)) {
          s->lastRead = ShownText(app);
          platform::InjectMouseMove(window, kTitleX, kPlateStripY);
          go(kHoverTitle, f.number);
        } else if (story && f.number % 5 == 0) {
          Click(app, 400, 300);
        }
        break;
      case kHoverTitle:
        if (since == 20) {
          Note("title-click", f.number + 1);
          Click(app, kTitleX, kPlateButtonY);
          go(kTitleClick, f.number);
        }
        break;
      case kTitleClick:
        // The question opens over 15 frames; its Yes then asks for the title jump.
        if (since == 20) {
          Note("yes-click", f.number + 1);
          Click(app, kYesX, kYesY);
          go(kYes, f.number);
        }
        break;
      case kYes:
        if (f.scene == 3) go(kSecondTitle, f.number);
        break;
      case kSecondTitle:
        if (f.scene == 3 && since == 250) Click(app, 400, 300);
        if (f.scene == 4 && !f.busy) {
          Click(app, kConfigX, kConfigY);
          go(kConfigShown, f.number);
        }
        break;
      case kConfigShown:
        // The menu's music plays on under the configuration screen: its level before any change.
        if (f.scene != 13 || f.busy) {
          s->at = f.number;
        } else if (since == 300) {
          ResetMixLevel();
        } else if (since >= 1000 && MixMeasured()) {
          Note("mix-before-" + std::to_string(MixLevel()), f.number);
          go(kConfigGauges, f.number);
        }
        break;
      case kConfigGauges: {
        // The knob of a gauge dragged along its bar: the message speed to its most, then the music's volume
        // to 40.
        CConfigScene* config = ConfigScreen(app);
        if (config == nullptr) break;
        const int gauge = s->drags == 0 ? kMessageSpeedGauge : kBgmGauge;
        const CConfigScene::Gauge& g = CConfigScene::Gauges()[static_cast<size_t>(gauge)];
        const RECT knob = config->GetKnobRect(gauge);
        const int y = (knob.top + knob.bottom) / 2;
        const int to = s->drags == 0 ? g.barX + config->GetBarWidth() + 10 : g.barX + 40 * config->GetBarWidth() / g.max;
        if (since == 10) {
          const int x = (knob.left + knob.right) / 2;
          platform::InjectMouseMove(window, x, y);
          platform::InjectMouseButton(window, 1, true, x, y);
        }
        if (since == 13) platform::InjectMouseMove(window, to, y);
        if (since == 16) platform::InjectMouseButton(window, 1, false, to, y);
        if (since == 20 && ++s->drags < 2) go(kConfigGauges, f.number);
        if (since == 20 && s->drags == 2) {
          auto& settings = app.GetConfigData();
          Note("speed-" + std::to_string(settings.GetSetting(kSettingMessageSpeed)) + "-bgm-" +
                   std::to_string(settings.GetSetting(CApp::kSettingBgm)),
               f.number);
          platform::InjectMouseMove(window, 400, 20);
          go(kConfigMeasure, f.number);
        }
        break;
      }
      case kConfigMeasure:
        // The cursor's tick, played where the move above passed a button, is over before the music is
        // measured alone (on a slow machine the frames may run ahead of it).
        if (since == 299 && app.GetSystemSound(CApp::kSoundHover).IsPlay()) s->at = f.number - 298;
        if (since == 300) ResetMixLevel();
        if (since >= 1000 && MixMeasured()) {
          Note("mix-after-" + std::to_string(MixLevel()), f.number);
          if (CConfigScene* config = ConfigScreen(app)) {
            RECT r{};
            config->GetMenuButton(CConfigScene::kMenuOk).GetRect(r.left, r.top, r.right, r.bottom);
            const POINT ok = Centre(r);
            Click(app, ok.x, ok.y);
          }
          go(kConfigLeave, f.number);
        }
        break;
      case kConfigLeave:
        if (f.scene == 4 && !f.busy) {
          Click(app, kStartX, kStartY);
          go(kSecondMenu, f.number);
        }
        break;
      case kSecondMenu:
        if (story && TextWaiting(app)) {
          // Skip passes over read text only.
          app.GetConfigData().SetSetting(kSettingSkipReadOnly, 1);
          platform::InjectMouseMove(window, kSkipX, kPlateStripY);
          go(kHoverSkip, f.number);
        }
        break;
      case kHoverSkip:
        if (since == 20) {
          Note("skip-click", f.number + 1);
          Click(app, kSkipX, kPlateButtonY);
          go(kSkipping, f.number);
        }
        break;
      case kSkipping: {
        // No clicks now: the skip runs until the next command was never read, and stays there.
        const uint32_t command = talk->GetCommandControl().GetCurrentId();
        if (command != s->command || counter != s->counter) {
          s->command = command;
          s->counter = counter;
          s->at = f.number;
        } else if (since == 300) {
          Note(talk->IsSkipMode() ? "skip-halted-on" : "skip-halted-off", f.number);
          HelperSend("halted " + std::to_string(counter) + " " +
                     (ShownText(app) == s->lastRead ? "at-last-read" : "elsewhere"));
          // The window went away and came back between chapters, which put the plate back to rest.
          platform::InjectMouseMove(window, kSkipX, kPlateStripY);
          go(kSkipOff, f.number);
        }
        break;
      }
      case kSkipOff:
        if (since == 20) Click(app, kSkipX, kPlateButtonY);
        if (since == 21) {
          Note(talk->IsSkipMode() ? "skip-still-on" : "skip-off", f.number);
          platform::InjectMouseMove(window, 400, 300);
          s->appearing = 0;
          go(kFastMessage, f.number);
        }
        break;
      case kFastMessage:
        // On to the first unread message, which comes in at the message speed the configuration set. The
        // player clicks now and then while no text is coming in: on the halted message, and through a wait.
        if (story && talk->GetMessages().IsTextAppearing()) {
          ++s->appearing;
        } else if (story && TextWaiting(app) && ShownText(app) != s->lastRead) {
          Note("fast-appear-frames-" + std::to_string(s->appearing), f.number);
          go(kReadToEnd, f.number);
        } else if (story && since % 20 == 5) {
          Click(app, 400, 300);
        }
        break;
      case kReadToEnd:
        // In the last chapter a right click calls the save page, and from its column the player looks
        // through the gallery, the replay page and the music room before going back to the story.
        if (counter == 7 && !s->menusSeen && story && TextWaiting(app)) {
          s->menusSeen = true;
          app.GetConfigData().SetSetting(CApp::kSettingRightClick, 3);
          Click(app, 400, 300, 2);
          go(kSavePage, f.number);
          break;
        }
        if (story && f.number % 5 == 0) Click(app, 400, 300);
        if (f.scene == 3) {
          Note("title-again", f.number);
          go(kLastTitle, f.number);
        }
        break;
      case kSavePage:
        if (f.scene != 6 || f.busy) {
          s->at = f.number;
        } else if (since == 20) {
          if (auto* page = SceneOf<CDataScene>(app, 6)) ClickButton(app, page->GetButton(CDataScene::kCgView));
          go(kGallery, f.number);
        }
        break;
      case kGallery:
        if (f.scene != 9 || f.busy) {
          s->at = f.number;
        } else if (auto* gallery = SceneOf<CCgViewScene>(app, 9)) {
          if (since == 20) ClickButton(app, gallery->GetCategoryButton(0));
          if (since == 40) {
            int shown = 0;
            for (int slot = 0; slot < CCgViewScene::kSlots; ++slot) shown += gallery->IsSlotUnlocked(slot) ? 1 : 0;
            Note("gallery-category-" + std::to_string(gallery->GetCategory()) + "-shows-" + std::to_string(shown) +
                     "-of-" + std::to_string(UnlockedStoryPictures(app)),
                 f.number);
            ClickButton(app, gallery->GetSide().GetButton(CMenuSideColumn::kPlayView));
            go(kReplay, f.number);
          }
        }
        break;
      case kReplay:
        if (f.scene != 11 || f.busy) {
          s->at = f.number;
        } else if (since == 20) {
          Note("replay-page", f.number);
          if (auto* replay = SceneOf<CPlayViewScene>(app, 11)) ClickButton(app, replay->GetButton(CPlayViewScene::kSoundView));
          go(kMusicRoom, f.number);
        }
        break;
      case kMusicRoom:
        if (f.scene != 12 || f.busy) {
          s->at = f.number;
        } else if (auto* room = SceneOf<CSoundViewScene>(app, 12)) {
          // The first track the runs have unlocked, chosen by a click on its name and played.
          if (since == 20) {
            for (int t = 0; t < CSoundViewScene::kTracks && s->track < 0; ++t)
              if (room->GetTrackButton(t).IsValid() && !room->GetTrackButton(t).IsDisable()) s->track = t;
            if (s->track >= 0) ClickButton(app, room->GetTrackButton(s->track));
          }
          if (since == 40 && !room->IsPlaying()) ClickButton(app, room->GetPlayerButton(CSoundViewScene::kPlay));
          if (since == 300) ResetMixLevel();
          if (since >= 1000 && MixMeasured()) {
            Note(std::string(room->IsPlaying() ? "music-playing" : "music-silent") + "-track-" +
                     std::to_string(room->GetCurrentTrack()) + "-of-" + std::to_string(s->track) + "-mix-" +
                     std::to_string(MixLevel()),
                 f.number);
            ClickButton(app, room->GetSide().GetButton(CMenuSideColumn::kBack));
            go(kBackToStory, f.number);
          }
        }
        break;
      case kBackToStory:
        if (story) {
          Note("story-again-chapter-" + std::to_string(counter), f.number);
          go(kReadToEnd, f.number);
        }
        break;
      case kLastTitle:
        PostMessageA(window, WM_CLOSE, 0, 0);
        s->step = kDone;
        break;
      default:
        break;
    }
  };
}

// Started by a script tool with two scripts: the script frame of scene 22 plays them and the game quits by
// itself. On its first frame the frame's own settings change, as its configuration scene would change them;
// every script the frame's talk starts is reported ("script NAME FRAME"), and the player clicks every few
// frames to read on.
Scenario ScriptTool() {
  auto state = std::make_shared<std::string>();
  auto changed = std::make_shared<bool>(false);
  return [state, changed](const Frame& f) {
    if (f.scene != 22) return;
    auto* begin = dynamic_cast<CBeginScript*>(f.app.GetSceneControl()->GetInner()->GetTask(22));
    if (begin == nullptr) return;
    VuskGameSDK4th::GameFrameWithScript::CGameFrameWithScript& frame = begin->GetFrame();
    if (!*changed) {
      *changed = true;
      frame.GetConfigData()->SetSetting(CApp::kSettingBgm, 37);
      frame.GetConfigData()->SetGlobalData(3, 4321);
    }
    const std::string script = frame.GetTalkManager()->GetScriptName();
    if (script != *state && !script.empty()) HelperSend("script " + script + " " + std::to_string(f.number));
    *state = script;
    if (f.number % 5 == 0) Click(f.app, 400, 300);
  };
}

// Started by a script tool that names no script: the frame plays the game from its start script. Once the
// title's scene script is the current scene, the window is closed.
// Boxes the helper's game has shown so far.
std::atomic<int> g_boxesShown{0};

// The close comes once the title is on the screen, or once the start script before it has told its failure
// (nothing leaves it then).
Scenario ScriptStartThenClose() {
  auto closed = std::make_shared<bool>(false);
  return [closed](const Frame& f) {
    if (f.scene != 22 || *closed) return;
    auto* begin = dynamic_cast<CBeginScript*>(f.app.GetSceneControl()->GetInner()->GetTask(22));
    if (begin == nullptr || begin->GetFrame().IsTransition()) return;
    const std::string script = begin->GetFrame().GetCurrentScript();
    if (script == "pg\\title.txt") {
      HelperSend("note title-current " + std::to_string(f.number));
    } else if (script == "pg\\main.txt" && g_boxesShown > 0) {
      HelperSend("note main-told " + std::to_string(f.number));
    } else {
      return;
    }
    *closed = true;
    PostMessageA(f.app.GetHWnd(), WM_CLOSE, 0, 0);
  };
}

// What a player sees of the talk: the script and place in it, the text, the pictures and the music, as one
// number ("digest-N"), with the counts of pictures and tunes beside it.
std::string TalkDigest(CApp& app) {
  const auto state = app.GetTalkManager()->GetState();
  std::string all = state.m_ScriptName + "|" + std::to_string(state.m_CommandId) + "|" + state.m_Message.m_Message.m_Text;
  int layers = 0, tunes = 0;
  for (const auto& layer : state.m_CgImage.m_Layers)
    if (layer.m_bUse) {
      all += "|" + std::to_string(layer.m_Id) + ":" + layer.m_FileName;
      ++layers;
    }
  for (const auto& channel : state.m_Sound.m_Sound[0])
    if (!channel.m_FileName.empty()) {
      all += "|" + channel.m_FileName;
      ++tunes;
    }
  return std::to_string(std::hash<std::string>{}(all)) + "-layers-" + std::to_string(layers) + "-tunes-" +
         std::to_string(tunes);
}

// A story saved from the talk screen and loaded again after reading on: the right click calls the save page
// (setting 3), a click on the first slot saves, the column's load button changes to the load page and its
// right click goes back to the story; the player reads on, then the right click calls the load page
// (setting 4) and the first slot, confirmed, brings the story back.
Scenario SaveAndLoad() {
  struct State {
    int step = 0;
    uint64_t at = 0;
    int clicks = 0;
  };
  auto s = std::make_shared<State>();
  auto centre = [](VuskGameSDK4th::GameBase::IButton& button) {
    int l = 0, t = 0, r = 0, b = 0;
    button.GetRect(l, t, r, b);
    return POINT{(l + r) / 2, (t + b) / 2};
  };
  auto menu = ToMenu([s](const Frame& f) {
    if (s->step == 0 && f.scene == 4) {
      s->step = 1;
      Click(f.app, kStartX, kStartY);
    }
  });
  return [=](const Frame& f) {
    auto& config = f.app.GetConfigData();
    if (f.number == 1) {
      config.SetSetting(CApp::kSettingRightClick, 3);
      config.SetSetting(CApp::kSettingConfirm, 1);
    }
    if (s->step == 0) {
      menu(f);
      return;
    }
    if (f.number == 60000 && s->step < 10) {
      Note("stuck-at-" + std::to_string(s->step), f.number);
      PostMessageA(f.app.GetHWnd(), WM_CLOSE, 0, 0);
      s->step = 10;
    }
    auto* control = f.app.GetSceneControl();
    auto* page = (f.scene == 5 || f.scene == 6) ? dynamic_cast<CDataScene*>(control->GetInner()->GetTask(f.scene))
                                                : nullptr;
    const bool reading = (f.scene == 14 || f.scene == 16) && !f.busy && f.app.GetTalkManager()->IsMsgWindowVisible() &&
                         TextWaiting(f.app);
    switch (s->step) {
      case 1:  // two messages into the first chapter, the save page
        if (reading && f.number > s->at + 20) {
          s->at = f.number;
          if (++s->clicks <= 2) {
            Click(f.app, 400, 300);
          } else {
            Note("saved-" + TalkDigest(f.app), f.number);
            Click(f.app, 400, 300, 2);
            s->step = 2;
          }
        }
        break;
      case 2:
        if (page && !f.busy && page->GetSlotCount() > 0) {
          const POINT p = centre(page->GetSlotButton(0));
          Click(f.app, p.x, p.y);
          s->at = f.number;
          s->step = 3;
        }
        break;
      case 3:  // the load page from the save page's column replaces it; back still leads to the story
        if (page && f.number == s->at + 3) {
          if (page->IsSlotUsed(0) && page->HasSlotThumbnail(0)) Note("slot-shows-thumbnail", f.number);
          const POINT p = centre(page->GetButton(CDataScene::kLoadPage));
          Click(f.app, p.x, p.y);
          s->step = 31;
        }
        break;
      case 31:
        if (page && page->IsLoadPage() && !f.busy) {
          if (control->GetStack().size() == 1) Note("load-page-over-the-story", f.number);
          Click(f.app, 400, 300, 2);
          s->clicks = 0;
          s->step = 4;
        }
        break;
      case 4:  // reading on, then the load page
        if (reading && f.number > s->at + 20) {
          s->at = f.number;
          if (++s->clicks <= 3) {
            Click(f.app, 400, 300);
          } else {
            Note("moved-" + TalkDigest(f.app), f.number);
            config.SetSetting(CApp::kSettingRightClick, 4);
            Click(f.app, 400, 300, 2);
            s->step = 5;
          }
        }
        break;
      case 5:
        if (page && !f.busy && page->IsLoadPage()) {
          const POINT p = centre(page->GetSlotButton(0));
          Click(f.app, p.x, p.y);
          s->at = f.number;
          s->step = 6;
        }
        break;
      case 6:  // the question opens over 15 frames; then Yes
        if (page && f.number == s->at + 20) {
          Click(f.app, kYesX, kYesY);
          s->step = 7;
        }
        break;
      case 7:
        if (f.scene == 16 && reading) {
          Note("loaded-" + TalkDigest(f.app), f.number);
          PostMessageA(f.app.GetHWnd(), WM_CLOSE, 0, 0);
          s->step = 10;
        }
        break;
      default:
        break;
    }
  };
}

// The texels of the streak of a rain layer standing in the talk manager that show something; -1 without it.
int StreakTexels(CApp& app) {
  auto* rain = dynamic_cast<VuskGameSDK4th::GameLibrary::CTalkCgImageRainBase*>(
      app.GetTalkManager()->GetLayers().GetLayer(5));
  VuskGameSDK4th::Base::Graphics::Graphics3D::CD3DTexture* tile = rain ? rain->GetStreak()->GetTile(0, 0) : nullptr;
  if (tile == nullptr || !tile->Lock()) return -1;
  const SIZE size = tile->GetSize();
  int shown = 0;
  for (int y = 0; y < size.cy; ++y)
    for (int x = 0; x < size.cx; ++x) {
      uint32_t texel = 0;
      std::memcpy(&texel, tile->GetBits() + static_cast<ptrdiff_t>(y) * tile->GetPitch() + 4 * x, 4);
      shown += texel != 0;
    }
  tile->Unlock();
  return shown;
}

// On the idle menu a rain layer is made in the talk manager (its streak is copied, not loaded from a file);
// then the device is lost at a Present, which restores it there at once. The streak's texels before the
// loss, and on the frame after the restore (the loop has gone round once).
Scenario LossAtPresent() {
  struct State {
    int step = 0;
    uint64_t at = 0;
  };
  auto s = std::make_shared<State>();
  return ToMenu([s](const Frame& f) {
    platform::Profile& profile = platform::GetProfile();
    if (s->step == 0) {
      f.app.GetTalkManager()->LoadRain(5, true, 160, 0, 300, 0);
      Note("before-" + std::to_string(StreakTexels(f.app)), f.number);
      profile.loseDeviceEveryPresents = 1;
      s->at = f.number;
      s->step = 1;
    } else if (s->step == 1 && (f.app.GetDrawFrame().GetRecoveryCount() > 0 || f.number > s->at + 1000)) {
      profile.loseDeviceEveryPresents = 0;
      Note("recoveries-" + std::to_string(f.app.GetDrawFrame().GetRecoveryCount()), f.number);
      s->step = 2;
    } else if (s->step == 2) {
      Note("after-" + std::to_string(StreakTexels(f.app)), f.number);
      PostMessageA(f.app.GetHWnd(), WM_CLOSE, 0, 0);
      s->step = 3;
    }
  });
}

// In the first chapter, once a message shows, a flame layer is added (its restore reads its definition again)
// and the device is lost at a Present, which restores it there at once; the loop then has the scenes and the
// talk manager refill their textures. The files the game thread opened from the loss to the frame after
// that: a name opened more than once is noted, and so is the end of the count.
Scenario LossInStory() {
  struct State {
    int step = 0;
    uint64_t at = 0;
    std::thread::id game;
    std::mutex mutex;
    std::map<std::string, int> opened;
  };
  auto s = std::make_shared<State>();
  auto menu = ToMenu([s](const Frame& f) {
    if (s->step == 0 && f.scene == 4) {
      s->step = 1;
      Click(f.app, kStartX, kStartY);
    }
  });
  return [s, menu](const Frame& f) {
    if (s->step == 0) {
      menu(f);
      return;
    }
    platform::Profile& profile = platform::GetProfile();
    if (f.number == 40000 && s->step < 4) {
      Note("stuck-at-" + std::to_string(s->step), f.number);
      PostMessageA(f.app.GetHWnd(), WM_CLOSE, 0, 0);
      s->step = 4;
    }
    if (s->step == 1 && f.scene == 14 && !f.busy && f.app.GetTalkManager()->IsMsgWindowVisible()) {
      f.app.GetTalkManager()->LoadAura(630, true, "st\\st_aka_000.bmp", 1);
      s->game = std::this_thread::get_id();
      platform::SetFileOpenObserverForTesting([s](const std::string& name) {
        if (std::this_thread::get_id() != s->game) return;
        std::lock_guard<std::mutex> lock(s->mutex);
        ++s->opened[name];
      });
      profile.loseDeviceEveryPresents = 1;
      s->at = f.number;
      s->step = 2;
    } else if (s->step == 2 && (f.app.GetDrawFrame().GetRecoveryCount() > 0 || f.number > s->at + 1000)) {
      profile.loseDeviceEveryPresents = 0;
      Note("recoveries-" + std::to_string(f.app.GetDrawFrame().GetRecoveryCount()), f.number);
      s->step = 3;
    } else if (s->step == 3) {
      platform::SetFileOpenObserverForTesting({});
      std::lock_guard<std::mutex> lock(s->mutex);
      for (const auto& [name, count] : s->opened)
        if (count > 1) Note("opened-" + std::to_string(count) + "-times-" + name, f.number);
      Note("counted-" + std::to_string(s->opened.size()), f.number);
      PostMessageA(f.app.GetHWnd(), WM_CLOSE, 0, 0);
      s->step = 4;
    }
  };
}

// Another window of the program takes the focus from the game and gives it back, as another program's would.
// While the game is inactive the loop only draws; the focus comes back from the other window's procedure,
// called by the loop's message pump, once the loop has gone round inactive (the input is then disabled), so
// the order never rests on timing. A thread of the test knocks at the other window until that is so, and
// waits for each answer before it knocks again.
struct FocusThief {
  CApp* app = nullptr;
  HWND game = nullptr;
  HWND window = nullptr;
  // What the knock that finds the loop gone round does, on the application thread, before the focus returns.
  std::function<void()> meanwhile;
  std::mutex mutex;
  std::condition_variable answered;
  int knock = 0, answer = 0;
  bool returned = false;
  bool over = false;  // the run ends: no more knocks
  int knocksSeen = 0;  // by the other window since the focus went
  std::thread knocker;
};
FocusThief g_thief;

// Ends the knocking (whatever state it is in) and waits for the thread.
void EndFocusThief() {
  {
    std::lock_guard<std::mutex> lock(g_thief.mutex);
    g_thief.over = true;
    g_thief.answered.notify_all();
  }
  if (g_thief.knocker.joinable()) g_thief.knocker.join();
}
constexpr UINT kKnock = WM_USER + 46;

LRESULT ThiefProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != kKnock) return DefWindowProcA(hwnd, message, wParam, lParam);
  FocusThief& t = g_thief;
  // The inactive pass disables the input; a loop that does not (the fault this looks for) still gets its
  // focus back after many knocks, rather than never.
  const bool goneRound =
      (t.app->GetMouse().IsDisabled() && t.app->GetKeyboard().IsDisabled()) || ++t.knocksSeen >= 1000;
  if (goneRound) {
    if (t.meanwhile) t.meanwhile();
    SetActiveWindow(t.game);
  }
  std::lock_guard<std::mutex> lock(t.mutex);
  t.answer = static_cast<int>(wParam);
  t.returned = goneRound;
  t.answered.notify_all();
  return 0;
}

// Takes the focus from the game (on the application thread); it comes back once the loop has gone round
// inactive, after `meanwhile`.
void StealFocus(CApp& app, std::function<void()> meanwhile) {
  FocusThief& t = g_thief;
  if (!t.window) {
    WNDCLASSEXA wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = ThiefProc;
    wc.lpszClassName = "FocusThief";
    RegisterClassExA(&wc);
    t.window = CreateWindowExA(0, "FocusThief", "other", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  }
  if (t.knocker.joinable()) t.knocker.join();
  t.app = &app;
  t.game = app.GetHWnd();
  t.meanwhile = std::move(meanwhile);
  t.returned = false;
  t.knocksSeen = 0;
  ShowWindow(t.window, SW_SHOW);
  SetActiveWindow(t.window);
  t.knocker = std::thread([] {
    FocusThief& t = g_thief;
    std::unique_lock<std::mutex> lock(t.mutex);
    while (!t.returned && !t.over) {
      const int knock = ++t.knock;
      PostMessageA(t.window, kKnock, static_cast<WPARAM>(knock), 0);
      // The loop answers every knock within a pass.
      t.answered.wait(lock, [&] { return t.answer == knock || t.over; });
    }
  });
}

// On the idle menu: the window resized from outside snaps back to its size at the screen's corner on the
// next frame. Then the focus goes away and comes back three times, with the cursor over the configuration
// button: the first time a click and a held Space come while the game is inactive (the click that gives the
// focus back); the second time a click comes on the first frame after the focus returned; the third time
// on the second frame. Only the third opens the configuration screen; then the window is closed.
Scenario ResizeAndFocus() {
  struct State {
    int step = 0;
    uint64_t at = 0, started = 0;
  };
  auto s = std::make_shared<State>();
  auto click = [](CApp& app) {
    platform::InjectMouseButton(app.GetHWnd(), 1, true, kConfigX, kConfigY);
    platform::InjectMouseButton(app.GetHWnd(), 1, false, kConfigX, kConfigY);
  };
  auto scene = [](const Frame& f) { return std::to_string(f.scene); };
  return ToMenu([=](const Frame& f) {
    CApp& app = f.app;
    HWND hwnd = app.GetHWnd();
    auto clientAndPlace = [hwnd] {
      RECT client{}, outer{};
      GetClientRect(hwnd, &client);
      GetWindowRect(hwnd, &outer);
      return std::to_string(client.right - client.left) + "x" + std::to_string(client.bottom - client.top) + "-at-" +
             std::to_string(outer.left) + "-" + std::to_string(outer.top);
    };
    auto* window = app.GetAppBase() ? app.GetAppBase()->GetWindow() : nullptr;
    const bool back = window && window->IsActive() && g_thief.returned;
    const uint64_t since = f.number - s->at;
    // A step that never comes ends the run, for the test to report.
    if (s->started == 0) s->started = f.number;
    if (f.number == s->started + 5000 && s->step < 6) {
      Note("stuck-at-" + std::to_string(s->step), f.number);
      PostMessageA(hwnd, WM_CLOSE, 0, 0);
      s->step = 6;
    }
    switch (s->step) {
      case 0:
        if (f.scene != 4 || f.busy) break;
        platform::InjectMouseMove(hwnd, kConfigX, kConfigY);
        SetWindowPos(hwnd, nullptr, 120, 90, 500, 400, SWP_NOZORDER | SWP_NOACTIVATE);
        Note("resized-" + clientAndPlace(), f.number);
        s->step = 1;
        break;
      case 1:
        Note("next-frame-" + clientAndPlace(), f.number);
        StealFocus(app, [hwnd, click, &app] {
          click(app);
          platform::InjectKey(hwnd, VK_SPACE, true);
        });
        s->step = 2;
        break;
      case 2:  // the click and Space that came meanwhile
        if (!back) break;
        if (s->at == 0) s->at = f.number;
        if (since == 3) platform::InjectKey(hwnd, VK_SPACE, false);
        if (since == 5) {
          Note("after-meanwhile-scene-" + scene(f), f.number);
          StealFocus(app, {});
          s->at = 0;
          s->step = 3;
        }
        break;
      case 3:  // a click seen on the second frame after the focus returned
        if (!back) break;
        if (s->at == 0) {
          s->at = f.number;
          click(app);
        }
        if (since == 5) {
          Note("after-second-frame-scene-" + scene(f), f.number);
          StealFocus(app, {});
          s->at = 0;
          s->step = 4;
        }
        break;
      case 4:  // a click seen on the third
        if (!back) break;
        if (s->at == 0) s->at = f.number;
        if (since == 1) {
          Note("third-frame-click", f.number + 1);
          click(app);
          s->step = 5;
        }
        break;
      case 5:
        if (f.scene == 13 && !f.busy) {
          PostMessageA(hwnd, WM_CLOSE, 0, 0);
          s->step = 6;
        }
        break;
      default:
        break;
    }
  });
}

// The chapter number of LoudStory that stands for the script start's tour (scr\008.txt, which the chapter
// game's own sequence never plays).
constexpr int kTour = 8;

// A new game with every volume of the configuration screen at 100 (the defaults are these or lower) and Ctrl
// held from the story's first frame. `chapter` 0: the whole story is skipped to the title (the staff roll
// clicked through). 1 to 7: Ctrl is let go as that chapter begins and the chapter is read as a player reads
// it, a click a second after each message's whole text shows, up to the next chapter. kTour: the script
// start's tour is played on the story's talk screen instead of the first chapter, Ctrl held, to its end.
// Then the helper reports "mix FULL PEAK": the samples of the mix at full scale and the largest, from the
// skip's start or the chapter's, and closes the window. A note every ten seconds tells the test it runs.
Scenario LoudStory(int chapter) {
  struct State {
    bool started = false, holding = false, reading = false, done = false;
    uint64_t shownAt = 0;
  };
  auto s = std::make_shared<State>();
  auto menu = ToMenu([s](const Frame& f) {
    if (!s->started && f.scene == 4) {
      s->started = true;
      Click(f.app, kStartX, kStartY);
    }
  });
  return [s, menu, chapter](const Frame& f) {
    if (f.number == 1)
      for (const int setting : {CApp::kSettingBgm, CApp::kSettingSe, kSettingVoice}) f.app.GetConfigData().SetSetting(setting, 100);
    if (f.number % 600 == 0) Note("playing", f.number);
    if (!s->started) {
      menu(f);
      return;
    }
    if (s->done) return;
    const HWND hwnd = f.app.GetHWnd();
    const auto finish = [&](const std::string& note) {
      s->done = true;
      Note(note, f.number);
      platform::InjectKey(hwnd, VK_LCONTROL, false);
      HelperSend("mix " + std::to_string(g_mixFullScale.load()) + " " + std::to_string(g_mixPeak.load()));
      PostMessageA(hwnd, WM_CLOSE, 0, 0);
    };
    if (f.scene == 14 && !s->holding && !s->reading) {
      s->holding = true;
      platform::InjectKey(hwnd, VK_LCONTROL, true);
      if (chapter == kTour) f.app.GetTalkManager()->PlayScript("scr\\008.txt");
      ResetMixCount();
      Note("skip-held", f.number);
      return;
    }
    if (chapter == kTour) {
      if (f.scene == 14 && f.app.GetTalkManager()->IsScriptEnd()) finish("tour-played");
      return;
    }
    const int counter = f.scene == 14 ? f.app.GetGameData().GetLocalSystemData(100) : 0;
    // The staff roll after the last chapter goes on at a click.
    if (s->holding && counter == 8 && f.number % 10 == 0) Click(f.app, 400, 300);
    if (chapter == 0 && s->holding && f.scene == 3) finish("title-again");
    if (chapter > 0 && s->holding && counter == chapter) {
      s->holding = false;
      s->reading = true;
      platform::InjectKey(hwnd, VK_LCONTROL, false);
      ResetMixCount();
      Note("reading", f.number);
    }
    if (!s->reading) return;
    if (counter == chapter + 1 || f.scene != 14) {
      finish("read");
      return;
    }
    if (!TextWaiting(f.app)) {
      s->shownAt = 0;
    } else if (s->shownAt == 0) {
      s->shownAt = f.number;
    } else if (f.number == s->shownAt + 60) {
      Click(f.app, 400, 300);
    }
  };
}

Scenario ScenarioNamed(const std::string& name) {
  if (name == "play-through") return PlayThrough();
  if (name.rfind("script-tool:", 0) == 0) return ScriptTool();
  if (name.rfind("script-start:", 0) == 0) return ScriptStartThenClose();
  if (name == "stand-in-then-quit") return StandInThenQuit();
  if (name == "quit-confirmed") return QuitFromMenu(true);
  if (name == "quit-unconfirmed") return QuitFromMenu(false);
  if (name == "config-and-close") return ConfigAndClose();
  if (name == "idle-on-title") return IdleOnTitle();
  if (name == "stay-on-title") return StayOnTitle();
  if (name == "new-game-story") return NewGameStory();
  if (name.rfind("loud-story:", 0) == 0) return LoudStory(std::atoi(name.c_str() + 11));
  if (name == "talk-screen") return TalkScreen();
  if (name == "config-cancel") return ConfigCancel();
  if (name == "save-and-load") return SaveAndLoad();
  if (name == "loss-at-present") return LossAtPresent();
  if (name == "loss-in-story") return LossInStory();
  if (name == "resize-and-focus") return ResizeAndFocus();
  return [](const Frame&) {};
}

// The argument: game folder, start folder (where cfg\init.ini is read), data home, scenario; '|' between.
int PlayGame(const std::string& argument) {
  std::vector<std::string> parts;
  std::stringstream in(argument);
  for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
  if (parts.size() != 4) return 90;
  setenv("ENGINE_VIDEO", "none", 1);
  setenv("XDG_DATA_HOME", parts[2].c_str(), 1);
  fs::current_path(parts[1]);

  std::atomic<int> created{0};
  VuskGameSDK4th::Base::Auxiliary::SetDebugOutputObserver([&created](const char* text) {
    if (std::string(text) == "scene set!!") ++created;
  });
  // The close question is answered No the first time in the scenario that tries both answers, else Yes.
  const bool firstNo = parts[3] == "config-and-close";
  platform::SetMessageBoxHandlerForTesting([firstNo](HWND, const char* text, const char* caption, UINT) {
    static int asked = 0;
    ++g_boxesShown;
    HelperSend("box " + platform::SjisToUtf8(caption) + " " + platform::SjisToUtf8(text).substr(0, 30));
    return ++asked == 1 && firstNo ? IDNO : IDYES;
  });
  platform::SetAudioMixObserver([](const int16_t* samples, size_t frames) {
    uint64_t squares = 0, full = 0;
    int peak = 0;
    for (size_t i = 0; i < 2 * frames; ++i) {
      squares += static_cast<uint64_t>(static_cast<int64_t>(samples[i]) * samples[i]);
      full += samples[i] == 32767 || samples[i] == -32768 ? 1 : 0;
      peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    g_mixSquares += squares;
    g_mixSamples += 2 * frames;
    g_mixFullScale += full;
    if (peak > g_mixPeak) g_mixPeak = peak;
  });
  Scenario scenario = ScenarioNamed(parts[3]);
  // "script-tool:NAME": started as the script tool starts the game, over the test's block NAME.
  if (parts[3].rfind("script-tool:", 0) == 0) {
    using VuskGameSDK4th::GameLibrary::CScriptToolHelper;
    CScriptToolHelper::SetProcessMappingNameForTesting(parts[3].substr(12));
    CScriptToolHelper::GetInstance().Initialize({"vngame", CScriptToolHelper::kExecuteArgument, "a.txt", "b.txt"});
  }
  // "script-start:NAME": started by the tool over the test's block NAME, with no script named anywhere.
  if (parts[3].rfind("script-start:", 0) == 0) {
    using VuskGameSDK4th::GameLibrary::CScriptToolHelper;
    CScriptToolHelper::SetProcessMappingNameForTesting(parts[3].substr(13));
    CScriptToolHelper::GetInstance().Initialize({"vngame", CScriptToolHelper::kExecuteArgument});
  }
  int lastScene = -1, lastCounter = -1;
  CApp::SetFrameHookForTesting([&](CApp& app) {
    const int scene = app.GetSceneControl()->GetSceneId();
    const uint64_t frame = app.GetFrameCount();
    if (const int n = created.exchange(0)) HelperSend("created " + std::to_string(n) + " " + std::to_string(frame));
    if (scene != lastScene) HelperSend("scene " + std::to_string(scene) + " " + std::to_string(frame));
    lastScene = scene;
    // The story's chapter counter, whenever it changes during the story.
    if (scene == 14) {
      const int counter = app.GetGameData().GetLocalSystemData(100);
      if (counter != lastCounter)
        HelperSend("counter " + std::to_string(counter) + " " + std::to_string(frame) + " " +
                   app.GetGameData().GetLocalSystemString(100));
      lastCounter = counter;
    }
    scenario(Frame{app, frame, scene, app.GetSceneControl()->IsBusy()});
  });
  const int code = RunGame(parts[0].c_str());
  EndFocusThief();
  CApp::SetFrameHookForTesting({});
  platform::SetAudioMixObserver({});
  HelperSend("exit " + std::to_string(code));
  return code;
}
// The helper plays only once every static object of the program exists (the game uses many), so it starts
// from the test environment's set-up rather than from a static initialiser.
class PlayGameEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { platform::testing::RunHelperIfRequested("play-game", &PlayGame); }
};
[[maybe_unused]] ::testing::Environment* const g_playGameHelper =
    ::testing::AddGlobalTestEnvironment(new PlayGameEnvironment);

// ---- The test's side ---------------------------------------------------------------------------------------

// Text the helper reports is UTF-8 whatever this file's execution character set.
std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

using enginetest::ReadFileBytes;

// What a run reported.
struct Report {
  std::vector<std::string> lines;
  std::map<int, uint64_t> sceneAt;   // first frame each scene was current
  std::map<std::string, uint64_t> notes;
  std::vector<std::pair<int, uint64_t>> created;  // scenes made, and the frame
  std::vector<std::string> boxes;
  std::vector<std::pair<int, std::string>> counters;  // the story's chapter counter, and the script then
  std::vector<std::string> scripts;  // the scripts the script frame's talk started, in order
  int64_t mixFullScale = -1, mixPeak = -1;  // "mix": samples of the mix at full scale, and the largest
  int exitCode = -1;
};

class GameRun : public ::testing::Test {
 protected:
  void SetUp() override {
    m_gameFolder = fs::absolute("../gamedir");
    ASSERT_TRUE(fs::exists(m_gameFolder / "cfg" / "init.ini")) << "build the sample game first";
    m_root = m_temp.Path();
    m_dataHome = m_root / "data";
    m_start = m_root / "start";
    MakeStartFolder(m_start, "GameRunTest" + enginetest::RunTag());
  }

  // The sample's key table with a faster frame rate (the scenes count frames, not time) and a name of the
  // test's own; the first line of a key wins. A rate of 0 keeps the sample's own, for a run whose sounds
  // must keep their time to the pictures.
  void MakeStartFolder(const fs::path& folder, const std::string& appName, int fps = 1000) {
    fs::create_directories(folder / "cfg");
    std::ifstream original(m_gameFolder / "cfg" / "init.ini", std::ios::binary);
    std::stringstream text;
    text << original.rdbuf();
    std::ofstream(folder / "cfg" / "init.ini", std::ios::binary)
        << (fps > 0 ? "FPS\t" + std::to_string(fps) + "\r\n" : std::string()) << "AppName\t" << appName
        << "\r\nUserDataDirectory\tGameRun\r\n" << text.str();
  }

  fs::path SaveFolder() const { return m_dataHome / "GameRun"; }

  /// `onLine` (when given) sees every line the helper reports, as it comes.
  Report Play(const std::string& scenario, const fs::path& gameFolder = {},
              const std::function<void(HelperProcess&, const std::string&)>& onLine = {}) {
    HelperProcess helper("play-game", (gameFolder.empty() ? m_gameFolder : gameFolder).string() + "|" +
                                           m_start.string() + "|" + m_dataHome.string() + "|" + scenario);
    Report report;
    if (!helper.Started()) return report;
    for (std::string line; helper.Receive(&line, 120000);) {
      report.lines.push_back(line);
      if (onLine) onLine(helper, line);
      std::stringstream words(line);
      std::string kind;
      words >> kind;
      if (kind == "scene") {
        int id = 0;
        uint64_t frame = 0;
        words >> id >> frame;
        report.sceneAt.emplace(id, frame);
      } else if (kind == "created") {
        int n = 0;
        uint64_t frame = 0;
        words >> n >> frame;
        report.created.emplace_back(n, frame);
      } else if (kind == "note") {
        std::string what;
        uint64_t frame = 0;
        words >> what >> frame;
        report.notes[what] = frame;
      } else if (kind == "counter") {
        int n = 0;
        uint64_t frame = 0;
        std::string script;
        words >> n >> frame >> script;
        report.counters.emplace_back(n, script);
      } else if (kind == "script") {
        std::string script;
        words >> script;
        report.scripts.push_back(script);
      } else if (kind == "box") {
        report.boxes.push_back(line.substr(4));
      } else if (kind == "mix") {
        words >> report.mixFullScale >> report.mixPeak;
      } else if (kind == "exit") {
        words >> report.exitCode;
        break;
      }
    }
    EXPECT_EQ(helper.Wait(), report.exitCode);
    return report;
  }

  static std::string Describe(const Report& report) {
    std::string text;
    for (const std::string& line : report.lines) text += line + "\n";
    return text;
  }

  enginetest::TempFolder m_temp;
  fs::path m_gameFolder, m_root, m_dataHome;
  fs::path m_start;  // where the helper starts (its cfg\init.ini)
};

// From the first frame: the logo's screens are 30 + 300 + 30 frames, a gap of 20, and 30 + 300 + 30 again;
// the logo asks for the title on the frame after its last fade and the title is current one frame later.
// A click goes in after frame N and is seen on frame N + 1.
TEST_F(GameRun, LogoTitleAndMenuChangeOnTheirFramesFirstRunAndLater) {
  // First run: the click at 101 cuts the first screen short (fade out 102-131, gap 132-151, fade in
  // 152-181); the second screen cannot be skipped yet, so it holds 182-481 and fades out 482-511.
  const Report first = Play("quit-confirmed");
  ASSERT_EQ(first.exitCode, 0) << Describe(first);
  EXPECT_EQ(first.sceneAt.at(2), 1u) << Describe(first);
  EXPECT_EQ(first.sceneAt.at(3), 513u) << Describe(first);
  // The title: fades of 60, 120 and 15 frames with waits of 10, 2 and 30, so the prompt takes clicks from
  // its 238th frame; the click during the build-up changes nothing. After the prompt's click it blinks 16
  // frames, asks for the menu on the 17th, and the menu is current on the 18th.
  const uint64_t prompt = first.notes.at("prompt-click");
  EXPECT_EQ(first.sceneAt.at(4), prompt + 18) << Describe(first);
  // The quit button opens the confirmation (15 frames); Yes asks for the exit scene, current a frame later.
  EXPECT_EQ(first.sceneAt.at(17), first.notes.at("yes-click") + 1) << Describe(first);
  EXPECT_TRUE(first.boxes.empty()) << "the exit scene quits without the close question";
  EXPECT_TRUE(fs::exists(SaveFolder() / "save" / "cfg.sav"));
  EXPECT_TRUE(fs::exists(SaveFolder() / "save" / "read.sav"));

  // Later run: the logo has been seen, so the click at 201 also cuts the second screen short (fade out
  // 202-231); the title is current at 233.
  const Report later = Play("quit-unconfirmed");
  ASSERT_EQ(later.exitCode, 0) << Describe(later);
  EXPECT_EQ(later.sceneAt.at(3), 233u) << Describe(later);
  EXPECT_EQ(later.sceneAt.at(4), later.notes.at("prompt-click") + 18) << Describe(later);
  // With the confirmation switched off the quit button answers Yes at once: the exit scene is asked for
  // on the frame after the click and is current on the next.
  EXPECT_EQ(later.sceneAt.at(17), later.notes.at("quit-click") + 2) << Describe(later);
}

// The desktop session ending (SIGTERM) or Ctrl+C in a terminal (SIGINT) closes the game as its window's
// close button does, without the question, and the settings and the read records are written as at every
// normal exit.
TEST_F(GameRun, ATerminationSignalClosesTheGameWithoutTheQuestionAndWritesWhatAnExitWrites) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    fs::remove_all(SaveFolder());
    const Report run = Play("stay-on-title", {}, [signal](HelperProcess& helper, const std::string& line) {
      if (line == "on-title") {
        EXPECT_TRUE(helper.Signal(signal));
      }
    });
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    EXPECT_TRUE(run.boxes.empty()) << Describe(run);
    EXPECT_TRUE(fs::exists(SaveFolder() / "save" / "cfg.sav"));
    EXPECT_TRUE(fs::exists(SaveFolder() / "save" / "read.sav"));
  }
}

// A disk that fills while the game runs: the settings and read records cannot be written at exit. The
// player is told (the warning box a start that cannot write the data folder gets), and the records of the
// run before stay whole.
TEST_F(GameRun, SettingsThatCannotBeWrittenAtExitAreToldToThePlayerAndTheOldFilesStay) {
  const fs::path save = SaveFolder() / "save";
  const Report first = Play("stay-on-title", {}, [](HelperProcess& helper, const std::string& line) {
    if (line == "on-title") {
      EXPECT_TRUE(helper.Signal(SIGTERM));
    }
  });
  ASSERT_EQ(first.exitCode, 0) << Describe(first);
  const std::string cfg = ReadFileBytes(save / "cfg.sav"), read = ReadFileBytes(save / "read.sav");
  ASSERT_FALSE(cfg.empty());
  ASSERT_FALSE(read.empty());

  // After the start, each file's new copy can no longer be made.
  const Report run = Play("stay-on-title", {}, [&](HelperProcess& helper, const std::string& line) {
    if (line == "on-title") {
      fs::create_directories(save / "cfg.sav.tmp");
      fs::create_directories(save / "read.sav.tmp");
      EXPECT_TRUE(helper.Signal(SIGTERM));
    }
  });
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  ASSERT_EQ(run.boxes.size(), 1u) << Describe(run);
  EXPECT_EQ(run.boxes[0].rfind(Utf8(u8"警告 設定と既読の記録を保"), 0), 0u) << run.boxes[0];
  EXPECT_EQ(ReadFileBytes(save / "cfg.sav"), cfg);
  EXPECT_EQ(ReadFileBytes(save / "read.sav"), read);
  const std::string log = ReadFileBytes(SaveFolder() / "log.txt");
  EXPECT_NE(log.find("cfg.sav]"), std::string::npos) << "the log names each file";
  EXPECT_NE(log.find("read.sav]"), std::string::npos);
}

TEST_F(GameRun, ConfigurationCallReturnsToTheSameMenuAndTheCloseQuestionDecides) {
  const Report run = Play("config-and-close");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  // The call is applied on the frame after the click; the menu stays (suspended), so returning makes no
  // scene: only the configuration screen is made between the two.
  EXPECT_EQ(run.sceneAt.at(13), run.notes.at("config-click") + 1) << Describe(run);
  int madeAfterMenu = 0;
  for (const auto& [n, frame] : run.created)
    if (frame > run.sceneAt.at(4)) madeAfterMenu += n;
  EXPECT_EQ(madeAfterMenu, 1) << Describe(run);
  // Closing the window asks; No keeps the game running (the second close comes ten frames later), Yes ends
  // it and the settings and read records are written.
  ASSERT_EQ(run.boxes.size(), 2u) << Describe(run);
  EXPECT_NE(run.boxes[0].find(Utf8(u8"終了確認")), std::string::npos) << run.boxes[0];
  EXPECT_NE(run.boxes[0].find(Utf8(u8"ゲームを終了します。")), std::string::npos) << run.boxes[0];
  EXPECT_TRUE(run.notes.count("close-yes")) << Describe(run);
  EXPECT_TRUE(fs::exists(SaveFolder() / "save" / "cfg.sav"));
  EXPECT_TRUE(fs::exists(SaveFolder() / "save" / "read.sav"));
}

// A new game plays the seven chapters in order, each to its end, then the staff roll, and comes back to the
// title; nothing on the way is worth a line in the run log.
TEST_F(GameRun, NewGamePlaysEveryChapterThenTheStaffRollAndReturnsToTheTitle) {
  const Report run = Play("new-game-story");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  // The menu asks for the new-game jump, which starts the story.
  EXPECT_LT(run.sceneAt.at(19), run.sceneAt.at(14)) << Describe(run);
  // The background and the rain, the music and the rain's sound of the first chapter's opening.
  EXPECT_TRUE(run.notes.count("opening-ahead-2-2")) << Describe(run);
  // The counter names the chapter to come: each chapter's script is playing once the counter passed it,
  // the staff roll follows the seventh, and the title the staff roll.
  std::vector<std::pair<int, std::string>> expected;
  for (int n = 1; n <= 7; ++n) expected.emplace_back(n, "scr\\00" + std::to_string(n) + ".txt");
  expected.emplace_back(8, "scr\\007.txt");
  expected.emplace_back(9, "scr\\007.txt");
  EXPECT_EQ(run.counters, expected) << Describe(run);
  EXPECT_GT(run.notes.at("title-again"), run.sceneAt.at(18)) << Describe(run);

  std::ifstream file(SaveFolder() / "log.txt", std::ios::binary);
  std::vector<std::string> errors;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // (A machine without a sound device has the game say so: that is the machine's, not the game's.)
    if (line.empty() || line == "scene set!!" || line.rfind("###", 0) == 0 ||
        line.rfind("The sound device could not be opened ", 0) == 0)
      continue;
    errors.push_back(line);
  }
  EXPECT_TRUE(errors.empty()) << errors.size() << " lines, the first: " << errors.front();
}

// What a player hears never reaches full scale: the sample's sounds and the levels its chapters play them at
// leave room for what plays together. At the sample's own frame rate (the sounds keep their time to the
// story), with every volume of the configuration screen at 100: the whole story skipped with Ctrl held, its
// sounds cut short and piled up as the skip goes; the sixth chapter read as a player reads it (its rain,
// waves and music under the thunder, the voices and the slashes); and the script start's tour skipped
// through on the story's talk screen (the film, the slashes and every sound command).
TEST_F(GameRun, NoSampleOfTheMixReachesFullScaleWhetherTheStoryIsSkippedOrRead) {
  m_start = m_root / "start-own-rate";
  MakeStartFolder(m_start, "GameRunTest" + enginetest::RunTag(), 0);
  const struct {
    int chapter;
    const char* what;
    const char* end;
  } cases[] = {{0, "the whole story skipped", "title-again"},
               {6, "the sixth chapter read", "read"},
               {kTour, "the tour skipped", "tour-played"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Report run = Play("loud-story:" + std::to_string(c.chapter));
    ASSERT_EQ(run.exitCode, 0) << Describe(run);
    ASSERT_TRUE(run.notes.count(c.end)) << Describe(run);
    std::printf("%s: %lld samples of the mix at full scale, the largest %lld (%.1f dBFS)\n", c.what,
                static_cast<long long>(run.mixFullScale), static_cast<long long>(run.mixPeak),
                20 * std::log10(std::max<double>(1, static_cast<double>(run.mixPeak)) / 32768));
    EXPECT_EQ(run.mixFullScale, 0) << "the largest sample " << run.mixPeak;
    EXPECT_GT(run.mixPeak, 3000) << "the story was heard";
  }
}

TEST_F(GameRun, ARightClickOnTheTalkScreenCallsTheSavePageAndReturnsToTheSameStory) {
  const Report run = Play("talk-screen");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  // The call is applied on the frame after the right click; the story stays (suspended), so the return
  // makes no new scene and the talk goes on with its window shown.
  EXPECT_EQ(run.sceneAt.at(6), run.notes.at("right-click") + 1) << Describe(run);
  ASSERT_TRUE(run.notes.count("story-again")) << Describe(run);
  int madeAfterCall = 0;
  for (const auto& [n, frame] : run.created)
    if (frame > run.sceneAt.at(6)) madeAfterCall += n;
  EXPECT_EQ(madeAfterCall, 0) << Describe(run);
  EXPECT_EQ(run.counters.back().first, 1) << "still in the first chapter\n" << Describe(run);
}

// Cancel on the configuration screen puts the settings back as they were on entry, and with them the
// display; the music preview cannot be used while the menu's music plays.
TEST_F(GameRun, ConfigurationCancelSwitchesTheDisplayBack) {
  const Report run = Play("config-cancel");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(run.notes.count("preview-disabled")) << Describe(run);
  EXPECT_TRUE(run.notes.count("full-bpp-32-setting-32")) << Describe(run);
  EXPECT_TRUE(run.notes.count("cancelled-bpp-0-setting-0")) << Describe(run);
}

// The lines of "log.txt" that say more than the run stamp and the scene changes. A machine without a sound
// device has the game say so: that is the machine's, not the game's.
std::vector<std::string> ErrorLines(const fs::path& log) {
  std::ifstream file(log, std::ios::binary);
  std::vector<std::string> errors;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line == "scene set!!" || line.rfind("###", 0) == 0 ||
        line.rfind("The sound device could not be opened ", 0) == 0)
      continue;
    errors.push_back(line);
  }
  return errors;
}

// The number a note ends with ("auto-advanced-3" gives 3), or -1 when no note starts so.
int NoteNumber(const Report& report, const std::string& prefix) {
  for (const auto& [what, frame] : report.notes)
    if (what.rfind(prefix, 0) == 0) return std::stoi(what.substr(prefix.size()));
  return -1;
}

TEST_F(GameRun, APlayerReadsTheStoryTwiceWithTheWindowButtonsTheBacklogAndTheSkip) {
  const Report run = Play("play-through");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  ASSERT_EQ(NoteNumber(run, "stuck-at-"), -1) << Describe(run);
  // A click where the Auto button stands while the plate rests reaches nothing; over the risen plate it
  // switches auto mode on, and the story goes on by itself until the second click.
  EXPECT_TRUE(run.notes.count("direct-auto-off")) << Describe(run);
  EXPECT_TRUE(run.notes.count("auto-on")) << Describe(run);
  EXPECT_GT(NoteNumber(run, "auto-advanced-"), 0) << Describe(run);
  EXPECT_TRUE(run.notes.count("auto-off-again")) << Describe(run);
  EXPECT_EQ(NoteNumber(run, "after-auto-"), 0) << Describe(run);
  // The wheel opens the backlog at the newest entry and steps to an older one; a click closes it.
  EXPECT_TRUE(run.notes.count("log-open")) << Describe(run);
  EXPECT_EQ(NoteNumber(run, "log-index-"), 1) << Describe(run);
  EXPECT_TRUE(run.notes.count("log-closed")) << Describe(run);
  // The Title button asks first: the Yes, seen on its frame, asks for the title jump, current a frame later.
  EXPECT_EQ(run.sceneAt.at(18), run.notes.at("yes-click") + 1) << Describe(run);
  // Between the runs, from the menu, the configuration screen: its gauges set the message speed to its most
  // and the music's volume from 80 to 40, and the menu's music is heard lower in the mix at once.
  EXPECT_TRUE(run.notes.count("speed-100-bgm-40")) << Describe(run);
  const int before = NoteNumber(run, "mix-before-"), after = NoteNumber(run, "mix-after-");
  EXPECT_GT(before, 0) << Describe(run);
  EXPECT_GT(after, 0) << Describe(run);
  EXPECT_LT(after, before * 3 / 4) << Describe(run);
  // The second run skips without a click through the read text and halts, skip mode still on, on the last
  // message the first run read; the Skip button then switches it off.
  EXPECT_TRUE(run.notes.count("skip-halted-on")) << Describe(run);
  EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), "halted 2 at-last-read"), run.lines.end()) << Describe(run);
  EXPECT_TRUE(run.notes.count("skip-off")) << Describe(run);
  // The first unread message then comes in faster than the first message of the first run did.
  EXPECT_GT(NoteNumber(run, "appear-frames-"), 10) << Describe(run);
  EXPECT_LT(NoteNumber(run, "fast-appear-frames-"), NoteNumber(run, "appear-frames-") / 2) << Describe(run);
  // In the last chapter, from the save page the right click calls: the gallery's story pictures show every
  // entry the runs unlocked, the replay page, and the music room plays an unlocked track, heard in the mix;
  // its back button returns to the story.
  bool galleryMatches = false;
  for (const auto& [what, frame] : run.notes) {
    int category = -1, shows = -1, unlocked = -1;
    if (std::sscanf(what.c_str(), "gallery-category-%d-shows-%d-of-%d", &category, &shows, &unlocked) == 3)
      galleryMatches = category == 0 && shows == unlocked && shows > 0;
  }
  EXPECT_TRUE(galleryMatches) << Describe(run);
  EXPECT_TRUE(run.notes.count("replay-page")) << Describe(run);
  bool heard = false;
  for (const auto& [what, frame] : run.notes) {
    int track = -1, clicked = -2, level = -1;
    if (std::sscanf(what.c_str(), "music-playing-track-%d-of-%d-mix-%d", &track, &clicked, &level) == 3)
      heard = track == clicked && track >= 0 && level > 0;
  }
  EXPECT_TRUE(heard) << Describe(run);
  EXPECT_TRUE(run.notes.count("story-again-chapter-7")) << Describe(run);
  // Two chapters the first time, every chapter, the staff roll and the title the second.
  std::vector<std::pair<int, std::string>> expected = {{1, "scr\\001.txt"}, {2, "scr\\002.txt"}};
  for (int n = 1; n <= 7; ++n) expected.emplace_back(n, "scr\\00" + std::to_string(n) + ".txt");
  expected.emplace_back(8, "scr\\007.txt");
  expected.emplace_back(9, "scr\\007.txt");
  EXPECT_EQ(run.counters, expected) << Describe(run);
  EXPECT_TRUE(run.notes.count("title-again")) << Describe(run);
  const std::vector<std::string> errors = ErrorLines(SaveFolder() / "log.txt");
  EXPECT_TRUE(errors.empty()) << errors.size() << " lines, the first: " << errors.front();
}

// The game loop keeps the window at its size and ignores what the player pressed while another window had
// the focus, and the first two frames after it comes back.
TEST_F(GameRun, AResizedWindowSnapsBackAndInputIsIgnoredForTwoFramesAfterTheFocusReturns) {
  const Report run = Play("resize-and-focus");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  ASSERT_FALSE(std::any_of(run.notes.begin(), run.notes.end(), [](const auto& n) { return n.first.rfind("stuck-at-", 0) == 0; }))
      << Describe(run);
  std::string resized;
  for (const auto& [what, frame] : run.notes)
    if (what.rfind("resized-", 0) == 0) resized = what;
  EXPECT_FALSE(resized.empty() || resized.find("-800x600-") != std::string::npos) << Describe(run);
  EXPECT_TRUE(run.notes.count("next-frame-800x600-at-0-0")) << Describe(run);
  // The click and Space that came while the game was inactive, and the click on the second frame after the
  // focus returned, left the menu as it was; the click on the third frame called the configuration screen.
  EXPECT_TRUE(run.notes.count("after-meanwhile-scene-4")) << Describe(run);
  EXPECT_TRUE(run.notes.count("after-second-frame-scene-4")) << Describe(run);
  ASSERT_TRUE(run.notes.count("third-frame-click")) << Describe(run);
  EXPECT_EQ(run.sceneAt.at(13), run.notes.at("third-frame-click") + 1) << Describe(run);
}

TEST_F(GameRun, AStorySavedFromTheTalkScreenLoadsBackToTheSameTextPicturesAndMusic) {
  const Report run = Play("save-and-load");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  auto digest = [&run](const std::string& prefix) {
    for (const auto& [what, frame] : run.notes)
      if (what.rfind(prefix, 0) == 0) return what.substr(prefix.size());
    return std::string();
  };
  const std::string saved = digest("saved-"), moved = digest("moved-"), loaded = digest("loaded-");
  ASSERT_FALSE(saved.empty()) << Describe(run);
  EXPECT_EQ(saved.find("-layers-0-"), std::string::npos) << "the saved talk shows pictures: " << saved;
  EXPECT_EQ(saved.find("-tunes-0"), std::string::npos) << "the saved talk plays music: " << saved;
  EXPECT_NE(moved, saved) << Describe(run);
  EXPECT_EQ(loaded, saved) << Describe(run);
  EXPECT_TRUE(run.notes.count("slot-shows-thumbnail")) << Describe(run);
  EXPECT_TRUE(run.notes.count("load-page-over-the-story")) << Describe(run);
  EXPECT_TRUE(fs::exists(SaveFolder() / "save" / "save001.sav"));
  EXPECT_TRUE(fs::exists(SaveFolder() / "save" / "save001.bmp"));
  EXPECT_TRUE(ErrorLines(SaveFolder() / "log.txt").empty()) << ErrorLines(SaveFolder() / "log.txt").front();
}

// A loss that a Present meets is restored inside it, out of the loop's sight; on the next pass the owners
// of the textures still refill them, so a texture copied rather than loaded from a file shows again.
TEST_F(GameRun, AfterARestoreInsideAPresentTheOwnersRefillTheirTextures) {
  const Report run = Play("loss-at-present");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  int before = -1, after = -1;
  bool recovered = false;
  for (const auto& [what, frame] : run.notes) {
    if (what.rfind("before-", 0) == 0) before = std::stoi(what.substr(7));
    if (what.rfind("after-", 0) == 0) after = std::stoi(what.substr(6));
    if (what.rfind("recoveries-", 0) == 0) recovered = std::stoi(what.substr(11)) > 0;
  }
  ASSERT_TRUE(recovered) << Describe(run);
  ASSERT_GT(before, 0) << Describe(run);
  EXPECT_EQ(after, before) << Describe(run);
}

// The story's scenes restore the talk manager with themselves, and the loop restores it after the scenes:
// one restore of the device rebuilds its layers once, so no file is read twice for it.
TEST_F(GameRun, ARestoreInTheStoryRebuildsTheLayersOnce) {
  const Report run = Play("loss-in-story");
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  bool recovered = false, counted = false;
  for (const auto& [what, frame] : run.notes) {
    if (what.rfind("recoveries-", 0) == 0) recovered = std::stoi(what.substr(11)) > 0;
    if (what.rfind("counted-", 0) == 0) counted = std::stoi(what.substr(8)) > 0;
    EXPECT_NE(what.rfind("opened-", 0), 0u) << what;
  }
  ASSERT_TRUE(recovered) << Describe(run);
  EXPECT_TRUE(counted) << Describe(run);
}

TEST_F(GameRun, ASecondInstanceEndsAtOnceAndWritesNothing) {
  HelperProcess first("play-game", m_gameFolder.string() + "|" + (m_root / "start").string() + "|" +
                                       m_dataHome.string() + "|idle-on-title");
  ASSERT_TRUE(first.Started());
  std::string line;
  while (first.Receive(&line, 120000) && line != "on-title") {
  }
  ASSERT_EQ(line, "on-title");
  // The same program again, with a data home of its own: nothing may appear there.
  const fs::path otherHome = m_root / "other";
  HelperProcess second("play-game", m_gameFolder.string() + "|" + (m_root / "start").string() + "|" +
                                        otherHome.string() + "|idle-on-title");
  ASSERT_TRUE(second.Started());
  while (second.Receive(&line, 120000) && line.rfind("exit ", 0) != 0) {
  }
  EXPECT_EQ(line, "exit 0");
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_FALSE(fs::exists(otherHome));
  first.Send("go");
  while (first.Receive(&line, 120000) && line.rfind("exit ", 0) != 0) {
  }
  EXPECT_EQ(line, "exit 0");
  EXPECT_EQ(first.Wait(), 0);
}

// A game folder with bad data: pictures, sounds, a pack and tables missing or damaged. The game still runs
// from the logo through the menu to its end; every missing or damaged file is named in the log, pictures get
// a stand-in and sounds stay silent.
TEST_F(GameRun, MissingAndDamagedDataAreLoggedAndStoodInForNeverACrash) {
  const fs::path folder = m_root / "bad";
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(m_gameFolder))
    if (entry.path().filename() != "vngame")
      fs::copy(entry.path(), folder / entry.path().filename(), fs::copy_options::recursive);
  const std::string garbage(300, '\x5A');
  fs::remove(folder / "Obj" / "B_000_000.bmp");                     // the title's background
  std::ofstream(folder / "Obj" / "G_000_000.bmp", std::ios::binary) << garbage;  // the title picture
  fs::remove(folder / "Sys" / "001.ogg");                           // the click
  std::ofstream(folder / "Sys" / "002.ogg", std::ios::binary) << garbage;  // the cancel sound
  std::ofstream(folder / "bgm.pak", std::ios::binary) << garbage;   // every tune, the menu's among them
  std::ofstream(folder / "cfg" / "cg_view.ini", std::ios::binary) << garbage;
  fs::remove(folder / "cfg" / "sound_view.ini");

  const Report run = Play("stand-in-then-quit", folder);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_TRUE(run.sceneAt.count(17)) << Describe(run);
  EXPECT_TRUE(run.notes.count("stand-in-ok")) << Describe(run);
  std::ifstream in(SaveFolder() / "log.txt", std::ios::binary);
  const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* name : {"obj\\b_000_000.bmp", "obj\\g_000_000.bmp", "sys\\001.ogg", "sys\\002.ogg",
                           "bgm\\bgm_005.ogg", "cfg\\cg_view.ini", "cfg\\sound_view.ini"})
    EXPECT_NE(log.find(name), std::string::npos) << name << "\n" << log;
}

// What a script tool sees of the game in the shared block after the run.
struct ToolBlock {
  int attached = -1;
  std::string script;
};
ToolBlock ReadToolBlock(VuskGameSDK4th::Base::File::CFileMapping& block) {
  ToolBlock seen;
  const auto* view = static_cast<const unsigned char*>(block.Map());
  if (view == nullptr) return seen;
  seen.attached = view[268];
  seen.script = std::string(reinterpret_cast<const char*>(view + 4), strnlen(reinterpret_cast<const char*>(view + 4), 259));
  block.Unmap();
  return seen;
}

// Started as "SCRIPT_TOOL_EXECUTE a.txt b.txt" over a block the tool made: the game starts in scene 22, its
// script frame plays both scripts in order, tells the tool each one, and quits by itself. The settings the
// frame changed, and the read marks of both scripts, are what the per-user files hold afterwards: the
// application's own copy, loaded at start, is not written over them.
TEST_F(GameRun, AScriptToolStartPlaysBothScriptsThroughTheFrameQuitsAndKeepsTheFramesSettings) {
  const fs::path folder = m_root / "tool";
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(m_gameFolder))
    if (entry.path().filename() != "vngame") gamefolder::Mirror(entry.path(), folder / entry.path().filename());
  const char* const texts[] = {"showmsgwindow\nshowmsg name=\"Aya\" text=\"The tool's first script.\"\nwait click=1\n"
                               "hidemsgwindow\n",
                               "showmsgwindow\nshowmsg name=\"Ken\" text=\"And the second.\"\nwait click=1\n"
                               "hidemsgwindow\n"};
  const char* const names[] = {"a.txt", "b.txt"};
  for (int i = 0; i < 2; ++i) {
    std::vector<advscript::Record> records;
    std::string error;
    ASSERT_TRUE(advscript::Compile(texts[i], names[i], &records, &error)) << error;
    const std::vector<uint8_t> bytes = advscript::WriteScript(records);
    std::ofstream(folder / names[i], std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              static_cast<std::streamsize>(bytes.size()));
  }
  const std::string blockName = "GameRunToolBlock" + enginetest::RunTag();
  VuskGameSDK4th::Base::File::CFileMapping block;
  ASSERT_TRUE(block.Create(blockName.c_str(), 544));

  const Report run = Play("script-tool:" + blockName, folder);
  ASSERT_EQ(run.exitCode, 0) << Describe(run);
  EXPECT_EQ(run.sceneAt.begin()->first, 22) << "the first scene\n" << Describe(run);
  EXPECT_EQ(run.sceneAt.size(), 1u) << Describe(run);
  EXPECT_EQ(run.scripts, std::vector<std::string>({"a.txt", "b.txt"})) << Describe(run);
  EXPECT_TRUE(run.boxes.empty()) << "the game ends without asking";
  const ToolBlock seen = ReadToolBlock(block);
  EXPECT_EQ(seen.script, "b.txt");
  EXPECT_EQ(seen.attached, 1);

  VuskGameSDK4th::GameLibrary::CConfigData saved;
  ASSERT_TRUE(saved.LoadFrom((SaveFolder() / "save" / "cfg.sav").string(), (SaveFolder() / "save" / "read.sav").string()));
  EXPECT_EQ(saved.GetSetting(CApp::kSettingBgm), 37);
  EXPECT_EQ(saved.GetGlobalData(3), 4321);
  EXPECT_TRUE(saved.GetReadChecker().IsEndRead("a.txt"));
  EXPECT_TRUE(saved.GetReadChecker().IsEndRead("b.txt"));
}

// A start script that fails is told to the player in a box that names it: the title loose beside the pack
// and not compiling, and the first script throwing a message far longer than a box shows (60 000 and
// 1 000 000 characters). The game goes on behind the box, and the close ends it as ever, with the settings
// written.
TEST_F(GameRun, AStartScriptThatFailsIsToldInABoxAndTheCloseStillEndsTheGame) {
  const struct {
    const char* file;
    std::string text;
    const char* note;
  } cases[] = {
      {"title.txt", "function scene() {\n  local x = ;\n}\n", "title-current"},
      {"main.txt", "throw \"" + std::string(60000, 'x') + "\";\nfunction scene() { }\n", "main-told"},
      {"main.txt", "throw \"" + std::string(1000000, 'y') + "\";\nfunction scene() { }\n", "main-told"},
  };
  int run = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " of " + std::to_string(c.text.size()) + " bytes");
    const fs::path folder = m_root / ("broken-" + std::to_string(run++));
    fs::create_directories(folder);
    for (const auto& entry : fs::directory_iterator(m_gameFolder))
      if (entry.path().filename() != "vngame") gamefolder::Mirror(entry.path(), folder / entry.path().filename());
    fs::create_directories(folder / "pg");
    fs::remove(folder / "pg" / c.file);  // a link to the built folder's file, if it has one
    std::ofstream(folder / "pg" / c.file, std::ios::binary) << c.text;
    fs::remove(SaveFolder() / "save" / "cfg.sav");
    const std::string blockName = "GameRunStartBlock" + enginetest::RunTag();
    VuskGameSDK4th::Base::File::CFileMapping block;
    ASSERT_TRUE(block.Create(blockName.c_str(), 544));

    const Report report = Play("script-start:" + blockName, folder);
    ASSERT_EQ(report.exitCode, 0) << Describe(report);
    ASSERT_TRUE(report.notes.count(c.note)) << Describe(report);
    ASSERT_EQ(report.boxes.size(), 2u) << Describe(report);
    EXPECT_EQ(report.boxes[0].rfind(Utf8(u8"スクリプトのエラー スクリプト pg\\") + c.file, 0), 0u) << report.boxes[0];
    EXPECT_NE(report.boxes[1].find(Utf8(u8"終了確認")), std::string::npos) << report.boxes[1];
    // Nothing is lost: the close writes the settings (with the logo's mark, where the logo was seen).
    VuskGameSDK4th::GameLibrary::CConfigData saved;
    ASSERT_TRUE(saved.LoadFrom((SaveFolder() / "save" / "cfg.sav").string(),
                               (SaveFolder() / "save" / "read.sav").string()));
    if (std::string(c.file) == "title.txt") {
      EXPECT_EQ(saved.GetGlobalData(1), 1);
    }
  }
}

}  // namespace
