#pragma once
// Events that remember whether they are set. The remembered flag reflects only the last Set or Reset: a
// wait that consumes an auto-reset signal leaves it true, and callers that ask IsSet rely on exactly that.

#include "base/thread/critical_section.h"
#include "platform/win_sync.h"

namespace VuskGameSDK4th::Base::Thread {

class IEvent {
 public:
  virtual void Set() = 0;
  virtual void Reset() = 0;
  /// Milliseconds or INFINITE; the wait code (WAIT_OBJECT_0, WAIT_TIMEOUT, WAIT_FAILED when closed).
  virtual DWORD Wait(DWORD ms) = 0;
  virtual bool IsSet() = 0;
  virtual ~IEvent() = default;
  virtual HANDLE GetHandle() = 0;
  /// Replaces the handle by a new, non-signalled event; true when it was made.
  virtual bool Create() = 0;
  virtual void Close() = 0;
};

/// An auto-reset event: each Set lets one wait through.
class CEvent : public IEvent {
 public:
  CEvent();
  ~CEvent() override;
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  void Set() override;
  void Reset() override;
  /// Never holds the own section, so a waiting thread does not block setters.
  DWORD Wait(DWORD ms) override;
  bool IsSet() override;
  HANDLE GetHandle() override;
  bool Create() override;
  void Close() override;

 protected:
  /// For the manual-reset kind, which must be manual from its very first handle on.
  explicit CEvent(bool manualReset);

 private:
  const bool m_ManualReset;
  HANDLE m_Handle = nullptr;
  bool m_Set = false;
  // Serialises Set, Reset and IsSet (the handle calls and the flag).
  CCriticalSection m_Section;
};

}  // namespace VuskGameSDK4th::Base::Thread
