// The selection point: the only place that names the backends. SDL serves whatever a display or a sound device
// can serve; the null backend serves the rest and everything when switched off.

#include <cstdlib>
#include <cstring>

#include "platform/backend/backend.h"
#include "platform/null/null_backend.h"
#include "platform/profile.h"
#include "platform/sdl/sdl_backend.h"

namespace platform::backend {
namespace {

bool Switched(const char* variable, const char* value) {
  const char* v = std::getenv(variable);
  return v && std::strcmp(v, value) == 0;
}

// Read at every opening, not once: a process (a test) may switch the display off and on again.
bool VideoOff() { return Switched("ENGINE_VIDEO", "none"); }

}  // namespace

std::unique_ptr<Display> OpenDisplay(bool* failedForGood, std::string* problem) {
  *failedForGood = false;
  problem->clear();
  if (VideoOff()) return nullptr;
  return sdl::OpenDisplay(failedForGood, problem);
}

bool DisplaySwitchedOff() { return VideoOff(); }

bool ProbeDesktopSize(int* width, int* height) { return !VideoOff() && sdl::ProbeDesktopSize(width, height); }

Display& HeadlessDisplay() { return null::GetDisplay(); }

std::unique_ptr<AudioOutput> OpenAudioOutput(AudioSource& source, bool nullWanted) {
  if (!nullWanted && !Switched("ENGINE_AUDIO", "null") && !ShouldFail("OpenAudio"))
    if (auto device = sdl::OpenAudio(source)) return device;
  return null::OpenAudio();
}

}  // namespace platform::backend
