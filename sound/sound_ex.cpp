#include "sound/sound_ex.h"

#include <array>
#include <cmath>
#include <cstdlib>

#include "base/appframe/app_base.h"
#include "base/appframe/app_manager.h"
#include "base/math/log_counter.h"
#include "base/template/function_callback_vm0.h"
#include "base/timer/interval_timer.h"
#include "platform/dsound.h"

namespace VuskGameSDK4th::Base::Sound {
namespace {

constexpr int kMaxLevel = 1000;
constexpr uint32_t kFadeFirstMs = 10;
constexpr uint32_t kFadeIntervalMs = 15;

// The curves, computed once: position L of a logarithmic counter from -10000 to 0 dB/100 over 1000 steps,
// and the mirrored curve from 0 to 10000 for the pan (its negative side is the same with the sign turned).
const std::array<LONG, kMaxLevel + 1>& VolumeCurve() {
  static const auto curve = [] {
    std::array<LONG, kMaxLevel + 1> values{};
    Math::CLogCounter counter;
    counter.Init(DSBVOLUME_MIN, 0, kMaxLevel);
    for (int i = 0; i <= kMaxLevel; ++i) {
      counter.SetPos(i);
      values[i] = counter.GetValue();
    }
    return values;
  }();
  return curve;
}

const std::array<LONG, kMaxLevel + 1>& PanCurve(bool left) {
  static const auto make = [](int end) {
    std::array<LONG, kMaxLevel + 1> values{};
    Math::CLogCounter counter;
    counter.Init(0, end, -kMaxLevel);
    for (int i = 0; i <= kMaxLevel; ++i) {
      counter.SetPos(i);
      values[i] = counter.GetValue();
    }
    return values;
  };
  static const auto leftCurve = make(DSBPAN_LEFT);
  static const auto rightCurve = make(DSBPAN_RIGHT);
  return left ? leftCurve : rightCurve;
}

int ClampLevel(int level, int low) { return level < low ? low : level > kMaxLevel ? kMaxLevel : level; }

}  // namespace

LONG CSoundEx::VolumeOfLevel(int level) { return VolumeCurve()[ClampLevel(level, 0)]; }

int CSoundEx::LevelOfVolume(LONG volume) {
  const auto& curve = VolumeCurve();
  for (int i = 0; i <= kMaxLevel; ++i)
    if (curve[i] >= volume) return i;
  return 0;
}

LONG CSoundEx::PanOfLevel(int level) {
  level = ClampLevel(level, -kMaxLevel);
  return PanCurve(level < 0)[std::abs(level)];
}

int CSoundEx::LevelOfPan(LONG pan) {
  if (pan == 0) return 0;
  const auto& curve = PanCurve(pan < 0);
  for (int i = 0; i <= kMaxLevel; ++i) {
    if (pan < 0 && curve[i] <= pan) return -i;
    if (pan > 0 && curve[i] >= pan) return i;
  }
  return 0;
}

namespace {
Timer::IIntervalTimer* IntervalTimerOfThisThread() {
  AppFrame::IAppBase* app = AppFrame::CAppManager::GetInstance().GetAppBase();
  return app ? app->GetIntervalTimer() : nullptr;
}
}  // namespace

CSoundEx::CSoundEx() : m_Timer(IntervalTimerOfThisThread()) {}

CSoundEx::CSoundEx(HWND window, Timer::IIntervalTimer* timer) : CSharedSound(window), m_Timer(timer) {}

CSoundEx::~CSoundEx() {
  std::vector<uint32_t> killed;
  {
    Thread::CCriticalLock lock(&m_Section);
    _EndAll();
    killed.swap(m_KilledIds);
  }
  // Not under the lock: a tick waiting for it would keep the timer from dropping its entry.
  if (m_Timer)
    for (uint32_t id : killed) m_Timer->WaitRemoved(id);
  CSharedSound::Close();
}

// ---- Timer entries -------------------------------------------------------------------------------------

uint32_t CSoundEx::_AddEntry(void (CSoundEx::*tick)(), uint32_t firstDelayMs, uint32_t intervalMs) {
  if (!m_Timer) return 0;
  return m_Timer->Add(new Template::function_callback_vm0<CSoundEx>(this, tick), firstDelayMs, intervalMs, 0);
}

void CSoundEx::_KillEntry(uint32_t& id) {
  if (id && m_Timer) {
    m_Timer->Kill(id);
    m_KilledIds.push_back(id);
  }
  id = 0;
}

// ---- Fades ---------------------------------------------------------------------------------------------

int CSoundEx::_ReadVolumeLevel() { return LevelOfVolume(CSharedSound::GetVolume()); }

int CSoundEx::_ReadPanLevel() { return LevelOfPan(CSharedSound::GetPan()); }

void CSoundEx::_ApplyVolumeLevel(int level) { CSharedSound::SetVolume(VolumeOfLevel(level)); }

void CSoundEx::_ApplyPanLevel(int level) { CSharedSound::SetPan(PanOfLevel(level)); }

void CSoundEx::_StartFade(Fade& fade, int target, int ms, bool stopAtEnd, void (CSoundEx::*tick)()) {
  // A running fade of the same kind completes at its target first; the new one starts from there.
  _EndFade(fade);
  const int steps = ms > 0 ? ms / 15 : 0;
  fade.counter.Init((this->*fade.read)(), ClampLevel(target, fade.lowest), steps);
  // A counter of 0 steps walks one step anyway; a fade shorter than a step must end on its first tick, so
  // it starts at the end.
  if (steps == 0) fade.counter.SetPos(fade.counter.GetSteps());
  fade.stopAtEnd = stopAtEnd;
  fade.paused = false;
  fade.id = _AddEntry(tick, kFadeFirstMs, kFadeIntervalMs);
  fade.active = true;
  // Without a timer nothing would ever move it: it ends at its target at once.
  if (!fade.id) _EndFade(fade);
}

void CSoundEx::_FadeTick(Fade& fade) {
  Thread::CCriticalLock lock(&m_Section);
  if (!fade.active || fade.paused) return;
  (this->*fade.apply)(fade.counter.GetValue());
  if (fade.counter.IsEnd())
    _EndFade(fade);
  else
    fade.counter.Next();
}

void CSoundEx::_EndFade(Fade& fade) {
  if (!fade.active) return;
  fade.active = false;
  fade.paused = false;
  if (fade.stopAtEnd) {
    fade.stopAtEnd = false;
    CSharedSound::Stop();
  }
  _KillEntry(fade.id);
  (this->*fade.apply)(fade.counter.GetEnd());
}

void CSoundEx::_VolumeFadeTick() { _FadeTick(m_VolumeFade); }

void CSoundEx::_PanFadeTick() { _FadeTick(m_PanFade); }

// ---- Repetition ----------------------------------------------------------------------------------------

uint32_t CSoundEx::_RepeatDelay(int lessMs) {
  // A sound shorter than the margin is checked at once rather than given a delay below zero.
  const double ms = std::floor(CSharedSound::GetLength() * 1000.0) - lessMs;
  return ms > 0.0 ? static_cast<uint32_t>(ms) : 0u;
}

void CSoundEx::_StartRepeat(int count, double start) {
  _EndRepeat();
  m_RepeatId = _AddEntry(&CSoundEx::_RepeatTick, _RepeatDelay(20), 1);
  CSharedSound::Play(false, start);
  m_RepeatLeft = count - 1;
  m_RepeatPaused = false;
  m_RepeatActive = m_RepeatId != 0;
}

void CSoundEx::_RepeatTick() {
  Thread::CCriticalLock lock(&m_Section);
  if (!m_RepeatActive || m_RepeatPaused) return;
  if (!CSharedSound::IsPlay()) {
    // The inner sound's Play: this object's Play would end the repetition it belongs to.
    CSharedSound::Play(false, 0.0);
    --m_RepeatLeft;
    if (m_RepeatLeft > 0) {
      _KillEntry(m_RepeatId);
      m_RepeatId = _AddEntry(&CSoundEx::_RepeatTick, _RepeatDelay(19), 1);
    }
  }
  if (m_RepeatLeft <= 0) _EndRepeat();
}

void CSoundEx::_PauseEntries(bool pause) {
  // The flag as well as the timer: a tick the timer thread had taken up just before waits for this object's
  // lock and must then do nothing, so that the paused fade stays where it stood.
  auto one = [this, pause](bool active, bool& paused, uint32_t id) {
    if (!active || !id) return;
    paused = pause;
    if (!m_Timer) return;
    if (pause)
      m_Timer->Pause(id);
    else
      m_Timer->Resume(id);
  };
  one(m_VolumeFade.active, m_VolumeFade.paused, m_VolumeFade.id);
  one(m_PanFade.active, m_PanFade.paused, m_PanFade.id);
  one(m_RepeatActive, m_RepeatPaused, m_RepeatId);
}

void CSoundEx::_EndAll() {
  _EndFade(m_VolumeFade);
  _EndFade(m_PanFade);
  _EndRepeat();
}

void CSoundEx::_EndRepeat() {
  if (!m_RepeatActive) return;
  m_RepeatActive = false;
  m_RepeatPaused = false;
  _KillEntry(m_RepeatId);
}

// ---- The sound's operations ----------------------------------------------------------------------------

bool CSoundEx::Open(const char* name) {
  Thread::CCriticalLock lock(&m_Section);
  _EndAll();
  CSharedSound::Close();
  return CSharedSound::Open(name);
}

void CSoundEx::Close() {
  Thread::CCriticalLock lock(&m_Section);
  _EndAll();
  CSharedSound::Stop();
  CSharedSound::Close();
}

bool CSoundEx::Play(bool loop, double start) {
  Thread::CCriticalLock lock(&m_Section);
  _EndAll();
  CSharedSound::Stop();
  return CSharedSound::Play(loop, start);
}

bool CSoundEx::Stop() {
  Thread::CCriticalLock lock(&m_Section);
  _EndAll();
  return CSharedSound::Stop();
}

bool CSoundEx::Pause() {
  Thread::CCriticalLock lock(&m_Section);
  _PauseEntries(true);
  return CSharedSound::Pause();
}

bool CSoundEx::Replay() {
  Thread::CCriticalLock lock(&m_Section);
  _PauseEntries(false);
  return CSharedSound::Replay();
}

bool CSoundEx::SetVolume(LONG volume) {
  Thread::CCriticalLock lock(&m_Section);
  _EndFade(m_VolumeFade);
  return CSharedSound::SetVolume(volume);
}

bool CSoundEx::SetVolumeLevel(int level) {
  Thread::CCriticalLock lock(&m_Section);
  _EndFade(m_VolumeFade);
  return CSharedSound::SetVolume(VolumeOfLevel(level));
}

int CSoundEx::GetVolumeLevel() {
  Thread::CCriticalLock lock(&m_Section);
  return LevelOfVolume(CSharedSound::GetVolume());
}

bool CSoundEx::SetPan(LONG pan) {
  Thread::CCriticalLock lock(&m_Section);
  _EndFade(m_PanFade);
  return CSharedSound::SetPan(pan);
}

bool CSoundEx::SetPanLevel(int level) {
  Thread::CCriticalLock lock(&m_Section);
  _EndFade(m_PanFade);
  return CSharedSound::SetPan(PanOfLevel(level));
}

int CSoundEx::GetPanLevel() {
  Thread::CCriticalLock lock(&m_Section);
  return LevelOfPan(CSharedSound::GetPan());
}

bool CSoundEx::PlayRepeat(int count, double start) {
  Thread::CCriticalLock lock(&m_Section);
  _EndAll();
  CSharedSound::Stop();
  if (!_IsOpenShared()) return false;
  if (count <= 0)
    CSharedSound::Play(true, start);
  else if (count == 1)
    CSharedSound::Play(false, start);
  else
    _StartRepeat(count, start);
  return true;
}

bool CSoundEx::FadeIn(int count, int ms, double start) {
  Thread::CCriticalLock lock(&m_Section);
  _EndAll();
  CSharedSound::Stop();
  if (!_IsOpenShared()) return false;
  const int level = LevelOfVolume(CSharedSound::GetVolume());
  CSharedSound::SetVolume(VolumeOfLevel(0));
  PlayRepeat(count, start);
  _StartFade(m_VolumeFade, level, ms, false, &CSoundEx::_VolumeFadeTick);
  return true;
}

bool CSoundEx::FadeOut(int ms) {
  Thread::CCriticalLock lock(&m_Section);
  if (!_IsOpenShared()) return false;
  _StartFade(m_VolumeFade, 0, ms, true, &CSoundEx::_VolumeFadeTick);
  return true;
}

bool CSoundEx::FadeVolume(int level, int ms) {
  Thread::CCriticalLock lock(&m_Section);
  if (!_IsOpenShared()) return false;
  _StartFade(m_VolumeFade, level, ms, false, &CSoundEx::_VolumeFadeTick);
  return true;
}

bool CSoundEx::FadePan(int level, int ms) {
  Thread::CCriticalLock lock(&m_Section);
  if (!_IsOpenShared()) return false;
  _StartFade(m_PanFade, level, ms, false, &CSoundEx::_PanFadeTick);
  return true;
}

// The rest only takes the lock and forwards.
bool CSoundEx::SetCurrentPos(double seconds) {
  Thread::CCriticalLock lock(&m_Section);
  return CSharedSound::SetCurrentPos(seconds);
}
double CSoundEx::GetCurrentPos() {
  Thread::CCriticalLock lock(&m_Section);
  return CSharedSound::GetCurrentPos();
}
LONG CSoundEx::GetVolume() {
  Thread::CCriticalLock lock(&m_Section);
  return CSharedSound::GetVolume();
}
LONG CSoundEx::GetPan() {
  Thread::CCriticalLock lock(&m_Section);
  return CSharedSound::GetPan();
}
bool CSoundEx::SetFrequency(DWORD frequency) {
  Thread::CCriticalLock lock(&m_Section);
  return CSharedSound::SetFrequency(frequency);
}
DWORD CSoundEx::GetFrequency() {
  Thread::CCriticalLock lock(&m_Section);
  return CSharedSound::GetFrequency();
}
bool CSoundEx::IsPlay() {
  Thread::CCriticalLock lock(&m_Section);
  return CSharedSound::IsPlay();
}
bool CSoundEx::IsPause() {
  Thread::CCriticalLock lock(&m_Section);
  return CSharedSound::IsPause();
}
bool CSoundEx::IsLoop() {
  Thread::CCriticalLock lock(&m_Section);
  return CSharedSound::IsLoop();
}
double CSoundEx::GetLength() {
  Thread::CCriticalLock lock(&m_Section);
  return CSharedSound::GetLength();
}
std::string CSoundEx::GetFileName() {
  Thread::CCriticalLock lock(&m_Section);
  return CSharedSound::GetFileName();
}
void CSoundEx::SetWindowHandle(HWND window) {
  Thread::CCriticalLock lock(&m_Section);
  CSharedSound::SetWindowHandle(window);
}

}  // namespace VuskGameSDK4th::Base::Sound
