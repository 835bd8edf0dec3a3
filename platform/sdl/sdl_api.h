#pragma once
// SDL's functions as the SDL backend calls them: bound from the shared library when the backend is first
// asked for a display, a desktop size or a sound device, not by the program's loader at start-up (SDL and the
// many libraries behind it would cost every start, also a headless one that never opens a window).

#include <SDL.h>

#include <string>

// Every function the backend calls, bound from the library: those that may talk to the display server, then
// the others.
#define PLATFORM_SDL_FUNCTIONS(X) PLATFORM_SDL_DISPLAY_FUNCTIONS(X) PLATFORM_SDL_OTHER_FUNCTIONS(X)

// Those that may talk to the display server, called under a guard against a server that goes away
// (lost_display.h), which makes them return SDL's failure: each returns nothing, a pointer (null on failure)
// or an int that is negative on failure, and the guard accepts no other kind of result. SDL_PollEvent (whose
// failure is 0, no event), SDL_InitSubSystem, SDL_QuitSubSystem and SDL_Quit are guarded apart.
#define PLATFORM_SDL_DISPLAY_FUNCTIONS(X) \
  X(SDL_CreateWindow) \
  X(SDL_DestroyWindow) \
  X(SDL_GetDesktopDisplayMode) \
  X(SDL_GetDisplayMode) \
  X(SDL_GetNumDisplayModes) \
  X(SDL_GetWindowSurface) \
  X(SDL_HideWindow) \
  X(SDL_MinimizeWindow) \
  X(SDL_PumpEvents) \
  X(SDL_RaiseWindow) \
  X(SDL_RestoreWindow) \
  X(SDL_SetWindowAlwaysOnTop) \
  X(SDL_SetWindowBordered) \
  X(SDL_SetWindowFullscreen) \
  X(SDL_SetWindowIcon) \
  X(SDL_SetWindowPosition) \
  X(SDL_SetWindowSize) \
  X(SDL_SetWindowTitle) \
  X(SDL_ShowCursor) \
  X(SDL_ShowMessageBox) \
  X(SDL_ShowWindow) \
  X(SDL_StartTextInput) \
  X(SDL_StopTextInput) \
  X(SDL_UpdateWindowSurface) \
  X(SDL_UpdateWindowSurfaceRects) \
  X(SDL_WarpMouseInWindow)

// The rest: answered without the display server, or guarded apart (the four above).
#define PLATFORM_SDL_OTHER_FUNCTIONS(X) \
  X(SDL_CloseAudioDevice) \
  X(SDL_CreateRGBSurfaceWithFormatFrom) \
  X(SDL_FilterEvents) \
  X(SDL_FreeSurface) \
  X(SDL_GetCurrentVideoDriver) \
  X(SDL_GetError) \
  X(SDL_GetMouseState) \
  X(SDL_GetNumVideoDrivers) \
  X(SDL_GetVideoDriver) \
  X(SDL_GetWindowFlags) \
  X(SDL_GetWindowID) \
  X(SDL_GetWindowPosition) \
  X(SDL_GetWindowSize) \
  X(SDL_InitSubSystem) \
  X(SDL_LoadBMP_RW) \
  X(SDL_OpenAudioDevice) \
  X(SDL_PauseAudioDevice) \
  X(SDL_PollEvent) \
  X(SDL_Quit) \
  X(SDL_QuitSubSystem) \
  X(SDL_RWFromFile) \
  X(SDL_SetHint) \
  X(SDL_SetSurfaceBlendMode) \
  X(SDL_UpperBlit) \
  X(SDL_UpperBlitScaled) \
  X(SDL_WasInit)

namespace platform::sdl {

struct SdlApi {
#define PLATFORM_SDL_POINTER(name) decltype(&::name) name = nullptr;
  PLATFORM_SDL_FUNCTIONS(PLATFORM_SDL_POINTER)
#undef PLATFORM_SDL_POINTER
};

/// Binds the functions at the first call and keeps them for the life of the process; false when the library
/// or a function is missing, with the reason in *error (each later call tries again).
bool BindSdl(std::string* error);

/// The bound functions; only after BindSdl has succeeded. Those that may talk to the display return SDL's
/// failure (a null pointer, -1, no event) and do nothing once the display is lost, and are for the thread that
/// runs SDL's video alone (lost_display.h).
const SdlApi& Sdl();

/// The library's file name.
const char* SdlLibraryName();

}  // namespace platform::sdl
