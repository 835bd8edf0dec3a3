// The DirectSound objects: a device per CoCreateInstance and its buffers, all state kept in the shared
// mixer under its one mutex.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/com_object.h"
#include "platform/dsound.h"
#include "platform/dsound/sound_engine.h"
#include "platform/profile.h"
#include "platform/win_thread.h"

namespace platform::dsound {
namespace {

bool ValidPcm(const WAVEFORMATEX& f) {
  if (f.wFormatTag != WAVE_FORMAT_PCM) return false;
  if (f.nChannels != 1 && f.nChannels != 2) return false;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return false;
  if (f.nSamplesPerSec < DSBFREQUENCY_MIN || f.nSamplesPerSec > DSBFREQUENCY_MAX) return false;
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return false;
  return f.nAvgBytesPerSec == f.nSamplesPerSec * f.nBlockAlign;
}

class SoundBuffer final : public ComObject<IDirectSoundBuffer> {
 public:
  explicit SoundBuffer(DeviceState* device) { m_state.device = device; }

  BufferState& State() { return m_state; }

  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDirectSoundBuffer) {
      AddRef();
      *object = static_cast<IDirectSoundBuffer*>(this);
      return S_OK;
    }
    // Position notification is not provided: nothing in the engine waits on it.
    return E_NOINTERFACE;
  }
  // The last Release: the mixer stops reading the buffer before its memory goes.
  ~SoundBuffer() override {
    std::lock_guard<std::mutex> lock(SoundEngine::Get().Mutex());
    SoundEngine::Get().RemoveBufferLocked(&m_state);
    if (m_state.device && m_state.device->primary == &m_state) m_state.device->primary = nullptr;
  }

  HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) override {
    Guard g;
    if (HRESULT hr = Usable(); hr != DS_OK) return hr;
    if (m_state.primary) {
      if (play) *play = 0;
      if (write) *write = 0;
      return DS_OK;
    }
    if (play) *play = static_cast<uint32_t>(m_state.position >> 32) * m_state.format.nBlockAlign;
    if (write) *write = WriteCursorLocked();
    return DS_OK;
  }

  HRESULT GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) override {
    Guard g;
    if (HRESULT hr = Usable(); hr != DS_OK) return hr;
    if (!format && !written) return DSERR_INVALIDPARAM;
    DWORD n = std::min<DWORD>(size, sizeof(WAVEFORMATEX));
    if (format) std::memcpy(format, &m_state.format, n);
    if (written) *written = format ? n : static_cast<DWORD>(sizeof(WAVEFORMATEX));
    return DS_OK;
  }

  HRESULT GetVolume(LPLONG volume) override {
    Guard g;
    if (HRESULT hr = Control(DSBCAPS_CTRLVOLUME); hr != DS_OK) return hr;
    if (!volume) return DSERR_INVALIDPARAM;
    *volume = m_state.volume;
    return DS_OK;
  }
  HRESULT GetPan(LPLONG pan) override {
    Guard g;
    if (HRESULT hr = Control(DSBCAPS_CTRLPAN); hr != DS_OK) return hr;
    if (!pan) return DSERR_INVALIDPARAM;
    *pan = m_state.pan;
    return DS_OK;
  }
  HRESULT GetFrequency(LPDWORD frequency) override {
    Guard g;
    if (HRESULT hr = Control(DSBCAPS_CTRLFREQUENCY); hr != DS_OK) return hr;
    if (!frequency) return DSERR_INVALIDPARAM;
    *frequency = m_state.frequency ? m_state.frequency : m_state.format.nSamplesPerSec;
    return DS_OK;
  }

  HRESULT GetStatus(LPDWORD status) override {
    Guard g;
    if (HRESULT hr = Usable(); hr != DS_OK) return hr;
    if (!status) return DSERR_INVALIDPARAM;
    DWORD s = 0;
    if (m_state.lost) s |= DSBSTATUS_BUFFERLOST;
    if (m_state.playing) s |= DSBSTATUS_PLAYING | DSBSTATUS_LOCSOFTWARE | (m_state.looping ? DSBSTATUS_LOOPING : 0);
    *status = s;
    return DS_OK;
  }

  HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2, LPDWORD bytes2,
               DWORD flags) override {
    Guard g;
    if (part1) *part1 = nullptr;
    if (bytes1) *bytes1 = 0;
    if (part2) *part2 = nullptr;
    if (bytes2) *bytes2 = 0;
    if (HRESULT hr = Usable(); hr != DS_OK) return hr;
    // Writing the primary buffer needs the write-primary level, which the engine never asks for.
    if (m_state.primary) return DSERR_PRIOLEVELNEEDED;
    if (m_state.lost) return DSERR_BUFFERLOST;
    if (ShouldFail("LockSoundBuffer")) return DSERR_GENERIC;
    const DWORD size = static_cast<DWORD>(m_state.data.size());
    if (flags & DSBLOCK_FROMWRITECURSOR) offset = WriteCursorLocked();
    if (flags & DSBLOCK_ENTIREBUFFER) bytes = size;
    if (!part1 || !bytes1 || offset >= size || bytes == 0 || bytes > size) return DSERR_INVALIDPARAM;
    const DWORD first = std::min(bytes, size - offset);
    if (first < bytes && (!part2 || !bytes2)) return DSERR_INVALIDPARAM;
    // A whole 16-bit buffer that is not playing and still holds only the zeros it was created with is handed
    // out as it is: the mixer does not read it while the lock is out (zero is what it would hear), so nothing
    // needs copying. Further locks while such a lock is out share the same bytes.
    const bool direct = m_state.directLocks > 0 || (m_state.untouched && !m_state.playing && offset == 0 &&
                                                    bytes == size && m_state.format.wBitsPerSample == 16);
    uint8_t* base = m_state.data.data();
    if (direct) {
      ++m_state.directLocks;
    } else {
      // The parts are the staging copy, filled with what the buffer holds now; Unlock brings them back.
      if (m_stagingSize != size) {
        m_staging.reset(new uint8_t[size]);
        m_stagingSize = size;
      }
      base = m_staging.get();
      std::memcpy(base + offset, m_state.data.data() + offset, first);
      if (first < bytes) std::memcpy(base, m_state.data.data(), bytes - first);
    }
    *part1 = base + offset;
    *bytes1 = first;
    if (first < bytes) {
      *part2 = base;
      *bytes2 = bytes - first;
    }
    return DS_OK;
  }

  HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) override {
    Guard g;
    if (HRESULT hr = Usable(); hr != DS_OK) return hr;
    if (reserved1 != 0 || priority != 0) return DSERR_INVALIDPARAM;
    if (m_state.lost) return DSERR_BUFFERLOST;
    if (m_state.primary) {
      // The primary buffer always plays looping; stopping or starting it changes nothing audible.
      if (!(flags & DSBPLAY_LOOPING)) return DSERR_INVALIDPARAM;
      m_state.playing = true;
      m_state.looping = true;
      return DS_OK;
    }
    m_state.playing = true;
    m_state.looping = (flags & DSBPLAY_LOOPING) != 0;
    return DS_OK;
  }

  HRESULT SetCurrentPosition(DWORD position) override {
    Guard g;
    if (HRESULT hr = Usable(); hr != DS_OK) return hr;
    if (m_state.primary) return DSERR_INVALIDCALL;
    if (position >= m_state.data.size()) return DSERR_INVALIDPARAM;
    // Offsets inside a frame would swap channels or split samples.
    const uint32_t frame = position / m_state.format.nBlockAlign;
    m_state.position = frame < m_state.frames ? static_cast<uint64_t>(frame) << 32 : 0;
    return DS_OK;
  }

  HRESULT SetFormat(LPCWAVEFORMATEX format) override {
    Guard g;
    if (HRESULT hr = Usable(); hr != DS_OK) return hr;
    if (!m_state.primary) return DSERR_INVALIDCALL;
    if (m_state.device->level < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    if (!format) return DSERR_INVALIDPARAM;
    if (!ValidPcm(*format)) return DSERR_BADFORMAT;
    // The output stays 44100 Hz 16-bit stereo; the format is only remembered for GetFormat.
    m_state.format = *format;
    m_state.format.cbSize = 0;
    return DS_OK;
  }

  HRESULT SetVolume(LONG volume) override {
    Guard g;
    if (HRESULT hr = Control(DSBCAPS_CTRLVOLUME); hr != DS_OK) return hr;
    if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
    m_state.volume = volume;
    UpdateGains(m_state);
    return DS_OK;
  }
  HRESULT SetPan(LONG pan) override {
    Guard g;
    if (HRESULT hr = Control(DSBCAPS_CTRLPAN); hr != DS_OK) return hr;
    if (pan < DSBPAN_LEFT || pan > DSBPAN_RIGHT) return DSERR_INVALIDPARAM;
    m_state.pan = pan;
    UpdateGains(m_state);
    return DS_OK;
  }
  HRESULT SetFrequency(DWORD frequency) override {
    Guard g;
    if (HRESULT hr = Control(DSBCAPS_CTRLFREQUENCY); hr != DS_OK) return hr;
    if (m_state.primary) return DSERR_CONTROLUNAVAIL;
    if (frequency != DSBFREQUENCY_ORIGINAL && (frequency < DSBFREQUENCY_MIN || frequency > DSBFREQUENCY_MAX))
      return DSERR_INVALIDPARAM;
    m_state.frequency = frequency;
    return DS_OK;
  }

  HRESULT Stop() override {
    Guard g;
    if (HRESULT hr = Usable(); hr != DS_OK) return hr;
    m_state.playing = false;
    return DS_OK;
  }
  /// Stop, leaving the mixer a fading copy of what comes next (platform::StopSoundBufferWithFade).
  HRESULT StopWithFade(DWORD ms) {
    Guard g;
    if (HRESULT hr = Usable(); hr != DS_OK) return hr;
    if (!m_state.primary) SoundEngine::Get().AddFadeLocked(m_state, ms);
    m_state.playing = false;
    return DS_OK;
  }
  HRESULT EndFade() {
    Guard g;
    if (HRESULT hr = Usable(); hr != DS_OK) return hr;
    SoundEngine::Get().EndFadesLocked(m_state);
    return DS_OK;
  }

  HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) override {
    Guard g;
    if (HRESULT hr = Usable(); hr != DS_OK) return hr;
    if (m_state.primary) return DSERR_PRIOLEVELNEEDED;
    if (ShouldFail("UnlockSoundBuffer")) return DSERR_GENERIC;
    const uint8_t* begin = nullptr;
    const uint8_t* end = nullptr;
    auto inside = [&](LPVOID p, DWORD n) {
      if (!p) return n == 0;
      const uint8_t* q = static_cast<const uint8_t*>(p);
      return begin && q >= begin && q <= end && n <= static_cast<size_t>(end - q);
    };
    if (!part1) return DSERR_INVALIDPARAM;
    if (m_state.directLocks > 0) {
      begin = m_state.data.data();
      end = begin + m_state.data.size();
      if (inside(part1, bytes1) && inside(part2, bytes2)) {
        // The parts were the bytes themselves: they are in place already.
        --m_state.directLocks;
        m_state.untouched = false;
        return DS_OK;
      }
    }
    begin = m_staging.get();
    end = begin + m_stagingSize;
    if (!inside(part1, bytes1) || !inside(part2, bytes2)) return DSERR_INVALIDPARAM;
    m_state.untouched = false;
    for (auto [p, n] : {std::pair<LPVOID, DWORD>{part1, bytes1}, std::pair<LPVOID, DWORD>{part2, bytes2}}) {
      if (!p || n == 0) continue;
      const size_t at = static_cast<size_t>(static_cast<const uint8_t*>(p) - begin);
      std::memcpy(m_state.data.data() + at, p, n);
    }
    return DS_OK;
  }

  HRESULT Restore() override {
    Guard g;
    if (HRESULT hr = Usable(); hr != DS_OK) return hr;
    if (!m_state.lost) return DS_OK;
    if (ShouldFail("RestoreSoundBuffer")) return DSERR_BUFFERLOST;
    m_state.lost = false;
    return DS_OK;
  }

 private:
  // Holds the mixer's mutex for one call and brings the null output up to the clock first, so every
  // answer reflects the present.
  class Guard {
   public:
    Guard() : m_lock(SoundEngine::Get().Mutex()) { SoundEngine::Get().PumpLocked(); }

   private:
    std::lock_guard<std::mutex> m_lock;
  };

  // The write cursor runs the output's latency ahead of the play cursor, in this buffer's own rate.
  DWORD WriteCursorLocked() const {
    const uint32_t frame = static_cast<uint32_t>(m_state.position >> 32);
    const uint32_t rate = m_state.frequency ? m_state.frequency : m_state.format.nSamplesPerSec;
    const uint64_t ahead = (static_cast<uint64_t>(SoundEngine::Get().LatencyFramesLocked()) * rate + 44099) / 44100;
    return static_cast<DWORD>(((frame + ahead) % m_state.frames) * m_state.format.nBlockAlign);
  }

  HRESULT Usable() const { return m_state.device ? DS_OK : DSERR_UNINITIALIZED; }
  HRESULT Control(DWORD flag) const {
    if (!m_state.device) return DSERR_UNINITIALIZED;
    return (m_state.flags & flag) ? DS_OK : DSERR_CONTROLUNAVAIL;
  }

  BufferState m_state;
  // What Lock hands out instead of the mixed bytes: the mixer reads those under the mutex (on the output's
  // thread, or on any thread that pumps the null output) while the locker writes its parts without it.
  // Unlock copies the written parts in under the mutex. Allocated on the first Lock that needs it and left
  // unwritten: a Lock copies in the region it hands out.
  std::unique_ptr<uint8_t[]> m_staging;
  size_t m_stagingSize = 0;
};

class DirectSound final : public ComObject<IDirectSound> {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (riid == IID_IUnknown || riid == IID_IDirectSound) {
      AddRef();
      *object = static_cast<IDirectSound*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // The last Release: the device's buffers lose their device and the output closes.
  ~DirectSound() override {
    std::lock_guard<std::mutex> lock(SoundEngine::Get().Mutex());
    SoundEngine& engine = SoundEngine::Get();
    engine.PumpLocked();
    if (m_state.primary) {
      m_state.primary->device = nullptr;
      m_state.primary = nullptr;
    }
    engine.DetachDeviceLocked(&m_state);
    if (m_state.initialized) engine.CloseOutputLocked();
  }

  HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) override {
    if (!buffer) return DSERR_INVALIDPARAM;
    *buffer = nullptr;
    if (outer) return DSERR_NOAGGREGATION;
    std::lock_guard<std::mutex> lock(SoundEngine::Get().Mutex());
    SoundEngine& engine = SoundEngine::Get();
    engine.PumpLocked();
    if (!m_state.initialized) return DSERR_UNINITIALIZED;
    if (!desc || (desc->dwSize != DSBUFFERDESC_WIN32_SIZE && desc->dwSize != sizeof(DSBUFFERDESC)))
      return DSERR_INVALIDPARAM;
    if ((desc->dwFlags & DSBCAPS_LOCHARDWARE) && (desc->dwFlags & DSBCAPS_LOCSOFTWARE)) return DSERR_INVALIDPARAM;
    if (ShouldFail("CreateSoundBuffer")) return DSERR_OUTOFMEMORY;
    if (desc->dwFlags & DSBCAPS_PRIMARYBUFFER) {
      if (desc->dwBufferBytes != 0 || desc->lpwfxFormat) return DSERR_INVALIDPARAM;
      if (desc->dwFlags & (DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPOSITIONNOTIFY)) return DSERR_INVALIDPARAM;
      if (m_state.primary) {
        // One primary buffer per device: asking again gives the same object.
        SoundBuffer* existing = m_primaryObject;
        existing->AddRef();
        *buffer = existing;
        return DS_OK;
      }
      auto* b = new SoundBuffer(&m_state);
      BufferState& s = b->State();
      s.primary = true;
      s.flags = desc->dwFlags;
      s.format = {WAVE_FORMAT_PCM, 2, 44100, 176400, 4, 16, 0};
      m_state.primary = &s;
      m_primaryObject = b;
      engine.AddBufferLocked(&s);
      *buffer = b;
      return DS_OK;
    }
    if (!desc->lpwfxFormat) return DSERR_INVALIDPARAM;
    if (desc->dwBufferBytes < DSBSIZE_MIN || desc->dwBufferBytes > DSBSIZE_MAX) return DSERR_INVALIDPARAM;
    if (!ValidPcm(*desc->lpwfxFormat)) return DSERR_BADFORMAT;
    auto* b = new SoundBuffer(&m_state);
    BufferState& s = b->State();
    s.flags = desc->dwFlags;
    s.format = *desc->lpwfxFormat;
    s.format.cbSize = 0;
    s.data = decltype(s.data)(desc->dwBufferBytes);
    s.frames = desc->dwBufferBytes / s.format.nBlockAlign;
    if (s.frames == 0) {
      delete b;
      return DSERR_INVALIDPARAM;
    }
    engine.AddBufferLocked(&s);
    *buffer = b;
    return DS_OK;
  }

  HRESULT GetCaps(LPDSCAPS caps) override {
    std::lock_guard<std::mutex> lock(SoundEngine::Get().Mutex());
    if (!m_state.initialized) return DSERR_UNINITIALIZED;
    if (!caps || caps->dwSize != sizeof(DSCAPS)) return DSERR_INVALIDPARAM;
    if (ShouldFail("GetSoundCaps")) return DSERR_GENERIC;
    *caps = SoundEngine::Get().Caps();
    caps->dwSize = sizeof(DSCAPS);
    return DS_OK;
  }

  HRESULT SetCooperativeLevel(HWND window, DWORD level) override {
    std::lock_guard<std::mutex> lock(SoundEngine::Get().Mutex());
    if (!m_state.initialized) return DSERR_UNINITIALIZED;
    if (!window || level < DSSCL_NORMAL || level > DSSCL_WRITEPRIMARY) return DSERR_INVALIDPARAM;
    if (ShouldFail("SetCooperativeLevel")) return DSERR_ALLOCATED;
    m_state.window = window;
    m_state.level = level;
    return DS_OK;
  }

  HRESULT Initialize(LPCGUID device) override {
    std::lock_guard<std::mutex> lock(SoundEngine::Get().Mutex());
    if (m_state.initialized) return DSERR_ALREADYINITIALIZED;
    if (device) return DSERR_NODRIVER;  // only the default device exists
    if (ShouldFail("DirectSoundInitialize")) return DSERR_NODRIVER;
    SoundEngine::Get().OpenOutputLocked();
    m_state.initialized = true;
    return DS_OK;
  }

 private:
  DeviceState m_state;
  SoundBuffer* m_primaryObject = nullptr;
};

}  // namespace

HRESULT CreateDirectSoundObject(REFIID riid, void** object) {
  auto* ds = new DirectSound();
  HRESULT hr = ds->QueryInterface(riid, object);
  ds->Release();
  return hr;
}

}  // namespace platform::dsound

HRESULT DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* object, LPUNKNOWN outer) {
  if (!object) return DSERR_INVALIDPARAM;
  *object = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  void* created = nullptr;
  HRESULT hr = platform::dsound::CreateDirectSoundObject(IID_IDirectSound, &created);
  if (FAILED(hr)) return hr;
  auto* ds = static_cast<IDirectSound*>(created);
  hr = ds->Initialize(device);
  if (FAILED(hr)) {
    ds->Release();
    return hr;
  }
  *object = ds;
  return DS_OK;
}

namespace platform {

using dsound::SoundEngine;

void SetSoundFocus(HWND window, bool active) {
  std::lock_guard<std::mutex> lock(SoundEngine::Get().Mutex());
  SoundEngine::Get().PumpLocked();
  SoundEngine::Get().SetFocusLocked(window, active);
}

HRESULT StopSoundBufferWithFade(IDirectSoundBuffer* buffer, DWORD ms) {
  auto* ours = dynamic_cast<dsound::SoundBuffer*>(buffer);
  if (ours == nullptr) return DSERR_INVALIDPARAM;
  return ours->StopWithFade(ms);
}

HRESULT EndSoundBufferFade(IDirectSoundBuffer* buffer) {
  auto* ours = dynamic_cast<dsound::SoundBuffer*>(buffer);
  if (ours == nullptr) return DSERR_INVALIDPARAM;
  return ours->EndFade();
}

void SetAudioOutputKind(AudioOutputKind kind) { SoundEngine::Get().SetOutputKind(kind); }

bool IsRealAudioOutputOpen() {
  std::lock_guard<std::mutex> lock(SoundEngine::Get().Mutex());
  return SoundEngine::Get().IsRealOutputOpenLocked();
}

void SetAudioMixObserver(AudioMixObserver observer) {
  std::lock_guard<std::mutex> lock(SoundEngine::Get().Mutex());
  SoundEngine::Get().SetMixObserverLocked(std::move(observer));
}

void PumpAudioOutput() {
  std::lock_guard<std::mutex> lock(SoundEngine::Get().Mutex());
  SoundEngine::Get().PumpLocked();
}

}  // namespace platform
