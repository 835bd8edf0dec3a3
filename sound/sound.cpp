#include "sound/sound.h"

#include "base/appframe/app_manager.h"
#include "sound/wave_sound.h"

namespace VuskGameSDK4th::Base::Sound {

CSound::CSound() : m_Window(AppFrame::CAppManager::GetInstance().GetHWnd()) {}

CSound::CSound(HWND window) : m_Window(window) {}

CSound::~CSound() { Close(); }

bool CSound::Open(const char* name) {
  Close();
  m_OpenFailure.clear();
  m_Sound = std::make_unique<CWaveSound>(m_Window);
  if (!m_Sound->Open(name)) {
    m_OpenFailure = m_Sound->GetOpenFailure();
    Close();
    return false;
  }
  return true;
}

void CSound::Close() {
  if (m_Sound) m_Sound->Close();
  m_Sound.reset();
}

void CSound::SetWindowHandle(HWND window) { m_Window = window; }

bool CSound::Play(bool loop, double start) { return m_Sound ? m_Sound->Play(loop, start) : false; }
bool CSound::Stop() { return m_Sound ? m_Sound->Stop() : false; }
bool CSound::Pause() { return m_Sound ? m_Sound->Pause() : false; }
bool CSound::Replay() { return m_Sound ? m_Sound->Replay() : false; }
bool CSound::SetCurrentPos(double seconds) { return m_Sound ? m_Sound->SetCurrentPos(seconds) : false; }
double CSound::GetCurrentPos() { return m_Sound ? m_Sound->GetCurrentPos() : 0.0; }
bool CSound::SetVolume(LONG volume) { return m_Sound ? m_Sound->SetVolume(volume) : false; }
LONG CSound::GetVolume() { return m_Sound ? m_Sound->GetVolume() : 0; }
bool CSound::SetPan(LONG pan) { return m_Sound ? m_Sound->SetPan(pan) : false; }
LONG CSound::GetPan() { return m_Sound ? m_Sound->GetPan() : 0; }
bool CSound::SetFrequency(DWORD frequency) { return m_Sound ? m_Sound->SetFrequency(frequency) : false; }
DWORD CSound::GetFrequency() { return m_Sound ? m_Sound->GetFrequency() : 0; }
bool CSound::IsPlay() { return m_Sound ? m_Sound->IsPlay() : false; }
bool CSound::IsPause() { return m_Sound ? m_Sound->IsPause() : false; }
bool CSound::IsLoop() { return m_Sound ? m_Sound->IsLoop() : false; }
double CSound::GetLength() { return m_Sound ? m_Sound->GetLength() : 0.0; }
std::string CSound::GetFileName() { return m_Sound ? m_Sound->GetFileName() : std::string(); }

bool CSharedSound::Open(const char* name) {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::Open(name);
}

std::string CSharedSound::GetOpenFailure() {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::GetOpenFailure();
}

void CSharedSound::Close() {
  Thread::CCriticalLock lock(&m_SharedSection);
  CSound::Close();
}

void CSharedSound::SetWindowHandle(HWND window) {
  Thread::CCriticalLock lock(&m_SharedSection);
  CSound::SetWindowHandle(window);
}

bool CSharedSound::_IsOpenShared() {
  Thread::CCriticalLock lock(&m_SharedSection);
  return _IsOpen();
}

bool CSharedSound::Play(bool loop, double start) {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::Play(loop, start);
}

bool CSharedSound::Stop() {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::Stop();
}

bool CSharedSound::Pause() {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::Pause();
}

bool CSharedSound::Replay() {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::Replay();
}

bool CSharedSound::SetCurrentPos(double seconds) {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::SetCurrentPos(seconds);
}

double CSharedSound::GetCurrentPos() {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::GetCurrentPos();
}

bool CSharedSound::SetVolume(LONG volume) {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::SetVolume(volume);
}

LONG CSharedSound::GetVolume() {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::GetVolume();
}

bool CSharedSound::SetPan(LONG pan) {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::SetPan(pan);
}

LONG CSharedSound::GetPan() {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::GetPan();
}

bool CSharedSound::SetFrequency(DWORD frequency) {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::SetFrequency(frequency);
}

DWORD CSharedSound::GetFrequency() {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::GetFrequency();
}

bool CSharedSound::IsPlay() {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::IsPlay();
}

bool CSharedSound::IsPause() {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::IsPause();
}

bool CSharedSound::IsLoop() {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::IsLoop();
}

double CSharedSound::GetLength() {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::GetLength();
}

std::string CSharedSound::GetFileName() {
  Thread::CCriticalLock lock(&m_SharedSection);
  return CSound::GetFileName();
}

}  // namespace VuskGameSDK4th::Base::Sound
