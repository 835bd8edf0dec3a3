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

namespace {

namespace fs = std::filesystem;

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

// Runs inside xvfb-run: starts the program, waits for its window, clicks into it (a click shorter than a
// frame), presses Enter (each until the log shows it: "...キー0が" / "...キー1が"), closes
// it with Alt+F4 (the close question is answered Yes by the setting, as no box can be drawn without
// fonts on a bare X server) and records the geometry and the exit code.
constexpr const char* kScript = R"SH(#!/bin/bash
cd "$1"
log="$3"
"$2" > program.out 2> program.err &
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --pid $pid 2>/dev/null | head -1)
echo "window=$wid" > results.txt
seen() { grep -q "$1" "$log" 2>/dev/null; }
if [ -n "$wid" ]; then
  xdotool getwindowgeometry $wid | sed -n 's/.*Geometry: *//p' | sed 's/^/geometry=/' >> results.txt
  # Each input is repeated until the game has logged it, so a busy machine only makes the test slower.
  for try in 1 2 3 4 5; do
    xdotool mousemove --window $wid 20 20 click 1
    sleep 0.3
    seen "0$(printf '\xe3\x81\x8c')" && break
  done
  for try in 1 2 3 4 5; do
    # Held across a few frames: the keyboard is read as a state once a frame (only clicks are latched).
    xdotool keydown Return
    sleep 0.15
    xdotool keyup Return
    sleep 0.3
    seen "1$(printf '\xe3\x81\x8c')" && break
  done
  xdotool key alt+F4
fi
for i in $(seq 1 150); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
kill -9 $pid 2>/dev/null
wait $pid
echo "exit=$?" >> results.txt
)SH";

TEST(RealWindow, OpensClicksClosesAndLogsItsEnd) {
  if (!Have("xvfb-run") || !Have("xdotool")) GTEST_SKIP() << "needs xvfb-run and xdotool";
  const fs::path program = fs::absolute("../gamedir/vngame");
  if (!fs::exists(program)) GTEST_SKIP() << "the program is not built";

  const auto stamp = std::random_device{}();
  const fs::path dir = fs::temp_directory_path() / ("real_window_test_" + std::to_string(stamp));
  fs::create_directories(dir / "cfg");
  fs::create_directories(dir / "data");
  std::ofstream(dir / "cfg" / "init.ini", std::ios::binary)
      << "AppName\tRealWindowTest" << stamp << "\r\nWindowTitle\tcheck\r\nWindowWidth\t320\r\nWindowHeight\t240\r\n"
      << "FPS\t60\r\nDebugMode\t1\r\nUserDataDirectory\tRealWindow\r\n";
  std::ofstream(dir / "run.sh") << kScript;
  // Under the sanitizer build: the X11 display driver's D-Bus library keeps a buffer to the end.
  std::ofstream(dir / "lsan.supp") << "leak:libdbus-1.so\n";

  const std::string command = "cd '" + dir.string() + "' && env -u ENGINE_VIDEO LSAN_OPTIONS=suppressions='" +
                              (dir / "lsan.supp").string() + "' XDG_DATA_HOME='" + (dir / "data").string() +
                              "' ENGINE_MESSAGEBOX_ANSWER=yes timeout 90 xvfb-run -a -s '-screen 0 1024x768x24' "
                              "bash run.sh '" + dir.string() + "' '" + program.string() + "' '" +
                              (dir / "data" / "RealWindow" / "log.txt").string() + "'";
  std::system(command.c_str());

  auto results = ReadResults(dir / "results.txt");
  ASSERT_FALSE(results["window"].empty()) << "no window appeared\n" << ReadAll(dir / "program.err");
  EXPECT_EQ(results["geometry"], "320x240");
  EXPECT_EQ(results["exit"], "0") << ReadAll(dir / "program.err");

  const std::string log = ReadAll(dir / "data" / "RealWindow" / "log.txt");
  // "CApp::Main() 仮想キー0が押された" and the same for key 1, in the log's UTF-8.
  const std::string pressed = "CApp::Main() \xE4\xBB\xAE\xE6\x83\xB3\xE3\x82\xAD\xE3\x83\xBC";
  EXPECT_NE(log.find(pressed + "0"), std::string::npos) << log;
  EXPECT_NE(log.find(pressed + "1"), std::string::npos) << log;
  EXPECT_NE(log.find(" ---------end of process "), std::string::npos) << log;
  EXPECT_NE(ReadAll(dir / "program.err").find("-> yes"), std::string::npos);  // the question was asked
  fs::remove_all(dir);
}

}  // namespace
