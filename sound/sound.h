#pragma once
// What the rest of the engine holds to play a sound. Volumes in 1/100 dB (-10000 to 0), pan from -10000
// (left) to 10000 (right), times in seconds.

#include <string>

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

}  // namespace VuskGameSDK4th::Base::Sound
