// The sample game heard as a player hears it at the default settings, on the mix the sound output makes:
// each start's main menu and the cursor's tick over it, then the first chapter read line by line, every spoken
// line against the music and ambience under it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "adventure/talk_manager.h"
#include "adventure/talk_message_manager.h"
#include "base/appframe/app_initializer.h"
#include "game/adv_main_scene.h"
#include "game/app.h"
#include "game/begin_script.h"
#include "game/scene_ids.h"
#include "game/testing/scene_fixture.h"
#include "platform/testing/audio_capture.h"
#include "platform/win_time.h"
#include "scriptframe/game_frame.h"

namespace {

namespace fs = std::filesystem;
namespace sf = VuskGameSDK4th::GameFrameWithScript;
using VuskGameSDK4th::GameLibrary::CTalkManager;

constexpr int kLeft = 1;
constexpr size_t kRate = 44100;
// The main menus' first button (new game): the chapter game's, and the script-driven start's (pg\menu.txt).
constexpr int kPlainStartX = 456, kPlainStartY = 374;
constexpr int kScriptStartX = 456, kScriptStartY = 294;
// Where neither menu has a button.
constexpr int kAwayX = 100, kAwayY = 100;

// The mix kept whole from Start on: taken after every frame, so a place in it is a moment of the game.
class Tape {
 public:
  void Start() {
    m_samples.clear();
    // Far more than comes between two takes: nothing is dropped.
    platform::testing::SetAudioCaptureForTesting(kRate * 10);
  }
  void Take() {
    const std::vector<int16_t> part = platform::testing::TakeAudioCaptureForTesting();
    m_samples.insert(m_samples.end(), part.begin(), part.end());
  }
  static void Stop() { platform::testing::SetAudioCaptureForTesting(0); }
  /// Where the tape is: interleaved samples kept so far.
  size_t Now() const { return m_samples.size(); }
  /// The mean square of the samples from `from` to `to`.
  double Power(size_t from, size_t to) const {
    to = std::min(to, m_samples.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(m_samples[i]) * m_samples[i];
    return to > from ? sum / static_cast<double>(to - from) : 0.0;
  }
  /// The mean square of the loudest `window` samples from `from` to `to`.
  double LoudestPower(size_t from, size_t to, size_t window) const {
    to = std::min(to, m_samples.size());
    double sum = 0.0, loudest = 0.0;
    for (size_t i = from; i < to; ++i) {
      sum += static_cast<double>(m_samples[i]) * m_samples[i];
      if (i >= from + window) sum -= static_cast<double>(m_samples[i - window]) * m_samples[i - window];
      loudest = std::max(loudest, sum);
    }
    return loudest / static_cast<double>(window);
  }

 private:
  std::vector<int16_t> m_samples;
};

// A mean square as a level in dB under full scale.
double Dbfs(double power) { return 10.0 * std::log10(std::max(power, 1e-3) / (32768.0 * 32768.0)); }
// Interleaved samples of `seconds`.
size_t Span(double seconds) { return static_cast<size_t>(seconds * kRate) * 2; }

// A spoken line as heard: the level of the mix while the voice plays, and of the music and ambience in the
// same length of time right after it, before the next click.
struct Line {
  std::string voice;
  double line = 0.0, bed = 0.0;  // mean squares
};

// What one start gave: its menu's level, and the chapter's spoken lines.
struct Heard {
  // Mean squares: the menu's tune, its loudest twentieth of a second, the loudest after a hover, and the
  // whole chapter.
  double menu = 0.0, menuLoudest = 0.0, cursor = 0.0, chapter = 0.0;
  std::vector<Line> lines;
  int voiced = 0;        // messages of the chapter that have a voice
  bool ended = false;    // the chapter was read to its end
};

class SampleMix : public gametest::SceneFixture {
 protected:
  // The script-driven start draws through the application's own draw frame.
  bool AppOwnsTheDevice() const override { return true; }
  // The talk reads its layout from the program's start-up key table.
  bool StartsUpAsTheProgram() const override { return true; }
  // The settings as a first start has them, and the system sounds the program's loop opens.
  void AppMade() override {
    app->GetConfigData().SetDefaults();
    const std::pair<int, const char*> sounds[] = {
        {CApp::kSoundClick, "sys\\001.ogg"}, {CApp::kSoundCancel, "sys\\002.ogg"}, {CApp::kSoundHover, "sys\\004.ogg"}};
    for (const auto& [index, file] : sounds) ASSERT_TRUE(app->GetSystemSound(index).Open(file)) << file;
  }
  void AppGone() override {
    Tape::Stop();
  }

  /// One frame of the game, paced as the game paces it (a sixtieth of a second) unless `hurry` is set, the
  /// click pressed in it when asked; the mix of that time goes on the tape.
  void Step(bool click = false) {
    keys.Clear();
    if (click) keys.pressed.insert(kLeft);
    control->Update();
    keys.Clear();
    if (!hurry) Sleep(16);
    tape.Take();
  }
  /// Steps until `done` (at most `limit`), with a click every `clickEvery` steps when it is not 0.
  bool StepUntil(const std::function<bool()>& done, int limit, int clickEvery = 0) {
    for (int i = 0; i < limit; ++i) {
      if (done()) return true;
      Step(clickEvery != 0 && i % clickEvery == clickEvery - 1);
    }
    return done();
  }

  /// The menu heard: its level from 1.2 s to 4.2 s after it is there (its tune has faded in) and the loudest
  /// twentieth of a second of that, the cursor resting away from the buttons; then the cursor moved onto the
  /// button at (x, y), and the loudest twentieth of a second of what follows.
  void ListenToMenu(Heard& heard, int x, int y) {
    app->GetMouse().SetPos(kAwayX, kAwayY);
    const size_t from = tape.Now() + Span(1.2);
    while (tape.Now() < from + Span(3.0)) Step();
    heard.menu = tape.Power(from, from + Span(3.0));
    heard.menuLoudest = tape.LoudestPower(from, from + Span(3.0), Span(0.05));
    const size_t hover = tape.Now();
    app->GetMouse().SetPos(x, y);
    while (tape.Now() < hover + Span(0.4)) Step();
    heard.cursor = tape.LoudestPower(hover, tape.Now(), Span(0.05));
  }

  /// Reads the chapter `talk` plays while `inChapter` holds as a player who listens: a message without a
  /// voice is clicked whole as it comes and then clicked away; a voiced one is left until its voice has ended
  /// and as long again has passed (a second to a second and a half), which is the music and ambience it was
  /// spoken over.
  void ListenToChapter(CTalkManager* talk, const std::function<bool()>& inChapter, Heard& heard) {
    const size_t begin = tape.Now();
    auto& messages = talk->GetMessages();
    auto waiting = [&] {
      return !messages.IsWindowMoving() && messages.IsTextVisible() && !messages.IsTextAppearing() &&
             !messages.IsTextHiding();
    };
    constexpr size_t kNone = SIZE_MAX;
    size_t lineFrom = kNone, lineTo = kNone;
    std::string voice, hurried, clicked, heardFor, counted;
    int sinceClick = 0;
    for (int i = 0; i < 60 * 240 && inChapter(); ++i) {
      const size_t before = tape.Now();
      const std::string text = messages.GetState().m_Message.m_Text;
      const bool voiced = !messages.GetState().m_Message.m_Voice.empty();
      if (voiced && counted != text) {
        ++heard.voiced;
        counted = text;
      }
      bool click = false;
      if (lineFrom == kNone && !voiced && messages.IsTextAppearing() && hurried != text) {
        click = true;
        hurried = text;
      } else if (lineFrom == kNone && waiting() && !messages.IsVoicePlaying() && (!voiced || heardFor == text) &&
                 (clicked != text || sinceClick > 120)) {
        click = true;
        clicked = text;
        sinceClick = 0;
      }
      Step(click);
      ++sinceClick;
      const bool playing = messages.IsVoicePlaying();
      if (playing && lineFrom == kNone) {
        lineFrom = before;
        voice = messages.GetState().m_Message.m_Voice;
      }
      if (!playing && lineFrom != kNone && lineTo == kNone) lineTo = before;
      if (lineTo == kNone) continue;
      const size_t bed = std::clamp(lineTo - lineFrom, Span(1.0), Span(1.5));
      if (tape.Now() >= lineTo + bed) {
        heard.lines.push_back({voice, tape.Power(lineFrom, lineTo), tape.Power(lineTo, lineTo + bed)});
        heardFor = messages.GetState().m_Message.m_Text;
        lineFrom = lineTo = kNone;
      }
    }
    heard.ended = !inChapter();
    heard.chapter = tape.Power(begin, tape.Now());
  }

  /// The chapter game: its main menu, then a new game from it, its first chapter.
  Heard PlainStart() {
    Heard heard;
    control->ClearStack();
    control->ChangeScene(SceneId::kMainMenu);
    control->StartTransition(SceneTrans::kCut, 0);
    tape.Start();
    if (!StepUntil([&] { return !control->IsBusy(); }, 300)) return heard;
    ListenToMenu(heard, kPlainStartX, kPlainStartY);
    Step(true);
    auto chapter = [&] { return app->GetGameData().GetLocalSystemData(CAdvMainScene::kChapterCounter); };
    auto inStory = [&] { return control->GetSceneId() == SceneId::kAdvNewGame && !control->IsBusy(); };
    if (!StepUntil(inStory, 600)) return heard;
    app->GetMouse().SetPos(400, 300);
    ListenToChapter(
        app->GetTalkManager(), [&] { return control->GetSceneId() == SceneId::kAdvNewGame && chapter() <= 1; }, heard);
    return heard;
  }

  /// The script-driven start: its logo and title clicked through to its menu, then a new game from it, its
  /// first chapter.
  Heard ScriptStart() {
    Heard heard;
    control->ChangeScene(SceneId::kBeginScript);
    control->StartTransition(SceneTrans::kCut, 0);
    tape.Start();
    Step();
    auto* begin = dynamic_cast<CBeginScript*>(control->GetInner()->GetTask(SceneId::kBeginScript));
    if (begin == nullptr) return heard;
    sf::CGameFrameWithScript& frame = begin->GetFrame();
    // The logo counts as seen, so a click cuts it short.
    frame.GetConfigData()->SetGlobalData(1, 1);
    app->GetMouse().SetPos(400, 300);
    auto atScript = [&](const char* script) {
      return !frame.IsTransition() && frame.GetSceneControl().GetSceneId() == sf::kInnerScript &&
             frame.GetCurrentScript() == script;
    };
    hurry = true;
    const bool atMenu = StepUntil([&] { return atScript("pg\\menu.txt"); }, 1500, 30);
    hurry = false;
    if (!atMenu) return heard;
    ListenToMenu(heard, kScriptStartX, kScriptStartY);
    Step(true);
    auto inTalk = [&] { return !frame.IsTransition() && frame.GetSceneControl().GetSceneId() == sf::kInnerTalk; };
    if (!StepUntil(inTalk, 600)) return heard;
    app->GetMouse().SetPos(400, 300);
    CTalkManager* talk = frame.GetTalkManager();
    ListenToChapter(talk, [&] { return inTalk() && talk->GetScriptName() == "scr\\001.txt"; }, heard);
    return heard;
  }

  Tape tape;
  // Frames as fast as they come: nothing is listened to meanwhile.
  bool hurry = false;
};

// At the default settings every spoken line of the first chapter stands at least 6 dB over the music and
// ambience under it, in both starts; both main menus play their tune within 3 dB of each other and no more
// than 6 dB under the chapter's music and ambience, and the cursor's tick over a menu button stands 3 dB over
// the loudest moment of the tune.
TEST_F(SampleMix, VoicesClearTheMusicAndBothMenusSitNearTheStorysLevel) {
  constexpr double kVoiceOverBed = 6.0, kMenusApart = 3.0, kMenuUnderStory = 6.0, kCursorOverTune = 3.0;
  const struct {
    const char* name;
    std::function<Heard()> play;
  } starts[] = {{"the script-driven start", [this] { return ScriptStart(); }},
                {"the chapter game", [this] { return PlainStart(); }}};
  std::vector<double> menus;
  for (const auto& s : starts) {
    SCOPED_TRACE(s.name);
    const Heard heard = s.play();
    Tape::Stop();
    ASSERT_GT(heard.menu, 0.0) << "the menu was not reached or not heard";
    EXPECT_TRUE(heard.ended) << "the first chapter was not read to its end";
    ASSERT_GT(heard.voiced, 0) << "no spoken line in the first chapter";
    EXPECT_EQ(static_cast<int>(heard.lines.size()), heard.voiced) << "a spoken line was not heard";
    if (heard.lines.empty()) continue;
    menus.push_back(Dbfs(heard.menu));
    double beds = 0.0;
    for (const Line& line : heard.lines) {
      const double margin = Dbfs(line.line) - Dbfs(line.bed);
      std::printf("%s: %s line %.1f dBFS, music and ambience %.1f dBFS, %.1f dB over\n", s.name, line.voice.c_str(),
                  Dbfs(line.line), Dbfs(line.bed), margin);
      EXPECT_GE(margin, kVoiceOverBed) << line.voice;
      beds += line.bed;
    }
    const double story = Dbfs(beds / static_cast<double>(heard.lines.size()));
    std::printf("%s: menu %.1f dBFS, the chapter's music and ambience %.1f dBFS, the chapter as a whole %.1f dBFS\n",
                s.name, menus.back(), story, Dbfs(heard.chapter));
    EXPECT_GE(menus.back(), story - kMenuUnderStory);
    const double cursorOver = Dbfs(heard.cursor) - Dbfs(heard.menuLoudest);
    std::printf("%s: the cursor's sound %.1f dBFS, %.1f dB over the tune's loudest moment\n", s.name,
                Dbfs(heard.cursor), cursorOver);
    EXPECT_GE(cursorOver, kCursorOverTune);
  }
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_LE(std::fabs(menus[0] - menus[1]), kMenusApart) << menus[0] << " and " << menus[1] << " dBFS";
}

}  // namespace
