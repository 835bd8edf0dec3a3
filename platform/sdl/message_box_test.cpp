// Message boxes as a player sees them: their text laid out for SDL's boxes, the environment of the box's own
// process, and the box itself on a real X server, in the C locale and in a UTF-8 one.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/sdl/box_child_locale.h"
#include "platform/sdl/box_text.h"
#include "platform/testing/test_process.h"
#include "platform/testing/x_server.h"
#include "platform/text_encoding.h"
#include "platform/win_debug.h"
#include "platform/win_user.h"

// Xlib's last: its macros (None, Bool, Status) would rename what the test framework declares.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

using platform::sdl::BoxChildEnvironment;
using platform::sdl::WrapBoxText;

// This file's narrow literals are the engine's Shift-JIS; the boxes' texts are UTF-8.
std::string U(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Columns of a line as WrapBoxText counts them.
size_t ColumnsOf(const std::string& line) {
  size_t columns = 0;
  for (size_t i = 0; i < line.size();) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    const size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const std::string glyph = line.substr(i, n);
    // The combining marks (U+0300-036F, U+3099-309A) take none.
    const bool combines = (glyph >= "\xCC\x80" && glyph <= "\xCD\xAF") || glyph == "\xE3\x82\x99" ||
                          glyph == "\xE3\x82\x9A";
    columns += combines ? 0 : n >= 3 && !(c == 0xEF && static_cast<unsigned char>(line[i + 1]) >= 0xBD) ? 2 : 1;
    i += n;
  }
  return columns;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t from = 0;
  for (size_t feed; (feed = text.find('\n', from)) != std::string::npos; from = feed + 1)
    lines.push_back(text.substr(from, feed - from));
  lines.push_back(text.substr(from));
  return lines;
}

TEST(BoxText, LongLinesAreBrokenAtPlacesThatReadWellAndNothingIsLost) {
  const std::string path = "/home/player/games/" + std::string(60, 'a') + "/pack/" + std::string(30, 'b') + "/log.txt";
  const struct {
    const char* name;
    std::string text;
    size_t columns;
    std::vector<std::string> expected;  // empty: only the bounds are checked
  } cases[] = {
      {"short lines stay", U(u8"一行目\nline two\n\n四行目"), 20, {U(u8"一行目"), U(u8"line two"), U(u8""), U(u8"四行目")}},
      {"words", "the quick brown fox jumps", 10, {"the quick", "brown fox", "jumps"}},
      {"a path breaks after its separators", "/usr/local/share/games/x", 12, {"/usr/local/", "share/games/", "x"}},
      {"Japanese breaks between characters, never before 。", U(u8"あいうえおかきくけ。"), 18,
       {U(u8"あいうえおかきく"), U(u8"け。")}},
      {"a stretch with no place to break is cut", std::string(25, 'x'), 10,
       {std::string(10, 'x'), std::string(10, 'x'), std::string(5, 'x')}},
      {"a long path in a box", U(u8"詳しくはログにあります:\n") + path, platform::sdl::kBoxColumns, {}},
      {"’ stays in its word", U(u8"see it’s"), 8, {"see", U(u8"it’s")}},
      {"… stays in its word", U(u8"ab cd…ef"), 7, {"ab", U(u8"cd…ef")}},
      {"no break before a combining accent", U(u8"cafe\u0301 cafe\u0301"), 4,
       {U(u8"cafe\u0301"), U(u8"cafe\u0301")}},
      {"no break before a kana voicing mark", U(u8"かかか\u3099"), 6, {U(u8"かかか\u3099")}},
      {"spaces that end a line make no line of their own", "abcd   ", 4, {"abcd"}},
      {"CR LF ends a line as LF does", "one\r\ntwo\r\n", 10, {"one", "two", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wrapped = WrapBoxText(c.text, c.columns);
    if (!c.expected.empty()) {
      EXPECT_EQ(Lines(wrapped), c.expected) << wrapped;
    }
    std::string joined, original = c.text;
    for (const std::string& line : Lines(wrapped)) {
      EXPECT_LE(ColumnsOf(line), c.columns) << line;
      joined += line;
    }
    original.erase(std::remove(original.begin(), original.end(), '\n'), original.end());
    original.erase(std::remove(original.begin(), original.end(), '\r'), original.end());
    original.erase(std::remove(original.begin(), original.end(), ' '), original.end());
    joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
    EXPECT_EQ(joined, original);
  }
}

TEST(BoxChildLocale, TheBoxsChildTakesAUtf8CharacterTypeAndEveryOtherCategoryKeepsItsValue) {
  using Env = std::vector<std::string>;
  const struct {
    const char* name;
    Env environment;
    Env expected;
  } cases[] = {
      {"no locale at all", {"HOME=/root"}, {"HOME=/root", "LC_CTYPE=C.UTF-8"}},
      {"LANG=C", {"LANG=C", "PATH=/bin"}, {"LANG=C", "PATH=/bin", "LC_CTYPE=C.UTF-8"}},
      {"a UTF-8 LANG is left", {"LANG=C.UTF-8"}, {"LANG=C.UTF-8"}},
      {"a UTF-8 LC_CTYPE under a C LANG is left", {"LANG=C", "LC_CTYPE=C.UTF-8"}, {"LANG=C", "LC_CTYPE=C.UTF-8"}},
      {"a C LC_CTYPE under a UTF-8 LANG is replaced", {"LC_CTYPE=C", "LANG=C.UTF-8"}, {"LANG=C.UTF-8", "LC_CTYPE=C.UTF-8"}},
      {"a locale that does not exist", {"LANG=xx_YY.UTF-8"}, {"LANG=xx_YY.UTF-8", "LC_CTYPE=C.UTF-8"}},
      {"LC_ALL=C stands for each other category",
       {"LC_ALL=POSIX", "LC_TIME=C.UTF-8"},
       {"LC_COLLATE=POSIX", "LC_MESSAGES=POSIX", "LC_MONETARY=POSIX", "LC_NUMERIC=POSIX", "LC_TIME=POSIX",
        "LC_PAPER=POSIX", "LC_NAME=POSIX", "LC_ADDRESS=POSIX", "LC_TELEPHONE=POSIX", "LC_MEASUREMENT=POSIX",
        "LC_IDENTIFICATION=POSIX", "LC_CTYPE=C.UTF-8"}},
      {"an empty LC_ALL counts as unset", {"LC_ALL=", "LANG=C.UTF-8"}, {"LC_ALL=", "LANG=C.UTF-8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BoxChildEnvironment(c.environment), c.expected);
  }
}

// --- The box on a real X server --------------------------------------------------------------------------

constexpr char8_t kCaption[] = u8"スクリプトのエラー";

// Helper process: shows one box (argument "<display> <locale> <text>", the locale "C" or "UTF-8", "\n" in the
// text a line feed) through the SDL backend on that X server, in an environment of that locale, then says
// what the box answered.
int ShowOneBox(const std::string& argument) {
  const size_t first = argument.find(' '), second = argument.find(' ', first + 1);
  const std::string display = argument.substr(0, first);
  const std::string locale = argument.substr(first + 1, second - first - 1);
  std::string text = argument.substr(second + 1);
  for (size_t at; (at = text.find("\\n")) != std::string::npos;) text.replace(at, 2, "\n");
  unsetenv("ENGINE_VIDEO");
  unsetenv("SDL_VIDEODRIVER");
  setenv("DISPLAY", display.c_str(), 1);
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LC_MESSAGES", "LANG", "LANGUAGE"}) unsetenv(name);
  if (locale == "UTF-8") setenv("LANG", "C.UTF-8", 1);
  platform::SetNoticeWriter(&platform::testing::HelperSendNotice);
  const int answer = MessageBoxA(nullptr, platform::Utf8ToSjis(text).c_str(), platform::Utf8ToSjis(U(kCaption)).c_str(),
                                 MB_OK | MB_ICONERROR);
  platform::testing::HelperSend("answered " + std::to_string(answer));
  return 0;
}
[[maybe_unused]] const bool g_showOneBox = platform::testing::RunHelperIfRequested("show-one-box", &ShowOneBox);

// The rows of a window's picture that hold something other than its background (its commonest colour),
// as bands of touching rows, top to bottom: each a line of text, the last the button.
struct Picture {
  int width = 0, shownWidth = 0, height = 0;
  std::vector<unsigned long> pixels;
};

// What the screen shows of the window (a part past the screen's edge is not there to be read); `width` is
// the window's own.
Picture Grab(Display* display, Window window) {
  Picture p;
  XWindowAttributes a;
  if (!XGetWindowAttributes(display, window, &a) || a.map_state != IsViewable) return p;
  const Window root = DefaultRootWindow(display);
  int x = 0, y = 0;
  Window child;
  if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) return p;
  const int right = std::min(x + a.width, DisplayWidth(display, DefaultScreen(display)));
  const int bottom = std::min(y + a.height, DisplayHeight(display, DefaultScreen(display)));
  x = std::max(x, 0);
  y = std::max(y, 0);
  if (right <= x || bottom <= y) return p;
  XImage* image = XGetImage(display, root, x, y, static_cast<unsigned>(right - x), static_cast<unsigned>(bottom - y),
                            AllPlanes, ZPixmap);
  if (image == nullptr) return p;
  p.width = a.width;
  p.shownWidth = right - x;
  p.height = bottom - y;
  for (int row = 0; row < p.height; ++row)
    for (int column = 0; column < p.shownWidth; ++column) p.pixels.push_back(XGetPixel(image, column, row));
  XDestroyImage(image);
  return p;
}

int Bands(const Picture& p) {
  std::map<unsigned long, size_t> counts;
  for (unsigned long px : p.pixels) ++counts[px];
  unsigned long background = 0;
  size_t most = 0;
  for (const auto& [px, n] : counts)
    if (n > most) most = n, background = px;
  int bands = 0;
  bool inBand = false;
  for (int y = 0; y < p.height; ++y) {
    bool inked = false;
    for (int x = 0; x < p.shownWidth && !inked; ++x)
      inked = p.pixels[static_cast<size_t>(y * p.shownWidth + x)] != background;
    if (inked && !inBand) ++bands;
    inBand = inked;
  }
  return bands;
}

// The one top-level window that is shown, or 0.
Window ShownWindow(Display* display) {
  Window root, parent, *children = nullptr, found = 0;
  unsigned count = 0;
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display, children[i], &a) && a.map_state == IsViewable) found = children[i];
  }
  if (children) XFree(children);
  return found;
}

// Asks the box to close as a window manager would (its close button).
void CloseBox(Display* display, Window window) {
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = window;
  e.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  e.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &e);
  XFlush(display);
}

// Each line of a box is drawn, the Japanese ones too, whatever the locale of the game's environment, and a
// line longer than the screen is wide is wrapped: the box stays inside a 1024-pixel screen.
TEST(MessageBoxOnAnXServer, EveryLineIsDrawnInTheCAndAUtf8LocaleAndALongPathFitsTheScreen) {
  if (!platform::testing::HaveXvfb()) GTEST_SKIP() << "needs Xvfb (tools/install-deps.sh installs it)";
  platform::testing::XServer server;
  ASSERT_TRUE(server.Start()) << "Xvfb did not start";
  Display* display = XOpenDisplay(server.Name().c_str());
  ASSERT_NE(display, nullptr);
  // A window gone between two looks is an error of the request, not the end of the test program.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  // SDL's X11 box draws with the server's core fonts of 12 points; without them it cannot open at all.
  int fonts = 0;
  if (char** names = XListFonts(display, "-*-*-medium-r-normal--*-120-*-*-*-*-*-*", 10, &fonts)) XFreeFontNames(names);
  if (fonts == 0) {
    XCloseDisplay(display);
    const char* why = "the X server has no core fonts for the message boxes: install Debian's xfonts-base "
                      "(tools/install-deps.sh does)";
    if (std::getenv("CI")) FAIL() << why;
    GTEST_SKIP() << why;
  }
  const std::string longPath = "/home/player/games/" + std::string(40, 'a') + "/" + std::string(40, 'b') + "/" +
                               std::string(40, 'c') + "/" + std::string(40, 'd') + "/log.txt";
  const struct {
    const char* locale;
    std::string text;
    int lines;  // 0: only the width is checked
  } cases[] = {
      {"C", U(u8"スクリプト a.nut を実行できませんでした。\\nline two in ASCII\\n日本語の三行目"), 3},
      {"UTF-8", U(u8"スクリプト a.nut を実行できませんでした。\\nline two in ASCII\\n日本語の三行目"), 3},
      {"C", U(u8"詳しくはログにあります:\\n") + longPath, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + ": " + c.text);
    platform::testing::HelperProcess helper("show-one-box", server.Name() + " " + c.locale + " " + c.text);
    ASSERT_TRUE(helper.Started());
    // The box is drawn once it is shown: looked at until two looks agree. The deadline only bounds a failure.
    Picture seen, last;
    Window box = 0;
    const std::time_t deadline = std::time(nullptr) + 60;
    while (std::time(nullptr) < deadline) {
      box = ShownWindow(display);
      if (box != 0) {
        Picture now = Grab(display, box);
        if (!now.pixels.empty() && Bands(now) > 0 && now.pixels == last.pixels) {
          seen = now;
          break;
        }
        last = now;
      }
      usleep(50 * 1000);
    }
    std::string told;
    if (box == 0) {  // what the helper says of a box that could not open
      helper.Kill();
      std::string line;
      while (helper.Receive(&line, 1000)) told += line + "\n";
    }
    ASSERT_NE(box, 0u) << "no box was shown\n" << told;
    ASSERT_FALSE(seen.pixels.empty()) << "the box was never drawn";
    if (c.lines > 0) {
      EXPECT_EQ(Bands(seen) - 1, c.lines) << "lines of text drawn (the button apart)";
    }
    EXPECT_LT(seen.width, 1024) << "the box's width";
    CloseBox(display, box);
    std::string line;
    EXPECT_TRUE(helper.Receive(&line, 30000)) << "the box did not close";
    EXPECT_EQ(line.rfind("answered ", 0), 0u) << line;
    EXPECT_EQ(helper.Wait(), 0);
  }
  XCloseDisplay(display);
}

}  // namespace
