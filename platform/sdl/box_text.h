#pragma once
// A message box's text laid out for SDL's boxes, which never wrap a line: the X11 box grows as wide as its
// longest line, past the screen's edge for a long path, and zenity is started with --no-wrap.

#include <cstddef>
#include <string>

namespace platform::sdl {

/// Columns of the widest line a box is given: a full-width character takes two, any other one. At the X11
/// box's 12-point fonts (13 to 17 pixels for a full-width character, at 75 to 100 dots an inch) a line of
/// 90 columns with the box's margins stays well inside a 1024-pixel screen.
constexpr size_t kBoxColumns = 90;

/// `utf8` with every line longer than `columns` broken into lines that are not: after a space or a path's
/// separator, or beside a full-width character (never before closing punctuation such as 。 or 」), and
/// anywhere when a stretch has no such place. The spaces at a break are dropped; nothing else is lost.
std::string WrapBoxText(const std::string& utf8, size_t columns = kBoxColumns);

}  // namespace platform::sdl
