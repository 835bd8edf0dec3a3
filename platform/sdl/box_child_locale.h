#pragma once
// The character set of a message box's own process. SDL draws its X11 box in a child it forks for the box,
// which takes its locale from the environment (LANG and LC_*), and where that box cannot open it starts
// zenity, which takes the environment it inherits. In the C locale (LANG unset: a shell from cron, ssh or a
// minimal session) the X11 box's fonts cover ASCII alone and every other line is dropped. So while a box is
// shown, a process that the showing thread forks starts with an environment whose character type is UTF-8;
// the game's own locale and environment, and the processes its other threads start, are left as they are.

#include <string>
#include <vector>

namespace platform::sdl {

/// The environment ("NAME=value" entries) a box's child gets for `environment`: the same when its character
/// type is UTF-8 already, or when no UTF-8 locale can be had; else LC_CTYPE=C.UTF-8, and an LC_ALL, which
/// would override it, replaced by its value for each of the other categories, which so keep theirs.
std::vector<std::string> BoxChildEnvironment(const std::vector<std::string>& environment);

/// BoxChildEnvironment of this process's environment: what a box's child is started with
/// (platform::ForkedChildScope gives it the child).
std::vector<std::string> BoxChildEnvironment();

}  // namespace platform::sdl
