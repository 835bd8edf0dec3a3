#include "platform/sdl/sdl_api.h"

#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace platform::sdl {
namespace {

std::mutex g_mutex;
SdlApi g_api;
std::atomic<bool> g_bound{false};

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
  g_api = api;
  g_bound.store(true, std::memory_order_release);
  return true;
}

const SdlApi& Sdl() { return g_api; }

}  // namespace platform::sdl
