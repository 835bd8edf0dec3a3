#pragma once
// DirectSound as the engine uses it: one device object per window, an optional primary buffer that fixes
// the output format, and secondary buffers that are mixed together by this layer's own mixer into one
// output of 44100 Hz, 16-bit stereo (the backend's sound device when one exists, else a silent null output
// that runs on timeGetTime's clock, so tests drive it with a virtual clock).
//
// Everything here keeps the documented DirectSound behaviour the engine relies on: result codes, the play
// and write cursors, Lock returning two parts when the range wraps, looping, volume in 1/100 dB, pan,
// "control not available" for a control the buffer was not created with, and buffer loss with Restore.

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/win_com.h"
#include "platform/win_types.h"

// ---- Formats -------------------------------------------------------------------------------------------

constexpr WORD WAVE_FORMAT_PCM = 1;

#pragma pack(push, 1)
/// The 18-byte format block of a sound. Only PCM with 1 or 2 channels of 8 (unsigned) or 16 (signed,
/// little-endian) bits is mixed; nBlockAlign must be channels x bytes and nAvgBytesPerSec rate x align.
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
static_assert(sizeof(WAVEFORMATEX) == 18, "Windows layout");
using LPWAVEFORMATEX = WAVEFORMATEX*;
using LPCWAVEFORMATEX = const WAVEFORMATEX*;

// ---- Result codes (documented values) ------------------------------------------------------------------

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DSERR_ALLOCATED = static_cast<HRESULT>(0x8878000Au);
constexpr HRESULT DSERR_CONTROLUNAVAIL = static_cast<HRESULT>(0x8878001Eu);
constexpr HRESULT DSERR_INVALIDPARAM = E_INVALIDARG;
constexpr HRESULT DSERR_INVALIDCALL = static_cast<HRESULT>(0x88780032u);
constexpr HRESULT DSERR_GENERIC = E_FAIL;
constexpr HRESULT DSERR_PRIOLEVELNEEDED = static_cast<HRESULT>(0x88780046u);
constexpr HRESULT DSERR_OUTOFMEMORY = E_OUTOFMEMORY;
constexpr HRESULT DSERR_BADFORMAT = static_cast<HRESULT>(0x88780064u);
constexpr HRESULT DSERR_UNSUPPORTED = E_NOTIMPL;
constexpr HRESULT DSERR_NODRIVER = static_cast<HRESULT>(0x88780078u);
constexpr HRESULT DSERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88780082u);
constexpr HRESULT DSERR_NOAGGREGATION = CLASS_E_NOAGGREGATION;
/// Play, Lock and Restore answer this while a buffer is lost; the engine rebuilds the sound on it.
constexpr HRESULT DSERR_BUFFERLOST = static_cast<HRESULT>(0x88780096u);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = static_cast<HRESULT>(0x887800A0u);
constexpr HRESULT DSERR_UNINITIALIZED = static_cast<HRESULT>(0x887800AAu);
constexpr HRESULT DSERR_NOINTERFACE = E_NOINTERFACE;

// ---- Cooperative levels, capabilities, flags ------------------------------------------------------------

constexpr DWORD DSSCL_NORMAL = 1;
constexpr DWORD DSSCL_PRIORITY = 2;
constexpr DWORD DSSCL_EXCLUSIVE = 3;
constexpr DWORD DSSCL_WRITEPRIMARY = 4;

/// DSCAPS.dwFlags bits; the engine reads the two secondary-buffer bits.
constexpr DWORD DSCAPS_PRIMARYMONO = 0x1;
constexpr DWORD DSCAPS_PRIMARYSTEREO = 0x2;
constexpr DWORD DSCAPS_PRIMARY8BIT = 0x4;
constexpr DWORD DSCAPS_PRIMARY16BIT = 0x8;
constexpr DWORD DSCAPS_CONTINUOUSRATE = 0x10;
constexpr DWORD DSCAPS_EMULDRIVER = 0x20;
constexpr DWORD DSCAPS_SECONDARYMONO = 0x100;
constexpr DWORD DSCAPS_SECONDARYSTEREO = 0x200;
constexpr DWORD DSCAPS_SECONDARY8BIT = 0x400;
constexpr DWORD DSCAPS_SECONDARY16BIT = 0x800;

/// Buffer description flags. A control (volume, pan, frequency) works only on a buffer created with it;
/// without GLOBALFOCUS a buffer is silent while its device's window is inactive (its cursors still run).
constexpr DWORD DSBCAPS_PRIMARYBUFFER = 0x1;
constexpr DWORD DSBCAPS_STATIC = 0x2;
constexpr DWORD DSBCAPS_LOCHARDWARE = 0x4;
constexpr DWORD DSBCAPS_LOCSOFTWARE = 0x8;
constexpr DWORD DSBCAPS_CTRL3D = 0x10;
constexpr DWORD DSBCAPS_CTRLFREQUENCY = 0x20;
constexpr DWORD DSBCAPS_CTRLPAN = 0x40;
constexpr DWORD DSBCAPS_CTRLVOLUME = 0x80;
constexpr DWORD DSBCAPS_CTRLPOSITIONNOTIFY = 0x100;
constexpr DWORD DSBCAPS_STICKYFOCUS = 0x4000;
constexpr DWORD DSBCAPS_GLOBALFOCUS = 0x8000;
constexpr DWORD DSBCAPS_GETCURRENTPOSITION2 = 0x10000;

constexpr DWORD DSBPLAY_LOOPING = 0x1;

/// GetStatus bits: LOOPING only together with PLAYING; BUFFERLOST until Restore succeeds.
constexpr DWORD DSBSTATUS_PLAYING = 0x1;
constexpr DWORD DSBSTATUS_BUFFERLOST = 0x2;
constexpr DWORD DSBSTATUS_LOOPING = 0x4;
constexpr DWORD DSBSTATUS_LOCSOFTWARE = 0x10;

constexpr DWORD DSBLOCK_FROMWRITECURSOR = 0x1;
constexpr DWORD DSBLOCK_ENTIREBUFFER = 0x2;

constexpr LONG DSBVOLUME_MIN = -10000;
constexpr LONG DSBVOLUME_MAX = 0;
constexpr LONG DSBPAN_LEFT = -10000;
constexpr LONG DSBPAN_CENTER = 0;
constexpr LONG DSBPAN_RIGHT = 10000;
constexpr DWORD DSBFREQUENCY_ORIGINAL = 0;
constexpr DWORD DSBFREQUENCY_MIN = 100;
constexpr DWORD DSBFREQUENCY_MAX = 100000;
constexpr DWORD DSBSIZE_MIN = 4;
constexpr DWORD DSBSIZE_MAX = 0x0FFFFFFF;

/// Device capabilities, 96 bytes. Read by the engine: dwFlags and dwMaxHwMixingAllBuffers (more than 16
/// turns its hardware-mixing switch on). This layer mixes in software and reports no hardware buffers.
struct DSCAPS {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwMinSecondarySampleRate;
  DWORD dwMaxSecondarySampleRate;
  DWORD dwPrimaryBuffers;
  DWORD dwMaxHwMixingAllBuffers;
  DWORD dwMaxHwMixingStaticBuffers;
  DWORD dwMaxHwMixingStreamingBuffers;
  DWORD dwFreeHwMixingAllBuffers;
  DWORD dwFreeHwMixingStaticBuffers;
  DWORD dwFreeHwMixingStreamingBuffers;
  DWORD dwMaxHw3DAllBuffers;
  DWORD dwMaxHw3DStaticBuffers;
  DWORD dwMaxHw3DStreamingBuffers;
  DWORD dwFreeHw3DAllBuffers;
  DWORD dwFreeHw3DStaticBuffers;
  DWORD dwFreeHw3DStreamingBuffers;
  DWORD dwTotalHwMemBytes;
  DWORD dwFreeHwMemBytes;
  DWORD dwMaxContigFreeHwMemBytes;
  DWORD dwUnlockTransferRateHwBuffers;
  DWORD dwPlayCpuOverheadSwBuffers;
  DWORD dwReserved1;
  DWORD dwReserved2;
};
static_assert(sizeof(DSCAPS) == 96, "Windows layout");
using LPDSCAPS = DSCAPS*;

/// A buffer description. On 32-bit Windows it is 36 bytes; here the format pointer is wider, so dwSize
/// may be either 36 or sizeof(DSBUFFERDESC). Primary: flags with DSBCAPS_PRIMARYBUFFER, no size, no
/// format. Secondary: 4 to DSBSIZE_MAX bytes (a trailing partial frame is never played) and a format.
struct DSBUFFERDESC {
  DWORD dwSize;
  DWORD dwFlags;
  DWORD dwBufferBytes;
  DWORD dwReserved;
  LPWAVEFORMATEX lpwfxFormat;
  GUID guid3DAlgorithm;
};
using LPDSBUFFERDESC = DSBUFFERDESC*;
using LPCDSBUFFERDESC = const DSBUFFERDESC*;
constexpr DWORD DSBUFFERDESC_WIN32_SIZE = 36;

/// {47D4D946-62E8-11CF-93BC-444553540000}
inline constexpr CLSID CLSID_DirectSound = {0x47D4D946, 0x62E8, 0x11CF, {0x93, 0xBC, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
/// {279AFA83-4981-11CE-A521-0020AF0BE560}
inline constexpr IID IID_IDirectSound = {0x279AFA83, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
/// {279AFA85-4981-11CE-A521-0020AF0BE560}
inline constexpr IID IID_IDirectSoundBuffer = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
/// {B0210783-89CD-11D0-AF08-00A0C925CD16}
inline constexpr IID IID_IDirectSoundNotify = {0xB0210783, 0x89CD, 0x11D0, {0xAF, 0x08, 0x00, 0xA0, 0xC9, 0x25, 0xCD, 0x16}};

// ---- Interfaces ----------------------------------------------------------------------------------------

/// A sound buffer. Every call is safe from any thread. Secondary buffers are mixed while playing; the
/// primary buffer only carries the output format and a master volume. Positions are byte offsets.
struct IDirectSoundBuffer : IUnknown {
  /// The play cursor (next byte the mixer reads) and the write cursor (first byte that is safe to
  /// write, a little ahead of the play cursor); either pointer may be null.
  virtual HRESULT GetCurrentPosition(LPDWORD play, LPDWORD write) = 0;
  /// Copies up to `size` bytes of the format; `written` (may be null) gets the count.
  virtual HRESULT GetFormat(LPWAVEFORMATEX format, DWORD size, LPDWORD written) = 0;
  virtual HRESULT GetVolume(LPLONG volume) = 0;
  virtual HRESULT GetPan(LPLONG pan) = 0;
  virtual HRESULT GetFrequency(LPDWORD frequency) = 0;
  virtual HRESULT GetStatus(LPDWORD status) = 0;
  /// Two parts: the second is non-null only when the range wraps past the end. DSERR_BUFFERLOST while
  /// lost. The parts are plain memory holding the buffer's bytes; what is written there reaches the mix
  /// at Unlock.
  virtual HRESULT Lock(DWORD offset, DWORD bytes, LPVOID* part1, LPDWORD bytes1, LPVOID* part2,
                       LPDWORD bytes2, DWORD flags) = 0;
  /// reserved1 and priority must be 0; flags DSBPLAY_LOOPING or 0. A buffer played without looping
  /// stops by itself at its end. DSERR_BUFFERLOST while lost.
  virtual HRESULT Play(DWORD reserved1, DWORD priority, DWORD flags) = 0;
  /// Offsets beyond the buffer are refused; others are rounded down to a whole frame.
  virtual HRESULT SetCurrentPosition(DWORD position) = 0;
  /// Primary buffer only (priority level needed); a secondary buffer answers DSERR_INVALIDCALL.
  virtual HRESULT SetFormat(LPCWAVEFORMATEX format) = 0;
  /// 1/100 dB, DSBVOLUME_MIN (silence) to 0; gain = 10^(volume / 2000).
  virtual HRESULT SetVolume(LONG volume) = 0;
  /// -10000 (right channel silent) to 10000 (left channel silent); the other side is attenuated by
  /// |pan| / 100 dB.
  virtual HRESULT SetPan(LONG pan) = 0;
  /// DSBFREQUENCY_MIN to DSBFREQUENCY_MAX Hz, or 0 for the format's own rate.
  virtual HRESULT SetFrequency(DWORD frequency) = 0;
  /// Keeps the position.
  virtual HRESULT Stop() = 0;
  /// The parts and the byte counts written in them, as Lock gave them; the bytes then play.
  virtual HRESULT Unlock(LPVOID part1, DWORD bytes1, LPVOID part2, DWORD bytes2) = 0;
  /// Ends a loss (DS_OK) or answers DSERR_BUFFERLOST while it persists; the contents must be rewritten.
  virtual HRESULT Restore() = 0;
};
using LPDIRECTSOUNDBUFFER = IDirectSoundBuffer*;

/// The device. Created by CoCreateInstance(CLSID_DirectSound) and then Initialize; the other calls answer
/// DSERR_UNINITIALIZED before that. Releasing it makes its buffers inert (every call DSERR_UNINITIALIZED).
struct IDirectSound : IUnknown {
  /// A new secondary buffer holds silence (zero bytes).
  virtual HRESULT CreateSoundBuffer(LPCDSBUFFERDESC desc, LPDIRECTSOUNDBUFFER* buffer, LPUNKNOWN outer) = 0;
  virtual HRESULT GetCaps(LPDSCAPS caps) = 0;
  /// DSSCL_NORMAL or DSSCL_PRIORITY (the primary format may then be set); the window decides focus.
  virtual HRESULT SetCooperativeLevel(HWND window, DWORD level) = 0;
  /// Null for the default device, which is the only one. Opens the output.
  virtual HRESULT Initialize(LPCGUID device) = 0;
};
using LPDIRECTSOUND = IDirectSound*;

/// Shortcut of CoCreateInstance + Initialize (needs no COM initialisation).
HRESULT DirectSoundCreate(LPCGUID device, LPDIRECTSOUND* object, LPUNKNOWN outer);

// Failure points (platform/profile.h) checked here: "CoCreateInstance", "DirectSoundInitialize",
// "GetSoundCaps", "SetCooperativeLevel", "CreateSoundBuffer", "LockSoundBuffer", "UnlockSoundBuffer",
// "RestoreSoundBuffer", and "OpenAudio" (the real output; the null output takes its place).

// ---- The window seam and test seams --------------------------------------------------------------------

namespace platform {

/// Called by the window layer when `window` gains or loses the input focus: buffers without
/// DSBCAPS_GLOBALFOCUS of devices that cooperate with that window fall silent while it is inactive.
/// A window never reported is treated as active.
void SetSoundFocus(HWND window, bool active);

/// Stops `buffer` at once, as its Stop does (status, cursors and volume as Stop leaves them), while what it
/// was about to play goes on in the mix and falls silent over `ms` milliseconds: the level steps down once a
/// millisecond from the buffer's volume by (volume + 10000) / ms hundredths of a dB, keeping the pan and
/// frequency of the moment it stopped. The caller does not wait for the fade; a buffer played again at once is
/// heard beside the rest of its fade. A buffer that is not playing is simply stopped; DSERR_INVALIDPARAM for a
/// buffer this layer did not make. Fades longer than a second are cut to one.
HRESULT StopSoundBufferWithFade(IDirectSoundBuffer* buffer, DWORD ms);
/// Ends at once what is left of the fades `buffer` was stopped with: a sound resumed where it paused takes
/// the place of its fade instead of being heard twice.
HRESULT EndSoundBufferFade(IDirectSoundBuffer* buffer);

/// Where the mix goes. Automatic opens the backend's sound device (its own driver choice) when the first
/// device is initialised and falls back silently to the null output when no sound device exists; the environment
/// variable ENGINE_AUDIO=null forces the null output. Takes effect for the next output opened.
enum class AudioOutputKind { Automatic, Null };
void SetAudioOutputKind(AudioOutputKind kind);
/// True while an output that reaches a sound device is open.
bool IsRealAudioOutputOpen();

/// Test seam: every block the output mixes (`frames` interleaved left/right frames) is also handed to the
/// observer, on the mixing thread and under the mixer's lock (so it must not call back into this layer);
/// an empty function removes it. The tests' capture of the mix (platform/testing/audio_capture.h) is
/// built on it.
using AudioMixObserver = std::function<void(const int16_t* samples, size_t frames)>;
void SetAudioMixObserver(AudioMixObserver observer);
/// Null output: mixing happens on demand, up to the clock's present time, whenever a buffer or device is
/// called (or on PumpAudioOutput), so a virtual clock drives it completely.
void PumpAudioOutput();

}  // namespace platform
