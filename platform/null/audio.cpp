// The null audio output: no device and no thread; the mix advances with the clock whenever the engine calls
// the sound layer, so a virtual clock decides exactly how much has played.

#include "platform/null/null_backend.h"
#include "platform/win_time.h"

namespace platform::null {
namespace {

// A pause longer than this mixes only this much at once; the rest only moves the clock on (nothing could
// have observed the frames in between).
constexpr uint64_t kMaxAdvanceFrames = backend::kAudioRate * 5;

class NullAudio : public backend::AudioOutput {
 public:
  NullAudio() : startMs_(timeGetTime()) {}
  void Start() override {}
  uint32_t LatencyFrames() const override { return backend::kAudioRate / 100; }
  bool IsDevice() const override { return false; }

  void Advance(backend::AudioSource& source) override {
    const uint64_t now = timeGetTime();
    // timeGetTime wraps at 2^32; the start is moved along so that the difference stays small.
    const uint64_t elapsed = static_cast<DWORD>(static_cast<DWORD>(now) - static_cast<DWORD>(startMs_));
    const uint64_t target = elapsed * backend::kAudioRate / 1000;
    if (target <= frames_) return;
    uint64_t pending = target - frames_;
    if (pending > kMaxAdvanceFrames) pending = kMaxAdvanceFrames;
    source.PullLocked(nullptr, static_cast<size_t>(pending));
    frames_ = target;
    if (elapsed > 0x40000000u) {
      // Rebase long before the 32-bit difference could overflow.
      startMs_ = static_cast<DWORD>(startMs_ + elapsed);
      frames_ = 0;
    }
  }

 private:
  uint64_t startMs_;
  uint64_t frames_ = 0;
};

}  // namespace

std::unique_ptr<backend::AudioOutput> OpenAudio() { return std::make_unique<NullAudio>(); }

}  // namespace platform::null
