// The program in a real window: an X server of its own (Xvfb), input synthesised through the X test
// extension (xdotool), and the run log as the witness of what the game saw.

#include <gtest/gtest.h>

#include <random>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Under the sanitizer build the program runs without the leak check here: on an X server the display
// driver's libraries (D-Bus, the software GL the window surface goes through) keep blocks whose frames cannot
// be named for a suppression. The same program runs leak-checked without X in program_test.cpp.
const std::string kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the script found, as key=value lines.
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

struct Grab {
  int width = 0, height = 0;
  std::string rgb;
  // Red, green, blue of a pixel.
  const unsigned char* At(int x, int y) const {
    return reinterpret_cast<const unsigned char*>(rgb.data()) + (static_cast<size_t>(y) * width + x) * 3;
  }
};

// A binary PPM as ImageMagick's import writes it.
Grab ReadPpm(const fs::path& path) {
  Grab grab;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxValue = 0;
  in >> magic >> grab.width >> grab.height >> maxValue;
  in.get();
  if (magic != "P6" || maxValue != 255 || grab.width <= 0 || grab.height <= 0) return Grab{};
  grab.rgb.resize(static_cast<size_t>(grab.width) * grab.height * 3);
  in.read(grab.rgb.data(), static_cast<std::streamsize>(grab.rgb.size()));
  if (!in) return Grab{};
  return grab;
}

// Shell functions both scripts below share. Every wait has a deadline generous enough for a loaded machine
// and the sanitizer build, and ends as soon as what it waits for is seen: a busy machine makes the test
// slower, never red.
//   pixel W X Y     the colour of one pixel of window W, "#RRGGBB"; empty when the window cannot be read
//                   (bounded: a grab that meets a window while it is being replaced can stall)
//   lit W           the bright pixels (each channel 0xC0 or more) in the line of text at (16, 16)
//   await_window    the program's window once it shows the sample's picture. The display driver replaces
//                   the first window it makes when the first frame is presented, so the window that shows a
//                   frame is the one that stays; an earlier one may vanish at any moment.
//   seen TEXT       whether the log has TEXT yet
constexpr const char* kHelpers = R"SH(#!/bin/bash
pixel() { timeout 10 import -window "$1" -crop "1x1+$2+$3" -depth 8 txt:- 2>/dev/null | grep -o '#[0-9A-F]\{6\}' | head -1; }
lit() { timeout 10 import -window "$1" -crop 290x26+16+16 -depth 8 txt:- 2>/dev/null | grep -c '#[C-F].[C-F].[C-F].'; }
await_window() {
  local deadline=$((SECONDS + 90)) w
  while [ $SECONDS -lt $deadline ] && kill -0 $pid 2>/dev/null; do
    for w in $(timeout 10 xdotool search --onlyvisible --pid $pid 2>/dev/null); do
      [ "$(pixel $w 150 150)" = "#3C50A0" ] && { echo $w; return; }
    done
    sleep 0.1
  done
}
seen() { grep -q "$1" "$log" 2>/dev/null; }
)SH";

// Runs inside xvfb-run: starts the program, waits for its window, clicks into it (a click shorter than a
// frame), presses Enter (each until the log shows it: "...キー0が" / "...キー1が"), closes
// it with Alt+F4 (the close question is answered Yes by the setting, as no box can be drawn without
// fonts on a bare X server) and records the geometry and the exit code.
constexpr const char* kScript = R"SH(
cd "$1"
log="$3"
"$2" > program.out 2> program.err &
pid=$!
wid=$(await_window)
echo "window=$wid" > results.txt
if [ -n "$wid" ]; then
  xdotool getwindowgeometry $wid | sed -n 's/.*Geometry: *//p' | sed 's/^/geometry=/' >> results.txt
  # Without a window manager nothing gives the clicked window the keyboard: the script does, as one would.
  timeout 20 xdotool windowfocus --sync $wid 2>/dev/null
  # Each input is repeated until the game has logged it.
  clicked="0$(printf '\xe3\x81\x8c')"
  deadline=$((SECONDS + 60))
  until seen "$clicked" || [ $SECONDS -ge $deadline ]; do
    xdotool mousemove --window $wid 20 20 click 1
    for i in $(seq 1 30); do seen "$clicked" && break; sleep 0.1; done
  done
  pressed="1$(printf '\xe3\x81\x8c')"
  deadline=$((SECONDS + 60))
  until seen "$pressed" || [ $SECONDS -ge $deadline ]; do
    # Held until the game has seen it: the keyboard is read as a state once a frame (only clicks are latched).
    xdotool keydown Return
    for i in $(seq 1 30); do seen "$pressed" && break; sleep 0.1; done
    xdotool keyup Return
  done
  # The debug window is the one titled "デバッグ表示", looked for only now: frames have been shown meanwhile,
  # so a window the display driver dropped at the first frame is gone.
  title=$(printf '\xe3\x83\x87\xe3\x83\x90\xe3\x83\x83\xe3\x82\xb0\xe8\xa1\xa8\xe7\xa4\xba')
  dbg=
  for w in $(timeout 10 xdotool search --onlyvisible --pid $pid 2>/dev/null); do
    [ "$(xdotool getwindowname $w 2>/dev/null)" = "$title" ] && dbg=$w
  done
  echo "gamewindow=$wid" >> results.txt
  echo "debugwindow=$dbg" >> results.txt
  xdotool getwindowgeometry $dbg | sed -n 's/.*Geometry: *//p' | sed 's/^/debuggeometry=/' >> results.txt
  [ -n "$dbg" ] && timeout 30 import -window $dbg -depth 8 debug.ppm
  # The keyboard reaches the window by now (Enter did), so one press is enough.
  xdotool key alt+F4
fi
deadline=$((SECONDS + 90))
while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
kill -9 $pid 2>/dev/null
wait $pid
echo "exit=$?" >> results.txt
)SH";

TEST(RealWindow, OpensClicksClosesAndLogsItsEnd) {
  if (!Have("xvfb-run") || !Have("xdotool") || !Have("import")) GTEST_SKIP() << "needs xvfb-run, xdotool, import";
  const fs::path program = fs::absolute("../gamedir/vngame");
  if (!fs::exists(program)) GTEST_SKIP() << "the program is not built";

  const auto stamp = std::random_device{}();
  const fs::path dir = fs::temp_directory_path() / ("real_window_test_" + std::to_string(stamp));
  fs::create_directories(dir / "cfg");
  fs::create_directories(dir / "data");
  std::ofstream(dir / "cfg" / "init.ini", std::ios::binary)
      << "AppName\tRealWindowTest" << stamp << "\r\nWindowTitle\tcheck\r\nWindowWidth\t320\r\nWindowHeight\t240\r\n"
      << "FPS\t60\r\nDebugMode\t1\r\nUserDataDirectory\tRealWindow\r\n";
  std::ofstream(dir / "run.sh") << kHelpers << kScript;

  const std::string command = "cd '" + dir.string() + "' && env -u ENGINE_VIDEO " + kNoLeakCheck +
                              " XDG_DATA_HOME='" + (dir / "data").string() +
                              "' ENGINE_MESSAGEBOX_ANSWER=yes timeout 280 xvfb-run -a -s '-screen 0 1024x768x24' "
                              "bash run.sh '" + dir.string() + "' '" + program.string() + "' '" +
                              (dir / "data" / "RealWindow" / "log.txt").string() + "'";
  std::system(command.c_str());

  auto results = ReadResults(dir / "results.txt");
  ASSERT_FALSE(results["window"].empty()) << "no window appeared\n" << ReadAll(dir / "program.err");
  EXPECT_EQ(results["geometry"], "320x240");
  EXPECT_EQ(results["exit"], "0") << ReadAll(dir / "program.err");
  // "DebugMode" shows the debug window beside the game's, its list drawn with text: glyph pixels on the
  // white list and on the newest line's blue highlight.
  ASSERT_FALSE(results["debugwindow"].empty()) << "no debug window appeared";
  EXPECT_NE(results["debugwindow"], results["gamewindow"]);
  if (Have("import")) {
    const Grab grab = ReadPpm(dir / "debug.ppm");
    ASSERT_GT(grab.width, 0) << "the debug window could not be grabbed";
    int white = 0, ink = 0;
    for (int y = 0; y < grab.height; ++y)
      for (int x = 0; x < grab.width; ++x) {
        const unsigned char* p = grab.At(x, y);
        const bool background = p[0] == 255 && p[1] == 255 && p[2] == 255;
        const bool highlight = p[0] == 0 && p[1] == 0 && p[2] == 128;
        white += background;
        ink += !background && !highlight;
      }
    EXPECT_GT(white, grab.width * grab.height / 4) << "the list's background, " << grab.width << "x" << grab.height;
    EXPECT_GT(ink, 30) << "the lines' glyphs";
  }

  const std::string log = ReadAll(dir / "data" / "RealWindow" / "log.txt");
  // "CApp::Main() 仮想キー0が押された" and the same for key 1, in the log's UTF-8.
  const std::string pressed = "CApp::Main() \xE4\xBB\xAE\xE6\x83\xB3\xE3\x82\xAD\xE3\x83\xBC";
  EXPECT_NE(log.find(pressed + "0"), std::string::npos) << log;
  EXPECT_NE(log.find(pressed + "1"), std::string::npos) << log;
  EXPECT_NE(log.find(" ---------end of process "), std::string::npos) << log;
  EXPECT_NE(ReadAll(dir / "program.err").find("-> yes"), std::string::npos);  // the question was asked
  fs::remove_all(dir);
}

// Runs inside xvfb-run: starts the program, waits until its window shows the picture and the whole line
// of text and grabs it, then waits until the log shows the device loss the profile forces and grabs the
// window again once it shows both.
constexpr const char* kDrawScript = R"SH(
cd "$1"
log="$3"
"$2" > program.out 2> program.err &
pid=$!
wid=$(await_window)
echo "window=$wid" > results.txt
# Grabs the window into $1 once it shows the picture and the line of text.
grab_drawn() {
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    if [ "$(pixel $wid 150 150)" = "#3C50A0" ] && [ "$(lit $wid)" -gt 200 ] &&
       timeout 10 import -window $wid -depth 8 "$1"; then
      return
    fi
    rm -f "$1"
    sleep 0.1
  done
}
if [ -n "$wid" ]; then
  grab_drawn before.ppm
  deadline=$((SECONDS + 90))
  until grep -q D3DERR_DEVICELOST "$log" 2>/dev/null || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
  grab_drawn after.ppm
fi
kill $pid 2>/dev/null
deadline=$((SECONDS + 30))
while kill -0 $pid 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
kill -9 $pid 2>/dev/null
)SH";

// The sample's placeholder picture (tools/sample_generator.cpp) drawn at the window's top-left corner, and
// its line of text at (16, 16): 12 full-width characters of 24 pixels with a 2-pixel outline.
void ExpectPictureAndText(const Grab& grab, const std::string& which) {
  ASSERT_EQ(grab.width, 320) << which;
  ASSERT_EQ(grab.height, 240) << which;
  for (const auto& [x, y] : std::vector<std::pair<int, int>>{{150, 150}, {250, 60}, {50, 200}, {310, 230}}) {
    const unsigned char* p = grab.At(x, y);
    EXPECT_EQ(p[0], 40 + 20 * (x / 100)) << which << " " << x << "," << y;
    EXPECT_EQ(p[1], 60 + 20 * (y / 100)) << which << " " << x << "," << y;
    EXPECT_EQ(p[2], 160) << which << " " << x << "," << y;
  }
  int inside = 0, outside = 0;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 320; ++x) {
      const unsigned char* p = grab.At(x, y);
      const bool white = p[0] > 200 && p[1] > 200 && p[2] > 200;
      const bool inLine = x >= 16 && x < 16 + 12 * 24 + 2 && y >= 16 && y < 16 + 24 + 2;
      (inLine ? inside : outside) += white ? 1 : 0;
    }
  EXPECT_GT(inside, 200) << which;  // the glyphs
  EXPECT_EQ(outside, 0) << which;
}

TEST(RealWindow, DrawsThePictureAndTextAndRecoversFromADeviceLoss) {
  if (!Have("xvfb-run") || !Have("xdotool") || !Have("import")) GTEST_SKIP() << "needs xvfb-run, xdotool, import";
  const fs::path program = fs::absolute("../gamedir/vngame");
  if (!fs::exists(program)) GTEST_SKIP() << "the program is not built";

  const auto stamp = std::random_device{}();
  const fs::path dir = fs::temp_directory_path() / ("real_window_draw_" + std::to_string(stamp));
  fs::create_directories(dir / "cfg");
  fs::create_directories(dir / "data");
  std::ofstream(dir / "cfg" / "init.ini", std::ios::binary)
      << "AppName\tRealWindowDraw" << stamp << "\r\nWindowTitle\tdraw\r\nWindowWidth\t320\r\nWindowHeight\t240\r\n"
      << "FPS\t60\r\nDebugMode\t0\r\nUserDataDirectory\tRealWindowDraw\r\n";
  std::ofstream(dir / "run.sh") << kHelpers << kDrawScript;
  const fs::path log = dir / "data" / "RealWindowDraw" / "log.txt";
  const std::string command = "cd '" + dir.string() + "' && env -u ENGINE_VIDEO " + kNoLeakCheck +
                              " XDG_DATA_HOME='" + (dir / "data").string() +
                              "' ENGINE_LOSE_DEVICE_AT_PRESENT=90 timeout 280 xvfb-run -a "
                              "-s '-screen 0 1024x768x24' bash run.sh '" + dir.string() + "' '" + program.string() +
                              "' '" + log.string() + "'";
  std::system(command.c_str());

  auto results = ReadResults(dir / "results.txt");
  ASSERT_FALSE(results["window"].empty()) << "no window appeared\n" << ReadAll(dir / "program.err");
  ExpectPictureAndText(ReadPpm(dir / "before.ppm"), "before the loss");
  const std::string logText = ReadAll(log);
  // One refused Present, restored from inside it: no frame after it fails.
  size_t losses = 0;
  for (size_t at = logText.find("D3DERR_DEVICELOST"); at != std::string::npos;
       at = logText.find("D3DERR_DEVICELOST", at + 1))
    ++losses;
  EXPECT_EQ(losses, 1u) << logText;
  ExpectPictureAndText(ReadPpm(dir / "after.ppm"), "after the loss");
  fs::remove_all(dir);
}

}  // namespace
