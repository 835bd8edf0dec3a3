#include "platform/sdl/sdl_api.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/sdl/lost_display.h"

namespace platform::sdl {
namespace {

std::mutex g_mutex;
SdlApi g_api;     // what the backend calls: the calls that may talk to the display go through the guards
SdlApi g_direct;  // SDL's own functions
std::atomic<bool> g_bound{false};

template <auto Member, typename R, typename... A>
R DisplayCall(A... args) {
  return GuardedDisplayCall(g_direct.*Member, args...);
}

template <auto Member, typename R, typename... A>
constexpr auto DisplayCallFor(R (*SdlApi::*)(A...)) -> R (*)(A...) {
  return &DisplayCall<Member, R, A...>;
}

// No event once the display is lost: SDL_PollEvent's failure is 0, where the guard gives -1.
int GuardedPollEvent(SDL_Event* event) { return std::max(GuardedDisplayCall(g_direct.SDL_PollEvent, event), 0); }

// Video starts and ends under a guard too, on one thread at a time (lost_display.h); once the display is lost it
// is neither started again nor ended (its end would talk to the server), while sound still starts and ends.
int GuardedInitSubSystem(Uint32 flags) {
  if (!(flags & SDL_INIT_VIDEO)) return g_direct.SDL_InitSubSystem(flags);
  const int result = GuardedDisplayCall(g_direct.SDL_InitSubSystem, flags);
  if (result == 0) SetVideoThread(true);
  return result;
}
void GuardedQuitSubSystem(Uint32 flags) {
  if (DisplayLost()) flags &= ~static_cast<Uint32>(SDL_INIT_VIDEO);
  if (!(flags & SDL_INIT_VIDEO)) {
    if (flags) g_direct.SDL_QuitSubSystem(flags);
    return;
  }
  GuardedDisplayCall(g_direct.SDL_QuitSubSystem, flags);
  if (!DisplayLost()) SetVideoThread(false);
}
void GuardedQuit() {
  GuardedDisplayCall(g_direct.SDL_Quit);
  if (!DisplayLost()) SetVideoThread(false);
}

void GuardDisplayCalls(SdlApi& api) {
#define PLATFORM_SDL_GUARD(name) api.name = DisplayCallFor<&SdlApi::name>(&SdlApi::name);
  PLATFORM_SDL_DISPLAY_FUNCTIONS(PLATFORM_SDL_GUARD)
#undef PLATFORM_SDL_GUARD
  api.SDL_PollEvent = GuardedPollEvent;
  api.SDL_InitSubSystem = GuardedInitSubSystem;
  api.SDL_QuitSubSystem = GuardedQuitSubSystem;
  api.SDL_Quit = GuardedQuit;
}

}  // namespace

const char* SdlLibraryName() { return "libSDL2-2.0.so.0"; }

bool BindSdl(std::string* error) {
  if (g_bound.load(std::memory_order_acquire)) return true;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_bound.load(std::memory_order_relaxed)) return true;
  // The handle of a failed binding stays open: SDL is not made to be unloaded.
  void* library = dlopen(SdlLibraryName(), RTLD_LAZY | RTLD_LOCAL);
  if (!library) {
    const char* why = dlerror();
    if (error) *error = std::string("cannot load ") + SdlLibraryName() + (why ? std::string(": ") + why : "");
    return false;
  }
  SdlApi api;
#define PLATFORM_SDL_BIND(name)                                                      \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name));             \
  if (!api.name) {                                                                   \
    if (error) *error = std::string(SdlLibraryName()) + " has no function " #name;   \
    return false;                                                                    \
  }
  PLATFORM_SDL_FUNCTIONS(PLATFORM_SDL_BIND)
#undef PLATFORM_SDL_BIND
  g_direct = api;
  GuardDisplayCalls(api);
  g_api = api;
  g_bound.store(true, std::memory_order_release);
  // SDL may bring Xlib in with it.
  WatchForLostDisplay();
  return true;
}

const SdlApi& Sdl() { return g_api; }

}  // namespace platform::sdl
