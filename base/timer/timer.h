#pragma once
// Millisecond stopwatches. CTimer picks the multimedia-timer variant when the process raised the timer
// resolution, else the tick-count variant.

#include <cstdint>
#include <memory>

namespace VuskGameSDK4th::Base::Timer {

class ITimer {
 public:
  virtual void Clear() = 0;
  virtual void Reset() = 0;
  virtual void Stop() = 0;
  virtual void Pause() = 0;
  virtual void Resume() = 0;
  virtual uint32_t GetTime() = 0;
  virtual void SetTime(uint32_t ms) = 0;
  virtual ~ITimer() = default;
};

/// Forwards every operation to the variant chosen at construction.
class CTimer : public ITimer {
 public:
  CTimer();
  ~CTimer() override;
  CTimer(const CTimer&) = delete;
  CTimer& operator=(const CTimer&) = delete;

  void Clear() override;
  void Reset() override;
  void Stop() override;
  void Pause() override;
  void Resume() override;
  uint32_t GetTime() override;
  void SetTime(uint32_t ms) override;

 private:
  std::unique_ptr<ITimer> m_Impl;
};

}  // namespace VuskGameSDK4th::Base::Timer
