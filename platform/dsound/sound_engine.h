#pragma once
// Inside the DirectSound layer: the process-wide mixer every device and buffer shares, and the output it
// feeds (the backend's). One mutex guards all of it; an output's own thread takes it for each period.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/dsound.h"
#include "platform/zeroed_allocator.h"

namespace platform::dsound {

struct DeviceState;

/// The mixable state of one buffer. Owned by its COM object; listed in the engine while its device lives.
struct BufferState {
  DeviceState* device = nullptr;  // null once the device is gone: every call then fails
  bool primary = false;
  DWORD flags = 0;
  WAVEFORMATEX format{};
  std::vector<uint8_t, ZeroedAllocator<uint8_t>> data;  // sized once at creation, all zero then
  uint32_t frames = 0;        // whole frames in data
  uint64_t position = 0;      // 32.32 fixed point, in frames
  bool playing = false;
  bool looping = false;
  bool lost = false;
  // Nothing has been committed yet: every byte is still zero.
  bool untouched = true;
  // Locks whose parts are the bytes themselves (see Lock); while any is out the mixer hears the buffer as the
  // silence it was committed as and does not read it.
  uint32_t directLocks = 0;
  LONG volume = 0;
  LONG pan = 0;
  DWORD frequency = 0;        // 0: the format's rate
  int32_t gainLeft = 65536;   // Q16, from volume and pan
  int32_t gainRight = 65536;
};

/// What a buffer stopped with a fade was about to play: a copy of its next source frames, mixed on its own
/// while its level falls to silence one millisecond step at a time.
struct FadeTail {
  BufferState state;       // the copy; it plays once, without looping
  const BufferState* origin = nullptr;  // the buffer stopped, while it lives
  LONG volume = 0;         // the level at the stop
  LONG step = 0;           // 1/100 dB lower each millisecond
  uint32_t mixed = 0;      // output frames mixed so far
  uint32_t length = 0;     // output frames until silence
};

struct DeviceState {
  HWND window = nullptr;
  DWORD level = 0;
  bool initialized = false;
  BufferState* primary = nullptr;
};

class SoundEngine : public backend::AudioSource {
 public:
  static SoundEngine& Get();

  std::mutex& Mutex() { return m_mutex; }

  // All below expect the mutex to be held.
  bool OpenOutputLocked();        // counted: the first user opens the output; false when none at all
  void CloseOutputLocked();       // the last user closes it
  void AddBufferLocked(BufferState* buffer);
  void RemoveBufferLocked(BufferState* buffer);
  void DetachDeviceLocked(DeviceState* device);
  /// Lets what `buffer` (playing) would play next go on in the mix beside it, falling to silence over `ms`
  /// milliseconds; the caller stops the buffer itself.
  void AddFadeLocked(const BufferState& buffer, DWORD ms);
  /// Ends at once the fades `buffer` left.
  void EndFadesLocked(const BufferState& buffer);
  /// Lets an output without a thread of its own (the null one) catch up with the clock.
  void PumpLocked();
  void MixLocked(int16_t* out, size_t frames);
  /// Frames the write cursor runs ahead of the play cursor.
  uint32_t LatencyFramesLocked() const { return m_latencyFrames; }
  bool IsActiveWindowLocked(HWND window) const;
  void SetFocusLocked(HWND window, bool active);
  void LoseAllLocked();

  DSCAPS Caps();
  /// What Caps reports from now on (null: the layer's own). For platform/testing/hooks.h; a member, as the
  /// caps it sets are the engine's own state.
  void SetCapsForTesting(const DSCAPS* caps);
  void SetOutputKind(AudioOutputKind kind) { m_kind = kind; }
  bool IsRealOutputOpenLocked() const { return m_output && m_output->IsDevice(); }
  void SetMixObserverLocked(AudioMixObserver observer) { m_mixObserver = std::move(observer); }

  // The output's side.
  void Pull(int16_t* out, size_t frames) override;
  void PullLocked(int16_t* out, size_t frames) override { MixLocked(out, frames); }

 private:
  SoundEngine() = default;
  void MixBuffer(BufferState& b, int32_t* acc, size_t frames);
  static void SkipBuffer(BufferState& b, size_t frames);
  /// False once the tail has faded out.
  bool MixTail(FadeTail& tail, int32_t* acc, size_t frames);

  std::mutex m_mutex;
  std::vector<BufferState*> m_buffers;
  std::vector<std::unique_ptr<FadeTail>> m_tails;
  std::vector<std::pair<HWND, bool>> m_focus;
  std::vector<int32_t> m_acc;
  int m_outputUsers = 0;
  std::unique_ptr<backend::AudioOutput> m_output;  // while m_outputUsers > 0
  uint32_t m_latencyFrames = 441;
  AudioMixObserver m_mixObserver;
  std::atomic<AudioOutputKind> m_kind{AudioOutputKind::Automatic};
  bool m_hasTestCaps = false;
  DSCAPS m_testCaps{};
};

/// Gain in Q16 for a level in 1/100 dB (0 for -10000 and below).
int32_t GainQ16(LONG hundredthsDb);
/// The buffer's left and right gains from its volume and pan.
void UpdateGains(BufferState& b);

}  // namespace platform::dsound
