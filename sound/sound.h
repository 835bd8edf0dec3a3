#pragma once
// What the rest of the engine holds to play a sound. Volumes in 1/100 dB (-10000 to 0), pan from -10000
// (left) to 10000 (right), times in seconds.

#include <memory>
#include <string>

#include "base/thread/critical_section.h"
#include "platform/win_types.h"

namespace VuskGameSDK4th::Base::Sound {

class ISound {
 public:
  virtual bool Open(const char* name) = 0;
  virtual void Close() = 0;
  virtual bool Play(bool loop, double start) = 0;
  virtual bool Stop() = 0;
  virtual bool Pause() = 0;
  virtual bool Replay() = 0;
  virtual bool SetCurrentPos(double seconds) = 0;
  virtual double GetCurrentPos() = 0;
  virtual bool SetVolume(LONG volume) = 0;
  virtual LONG GetVolume() = 0;
  virtual bool SetPan(LONG pan) = 0;
  virtual LONG GetPan() = 0;
  virtual bool SetFrequency(DWORD frequency) = 0;
  virtual DWORD GetFrequency() = 0;
  virtual bool IsPlay() = 0;
  virtual bool IsPause() = 0;
  virtual bool IsLoop() = 0;
  virtual double GetLength() = 0;
  /// Empty while closed.
  virtual std::string GetFileName() = 0;
  virtual ~ISound() = default;
};

class CWaveSound;

/// Plays a file on the sound device of a window through a wave sound.
class CSound : public ISound {
 public:
  /// The window of the calling thread's application.
  CSound();
  explicit CSound(HWND window);
  ~CSound() override;
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  bool Open(const char* name) override;
  void Close() override;
  bool Play(bool loop, double start) override;
  bool Stop() override;
  bool Pause() override;
  bool Replay() override;
  bool SetCurrentPos(double seconds) override;
  double GetCurrentPos() override;
  bool SetVolume(LONG volume) override;
  LONG GetVolume() override;
  bool SetPan(LONG pan) override;
  LONG GetPan() override;
  bool SetFrequency(DWORD frequency) override;
  DWORD GetFrequency() override;
  bool IsPlay() override;
  bool IsPause() override;
  bool IsLoop() override;
  double GetLength() override;
  std::string GetFileName() override;
  /// The window for later Open calls.
  virtual void SetWindowHandle(HWND window);
  /// Why the last Open gave false, in words for the run log: the file is not there, what its bytes lack to
  /// be a sound, a format the device refuses, or no sound device. Empty after an Open that succeeded; Close
  /// leaves it.
  virtual std::string GetOpenFailure() { return m_OpenFailure; }

 protected:
  bool _IsOpen() const { return m_Sound != nullptr; }

 private:
  HWND m_Window;
  std::unique_ptr<CWaveSound> m_Sound;
  std::string m_OpenFailure;
};

/// A CSound whose every operation may be called from several threads.
class CSharedSound : public CSound {
 public:
  CSharedSound() = default;
  explicit CSharedSound(HWND window) : CSound(window) {}

  bool Open(const char* name) override;
  void Close() override;
  bool Play(bool loop, double start) override;
  bool Stop() override;
  bool Pause() override;
  bool Replay() override;
  bool SetCurrentPos(double seconds) override;
  double GetCurrentPos() override;
  bool SetVolume(LONG volume) override;
  LONG GetVolume() override;
  bool SetPan(LONG pan) override;
  LONG GetPan() override;
  bool SetFrequency(DWORD frequency) override;
  DWORD GetFrequency() override;
  bool IsPlay() override;
  bool IsPause() override;
  bool IsLoop() override;
  double GetLength() override;
  std::string GetFileName() override;
  void SetWindowHandle(HWND window) override;
  std::string GetOpenFailure() override;

 protected:
  bool _IsOpenShared();

 private:
  Thread::CCriticalSection m_SharedSection;
};

}  // namespace VuskGameSDK4th::Base::Sound
