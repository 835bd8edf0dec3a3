#pragma once
// The process: its program file, its command line, the current directory, folder creation and the
// C run-time's local time. Paths given to and returned by these calls are engine paths: Shift-JIS text
// with '\' separators ('/' is accepted too). There are no drive letters here: a path that begins with a
// separator is absolute, and the root is "\".

#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

struct SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

/// The full path of the running program (module null) as an engine path. Returns the characters copied
/// without the terminator; when the buffer is too small the text is cut, still terminated, `size` is
/// returned and the last error is ERROR_INSUFFICIENT_BUFFER. 0 on failure.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

/// The command line, rebuilt once from the process arguments: the program path, every argument that
/// holds a blank and every empty argument are double-quoted, all joined by single blanks, in Shift-JIS.
/// The text lives as long as the process.
LPSTR GetCommandLineA();

/// `name` made absolute against the current directory, with "." and ".." resolved and separators as '\'.
/// Returns the length without terminator; when `size` is too small, the size needed including the
/// terminator and nothing is written. `filePart` (may be null) receives the last component, or null when
/// the result ends with a separator. 0 on failure.
DWORD GetFullPathNameA(LPCSTR name, DWORD size, LPSTR buffer, LPSTR* filePart);

/// FALSE and the last error set when the folder cannot be entered.
BOOL SetCurrentDirectoryA(LPCSTR path);
/// The current directory as an engine path; the same size rules as GetFullPathNameA.
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);

/// Creates one folder (its parent must exist). An existing folder or file of that name gives FALSE
/// with ERROR_ALREADY_EXISTS, which the engine treats as success; a missing parent ERROR_PATH_NOT_FOUND.
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES attributes);

/// The calling process's id, the same for every thread of it.
DWORD GetCurrentProcessId();

/// Access right asked for by OpenProcess: waiting on the process's end.
constexpr DWORD SYNCHRONIZE = 0x00100000;
/// A handle to the running process `processId`, which WaitForSingleObject reports signalled once that
/// process has ended (a process that has exited but whose parent has not yet collected it has ended).
/// Only SYNCHRONIZE access is given; `inheritHandle` must be FALSE (nothing here starts processes that
/// could inherit it). Null with ERROR_INVALID_PARAMETER when no such process runs, ERROR_ACCESS_DENIED when
/// other access is asked for. Release with CloseHandle.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);

/// Seconds since 1970 (UTC); also stored through `out` when it is not null.
int64_t _time64(int64_t* out);
struct tm;
/// Local broken-down time of `t`, in a buffer of the calling thread (valid until its next call); null
/// when the time cannot be converted.
struct tm* _localtime64(const int64_t* t);

namespace platform {

/// An engine path as a Linux file name: Shift-JIS to UTF-8, then every '\' to '/'. A trail byte 0x5C of a
/// double-byte character is part of that character, never a separator.
std::string EnginePathToHost(std::string_view enginePath);
/// A Linux file name as an engine path: UTF-8 to Shift-JIS ('?' for characters without a Shift-JIS form),
/// then every '/' to '\'.
std::string HostPathToEngine(std::string_view hostPath);
/// The command line GetCommandLineA gives for these (UTF-8) arguments, the first being the program.
std::string JoinCommandLine(const std::vector<std::string>& arguments);
/// When the running process `processId` started, in clock ticks after the machine started, as the system
/// keeps it for every process: with the id it names that process, and no later one given the same id. 0 when
/// no such process runs, or when the system cannot say (no /proc).
uint64_t ProcessStartTime(DWORD processId);

}  // namespace platform
