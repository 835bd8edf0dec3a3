#pragma once
// Whether a program's windows must reach a screen. A game played with no window is seen by nobody and ends
// only by a signal, so the program asks for a screen: then a top-level window whose thread gets no display
// (none named, the one named does not answer, SDL missing) is not made, and the program says why. Without the
// request (tests, tools) such windows live in memory. No display wanted (ENGINE_VIDEO=none) always means
// windows in memory.

#include <string>

namespace platform {

/// From here on, for the rest of the process, a top-level window that may open the display fails to be
/// created while no display is open.
void RequireDisplayForWindows();

/// Why a window was refused for want of a display, for the player ("the display DISPLAY=:9 does not answer
/// (...)"); empty when none was.
std::string WhyNoDisplay();

}  // namespace platform
