#pragma once
// Kernel synchronisation: critical sections, events, mutexes (unnamed and named across processes), waits
// and closing handles.

#include "platform/win_types.h"

/// A recursive lock owned by one thread at a time. The engine keeps its own entry count on top and only
/// ever leaves a section that the calling thread entered.
struct CRITICAL_SECTION {
  void* impl;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

/// Makes the section usable; every initialised section is deleted once, when no thread holds it.
void InitializeCriticalSection(LPCRITICAL_SECTION section);
/// Blocks until the calling thread owns the section; a thread that owns it may enter again.
void EnterCriticalSection(LPCRITICAL_SECTION section);
/// TRUE when the calling thread now owns the section (entered once more); FALSE at once when another owns it.
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
/// Undoes one enter of the calling thread; the last one lets other threads in.
void LeaveCriticalSection(LPCRITICAL_SECTION section);
/// Frees what Initialize made; the section is unusable until initialised again.
void DeleteCriticalSection(LPCRITICAL_SECTION section);

/// Security descriptors do not exist here; the engine always passes null.
struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

/// ReleaseMutex from a thread that does not own the mutex.
constexpr DWORD ERROR_NOT_OWNER = 288;

/// An unnamed event, initially signalled or not. An auto-reset event lets exactly one wait through per
/// SetEvent; a manual-reset one stays signalled until ResetEvent. A name is refused (null handle,
/// ERROR_INVALID_PARAMETER): the engine only makes unnamed events.
HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);

/// A mutex owned by one thread at a time, recursively (each wait by the owner needs one ReleaseMutex).
/// A null or empty name gives an unnamed mutex, which is always newly created. A named mutex is shared
/// with every process of the same user that opens the same name: when the name already exists the
/// call returns a handle to it with GetLastError() == ERROR_ALREADY_EXISTS and `initialOwner` is
/// ignored; when it is new, GetLastError() == ERROR_SUCCESS and the caller owns it if `initialOwner`.
/// Null on failure (failure point "CreateMutexA" for named ones). The name is only a key: it never becomes a path. When the last handle of a process
/// closes or the process dies, whatever that process owned is released. With ENGINE_SHM_NAMESPACE set to a
/// word, the name lives in that word's set of names, as the shared-memory names do.
HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
/// FALSE with ERROR_NOT_OWNER when the calling thread does not own the mutex.
BOOL ReleaseMutex(HANDLE mutex);

/// Waits on an event (consuming an auto-reset signal), a mutex (taking ownership) or a thread (its end).
/// `ms` may be INFINITE. WAIT_OBJECT_0 when signalled, WAIT_TIMEOUT when the time ran out, WAIT_FAILED
/// for a null or closed handle. A mutex whose previous owner died is reported as WAIT_OBJECT_0.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);

/// Closes any handle the kernel calls gave out; FALSE for a handle that is not open. Closing a mutex
/// handle does not release the mutex while other handles of this process remain open; once the last one
/// closes, the mutex is free for other processes (on Windows an owner's exit does the same).
BOOL CloseHandle(HANDLE handle);
