#pragma once
// Kernel handles. Every object that a HANDLE stands for (an open file, a find handle, a file mapping, ...)
// derives from KernelObject, so one CloseHandle releases any of them, as on Windows.

#include "platform/win_types.h"

namespace platform {

class KernelObject {
 public:
  KernelObject() = default;
  KernelObject(const KernelObject&) = delete;
  KernelObject& operator=(const KernelObject&) = delete;
  virtual ~KernelObject() = default;
};

}  // namespace platform

/// Releases the object behind a handle. False (ERROR_INVALID_HANDLE) for null and INVALID_HANDLE_VALUE.
/// A handle must be closed exactly once, by one thread, and not used afterwards.
BOOL CloseHandle(HANDLE handle);
