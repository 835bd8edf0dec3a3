#pragma once
// Shared between the SDL backend's sources.

#include <cstdint>

namespace platform::sdl {

/// Ends one SDL subsystem (SDL_INIT_VIDEO or SDL_INIT_AUDIO) and, when nothing else of SDL is in use, SDL
/// itself, which frees its hints too; video and sound start and end independently.
void QuitSubsystem(uint32_t flags);

}  // namespace platform::sdl
