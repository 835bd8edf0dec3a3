// The program the README starts, in a real window: an X server of its own (Xvfb), input synthesised through
// the X test extension (xdotool), screenshots compared with references the test composes itself from the
// generated game folder's pictures, and the run log as the witness of what the game did.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "adventure/config_data.h"
#include "adventure/game_data.h"
#include "adventure/script_tool_interface.h"
#include "base/file/file_impl.h"
#include "base/file/file_mapping.h"
#include "base/testing/file_hooks.h"
#include "base/testing/temp_folder.h"
#include "graphics/graphics2d/image_file.h"
#include "platform/text_encoding.h"

namespace {

namespace fs = std::filesystem;
using VuskGameSDK4th::Base::Graphics::Graphics2D::CImageFile;

// Under the sanitizer build the program runs without the leak check here: on an X server the display
// driver's libraries (D-Bus, the software GL the window surface goes through) keep blocks whose frames cannot
// be named for a suppression. The game runs leak-checked without X in game_run_test.cpp.
const std::string kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";
// The windows' X server, without its core fonts (built-ins only), as on a machine without the X font
// packages: the game's boxes cannot open there, so the settings' answer (ENGINE_MESSAGEBOX_ANSWER) is taken
// and the log says so, where a box that opened would wait for a player. The boxes themselves are seen on a
// server with the fonts in platform/sdl's tests.
constexpr char kServerOptions[] = "-screen 0 1024x768x24 -noreset -fp built-ins";
constexpr int kWidth = 800, kHeight = 600;

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

using enginetest::ReadFileBytes;

std::map<std::string, std::string> ReadResults(const fs::path& path) {
  std::map<std::string, std::string> results;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t eq = line.find('=');
    if (eq != std::string::npos) results[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return results;
}

// Runs the shell side; once more when the program's window never showed on the test's X
// server at all: on a machine shared by several such runs the program has been seen to start, play and
// log while no window of it ever appeared there. `prepare` sets the per-user folder up before every run.
void RunInXvfb(const std::string& command, const fs::path& dir, const std::function<void()>& prepare) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    fs::remove_all(dir / "data");
    fs::create_directories(dir / "data");
    prepare();
    std::system(command.c_str());
    if (ReadFileBytes(dir / "results.txt").find("window=") != std::string::npos) return;
  }
}

// An RGB picture, top row first.
struct Rgb {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;
  unsigned char* At(int x, int y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * 3; }
  const unsigned char* At(int x, int y) const { return pixels.data() + (static_cast<size_t>(y) * width + x) * 3; }
};

// A binary PPM as ImageMagick's import writes it.
Rgb ReadPpm(const fs::path& path) {
  Rgb picture;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> picture.width >> picture.height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255 || picture.width <= 0 || picture.height <= 0) return Rgb{};
  picture.pixels.resize(static_cast<size_t>(picture.width) * picture.height * 3);
  in.read(reinterpret_cast<char*>(picture.pixels.data()), static_cast<std::streamsize>(picture.pixels.size()));
  if (!in) return Rgb{};
  return picture;
}

// Draws (a cell of) a picture of the game folder over `screen` at (x, y) as the game does: the ".alp"
// plane, where there is one, blends it over what is there.
void Paint(Rgb& screen, const fs::path& file, int x, int y, int sx = 0, int sy = 0, int w = 0, int h = 0) {
  // The pictures the build made (the game folder and the generator's output) are read by absolute path: in
  // this process the build folder counts as a game folder.
  static const bool registered = [] {
    std::string folder = fs::absolute("..").lexically_normal().string();
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    std::replace(folder.begin(), folder.end(), '/', '\\');
    VuskGameSDK4th::Base::File::AddGameFolderForTesting(folder);
    return true;
  }();
  ASSERT_TRUE(registered);
  CImageFile image;
  ASSERT_TRUE(image.Open(file.string().c_str())) << file;
  const SIZE size = image.GetSize();
  if (w == 0) w = size.cx;
  if (h == 0) h = size.cy;
  const uint8_t* bits = image.GetBits();
  const uint8_t* alpha = image.GetAlphaBits();
  const int bytes = image.GetBitCount() / 8;
  for (int row = 0; row < h; ++row)
    for (int col = 0; col < w; ++col) {
      const int px = sx + col, py = sy + row;
      const int dx = x + col, dy = y + row;
      if (dx < 0 || dy < 0 || dx >= screen.width || dy >= screen.height) continue;
      const uint8_t* p = bits + static_cast<size_t>(size.cy - 1 - py) * image.GetPitch() + px * bytes;
      const int a = alpha ? alpha[static_cast<size_t>(py) * image.GetAlphaPitch() + px] : 255;
      unsigned char* d = screen.At(dx, dy);
      const int source[3] = {p[2], p[1], p[0]};
      for (int c = 0; c < 3; ++c) d[c] = static_cast<unsigned char>((source[c] * a + d[c] * (255 - a) + 127) / 255);
    }
}

// Pixels of `shot` that differ from `reference` by more than a few levels in any channel (rounding of the
// blend), outside `skip` (left, top, right, bottom).
int Differing(const Rgb& shot, const Rgb& reference, const RECT& skip = RECT{0, 0, 0, 0}) {
  int differing = 0;
  for (int y = 0; y < reference.height; ++y)
    for (int x = 0; x < reference.width; ++x) {
      if (x >= skip.left && x < skip.right && y >= skip.top && y < skip.bottom) continue;
      const unsigned char* a = shot.At(x, y);
      const unsigned char* b = reference.At(x, y);
      for (int c = 0; c < 3; ++c)
        if (std::abs(a[c] - b[c]) > 3) {
          ++differing;
          break;
        }
    }
  return differing;
}

std::string Hex(const Rgb& picture, int x, int y) {
  char text[8];
  const unsigned char* p = picture.At(x, y);
  std::snprintf(text, sizeof text, "#%02X%02X%02X", p[0], p[1], p[2]);
  return text;
}

// How many pixels of `area` are within `tolerance` levels of `reference`'s in every channel, as a share.
double ShareLike(const Rgb& shot, const Rgb& reference, const RECT& area, int tolerance) {
  int like = 0, all = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x, ++all) {
      const unsigned char* a = shot.At(x, y);
      const unsigned char* b = reference.At(x, y);
      like += std::abs(a[0] - b[0]) <= tolerance && std::abs(a[1] - b[1]) <= tolerance &&
              std::abs(a[2] - b[2]) <= tolerance;
    }
  return all ? static_cast<double>(like) / all : 0.0;
}

// How many pixels of `area` are within `tolerance` levels of one colour.
int CountNear(const Rgb& shot, const RECT& area, int r, int g, int b, int tolerance) {
  int count = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) {
      const unsigned char* p = shot.At(x, y);
      count += std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance;
    }
  return count;
}

// The shell side. Every wait has a deadline generous enough for a loaded machine and the sanitizer build
// and ends as soon as what it waits for is seen: a busy machine makes the test slower, never red.
//   window      the game window: a visible window of the program that is 800 x 600. It is looked up again
//               for every use: the display driver may replace the first window it makes.
//   near W X Y C  whether pixel (X, Y) of window W is within 4 levels of colour C ("#RRGGBB")
//   await NAME X Y C ...  waits until every probe matches (running $EACH_TRY before each look), then grabs
//               the window into NAME.ppm
// When the window never appears, the window tree is recorded for the report.
constexpr const char* kShellFunctions = R"SH(#!/bin/bash
cd "$1"
program="$2"
window() {
  local w
  for w in $(timeout 10 xdotool search --onlyvisible --pid $pid 2>/dev/null); do
    [ "$(timeout 10 xdotool getwindowgeometry $w 2>/dev/null | sed -n 's/.*Geometry: *//p')" = "800x600" ] && { echo $w; return; }
  done
}
# The program's end, awaited for 90 s at most before it is killed; its exit status goes into the results.
await_end() {
  local deadline=$((SECONDS + 90))
  while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  kill -9 $pid 2>/dev/null
  wait $pid
  echo "exit=$?" >> results.txt
}
near() {
  local got
  got=$(timeout 10 import -window "$1" -crop "1x1+$2+$3" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1)
  [ -n "$got" ] || return 1
  local i a b
  for i in 1 3 5; do
    a=$((16#${got:$i:2})); b=$((16#${4:$i:2}))
    [ $((a > b ? a - b : b - a)) -le 4 ] || return 1
  done
}
await() {
  local name=$1; shift
  local deadline=$((SECONDS + 120)) w ok
  while [ $SECONDS -lt $deadline ] && kill -0 $pid 2>/dev/null; do
    # No window at all, and none to come on this server (the test may run again): the program says it
    # could not reach the server, or 45 seconds went by.
    if ! grep -q '^window=' results.txt && { grep -q 'windows are virtual' program.err || [ $SECONDS -gt 45 ]; }; then
      echo "$name=no" >> results.txt
      xwininfo -root -tree > "$name-tree.txt" 2>&1
      kill -9 $pid 2>/dev/null
      return 1
    fi
    w=$(window)
    if [ -n "$w" ]; then
      echo "window=$w" >> results.txt
      [ -n "$EACH_TRY" ] && eval "$EACH_TRY"

      ok=1
      set -- "$@"
      local args=("$@") i
      for ((i = 0; i < ${#args[@]}; i += 3)); do
        near $w ${args[i]} ${args[i+1]} ${args[i+2]} || { ok=0; break; }
      done
      if [ $ok = 1 ] && timeout 20 import -window $w -depth 8 "$name.ppm"; then
        echo "$name=yes" >> results.txt
        return 0
      fi
    fi
    sleep 0.2
  done
  echo "$name=no" >> results.txt
  xwininfo -root -tree > "$name-tree.txt" 2>&1
  return 1
}
)SH";
constexpr const char* kScript = R"SH(
"$program" > program.out 2> program.err &
pid=$!
: > results.txt
if await title $TITLE_PROBES; then
  # A click can be lost while the window is being replaced: it is repeated until the menu shows.
  EACH_TRY='timeout 20 xdotool mousemove --window $w 400 300 click 1; sleep 0.5'
  if await menu $MENU_PROBES; then
    EACH_TRY=
    w=$(window)
    if [ -n "$TALK_SHOTS" ]; then
      # A new game, then a look at the screen before each click that reads on.
      timeout 20 xdotool mousemove --window $w 456 374 click 1
      for ((i = 0; i < TALK_SHOTS; i++)); do
        sleep 1.5
        w=$(window)
        [ -n "$w" ] || continue
        timeout 20 import -window $w -depth 8 "talk-$i.ppm"
        timeout 20 xdotool mousemove --window $w 400 300 click 1
      done
      w=$(window)
    fi
    timeout 20 xdotool windowfocus --sync $w 2>/dev/null
    timeout 20 xdotool key --window $w alt+F4
  fi
fi
await_end
)SH";

// The title once built (its prompt pulses, so its band is left out of comparisons), and the menu over the
// same pictures with its three buttons in their normal look.
const RECT kPromptBand{40, 456, 760, 496};
void TitleAndMenu(const fs::path& gameFolder, Rgb& title, Rgb& menu) {
  title = Rgb{kWidth, kHeight, std::vector<unsigned char>(kWidth * kHeight * 3, 0)};
  Paint(title, gameFolder / "Obj" / "B_000_000.bmp", 0, 0);
  Paint(title, gameFolder / "Obj" / "G_000_000.bmp", 40, 0);
  Paint(title, gameFolder / "Obj" / "b_000_002.bmp", 64, 576);
  menu = title;
  // The buttons come from packs; the test reads them from the generator's loose copies.
  const fs::path packed = fs::absolute("../sample_generated/packed/obj");
  Paint(menu, packed / "g_000_001.bmp", 376, 360, 0, 0, 160, 28);
  Paint(menu, packed / "b_000_004.bmp", 376, 392, 8 * 160, 0, 160, 28);
  Paint(menu, packed / "b_000_004.bmp", 376, 424, 9 * 160, 0, 160, 28);
}

// One run of the program on an X server of its own, as far as the menu, then (with `env` asking for it)
// further; closed with the window's close button, the question answered Yes (or as `script` runs it). Its files
// stay in `dir`.
struct WindowRun {
  fs::path dir;
  fs::path log;
  std::map<std::string, std::string> results;
};
WindowRun RunInWindow(const fs::path& gameFolder, const Rgb& title, const Rgb& menu, const std::string& env,
                      const char* script = kScript) {
  const auto stamp = std::random_device{}();
  WindowRun run;
  run.dir = fs::temp_directory_path() / ("real_window_test_" + std::to_string(stamp));
  const fs::path& dir = run.dir;
  fs::create_directories(dir / "cfg");
  fs::create_directories(dir / "data");
  // The sample's own key table under a name of the test's (the first line of a key wins); the device is
  // lost once during the logo.
  std::ofstream(dir / "cfg" / "init.ini", std::ios::binary)
      << "AppName\tRealWindowTest" << stamp << "\r\nUserDataDirectory\tRealWindow\r\n"
      << ReadFileBytes(gameFolder / "cfg" / "init.ini");
  std::ofstream(dir / "run.sh") << kShellFunctions << script;
  // Probes where only the finished screen has its colour: in the title picture and the bottom line, and
  // for the menu in its buttons.
  std::string titleProbes, menuProbes;
  for (auto [x, y] : {std::pair{400, 90}, {120, 60}, {400, 585}})
    titleProbes += std::to_string(x) + " " + std::to_string(y) + " " + Hex(title, x, y) + " ";
  for (auto [x, y] : {std::pair{456, 374}, {456, 406}, {456, 438}})
    menuProbes += std::to_string(x) + " " + std::to_string(y) + " " + Hex(menu, x, y) + " ";
  run.log = dir / "data" / "RealWindow" / "log.txt";
  const std::string command = "cd '" + dir.string() + "' && env -u ENGINE_VIDEO " + kNoLeakCheck + " " + env +
                              " XDG_DATA_HOME='" + (dir / "data").string() +
                              "' ENGINE_MESSAGEBOX_ANSWER=yes ENGINE_LOSE_DEVICE_AT_PRESENT=90 TITLE_PROBES='" +
                              titleProbes + "' MENU_PROBES='" + menuProbes +
                              "' timeout 400 xvfb-run -a -n " + std::to_string(100 + std::random_device{}() % 9000) +
                              " -s '" + std::string(kServerOptions) + "' bash run.sh '" + dir.string() + "' '" +
                              (gameFolder / "vngame").string() + "' '" + run.log.string() + "'";
  // (-noreset: a bare X server resets when its last client leaves, and refuses connections while it does. The
  // program lets go of the server after asking the desktop's size and connects again for its window, and
  // the shell's probes come and go; on a loaded machine the second connection met the reset, so the program
  // fell back to windows in memory and its window never showed.)
  // (A display number of its own, picked at random: xvfb-run -a takes the first free one from where it
  // starts, and runs started together, here or by other test programs, would race for the same one.)
  RunInXvfb(command, dir, [] {});
  run.results = ReadResults(dir / "results.txt");
  return run;
}

bool CanRunInWindow(std::string* why) {
  if (!Have("xvfb-run") || !Have("xdotool") || !Have("import")) {
    *why = "needs xvfb-run, xdotool, import";
    return false;
  }
  if (!fs::exists(fs::absolute("../gamedir") / "vngame")) {
    *why = "the program is not built";
    return false;
  }
  return true;
}

TEST(RealWindow, ShowsTheTitleThenAClickReachesTheMenuAndTheCloseEndsTheGame) {
  std::string why;
  if (!CanRunInWindow(&why)) GTEST_SKIP() << why;
  const fs::path gameFolder = fs::absolute("../gamedir");
  Rgb title, menu;
  TitleAndMenu(gameFolder, title, menu);
  if (HasFatalFailure()) return;

  const WindowRun run = RunInWindow(gameFolder, title, menu, "");
  const fs::path& dir = run.dir;
  auto results = run.results;
  ASSERT_EQ(results["title"], "yes") << "the title never showed\n"
                                     << ReadFileBytes(dir / "title-tree.txt") << ReadFileBytes(dir / "program.err");
  const Rgb titleShot = ReadPpm(dir / "title.ppm");
  ASSERT_EQ(titleShot.width, kWidth);
  ASSERT_EQ(titleShot.height, kHeight);
  // A small tolerance: a handful of pixels may differ by more than the blend's rounding.
  EXPECT_LE(Differing(titleShot, title, kPromptBand), kWidth * kHeight / 1000);
  ASSERT_EQ(results["menu"], "yes") << "the click did not reach the menu\n"
                                    << ReadFileBytes(dir / "menu-tree.txt") << ReadFileBytes(dir / "program.err");
  const Rgb menuShot = ReadPpm(dir / "menu.ppm");
  ASSERT_EQ(menuShot.width, kWidth);
  EXPECT_LE(Differing(menuShot, menu), kWidth * kHeight / 1000);
  EXPECT_EQ(results["exit"], "0") << ReadFileBytes(dir / "program.err");

  const std::string logText = ReadFileBytes(run.log);
  // The device was lost once, at a present during the logo, and restored: the screens after it are right.
  size_t losses = 0;
  for (size_t at = logText.find("D3DERR_DEVICELOST"); at != std::string::npos;
       at = logText.find("D3DERR_DEVICELOST", at + 1))
    ++losses;
  EXPECT_EQ(losses, 1u) << logText;
  EXPECT_NE(logText.find(" ---------end of process "), std::string::npos) << logText;
  EXPECT_NE(ReadFileBytes(dir / "program.err").find("-> yes"), std::string::npos);  // the close question was asked
  EXPECT_TRUE(fs::exists(dir / "data" / "RealWindow" / "save" / "cfg.sav"));
  EXPECT_TRUE(fs::exists(dir / "data" / "RealWindow" / "save" / "read.sav"));
  fs::remove_all(dir);
}


// The first chapter in the window: on the first message with a speaker the screen holds the harbour in the
// rain behind, the speaker in the middle, the message window over both, and the name and the text on the
// window where the layout puts them (colours of the layout's keys).
TEST(RealWindow, ATalkSceneShowsTheBackgroundTheCharacterTheWindowAndTheText) {
  std::string why;
  if (!CanRunInWindow(&why)) GTEST_SKIP() << why;
  const fs::path gameFolder = fs::absolute("../gamedir");
  Rgb title, menu;
  TitleAndMenu(gameFolder, title, menu);
  // The scene without its rain and text: background, the character placed centred at y 40 ("loadsc" of
  // the chapter), the window at the layout's place.
  const fs::path packed = fs::absolute("../sample_generated/packed");
  Rgb scene{kWidth, kHeight, std::vector<unsigned char>(kWidth * kHeight * 3, 0)};
  Paint(scene, packed / "bg" / "bg_001.bmp", 0, 0);
  CImageFile character;
  ASSERT_TRUE(character.Open((packed / "st" / "St_aya_000.bmp").string().c_str()));
  Paint(scene, packed / "st" / "St_aya_000.bmp", (kWidth - character.GetSize().cx) / 2, 40);
  Paint(scene, packed / "obj" / "h_000_001.bmp", 20, 420);
  if (HasFatalFailure()) return;

  constexpr int kShots = 16;
  const WindowRun run = RunInWindow(gameFolder, title, menu, "TALK_SHOTS=" + std::to_string(kShots));
  auto results = run.results;
  ASSERT_EQ(results["menu"], "yes") << "title: " << results["title"] << "\n"
                                    << ReadFileBytes(run.dir / "title-tree.txt") << ReadFileBytes(run.dir / "menu-tree.txt")
                                    << ReadFileBytes(run.dir / "program.err");
  // The name ("MsgNamePos" 48, 430; colour 255, 224, 128) and the text ("MsgStringPos" 48, 466; white) of
  // one line of 24-pixel characters.
  const RECT nameBand{48, 430, 48 + 2 * 24, 430 + 28}, textBand{48, 466, 48 + 16 * 24, 466 + 28};
  const RECT belowText{48, 500, 420, 524};
  // Under load the game may fall behind the clicks and take two of them between looks, so of the screens
  // with a speaker's name the one most like the scene is judged.
  const RECT sky{0, 0, 280, 200}, face{360, 90, 440, 170}, windowPart{520, 424, 760, 460};
  Rgb shot;
  int found = -1;
  double best = -1.0;
  for (int i = 0; i < kShots; ++i) {
    Rgb candidate = ReadPpm(run.dir / ("talk-" + std::to_string(i) + ".ppm"));
    if (candidate.width != kWidth || candidate.height != kHeight ||
        CountNear(candidate, nameBand, 255, 224, 128, 40) < 15)
      continue;
    const double like = std::min({ShareLike(candidate, scene, sky, 8), ShareLike(candidate, scene, face, 8),
                                  ShareLike(candidate, scene, windowPart, 8)});
    if (like > best) {
      best = like;
      shot = std::move(candidate);
      found = i;
    }
  }
  ASSERT_GE(found, 0) << "no message with a speaker was seen\n" << ReadFileBytes(run.dir / "program.err");
  SCOPED_TRACE("shot " + std::to_string(found) + " in " + run.dir.string());
  // Rain streaks cross everything below the window, so each region needs most of its pixels, not all.
  EXPECT_GE(ShareLike(shot, scene, sky, 8), 0.8) << "the background's sky";
  EXPECT_GE(ShareLike(shot, scene, face, 8), 0.8) << "the character's face";
  EXPECT_GE(ShareLike(shot, scene, windowPart, 8), 0.8) << "the window right of the name";
  EXPECT_LT(CountNear(scene, textBand, 255, 255, 255, 60), 10) << "the scene alone has nothing white there";
  EXPECT_GE(CountNear(shot, textBand, 255, 255, 255, 60), 150) << "the text";
  EXPECT_LT(CountNear(shot, belowText, 255, 255, 255, 60), 10) << "one line of text only";
  EXPECT_LT(CountNear(scene, nameBand, 255, 224, 128, 40), 3) << "the scene alone has no name colour there";
  EXPECT_EQ(results["exit"], "0") << ReadFileBytes(run.dir / "program.err");
  if (!HasFailure()) fs::remove_all(run.dir);
}

// ---- The window uncovered -----------------------------------------------------------------------------------

// At the title, the game's window is given the focus, and a plain window of another program (xev) is laid over
// most of it and taken away again, twice: once left without the focus, and once given it, so that the game
// pauses (it draws nothing while another program has the focus) and stays paused, since nothing gives it the
// focus back. Each time, once the cover has gone, the game's place on the screen is grabbed from the screen as
// soon as probes where the cover lay show the title's colours again, or after 20 seconds: "<case>.ppm", with
// the window that has the focus then as "<case>-focus". The pointer stays off the game's window.
constexpr const char* kUncoverScript = R"SH(
"$program" > program.out 2> program.err &
pid=$!
: > results.txt
if await title $TITLE_PROBES; then
  w=$(window)
  eval "$(timeout 10 xdotool getwindowgeometry --shell $w)"
  echo "game=$w" >> results.txt
  timeout 10 xdotool mousemove 2 2
  for case in covered focused; do
    timeout 20 xdotool windowfocus --sync $w
    xev -geometry 600x300+$((X + 100))+$((Y + 60)) > /dev/null 2>&1 &
    cover=$!
    c=$(timeout 20 xdotool search --sync --onlyvisible --name '^Event Tester$' | head -1)
    [ "$case" = focused ] && timeout 20 xdotool windowfocus --sync $c
    timeout 20 import -window root -crop 800x600+$X+$Y -depth 8 "$case-over.ppm"
    kill $cover
    wait $cover 2>/dev/null
    probes=($UNCOVER_PROBES)
    deadline=$((SECONDS + 20))
    while :; do
      ok=1
      for ((i = 0; i < ${#probes[@]}; i += 3)); do
        near root $((X + probes[i])) $((Y + probes[i + 1])) ${probes[i + 2]} || { ok=0; break; }
      done
      [ $ok = 1 ] || [ $SECONDS -ge $deadline ] && break
      sleep 0.2
    done
    timeout 20 import -window root -crop 800x600+$X+$Y -depth 8 "$case.ppm"
    echo "$case=$ok" >> results.txt
    echo "$case-focus=$(timeout 10 xdotool getwindowfocus 2>/dev/null)" >> results.txt
  done
  timeout 20 xdotool windowfocus --sync $w 2>/dev/null
  timeout 20 xdotool key --window $w alt+F4
fi
await_end
)SH";

// The window system keeps nothing of a window that another lay over: the program shows its last frame again
// once the other has gone, whether it goes on drawing (it has the focus) or is paused (another window took
// the focus), without the focus coming back or the pointer moving.
TEST(RealWindow, AnUncoveredWindowShowsTheGameAgainPausedOrNot) {
  std::string why;
  if (!CanRunInWindow(&why)) GTEST_SKIP() << why;
  if (!Have("xev")) GTEST_SKIP() << "needs xev for the covering window";
  const fs::path gameFolder = fs::absolute("../gamedir");
  Rgb title, menu;
  TitleAndMenu(gameFolder, title, menu);
  if (HasFatalFailure()) return;
  // Where the cover lies (100, 60 to 700, 360), away from the title's pulsing prompt.
  std::string probes;
  for (auto [x, y] : {std::pair{400, 90}, {150, 300}, {650, 200}, {400, 340}})
    probes += std::to_string(x) + " " + std::to_string(y) + " " + Hex(title, x, y) + " ";

  const WindowRun run = RunInWindow(gameFolder, title, menu, "UNCOVER_PROBES='" + probes + "'", kUncoverScript);
  auto results = run.results;
  ASSERT_EQ(results["title"], "yes") << "the title never showed\n"
                                     << ReadFileBytes(run.dir / "title-tree.txt") << ReadFileBytes(run.dir / "program.err");
  for (const std::string which : {"covered", "focused"}) {
    SCOPED_TRACE(which == "covered" ? "a window laid over the game" : "a window laid over the game, given the focus");
    const Rgb over = ReadPpm(run.dir / (which + "-over.ppm"));
    const Rgb shot = ReadPpm(run.dir / (which + ".ppm"));
    ASSERT_EQ(over.width, kWidth);
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    EXPECT_GT(Differing(over, title, kPromptBand), 100000) << "the cover lay over the game";
    const int differing = Differing(shot, title, kPromptBand);
    std::printf("%s: %d pixels unlike the title once the cover has gone\n", which.c_str(), differing);
    EXPECT_EQ(results[which], "1") << "the probes where the cover lay never showed the title again";
    EXPECT_LE(differing, kWidth * kHeight / 1000) << "pixels left unlike the title";
  }
  EXPECT_EQ(results["covered-focus"], results["game"]) << "the game kept the focus under a window laid over it";
  EXPECT_NE(results["focused-focus"], results["game"]) << "the game stayed without the focus";
  EXPECT_EQ(results["exit"], "0") << ReadFileBytes(run.dir / "program.err");
  if (!HasFailure()) fs::remove_all(run.dir);
}

// ---- The script-driven game in a real window ---------------------------------------------------------------

// Started as a script tool starts it, with no script named: the script frame plays the sample's own scene
// scripts. The logo, the title, a click to the menu, "つづきから" to the load scene; there the window is
// grabbed and closed.
constexpr const char* kScriptFrameScript = R"SH(
"$program" SCRIPT_TOOL_EXECUTE > program.out 2> program.err &
pid=$!
: > results.txt
if await title $TITLE_PROBES; then
  # The title takes a click anywhere; away from where the menu's buttons will be.
  EACH_TRY='timeout 20 xdotool mousemove --window $w 200 520 click 1; sleep 0.5'
  if await menu $MENU_PROBES; then
    EACH_TRY='timeout 20 xdotool mousemove --window $w 456 326 click 1; sleep 0.5'
    if await load $LOAD_PROBES; then
      EACH_TRY=
      w=$(window)
      timeout 20 xdotool windowfocus --sync $w 2>/dev/null
      timeout 20 xdotool key --window $w alt+F4
    fi
  fi
fi
await_end
)SH";

// A 24-bit BMP of one colour, as the save thumbnails are written.
std::string SolidBmp(int width, int height, unsigned char r, unsigned char g, unsigned char b) {
  const int pitch = (width * 3 + 3) & ~3;
  const uint32_t bits = static_cast<uint32_t>(pitch) * height;
  std::string out = "BM";
  auto put = [&out](uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
  };
  put(54 + bits, 4), put(0, 4), put(54, 4);
  put(40, 4), put(static_cast<uint32_t>(width), 4), put(static_cast<uint32_t>(height), 4), put(1, 2), put(24, 2);
  put(0, 4), put(bits, 4), put(2835, 4), put(2835, 4), put(0, 4), put(0, 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out += std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
    out.append(static_cast<size_t>(pitch - width * 3), '\0');
  }
  return out;
}

TEST(RealWindow, TheScriptDrivenGameReachesItsLoadSceneAndShowsTheSlots) {
  if (!Have("xvfb-run") || !Have("xdotool") || !Have("import")) GTEST_SKIP() << "needs xvfb-run, xdotool, import";
  const fs::path gameFolder = fs::absolute("../gamedir");
  const fs::path program = gameFolder / "vngame";
  if (!fs::exists(program)) GTEST_SKIP() << "the program is not built";

  // The title and the menu the scene scripts draw: the same pictures as the program's own title, and six
  // buttons from the menu sheet (the probes stay off the first, which the cursor may light up).
  Rgb title{kWidth, kHeight, std::vector<unsigned char>(kWidth * kHeight * 3, 0)};
  Paint(title, gameFolder / "Obj" / "B_000_000.bmp", 0, 0);
  Paint(title, gameFolder / "Obj" / "G_000_000.bmp", 40, 0);
  Paint(title, gameFolder / "Obj" / "b_000_002.bmp", 64, 576);
  Rgb menu = title;
  const fs::path packed = fs::absolute("../sample_generated/packed/obj");
  const int columns[] = {0, 1, 2, 3, 4, 8};
  for (int row = 0; row < 6; ++row)
    Paint(menu, packed / "b_000_004.bmp", 376, 280 + 32 * row, columns[row] * 160, 0, 160, 28);
  if (HasFatalFailure()) return;

  const auto stamp = std::random_device{}();
  const fs::path dir = fs::temp_directory_path() / ("real_window_script_test_" + std::to_string(stamp));
  const fs::path saves = dir / "data" / "RealWindowScript" / "save";
  fs::create_directories(dir / "cfg");
  fs::create_directories(saves);
  std::ofstream(dir / "cfg" / "init.ini", std::ios::binary)
      << "AppName\tRealWindowScript" << stamp << "\r\nUserDataDirectory\tRealWindowScript\r\n"
      << ReadFileBytes(gameFolder / "cfg" / "init.ini");
  // One game saved before, in the first slot: its thumbnail a colour no other picture of the scene has.
  const auto prepare = [&saves] {
    fs::create_directories(saves);
    VuskGameSDK4th::GameLibrary::CGameData saved;
    ASSERT_TRUE(saved.SaveFile((saves / "save001.sav").string().c_str()));
    std::ofstream(saves / "save001.bmp", std::ios::binary) << SolidBmp(160, 120, 200, 60, 140);
  };
  std::ofstream(dir / "run.sh") << kShellFunctions << kScriptFrameScript;
  // The test is the tool here: it holds the block while the game runs and asks for no script. The block is
  // this run's own (a shared-memory namespace of the run's stamp), so no other game or test run can write
  // into it.
  const std::string shmSpace = "RealWindowScript" + std::to_string(stamp);
  setenv("ENGINE_SHM_NAMESPACE", shmSpace.c_str(), 1);
  VuskGameSDK4th::Base::File::CFileMapping tool;
  const bool created = tool.Create(VuskGameSDK4th::GameLibrary::CScriptToolInterface::kMappingName,
                                   VuskGameSDK4th::GameLibrary::CScriptToolInterface::kBlockSize);
  unsetenv("ENGINE_SHM_NAMESPACE");
  ASSERT_TRUE(created);
  char* block = static_cast<char*>(tool.Map());
  ASSERT_NE(block, nullptr);
  block[VuskGameSDK4th::GameLibrary::CScriptToolInterface::kNameOffset] = '\0';
  tool.Unmap();

  std::string titleProbes, menuProbes, loadProbes;
  for (auto [x, y] : {std::pair{400, 90}, {120, 60}, {400, 585}})
    titleProbes += std::to_string(x) + " " + std::to_string(y) + " " + Hex(title, x, y) + " ";
  for (int row = 1; row < 6; ++row)
    menuProbes += "530 " + std::to_string(280 + 32 * row + 22) + " " + Hex(menu, 530, 280 + 32 * row + 22) + " ";
  // The load scene: the saved slot's thumbnail inside its frame in the normal look; the five empty slots in
  // the disabled look, since there is nothing to load from them.
  loadProbes = "130 150 #C83C8C 42 150 #D2BE64 ";
  for (auto [x, y] : {std::pair{242, 150}, {442, 150}, {42, 310}, {242, 310}, {442, 310}})
    loadProbes += std::to_string(x) + " " + std::to_string(y) + " #787878 ";
  const std::string command = "cd '" + dir.string() + "' && env -u ENGINE_VIDEO " + kNoLeakCheck +
                              " ENGINE_SHM_NAMESPACE=" + shmSpace + " XDG_DATA_HOME='" + (dir / "data").string() +
                              "' ENGINE_MESSAGEBOX_ANSWER=yes TITLE_PROBES='" + titleProbes + "' MENU_PROBES='" +
                              menuProbes + "' LOAD_PROBES='" + loadProbes +
                              "' timeout 400 xvfb-run -a -n " + std::to_string(100 + std::random_device{}() % 9000) +
                              " -s '" + std::string(kServerOptions) + "' bash run.sh '" + dir.string() + "' '" + program.string() + "'";
  RunInXvfb(command, dir, prepare);
  if (HasFatalFailure()) return;

  auto results = ReadResults(dir / "results.txt");
  ASSERT_EQ(results["title"], "yes") << "the script title never showed\n"
                                     << ReadFileBytes(dir / "title-tree.txt") << ReadFileBytes(dir / "program.err");
  ASSERT_EQ(results["menu"], "yes") << "the click did not reach the script menu\n" << ReadFileBytes(dir / "program.err");
  ASSERT_EQ(results["load"], "yes") << "the load scene never showed its slots\n" << ReadFileBytes(dir / "program.err");
  const Rgb shot = ReadPpm(dir / "load.ppm");
  ASSERT_EQ(shot.width, kWidth);
  ASSERT_EQ(shot.height, kHeight);
  // The whole thumbnail is in the slot, not only the probed pixel.
  int thumbnail = 0;
  for (int y = 90; y < 210; ++y)
    for (int x = 50; x < 210; ++x) {
      const unsigned char* p = shot.At(x, y);
      if (std::abs(p[0] - 200) <= 4 && std::abs(p[1] - 60) <= 4 && std::abs(p[2] - 140) <= 4) ++thumbnail;
    }
  EXPECT_GE(thumbnail, 160 * 120 * 9 / 10);
  EXPECT_EQ(results["exit"], "0") << ReadFileBytes(dir / "program.err");
  EXPECT_TRUE(fs::exists(saves / "cfg.sav"));
  fs::remove_all(dir);
}

// ---- Every screen of both starts, for people to look at -------------------------------------------------

// A tour of the chapter game: the logo screens, the title and the menu, the configuration, a few messages
// of the story, then (the right click set to the save page) the save page and every page of its side
// column. Each screen is grabbed into "<name>.ppm" after it has settled.
constexpr const char* kChapterTour = R"SH(
shoot() { local w; sleep $2; w=$(window); [ -n "$w" ] && timeout 20 import -window $w -depth 8 "$1.ppm" && echo "$1=yes" >> results.txt; }
press() { local w; w=$(window); [ -n "$w" ] && timeout 20 xdotool mousemove --window $w $1 $2 click ${3:-1}; }
"$program" > program.out 2> program.err &
pid=$!
: > results.txt
for ((i = 0; i < 225; i++)); do [ -n "$(window)" ] && break; sleep 0.2; done
shoot 00-logo 1.5
shoot 01-notice 4.5
if await 02-title $TITLE_PROBES; then
  EACH_TRY='timeout 20 xdotool mousemove --window $w 400 300 click 1; sleep 0.5'
  if await 03-menu $MENU_PROBES; then
    EACH_TRY=
    press 456 406; shoot 04-config 3
    press 400 300 3; sleep 2
    press 456 374; shoot 05-talk-0 6
    for i in 1 2 3 4 5; do press 400 300; shoot 05-talk-$i 2; done
    press 400 300 3; shoot 06-save 3
    press 674 66; shoot 07-load 3
    press 674 96; shoot 08-cg-gallery 3
    press 674 126; shoot 09-replay 3
    press 674 156; shoot 10-music-room 3
    press 674 186; shoot 11-config-from-talk 3
    w=$(window)
    timeout 20 xdotool windowfocus --sync $w 2>/dev/null
    timeout 20 xdotool key --window $w alt+F4
  fi
fi
await_end
)SH";

// The same for the script-driven game: its menu's pages one after another (each left with a right click),
// then a new game, a few messages and the save page the right click opens.
constexpr const char* kScriptTour = R"SH(
shoot() { local w; sleep $2; w=$(window); [ -n "$w" ] && timeout 20 import -window $w -depth 8 "$1.ppm" && echo "$1=yes" >> results.txt; }
press() { local w; w=$(window); [ -n "$w" ] && timeout 20 xdotool mousemove --window $w $1 $2 click ${3:-1}; }
"$program" SCRIPT_TOOL_EXECUTE > program.out 2> program.err &
pid=$!
: > results.txt
for ((i = 0; i < 225; i++)); do [ -n "$(window)" ] && break; sleep 0.2; done
shoot 20-logo 1.5
shoot 21-notice 5
if await 22-title $TITLE_PROBES; then
  EACH_TRY='timeout 20 xdotool mousemove --window $w 200 520 click 1; sleep 0.5'
  if await 23-menu $MENU_PROBES; then
    EACH_TRY=
    n=24
    for page in 1:load 2:cg-gallery 3:replay 4:music-room 5:config; do
      press 456 $((280 + 32 * ${page%%:*} + 14)); shoot $n-${page#*:} 3
      press 300 560 3; sleep 2.5
      n=$((n + 1))
    done
    press 456 294; shoot 30-talk-0 7
    for i in 1 2 3 4; do press 400 300; shoot 30-talk-$i 2; done
    press 400 300 3; shoot 31-save 3
    w=$(window)
    timeout 20 xdotool windowfocus --sync $w 2>/dev/null
    timeout 20 xdotool key --window $w alt+F4
  fi
fi
await_end
)SH";

// Both starts toured in a window of their own; every grab is written as a PNG into the build folder
// ("screens/"), and the run logs name no picture or sound that could not be opened.
TEST(RealWindow, EveryScreenOfBothStartsIsGrabbedAndNothingIsMissing) {
  std::string why;
  if (!CanRunInWindow(&why)) GTEST_SKIP() << why;
  if (!Have("convert")) GTEST_SKIP() << "needs convert";
  const fs::path gameFolder = fs::absolute("../gamedir");
  const fs::path screens = fs::absolute("../screens");
  fs::create_directories(screens);
  Rgb title, menu;
  TitleAndMenu(gameFolder, title, menu);
  if (HasFatalFailure()) return;
  Rgb scriptMenu = title;
  const int columns[] = {0, 1, 2, 3, 4, 8};
  for (int row = 0; row < 6; ++row)
    Paint(scriptMenu, fs::absolute("../sample_generated/packed/obj") / "b_000_004.bmp", 376, 280 + 32 * row,
          columns[row] * 160, 0, 160, 28);
  if (HasFatalFailure()) return;

  VuskGameSDK4th::Base::File::CFileMapping tool;
  ASSERT_TRUE(tool.Create(VuskGameSDK4th::GameLibrary::CScriptToolInterface::kMappingName,
                          VuskGameSDK4th::GameLibrary::CScriptToolInterface::kBlockSize));
  char* block = static_cast<char*>(tool.Map());
  ASSERT_NE(block, nullptr);
  block[VuskGameSDK4th::GameLibrary::CScriptToolInterface::kNameOffset] = '\0';
  tool.Unmap();

  struct Tour {
    const char* name;
    const char* script;
    const Rgb* menu;
    std::vector<std::string> screens;
  };
  const Tour tours[] = {
      {"chapters", kChapterTour, &menu,
       {"02-title", "03-menu", "04-config", "05-talk-3", "06-save", "07-load", "08-cg-gallery", "09-replay",
        "10-music-room", "11-config-from-talk"}},
      {"script", kScriptTour, &scriptMenu,
       {"22-title", "23-menu", "24-load", "25-cg-gallery", "26-replay", "27-music-room", "28-config", "30-talk-3",
        "31-save"}},
  };
  for (const Tour& tour : tours) {
    SCOPED_TRACE(tour.name);
    const auto stamp = std::random_device{}();
    const fs::path dir = fs::temp_directory_path() / ("screen_tour_" + std::to_string(stamp));
    const std::string user = std::string("ScreenTour") + tour.name;
    fs::create_directories(dir / "cfg");
    std::ofstream(dir / "cfg" / "init.ini", std::ios::binary)
        << "AppName\tScreenTour" << stamp << "\r\nUserDataDirectory\t" << user << "\r\n"
        << ReadFileBytes(gameFolder / "cfg" / "init.ini");
    std::ofstream(dir / "run.sh") << kShellFunctions << tour.script;
    // The right click opens the save page, so the tour reaches it from the story.
    const fs::path saves = dir / "data" / user / "save";
    const auto prepare = [&saves] {
      fs::create_directories(saves);
      VuskGameSDK4th::GameLibrary::CConfigData settings;
      settings.Reset();
      settings.SetSetting(11, 3);
      settings.SetSetting(14, 0);
      ASSERT_TRUE(settings.SaveTo((saves / "cfg.sav").string(), (saves / "read.sav").string()));
    };
    std::string titleProbes, menuProbes;
    for (auto [x, y] : {std::pair{400, 90}, {120, 60}, {400, 585}})
      titleProbes += std::to_string(x) + " " + std::to_string(y) + " " + Hex(title, x, y) + " ";
    for (auto [x, y] : {std::pair{530, 430}, {530, 462}})
      menuProbes += std::to_string(x) + " " + std::to_string(y) + " " + Hex(*tour.menu, x, y) + " ";
    const std::string command = "cd '" + dir.string() + "' && env -u ENGINE_VIDEO " + kNoLeakCheck +
                                " XDG_DATA_HOME='" + (dir / "data").string() +
                                "' ENGINE_MESSAGEBOX_ANSWER=yes TITLE_PROBES='" + titleProbes + "' MENU_PROBES='" +
                                menuProbes + "' timeout 600 xvfb-run -a -n " +
                                std::to_string(100 + std::random_device{}() % 9000) +
                                " -s '" + std::string(kServerOptions) + "' bash run.sh '" + dir.string() + "' '" +
                                (gameFolder / "vngame").string() + "'";
    RunInXvfb(command, dir, prepare);
    if (HasFatalFailure()) return;
    auto results = ReadResults(dir / "results.txt");
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().extension() == ".ppm")
        std::system(("convert '" + entry.path().string() + "' '" +
                     (screens / (std::string(tour.name) + "-" + entry.path().stem().string() + ".png")).string() + "'")
                        .c_str());
    for (const std::string& screen : tour.screens) EXPECT_EQ(results[screen], "yes") << screen;
    // The run log, in the engine's own encoding: no picture, sound or file it could not open.
    const std::string log = platform::SjisToUtf8(ReadFileBytes(dir / "data" / user / "log.txt"));
    std::istringstream lines(log);
    std::string line;
    int missing = 0;
    while (std::getline(lines, line))
      if (line.find("開けません") != std::string::npos || line.find("cannot open") != std::string::npos ||
          line.find("見つかりません") != std::string::npos) {
        ADD_FAILURE() << line;
        ++missing;
      }
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(results["exit"], "0") << ReadFileBytes(dir / "program.err");
    if (!HasFailure()) fs::remove_all(dir);
  }
}

}  // namespace
