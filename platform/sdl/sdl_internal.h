#pragma once
// Shared between the SDL backend's sources.

#include <cstdint>
#include <functional>

namespace platform::sdl {

/// Starts SDL's audio subsystem. Video and sound start and end on their own threads, each when it needs to,
/// but never at once: each start and end (and video's start with its hints) runs under one lock.
bool StartAudioSubsystem();

/// Ends one SDL subsystem (SDL_INIT_VIDEO or SDL_INIT_AUDIO) and, when nothing else of SDL is in use, SDL
/// itself, which frees its hints too. Under the lock of the starts: a video start under way, which SDL does
/// not count yet, is never ended by sound's end, nor are the hints it has just set.
void QuitSubsystem(uint32_t flags);

/// Test seam: called inside each video start, on its thread, after the hints are set and before SDL's video
/// starts, with the starts' lock held. An empty function removes it.
void SetVideoStartHookForTesting(std::function<void()> hook);

}  // namespace platform::sdl
