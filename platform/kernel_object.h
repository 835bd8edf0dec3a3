#pragma once
// The objects behind the HANDLEs that the kernel calls give out (events, mutexes, threads, and any later
// kind such as files), and the one handle table that maps a HANDLE to its object. A HANDLE is a table key,
// never a pointer, so a stale or doubly closed handle gives ERROR_INVALID_HANDLE instead of touching freed
// memory. Platform code only; the engine sees HANDLE and the Win32 calls.

#include <pthread.h>

#include <memory>

#include "platform/win_types.h"

namespace platform {

/// One kernel object. It lives while its handle is open or a call is still using it (a wait in progress
/// keeps it alive even when another thread closes the handle).
class KernelObject {
 public:
  virtual ~KernelObject() = default;
  /// WaitForSingleObject on this object: WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED for a kind that
  /// cannot be waited on.
  virtual DWORD Wait(DWORD ms);
};

/// Enters an object into the handle table; never returns null or INVALID_HANDLE_VALUE.
HANDLE RegisterHandle(std::shared_ptr<KernelObject> object);
/// The object of an open handle, or null (and ERROR_INVALID_HANDLE as last error).
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
/// Removes a handle from the table; false when it was not open.
bool UnregisterHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  auto object = std::dynamic_pointer_cast<T>(LookupHandle(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

/// A mutex and a condition variable whose timed waits run on CLOCK_MONOTONIC, so that changing the wall
/// clock never shortens or stretches a wait.
class Monitor {
 public:
  Monitor();
  ~Monitor();
  Monitor(const Monitor&) = delete;
  Monitor& operator=(const Monitor&) = delete;

  void Lock();
  void Unlock();
  void NotifyAll();

  /// An absolute CLOCK_MONOTONIC point `ms` from now; INFINITE gives none.
  class Deadline {
   public:
    explicit Deadline(DWORD ms);
    bool infinite() const { return m_infinite; }
    bool Passed() const;
    /// Milliseconds left, 0 once passed (INFINITE when there is no deadline).
    DWORD RemainingMs() const;
    const timespec& at() const { return m_at; }

   private:
    bool m_infinite;
    timespec m_at{};
  };

  /// Called with the monitor locked: waits until `ready()` holds or the deadline passes; returns the last
  /// value of `ready()`.
  template <class Pred>
  bool WaitUntil(const Deadline& deadline, Pred ready) {
    while (!ready()) {
      if (!WaitOnce(deadline)) return ready();
    }
    return true;
  }

 private:
  // One wait on the condition; false when the deadline has passed.
  bool WaitOnce(const Deadline& deadline);

  pthread_mutex_t m_mutex;
  pthread_cond_t m_cond;
};

/// Holds a Monitor locked for a scope.
class MonitorLock {
 public:
  explicit MonitorLock(Monitor& monitor) : m_monitor(monitor) { m_monitor.Lock(); }
  ~MonitorLock() { m_monitor.Unlock(); }
  MonitorLock(const MonitorLock&) = delete;
  MonitorLock& operator=(const MonitorLock&) = delete;

 private:
  Monitor& m_monitor;
};

}  // namespace platform
