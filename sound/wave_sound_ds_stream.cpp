#include "sound/wave_sound_ds_stream.h"

#include <algorithm>
#include <cstring>

#include "base/auxiliary/debug_print.h"
#include "platform/win_time.h"
#include "sound/direct_sound_buffer.h"
#include "sound/sound_ramp.h"

namespace VuskGameSDK4th::Base::Sound {

using Auxiliary::DebugPrint;

namespace {
constexpr int kStartAttempts = 5;
constexpr DWORD kStartWaitMs = 500;
constexpr DWORD kRefillMs = 1000;
constexpr DWORD kTailMs = 10;
}  // namespace

CWaveSoundDSStream::CWaveSoundDSStream(CDirectSound* device) : m_Device(device) {}

CWaveSoundDSStream::~CWaveSoundDSStream() { Close(); }

// ---- Caller side ---------------------------------------------------------------------------------------

bool CWaveSoundDSStream::Create(const char* name, IAudioFile* file) {
  Thread::CCriticalLock lock(&m_Section);
  _CloseLocked(lock);
  if (!file || !file->GetFormat()) return false;
  return _OpenLocked(name);
}

bool CWaveSoundDSStream::CreateFrom(const char* name, CAudioFile& file) {
  Thread::CCriticalLock lock(&m_Section);
  _CloseLocked(lock);
  if (!name || !file.GetFormat()) {
    file.Close();
    return false;
  }
  m_File.TakeOver(file);
  return _SetUpLocked(name);
}

bool CWaveSoundDSStream::Open(const char* name) {
  Thread::CCriticalLock lock(&m_Section);
  _CloseLocked(lock);
  return _OpenLocked(name);
}

bool CWaveSoundDSStream::_OpenLocked(const char* name) {
  if (!name || !m_File.Open(name)) {
    m_File.Close();
    return false;
  }
  return _SetUpLocked(name);
}

bool CWaveSoundDSStream::_SetUpLocked(const char* name) {
  if (!m_File.GetFormat()) {
    m_File.Close();
    return false;
  }
  m_Format = *m_File.GetFormat();
  m_Second = m_Format.nAvgBytesPerSec;
  if (m_Second == 0 || m_Second > 0x7FFFFFFFu / 3) {
    m_File.Close();
    return false;
  }
  m_Ring = m_Second * 3;
  m_Buffer = std::make_unique<CDirectSoundBuffer>(m_Device);
  if (!m_Buffer->Create(&m_Format, m_Ring, false)) {
    m_Buffer.reset();
    m_File.Close();
    return false;
  }
  m_Name = name;
  m_Loop = m_Paused = m_Starting = false;
  m_FillEnd = m_FillOffset = 0;
  m_PausePos = 0.0;
  m_File.SetCurrentPos(0.0);
  return true;
}

void CWaveSoundDSStream::Close() {
  Thread::CCriticalLock lock(&m_Section);
  _CloseLocked(lock);
}

void CWaveSoundDSStream::_CloseLocked(Thread::CCriticalLock& lock) {
  if (_IsReady() && (m_Thread.IsRunning() || _IsPlayingStatus())) _StopLocked(lock, false);
  _JoinThread(lock);
  m_Buffer.reset();
  m_File.Close();
  m_Name.clear();
  m_Format = {};
  m_Second = m_Ring = 0;
  m_Loop = m_Paused = m_Starting = false;
  m_FillEnd = m_FillOffset = 0;
  m_PausePos = 0.0;
}

bool CWaveSoundDSStream::_IsReady() const { return m_Device && m_Buffer && m_Buffer->GetInterface(); }

void CWaveSoundDSStream::_JoinThread(Thread::CCriticalLock& lock) {
  // The thread takes this lock for each of its steps.
  lock.Leave();
  m_Thread.Join();
  lock.Enter();
}

bool CWaveSoundDSStream::_StartThreadLocked(Thread::CCriticalLock& lock, const char* failure) {
  m_StartEvent.Reset();
  if (!m_Thread.Start(THREAD_PRIORITY_TIME_CRITICAL)) {
    m_Starting = false;
    DebugPrint("%s", failure);
    return false;
  }
  lock.Leave();
  // The thread may start late; callers poll IsPlay, which counts a stream that is starting as playing.
  m_StartEvent.Wait(kStartWaitMs);
  lock.Enter();
  return true;
}

bool CWaveSoundDSStream::Play(bool loop, double start) {
  Thread::CCriticalLock lock(&m_Section);
  if (!_IsReady()) return false;
  if (m_Thread.IsRunning() || _IsPlayingStatus()) _StopLocked(lock, false);
  // A run that ended by itself is joined before the next one.
  _JoinThread(lock);
  if (!_IsReady()) return false;
  m_PausePos = 0.0;
  m_Loop = loop;
  m_Paused = false;
  m_Starting = true;
  m_FillEnd = m_FillOffset = 0;
  m_File.SetCurrentPos(start);
  m_Buffer->SetCurrentPosition(0);
  return _StartThreadLocked(lock, "CWaveSoundDSStream::Play() サウンド再生スレッド作成失敗");
}

void CWaveSoundDSStream::_StopLocked(Thread::CCriticalLock& lock, bool pause) {
  const double heard = pause ? _GetCurrentPosLocked() : 0.0;
  if (_IsPlayingStatus()) RampToSilenceAndStop(*m_Buffer);
  _JoinThread(lock);
  if (!_IsReady()) return;
  // A step the thread had begun before it saw the stop may have started the buffer again.
  m_Buffer->Stop();
  // A pause keeps the loop flag: the stream goes on looping after Replay.
  if (!pause) m_Loop = false;
  m_Paused = pause;
  m_Starting = false;
  m_FillEnd = m_FillOffset = 0;
  m_PausePos = heard;
  m_File.SetCurrentPos(0.0);
  m_Buffer->SetCurrentPosition(0);
}

bool CWaveSoundDSStream::Stop() {
  Thread::CCriticalLock lock(&m_Section);
  if (!_IsReady()) return false;
  _StopLocked(lock, false);
  return true;
}

bool CWaveSoundDSStream::Pause() {
  Thread::CCriticalLock lock(&m_Section);
  // A second pause would take the position of the stopped decoder and lose the one heard.
  if (!_IsReady() || m_Paused) return false;
  _StopLocked(lock, true);
  return true;
}

bool CWaveSoundDSStream::Replay() {
  Thread::CCriticalLock lock(&m_Section);
  // Only a paused stream replays, as a short sound does.
  if (!_IsReady() || !m_Paused) return false;
  _JoinThread(lock);
  if (!_IsReady()) return false;
  m_File.SetCurrentPos(m_PausePos);
  m_PausePos = 0.0;
  m_Paused = false;
  m_Starting = true;
  m_FillEnd = m_FillOffset = 0;
  m_Buffer->SetCurrentPosition(0);
  // The pause's fade gives way to the sound it faded.
  m_Buffer->EndFade();
  return _StartThreadLocked(lock, "CWaveSoundDSStream::Replay() サウンド再生スレッド作成失敗");
}

bool CWaveSoundDSStream::SetCurrentPos(double seconds) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsReady() && m_File.SetCurrentPos(seconds);
}

double CWaveSoundDSStream::GetCurrentPos() {
  Thread::CCriticalLock lock(&m_Section);
  return _GetCurrentPosLocked();
}

double CWaveSoundDSStream::_GetCurrentPosLocked() {
  if (!_IsReady()) return 0.0;
  if (m_Paused) return m_PausePos;
  DWORD play = 0;
  if (!m_Buffer->GetCurrentPosition(&play, nullptr)) return 0.0;
  const DWORD ahead = m_FillEnd >= play ? m_FillEnd - play : m_FillEnd + m_Ring - play;
  const double length = m_File.GetLength();
  double position = m_File.GetCurrentPos() - static_cast<double>(ahead) / m_Second;
  // Behind the decoder's start: the decoder has looped.
  if (position < 0.0) position += length;
  return std::clamp(position, 0.0, length);
}

bool CWaveSoundDSStream::SetVolume(LONG volume) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsReady() && m_Buffer->SetVolume(volume);
}

LONG CWaveSoundDSStream::GetVolume() {
  Thread::CCriticalLock lock(&m_Section);
  LONG volume = 0;
  return _IsReady() && m_Buffer->GetVolume(&volume) ? volume : 0;
}

bool CWaveSoundDSStream::SetPan(LONG pan) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsReady() && m_Buffer->SetPan(pan);
}

LONG CWaveSoundDSStream::GetPan() {
  Thread::CCriticalLock lock(&m_Section);
  LONG pan = 0;
  return _IsReady() && m_Buffer->GetPan(&pan) ? pan : 0;
}

bool CWaveSoundDSStream::SetFrequency(DWORD frequency) {
  Thread::CCriticalLock lock(&m_Section);
  return _IsReady() && m_Buffer->SetFrequency(frequency);
}

DWORD CWaveSoundDSStream::GetFrequency() {
  Thread::CCriticalLock lock(&m_Section);
  DWORD frequency = 0;
  return _IsReady() && m_Buffer->GetFrequency(&frequency) ? frequency : 0;
}

bool CWaveSoundDSStream::_IsPlayingStatus() {
  DWORD status = 0;
  return _IsReady() && m_Buffer->GetStatus(&status) == kBufferOk && (status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
}

bool CWaveSoundDSStream::IsPlay() {
  Thread::CCriticalLock lock(&m_Section);
  if (!_IsReady()) return false;
  DWORD status = 0;
  int result = m_Buffer->GetStatus(&status);
  if (result == kBufferLost && !m_Restoring) {
    lock.Leave();
    Restore();
    lock.Enter();
    if (!_IsReady()) return false;
    result = m_Buffer->GetStatus(&status);
  }
  return result == kBufferOk && ((status & (DSBSTATUS_PLAYING | DSBSTATUS_LOOPING)) || m_Starting);
}

bool CWaveSoundDSStream::IsPause() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Paused;
}

bool CWaveSoundDSStream::IsLoop() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Loop;
}

double CWaveSoundDSStream::GetLength() {
  Thread::CCriticalLock lock(&m_Section);
  return m_File.GetLength();
}

std::string CWaveSoundDSStream::GetFileName() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Name;
}

bool CWaveSoundDSStream::Restore() {
  Thread::CCriticalLock lock(&m_Section);
  DebugPrint("CWaveSoundDSStream::Restore()");
  DWORD status = 0;
  if (!_IsReady() || m_Restoring) return false;
  if (m_Buffer->GetStatus(&status) == kBufferOk) return true;
  // Whether it was playing comes from the thread, never from IsPlay, which would come back here while
  // the buffer stays lost.
  m_Restoring = true;
  const bool wasPlaying = m_Thread.IsRunning();
  if (wasPlaying) m_Buffer->Stop();
  _JoinThread(lock);
  bool result = _IsReady() && _Rebuild();
  m_Starting = false;
  if (result && wasPlaying) {
    m_Starting = true;
    m_StartEvent.Reset();
    if (!m_Thread.Start(THREAD_PRIORITY_TIME_CRITICAL)) {
      m_Starting = false;
      DebugPrint("CWaveSoundDSStream::Restore() サウンド再生スレッド作成失敗");
      result = false;
    }
  }
  m_Restoring = false;
  return result;
}

bool CWaveSoundDSStream::_Rebuild() {
  m_Buffer->Stop();
  const CDirectSoundBuffer::Settings settings = m_Buffer->SaveSettings();
  const double position = _GetCurrentPosLocked();
  if (!m_Buffer->Create(&m_Format, m_Ring, false)) return false;
  if (!m_Paused) m_File.SetCurrentPos(position);
  m_Buffer->SetCurrentPosition(0);
  m_Buffer->ApplySettings(settings);
  m_FillEnd = m_FillOffset = 0;
  return true;
}

// ---- The thread ----------------------------------------------------------------------------------------

bool CWaveSoundDSStream::_Wait(DWORD ms) {
  // On the clock in short slices, so that a virtual clock drives streaming in tests and a stop request
  // is seen within 10 ms.
  const DWORD start = timeGetTime();
  for (;;) {
    if (!m_Thread.IsRunning()) return false;
    const DWORD elapsed = timeGetTime() - start;
    if (elapsed >= ms) return true;
    Sleep(std::min<DWORD>(10, ms - elapsed));
  }
}

void CWaveSoundDSStream::_WriteBufferZero() {
  if (!_WriteSilence(0, m_Ring)) DebugPrint("CWaveSoundDSStream::_WriteBufferZero() Lock()に失敗しました");
}

bool CWaveSoundDSStream::_WriteSilence(DWORD offset, DWORD bytes) {
  if (bytes == 0) return true;
  void* part1 = nullptr;
  void* part2 = nullptr;
  DWORD bytes1 = 0;
  DWORD bytes2 = 0;
  if (m_Buffer->Lock(offset % m_Ring, std::min(bytes, m_Ring), &part1, &bytes1, &part2, &bytes2) != kBufferOk) return false;
  // 8-bit PCM is unsigned: its silence is 0x80.
  const int silence = m_Format.wBitsPerSample == 8 ? 0x80 : 0;
  if (part1) std::memset(part1, silence, bytes1);
  if (part2) std::memset(part2, silence, bytes2);
  return m_Buffer->Unlock(part1, bytes1, part2, bytes2);
}

int CWaveSoundDSStream::_FillBuffer(DWORD offset, DWORD bytes, DWORD& read) {
  read = 0;
  if (bytes == 0) return kFilled;
  void* part[2] = {nullptr, nullptr};
  DWORD size[2] = {0, 0};
  const int locked = m_Buffer->Lock(offset, bytes, &part[0], &size[0], &part[1], &size[1]);
  if (locked == kBufferLost) return kFillLost;
  if (locked != kBufferOk) return kFilled;
  const int silence = m_Format.wBitsPerSample == 8 ? 0x80 : 0;
  bool ended = false;
  for (int i = 0; i < 2; ++i) {
    if (!part[i]) continue;
    uint8_t* p = static_cast<uint8_t*>(part[i]);
    DWORD got = 0;
    if (!ended) {
      bool end = false;
      got = m_File.Read(p, size[i], m_Loop, end);
      ended = end && !m_Loop;
    }
    std::memset(p + got, silence, size[i] - got);
    read += got;
  }
  m_Buffer->Unlock(part[0], size[0], part[1], size[1]);
  return ended ? kFillEnded : kFilled;
}

bool CWaveSoundDSStream::_RestoreInnerThread() {
  DebugPrint("CWaveSoundDSStream::_RestoreInnerThread()");
  DWORD status = 0;
  if (m_Buffer->GetStatus(&status) == kBufferOk) return true;
  if (!_Rebuild()) return false;
  m_Starting = true;
  return true;
}

void CWaveSoundDSStream::_NoteFill(DWORD play) {
  m_LastPlay = play;
  m_LastFillTime = timeGetTime();
}

bool CWaveSoundDSStream::_IsUnderrun(DWORD play) const {
  // Sound left after the play cursor at the last fill, against how far the cursor went since: by the
  // cursor itself, and by the clock, which also sees a cursor that went once round the ring or more.
  const DWORD left = (m_FillOffset + m_Ring - m_LastPlay) % m_Ring;
  const DWORD moved = (play + m_Ring - m_LastPlay) % m_Ring;
  const uint64_t byClock = static_cast<uint64_t>(timeGetTime() - m_LastFillTime) * m_Second / 1000u;
  return moved >= left || byClock >= static_cast<uint64_t>(left) + m_Second / 4;
}

void CWaveSoundDSStream::_Reset() {
  m_Buffer->Stop();
  m_PausePos = 0.0;
  m_Loop = m_Paused = m_Starting = false;
  m_FillEnd = m_FillOffset = 0;
  m_File.SetCurrentPos(0.0);
  m_Buffer->SetCurrentPosition(0);
}

void CWaveSoundDSStream::ThreadProc() {
  const DWORD twoSeconds = m_Second * 2;
  for (int attempt = 0; attempt < kStartAttempts; ++attempt) {
    Thread::CCriticalLock lock(&m_Section);
    // Checked under the lock: a stop may have come while this thread waited for it.
    if (!m_Thread.IsRunning()) return;
    if (!_IsReady()) {
      m_Starting = false;
      return;
    }
    _WriteBufferZero();
    DWORD play = 0;
    DWORD write = 0;
    m_Buffer->GetCurrentPosition(&play, &write);
    DWORD read = 0;
    int filled = _FillBuffer(write, twoSeconds, read);
    if (filled == kFillLost) {
      DebugPrint("CWaveSoundDSStream::ThreadProc() バッファ初期化中にロスト");
      if (!_RestoreInnerThread()) {
        m_Starting = false;
        return;
      }
      continue;
    }
    m_FillOffset = (write + twoSeconds) % m_Ring;
    m_FillEnd = (write + read) % m_Ring;
    _NoteFill(play);
    const bool ended = filled == kFillEnded;
    if (m_Buffer->Play(true) != kBufferOk) {
      if (!_RestoreInnerThread()) {
        m_Starting = false;
        return;
      }
      continue;
    }
    m_Starting = false;
    m_StartEvent.Set();
    lock.Leave();
    if (ended) {
      _PlayTail();
      return;
    }

    for (;;) {
      if (!_Wait(kRefillMs)) return;
      lock.Enter();
      if (!m_Thread.IsRunning() || !_IsReady()) return;
      m_Buffer->GetCurrentPosition(&play, &write);
      DWORD ahead = (m_FillOffset + m_Ring - write) % m_Ring;
      if (_IsUnderrun(play) || ahead > twoSeconds) {
        // This thread was held up for longer than the sound written ahead: the play cursor has run past
        // the fill offset, and what lies beyond it is old. Start again two seconds ahead of the write cursor,
        // with silence in what the output is about to play before it.
        _WriteSilence(play, (write + m_Ring - play) % m_Ring);
        m_FillOffset = write;
        ahead = 0;
      }
      const DWORD amount = twoSeconds - ahead;
      filled = _FillBuffer(m_FillOffset, amount, read);
      if (filled == kFillLost) {
        if (!_RestoreInnerThread()) {
          m_Starting = false;
          return;
        }
        break;  // the next attempt starts over
      }
      if (amount > 0) {
        m_FillEnd = (m_FillOffset + read) % m_Ring;
        m_FillOffset = (m_FillOffset + amount) % m_Ring;
      }
      // What has been heard already becomes silence, so that a longer hold-up plays silence rather than
      // sound from a second or more ago.
      if (m_Buffer->GetCurrentPosition(&play, nullptr)) {
        _WriteSilence(m_FillOffset, (play + m_Ring - m_FillOffset) % m_Ring);
        _NoteFill(play);
      }
      lock.Leave();
      if (filled == kFillEnded) {
        _PlayTail();
        return;
      }
    }
  }
  Thread::CCriticalLock lock(&m_Section);
  m_Starting = false;
}

void CWaveSoundDSStream::_PlayTail() {
  Thread::CCriticalLock lock(&m_Section);
  DWORD play = 0;
  DWORD write = 0;
  if (!_IsReady() || !m_Buffer->GetCurrentPosition(&play, &write)) return;
  // Bytes of sound still to be heard, counted along the play cursor's way.
  DWORD remaining = (m_FillEnd + m_Ring - play) % m_Ring;
  DWORD previous = play;
  lock.Leave();
  for (;;) {
    if (!_Wait(kTailMs)) return;
    lock.Enter();
    if (!m_Thread.IsRunning() || !_IsReady() || !m_Buffer->GetCurrentPosition(&play, &write)) return;
    const DWORD moved = (play + m_Ring - previous) % m_Ring;
    previous = play;
    if (moved >= remaining) {
      _Reset();
      return;
    }
    remaining -= moved;
    // Keep silence ahead of the write cursor so the ring never plays old sound after the end.
    DWORD ahead = (m_FillOffset + m_Ring - write) % m_Ring;
    if (ahead > 2 * m_Second) {
      m_FillOffset = write;
      ahead = 0;
    }
    if (ahead <= m_Second) {
      _WriteSilence(m_FillOffset, 2 * m_Second - ahead);
      m_FillOffset = (write + 2 * m_Second) % m_Ring;
    }
    lock.Leave();
  }
}

}  // namespace VuskGameSDK4th::Base::Sound
