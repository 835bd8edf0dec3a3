/*
 * Software mixer behind the DirectSound objects: playing buffers are summed as 32-bit stereo,
 * scaled by the primary buffer's volume and clamped to 16 bits. Sound is requested through Pull,
 * which takes the mutex, while PumpLocked lets the output advance for a caller that already holds
 * it. Methods ending in Locked expect the mutex to be held, though opening and closing the output
 * release it for a while. Buffer states are borrowed pointers, so each must be removed or detached
 * before its memory goes. A sound stopped with a fade lives on as a tail that owns a copy of its
 * samples.
 */
#include "platform/dsound/sound_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>


namespace platform::dsound {
namespace {

constexpr uint32_t kOutputRate = backend::kAudioRate;
// One source frame in 32.32 fixed point: positions keep the frame index in the high half and the
// fraction in the low half.
constexpr uint64_t kOne = 1ull << 32;
// A fade copies what it plays: longer ones are cut to this.
constexpr DWORD kLongestFadeMs = 1000;

// Both depths come out in the 16-bit range: unsigned 8-bit 0 becomes -32768, 128 becomes 0 and 255
// becomes 32512.
inline int32_t ReadSample(const uint8_t* p, bool eightBit) {
  if (eightBit) return (static_cast<int32_t>(*p) - 128) * 256;
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}

}  // namespace

// Converts hundredths of a decibel to a 16.16 factor: -600 gives 32846, about half. The minimum is
// handled apart because the formula would still round to 1 there, not silence.
int32_t GainQ16(LONG hundredthsDb) {
  if (hundredthsDb <= DSBVOLUME_MIN) return 0;
  if (hundredthsDb >= 0) return 65536;
  return static_cast<int32_t>(std::lround(65536.0 * std::pow(10.0, hundredthsDb / 2000.0)));
}

// Must run after a change of volume or pan, since the mixer reads only the two gains. Pan weakens
// the opposite side and never boosts: pan 600 at full volume gives left 32846, right 65536. The
// products need 64 bits because 65536 x 65536 overflows 32.
void UpdateGains(BufferState& b) {
  int32_t volume = GainQ16(b.volume);
  int32_t left = b.pan > 0 ? GainQ16(-b.pan) : 65536;
  int32_t right = b.pan < 0 ? GainQ16(b.pan) : 65536;
  b.gainLeft = static_cast<int32_t>((static_cast<int64_t>(volume) * left) >> 16);
  b.gainRight = static_cast<int32_t>((static_cast<int64_t>(volume) * right) >> 16);
}

SoundEngine& SoundEngine::Get() {
  // Never destroyed: an output's thread and late Release calls during exit may still reach it.
  static SoundEngine* engine = new SoundEngine();
  return *engine;
}

bool SoundEngine::OpenOutputLocked() {
  // Called with m_mutex held by the device's Initialize; the output is opened and started with it released
  // (a device's thread may already be waiting for it).
  if (m_outputUsers++ > 0) return true;
  const bool nullWanted = m_kind.load() == AudioOutputKind::Null;
  m_mutex.unlock();
  std::unique_ptr<backend::AudioOutput> output = backend::OpenAudioOutput(*this, nullWanted);
  output->Start();
  m_mutex.lock();
  // The closing call found m_output still empty and had nothing to destroy, so the new output has
  // to be destroyed here, again with the mutex released.
  if (m_outputUsers == 0) {
    // Closed by its last user while it was opening.
    m_mutex.unlock();
    output.reset();
    m_mutex.lock();
    return true;
  }
  m_latencyFrames = output->LatencyFrames();
  m_output = std::move(output);
  return true;
}

void SoundEngine::CloseOutputLocked() {
  if (m_outputUsers <= 0 || --m_outputUsers > 0) return;
  // Taken out of the member before the mutex is released, so a PumpLocked on another thread finds
  // no output instead of one being destroyed.
  std::unique_ptr<backend::AudioOutput> output = std::move(m_output);
  if (!output) return;
  // A device waits for its running pull, which may be waiting for m_mutex.
  m_mutex.unlock();
  output.reset();
  m_mutex.lock();
}

void SoundEngine::AddBufferLocked(BufferState* buffer) { m_buffers.push_back(buffer); }

// Harmless for a buffer that DetachDeviceLocked has already taken off the list. Clearing origin
// keeps a later buffer at the same address from ending these fades.
void SoundEngine::RemoveBufferLocked(BufferState* buffer) {
  m_buffers.erase(std::remove(m_buffers.begin(), m_buffers.end(), buffer), m_buffers.end());
  // Its fades play on from their copies.
  for (auto& tail : m_tails)
    if (tail->origin == buffer) tail->origin = nullptr;
}

// Buffers may outlive their device: with a null device their methods answer DSERR_UNINITIALIZED.
// The tails must go as well, because mixing one reads the window through its device pointer.
void SoundEngine::DetachDeviceLocked(DeviceState* device) {
  m_tails.erase(std::remove_if(m_tails.begin(), m_tails.end(),
                               [device](const std::unique_ptr<FadeTail>& t) { return t->state.device == device; }),
                m_tails.end());
  for (auto it = m_buffers.begin(); it != m_buffers.end();) {
    if ((*it)->device == device) {
      (*it)->device = nullptr;
      (*it)->playing = false;
      it = m_buffers.erase(it);
    } else {
      ++it;
    }
  }
}

// A window whose focus was never reported counts as active, so its sounds are heard by default.
bool SoundEngine::IsActiveWindowLocked(HWND window) const {
  for (const auto& entry : m_focus)
    if (entry.first == window) return entry.second;
  return true;
}

void SoundEngine::SetFocusLocked(HWND window, bool active) {
  for (auto& entry : m_focus) {
    if (entry.first == window) {
      entry.second = active;
      return;
    }
  }
  m_focus.emplace_back(window, active);
}

// Lost buffers stay silent, and Play and Lock refuse them until Restore clears the flag. Restore
// does not resume playback, as playing is cleared here too.
void SoundEngine::LoseAllLocked() {
  m_tails.clear();
  for (BufferState* b : m_buffers) {
    if (b->primary) continue;
    b->lost = true;
    b->playing = false;
  }
}

DSCAPS SoundEngine::Caps() {
  if (m_hasTestCaps) return m_testCaps;
  DSCAPS caps{};
  caps.dwSize = sizeof(DSCAPS);
  caps.dwFlags = DSCAPS_PRIMARYMONO | DSCAPS_PRIMARYSTEREO | DSCAPS_PRIMARY8BIT | DSCAPS_PRIMARY16BIT |
                 DSCAPS_CONTINUOUSRATE | DSCAPS_EMULDRIVER | DSCAPS_SECONDARYMONO | DSCAPS_SECONDARYSTEREO |
                 DSCAPS_SECONDARY8BIT | DSCAPS_SECONDARY16BIT;
  caps.dwMinSecondarySampleRate = DSBFREQUENCY_MIN;
  caps.dwMaxSecondarySampleRate = DSBFREQUENCY_MAX;
  caps.dwPrimaryBuffers = 1;
  return caps;
}

void SoundEngine::SetCapsForTesting(const DSCAPS* caps) {
  m_hasTestCaps = caps != nullptr;
  if (caps) m_testCaps = *caps;
}

void SoundEngine::PumpLocked() {
  if (m_output) m_output->Advance(*this);
}

// The cursor runs on over `frames` output frames as it would while the buffer is heard, and a buffer that
// does not loop stops at its end.
void SoundEngine::SkipBuffer(BufferState& b, size_t frames) {
  if (b.frames == 0) {
    b.playing = false;
    return;
  }
  const uint32_t rate = b.frequency ? b.frequency : b.format.nSamplesPerSec;
  const uint64_t step = (static_cast<uint64_t>(rate) << 32) / kOutputRate;
  const uint64_t end = static_cast<uint64_t>(b.frames) << 32;
  // One multiplication replaces frame-by-frame stepping. At step 1.0, a looping 4-frame buffer at
  // frame 3 skipped by 10 reaches 13, which wraps to frame 1.
  uint64_t next = b.position + step * frames;
  if (next >= end) {
    if (b.looping) {
      next %= end;
    } else {
      // Rewound so that the next Play, which leaves the position alone, starts from the beginning.
      next = 0;
      b.playing = false;
    }
  }
  b.position = next;
}

void SoundEngine::MixBuffer(BufferState& b, int32_t* acc, size_t frames) {
  if (b.frames == 0) {
    b.playing = false;
    return;
  }
  const uint32_t rate = b.frequency ? b.frequency : b.format.nSamplesPerSec;
  const uint64_t step = (static_cast<uint64_t>(rate) << 32) / kOutputRate;
  const uint64_t end = static_cast<uint64_t>(b.frames) << 32;
  // Under a direct lock the application may be writing these bytes without the mutex, so they must
  // not be read. Unheard buffers still advance, keeping their cursor and their end on time.
  const bool audible = (b.gainLeft | b.gainRight) != 0 && b.directLocks == 0 &&
                       ((b.flags & DSBCAPS_GLOBALFOCUS) || !b.device || IsActiveWindowLocked(b.device->window));
  if (!audible) {
    SkipBuffer(b, frames);
    return;
  }
  const bool eightBit = b.format.wBitsPerSample == 8;
  const bool stereo = b.format.nChannels == 2;
  const uint32_t align = b.format.nBlockAlign;
  const uint32_t bytesPerSample = eightBit ? 1 : 2;
  // Gains must not exceed 65536: -32768 x 65536 is exactly the lowest 32-bit value, so the
  // products below just fit.
  const int32_t gl = b.gainLeft;
  const int32_t gr = b.gainRight;
  const uint8_t* data = b.data.data();
  size_t i = 0;
  if (step == kOne && !eightBit && stereo) {
    // The common case: 44.1 kHz 16-bit stereo, one source frame per output frame.
    while (i < frames) {
      uint32_t index = static_cast<uint32_t>(b.position >> 32);
      // Stops at the buffer's end or the request's, so the inner loop needs no wrap test. With
      // 1000 frames wanted at index 900 of 1200, it mixes 300, then 700 from the start if looping.
      size_t run = std::min<size_t>(frames - i, b.frames - index);
      const uint8_t* p = data + static_cast<size_t>(index) * 4;
      int32_t* a = acc + i * 2;
      for (size_t k = 0; k < run; ++k) {
        int32_t l = static_cast<int16_t>(static_cast<uint16_t>(p[4 * k] | (p[4 * k + 1] << 8)));
        int32_t r = static_cast<int16_t>(static_cast<uint16_t>(p[4 * k + 2] | (p[4 * k + 3] << 8)));
        a[2 * k] += (l * gl) >> 16;
        a[2 * k + 1] += (r * gr) >> 16;
      }
      i += run;
      b.position += static_cast<uint64_t>(run) << 32;
      if (b.position >= end) {
        b.position = 0;
        if (!b.looping) {
          b.playing = false;
          return;
        }
      }
    }
    return;
  }
  for (; i < frames; ++i) {
    uint32_t index = static_cast<uint32_t>(b.position >> 32);
    uint32_t frac = static_cast<uint32_t>(b.position);
    const uint8_t* p = data + static_cast<size_t>(index) * align;
    int32_t l = ReadSample(p, eightBit);
    int32_t r = stereo ? ReadSample(p + bytesPerSample, eightBit) : l;
    if (frac != 0) {
      // Linear interpolation towards the next frame (the first one again when looping).
      uint32_t nextIndex = index + 1 < b.frames ? index + 1 : (b.looping ? 0 : index);
      const uint8_t* q = data + static_cast<size_t>(nextIndex) * align;
      int32_t l2 = ReadSample(q, eightBit);
      int32_t r2 = stereo ? ReadSample(q + bytesPerSample, eightBit) : l2;
      // The top 16 bits of the fraction are the weight: halfway between 100 and 200 it is 32768,
      // giving 150.
      int64_t f = frac >> 16;
      l += static_cast<int32_t>(((l2 - l) * f) >> 16);
      r += static_cast<int32_t>(((r2 - r) * f) >> 16);
    }
    acc[2 * i] += (l * gl) >> 16;
    acc[2 * i + 1] += (r * gr) >> 16;
    b.position += step;
    if (b.position >= end) {
      if (b.looping) {
        // A remainder, not one subtraction, because a high rate can step over a tiny buffer more
        // than once.
        b.position %= end;
      } else {
        b.position = 0;
        b.playing = false;
        return;
      }
    }
  }
}

// Has to be called before playing is cleared, or there is nothing to fade. The copy lets the
// buffer be rewritten, restarted or released while its old sound dies away.
void SoundEngine::AddFadeLocked(const BufferState& b, DWORD ms) {
  // A buffer heard as silence (lost, under a direct lock, empty) leaves nothing to fade.
  if (!b.playing || b.lost || b.primary || b.frames == 0 || b.directLocks > 0 || ms == 0) return;
  ms = std::min<DWORD>(ms, kLongestFadeMs);
  const uint32_t rate = b.frequency ? b.frequency : b.format.nSamplesPerSec;
  const uint64_t step = (static_cast<uint64_t>(rate) << 32) / kOutputRate;
  const uint32_t length = static_cast<uint32_t>(static_cast<uint64_t>(ms) * kOutputRate / 1000);
  // The source frames the fade reaches, and one more for the interpolation of the last.
  const uint32_t index = static_cast<uint32_t>(b.position >> 32);
  // For 20 ms at 22050 Hz from a whole frame, length is 882 and the step one half, so 441 + 2 =
  // 443 frames are copied.
  uint64_t wanted = ((static_cast<uint64_t>(b.position & 0xFFFFFFFFu) + step * length) >> 32) + 2;
  if (!b.looping) wanted = std::min<uint64_t>(wanted, b.frames - index);
  auto tail = std::make_unique<FadeTail>();
  BufferState& t = tail->state;
  // Device and flags go along so that the focus rule still applies to the tail and
  // DetachDeviceLocked can find it.
  t.device = b.device;
  t.flags = b.flags;
  t.format = b.format;
  t.frequency = b.frequency;
  t.pan = b.pan;
  t.frames = static_cast<uint32_t>(wanted);
  t.position = b.position & 0xFFFFFFFFu;
  t.playing = true;
  t.untouched = false;
  const size_t align = b.format.nBlockAlign;
  t.data.resize(static_cast<size_t>(t.frames) * align);
  // A looping buffer shorter than the fade wraps to its start as often as it must.
  for (uint32_t done = 0, from = index; done < t.frames; from = 0) {
    // From frame 3 of a 4-frame loop, 10 frames are copied in runs of 1, 4, 4 and 1.
    const uint32_t run = std::min(t.frames - done, b.frames - from);
    std::memcpy(t.data.data() + static_cast<size_t>(done) * align, b.data.data() + static_cast<size_t>(from) * align,
                static_cast<size_t>(run) * align);
    done += run;
  }
  // Only an identity to compare with; the tail plays from its own copy.
  tail->origin = &b;
  tail->volume = b.volume;
  // Hundredths of a decibel per millisecond: from volume 0 over 20 ms that is 500. The cast keeps
  // the division signed.
  tail->step = (b.volume - DSBVOLUME_MIN) / static_cast<LONG>(ms);
  tail->length = length;
  m_tails.push_back(std::move(tail));
}

// Cuts the fades short at once; tails of buffers already released have no origin and are not
// matched.
void SoundEngine::EndFadesLocked(const BufferState& buffer) {
  m_tails.erase(std::remove_if(m_tails.begin(), m_tails.end(),
                               [&buffer](const std::unique_ptr<FadeTail>& t) { return t->origin == &buffer; }),
                m_tails.end());
}

// Mixes in runs of constant level and returns false once the tail is spent, which tells MixLocked
// to erase it.
bool SoundEngine::MixTail(FadeTail& tail, int32_t* acc, size_t frames) {
  size_t i = 0;
  while (i < frames && tail.mixed < tail.length && tail.state.playing) {
    // The level steps down once a millisecond: v - t x step after t whole milliseconds.
    const uint32_t ms = static_cast<uint32_t>(static_cast<uint64_t>(tail.mixed) * 1000 / kOutputRate);
    // Rounded up to the first frame of the next millisecond, 45 for the first one. Rounding down
    // to 44 would give a run of zero at frame 44, and the loop would never end.
    const uint32_t nextStep = static_cast<uint32_t>((static_cast<uint64_t>(ms + 1) * kOutputRate + 999) / 1000);
    const size_t run = std::min<size_t>(frames - i, std::min(nextStep, tail.length) - tail.mixed);
    tail.state.volume = std::max<LONG>(tail.volume - static_cast<LONG>(ms) * tail.step, DSBVOLUME_MIN);
    UpdateGains(tail.state);
    MixBuffer(tail.state, acc + i * 2, run);
    i += run;
    tail.mixed += static_cast<uint32_t>(run);
  }
  return tail.mixed < tail.length && tail.state.playing;
}

void SoundEngine::MixLocked(int16_t* out, size_t frames) {
  if (!out && !m_mixObserver) {
    // Nobody hears these frames (the null output's catching up): only the cursors move.
    for (BufferState* b : m_buffers)
      if (!b->primary && b->playing && !b->lost) SkipBuffer(*b, frames);
    // The fading tails of stopped sounds run on with them, and end as they would have.
    for (size_t k = 0; k < m_tails.size();) {
      FadeTail& tail = *m_tails[k];
      const size_t run = std::min<size_t>(frames, tail.length - std::min(tail.mixed, tail.length));
      SkipBuffer(tail.state, run);
      tail.mixed += static_cast<uint32_t>(run);
      if (tail.mixed < tail.length && tail.state.playing)
        ++k;
      else
        m_tails.erase(m_tails.begin() + static_cast<std::ptrdiff_t>(k));
    }
    return;
  }
  constexpr size_t kChunk = 4096;
  int16_t scratch[kChunk * 2];
  if (m_acc.size() < kChunk * 2) m_acc.resize(kChunk * 2);
  size_t done = 0;
  while (done < frames) {
    size_t n = std::min(kChunk, frames - done);
    int32_t* acc = m_acc.data();
    std::fill(acc, acc + n * 2, 0);
    int32_t master = 65536;
    for (BufferState* b : m_buffers) {
      if (b->primary) {
        // Applied after everything is summed, so the primary's place in the list does not matter.
        if (b->device && (b->flags & DSBCAPS_CTRLVOLUME)) master = GainQ16(b->volume);
        continue;
      }
      if (b->playing && !b->lost) MixBuffer(*b, acc, n);
    }
    for (size_t k = 0; k < m_tails.size();) {
      if (MixTail(*m_tails[k], acc, n))
        ++k;
      else
        m_tails.erase(m_tails.begin() + static_cast<std::ptrdiff_t>(k));
    }
    int16_t* dst = out ? out + done * 2 : scratch;
    for (size_t k = 0; k < n * 2; ++k) {
      // Clamping waits until the whole sum is known: 30000 + 10000 - 15000 ends at 25000, where
      // clamping each step would distort it.
      int32_t v = master == 65536 ? acc[k] : static_cast<int32_t>((static_cast<int64_t>(acc[k]) * master) >> 16);
      dst[k] = static_cast<int16_t>(std::clamp(v, -32768, 32767));
    }
    // Runs with the mutex held, so the observer must not call anything that locks it again, such
    // as PumpAudioOutput. It gets at most 4096 frames per call.
    if (m_mixObserver) m_mixObserver(dst, n);
    done += n;
  }
}

// The mutex is not recursive: a thread that already holds it must use MixLocked instead.
void SoundEngine::Pull(int16_t* out, size_t frames) {
  std::lock_guard<std::mutex> lock(m_mutex);
  MixLocked(out, frames);
}

}  // namespace platform::dsound
