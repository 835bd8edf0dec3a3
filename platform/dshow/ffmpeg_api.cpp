#include "platform/dshow/ffmpeg_api.h"

#include <dlfcn.h>

#include <atomic>
#include <deque>
#include <mutex>

namespace platform::dshow {
namespace {

enum Library { avutil, swresample, avcodec, avformat, swscale, kLibraryCount };

std::mutex g_mutex;
std::atomic<const FfmpegApi*> g_bound{nullptr};  // what BindFfmpeg answers without loading
std::atomic<const FfmpegApi*> g_last{nullptr};   // the last table bound, which a test's rebinding keeps
std::vector<std::string> g_files;  // for tests: instead of FfmpegLibraryNames()
// Every table bound stays: a graph keeps calling through the table it was built with.
std::deque<FfmpegApi> g_tables;

std::string FileName(const char* name, int major) { return std::string("lib") + name + ".so." + std::to_string(major); }

}  // namespace

std::vector<std::string> FfmpegLibraryNames() {
  // The order of Library: each after the ones it needs.
  return {FileName("avutil", LIBAVUTIL_VERSION_MAJOR), FileName("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
          FileName("avcodec", LIBAVCODEC_VERSION_MAJOR), FileName("avformat", LIBAVFORMAT_VERSION_MAJOR),
          FileName("swscale", LIBSWSCALE_VERSION_MAJOR)};
}

const FfmpegApi* BindFfmpeg(std::string* error) {
  if (const FfmpegApi* bound = g_bound.load(std::memory_order_acquire)) return bound;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (const FfmpegApi* bound = g_bound.load(std::memory_order_acquire)) return bound;
  const std::vector<std::string> files = g_files.empty() ? FfmpegLibraryNames() : g_files;
  if (files.size() != kLibraryCount) {
    if (error) *error = "wrong number of FFmpeg libraries";
    return nullptr;
  }
  // Handles of a failed binding are not closed: FFmpeg's libraries are not made to be unloaded.
  void* handles[kLibraryCount] = {};
  for (int i = 0; i < kLibraryCount; ++i) {
    handles[i] = dlopen(files[static_cast<size_t>(i)].c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handles[i]) {
      const char* why = dlerror();
      if (error) *error = "cannot load " + files[static_cast<size_t>(i)] + (why ? std::string(": ") + why : "");
      return nullptr;
    }
  }
  FfmpegApi api;
#define PLATFORM_FFMPEG_BIND(library, name)                                                         \
  api.name = reinterpret_cast<decltype(api.name)>(dlsym(handles[library], #name));                  \
  if (!api.name) {                                                                                  \
    if (error) *error = files[static_cast<size_t>(library)] + " has no function " #name;           \
    return nullptr;                                                                                 \
  }
  PLATFORM_FFMPEG_FUNCTIONS(PLATFORM_FFMPEG_BIND)
#undef PLATFORM_FFMPEG_BIND
  // The graph reports a movie it cannot play in one line of its own; FFmpeg's chatter about damaged
  // streams would only flood standard error.
  api.av_log_set_level(AV_LOG_QUIET);
  g_tables.push_back(api);
  g_last.store(&g_tables.back(), std::memory_order_release);
  g_bound.store(&g_tables.back(), std::memory_order_release);
  return &g_tables.back();
}

const FfmpegApi& Ffmpeg() { return *g_last.load(std::memory_order_acquire); }

bool FfmpegBound() { return g_last.load(std::memory_order_acquire) != nullptr; }

void SetFfmpegLibrariesForTesting(std::vector<std::string> files) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_files = std::move(files);
  g_bound.store(nullptr, std::memory_order_release);
}

}  // namespace platform::dshow
