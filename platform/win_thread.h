#pragma once
// Threads through the C run time's thread start, their priorities and suspend counts, thread ids, and the
// per-thread COM initialisation count.

#include "platform/win_types.h"

/// The thread body: its return value is the thread's exit code (the engine's bodies return 0).
using _beginthreadex_proc_type = unsigned (*)(void* argument);

/// Creation flag: the thread does not run its body until ResumeThread brings its suspend count to 0.
constexpr unsigned CREATE_SUSPENDED = 0x4;

/// Starts `start(argument)` on a new thread with a stack of `stackSize` bytes (0: the default). Returns
/// the thread's handle, or 0 on failure (then errno and the last error are set); `*threadId` receives the
/// id. The handle stays valid after the thread has ended, until CloseHandle; WaitForSingleObject on it
/// returns once the body has returned. `security` must be null.
uintptr_t _beginthreadex(void* security, unsigned stackSize, _beginthreadex_proc_type start, void* argument,
                         unsigned initFlag, unsigned* threadId);

/// Logical priorities. GetThreadPriority reports exactly what SetThreadPriority stored; passing it on to
/// the scheduler is best effort (raising a priority usually needs privileges the game does not have).
constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

/// FALSE for an invalid handle or a value not in the list above.
BOOL SetThreadPriority(HANDLE thread, int priority);
/// THREAD_PRIORITY_ERROR_RETURN for an invalid handle.
int GetThreadPriority(HANDLE thread);

/// Suspend counts: both return the previous count, (DWORD)-1 for an invalid handle. Only a thread that
/// has not begun its body yet (CREATE_SUSPENDED) is held back by its count; a running thread is never
/// stopped in the middle of its work, and no engine code asks for that.
DWORD SuspendThread(HANDLE thread);
DWORD ResumeThread(HANDLE thread);

/// The calling thread's id: the same value for the thread's whole life, never 0 and never 0xFFFFFFFF.
DWORD GetCurrentThreadId();

/// COM on the calling thread. Counted per thread: S_OK for the first successful call on a thread,
/// S_FALSE for each further one; every success needs one CoUninitialize. Nothing else happens here.
HRESULT CoInitialize(LPVOID reserved);
void CoUninitialize();

namespace platform {
/// Test seam: the calling thread's COM initialisation count. Stays here: CoUninitialize (win_com.cpp) reads it.
int GetComInitCountForTesting();
}  // namespace platform
