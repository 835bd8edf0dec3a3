#include "sound/wave_sound_ds.h"

#include "base/auxiliary/string_functions.h"
#include "sound/audio_file.h"
#include "sound/wave_sound_ds_manager.h"
#include "sound/wave_sound_ds_static.h"
#include "sound/wave_sound_ds_stream.h"

namespace VuskGameSDK4th::Base::Sound {
namespace {

// A file that was read but gave no buffer: less than a millisecond of sound, or a buffer the device would
// not make, for its format most likely. The format's fields go with it, so the reader can tell.
std::string DescribeRefusal(const WAVEFORMATEX& format, double seconds) {
  const char* what =
      format.nAvgBytesPerSec != 0 && !(seconds > 0.0)
          ? "音のデータが 1 ミリ秒に足りません"
          : "サウンドバッファを作れませんでした (再生できるのは 1 か 2 チャンネルの 8 か 16 ビットの PCM です)";
  return Auxiliary::FormatString(
      "%s[wFormatTag:%u][nChannels:%u][nSamplesPerSec:%u][nAvgBytesPerSec:%u][wBitsPerSample:%u][長さ:%.3f秒]", what,
      static_cast<unsigned>(format.wFormatTag), static_cast<unsigned>(format.nChannels),
      static_cast<unsigned>(format.nSamplesPerSec), static_cast<unsigned>(format.nAvgBytesPerSec),
      static_cast<unsigned>(format.wBitsPerSample), seconds);
}

}  // namespace

CWaveSoundDS::CWaveSoundDS(CDirectSound* device) : m_Device(device) {
  CWaveSoundDSManager::GetInstance().Register(this);
}

CWaveSoundDS::~CWaveSoundDS() {
  Close();
  CWaveSoundDSManager::GetInstance().Unregister(this);
}

bool CWaveSoundDS::Open(const char* name) {
  Thread::CCriticalLock lock(&m_Section);
  Close();
  m_OpenFailure.clear();
  CAudioFile file;
  if (!file.Open(name)) {
    m_OpenFailure = file.GetOpenFailure();
    return false;
  }
  bool created = false;
  if (file.GetLength() < kStreamFromSeconds) {
    m_Impl = std::make_unique<CWaveSoundDSStatic>(m_Device);
    created = m_Impl->Create(name, &file);
  } else {
    // The stream keeps the decoder opened here rather than reading and decoding the file once more.
    auto stream = std::make_unique<CWaveSoundDSStream>(m_Device);
    created = stream->CreateFrom(name, file);
    m_Impl = std::move(stream);
  }
  if (!created) {
    m_OpenFailure = DescribeRefusal(*file.GetFormat(), file.GetLength());
    Close();
    return false;
  }
  return true;
}

std::string CWaveSoundDS::GetOpenFailure() const {
  Thread::CCriticalLock lock(&m_Section);
  return m_OpenFailure;
}

bool CWaveSoundDS::IsStream() const {
  Thread::CCriticalLock lock(&m_Section);
  return dynamic_cast<CWaveSoundDSStream*>(m_Impl.get()) != nullptr;
}

void CWaveSoundDS::Close() {
  Thread::CCriticalLock lock(&m_Section);
  if (m_Impl) m_Impl->Close();
  m_Impl.reset();
}

bool CWaveSoundDS::Play(bool loop, double start) {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->Play(loop, start) : false;
}
bool CWaveSoundDS::Stop() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->Stop() : false;
}
bool CWaveSoundDS::Pause() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->Pause() : false;
}
bool CWaveSoundDS::Replay() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->Replay() : false;
}
bool CWaveSoundDS::SetCurrentPos(double seconds) {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->SetCurrentPos(seconds) : false;
}
double CWaveSoundDS::GetCurrentPos() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->GetCurrentPos() : 0.0;
}
bool CWaveSoundDS::SetVolume(LONG volume) {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->SetVolume(volume) : false;
}
LONG CWaveSoundDS::GetVolume() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->GetVolume() : 0;
}
bool CWaveSoundDS::SetPan(LONG pan) {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->SetPan(pan) : false;
}
LONG CWaveSoundDS::GetPan() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->GetPan() : 0;
}
bool CWaveSoundDS::SetFrequency(DWORD frequency) {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->SetFrequency(frequency) : false;
}
DWORD CWaveSoundDS::GetFrequency() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->GetFrequency() : 0;
}
bool CWaveSoundDS::IsPlay() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->IsPlay() : false;
}
bool CWaveSoundDS::IsPause() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->IsPause() : false;
}
bool CWaveSoundDS::IsLoop() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->IsLoop() : false;
}
double CWaveSoundDS::GetLength() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->GetLength() : 0.0;
}
std::string CWaveSoundDS::GetFileName() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->GetFileName() : std::string();
}
bool CWaveSoundDS::Restore() {
  Thread::CCriticalLock lock(&m_Section);
  return m_Impl ? m_Impl->Restore() : false;
}

}  // namespace VuskGameSDK4th::Base::Sound
