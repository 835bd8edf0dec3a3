#pragma once
// Files and folders: the handle calls of the file layer, existence tests, delete and move. Paths are engine
// paths (Shift-JIS, '\' separators, any letter case) and go through TranslatePath. Sizes and positions are
// 32-bit as the engine uses them; larger files are not part of any data the engine reads.

#include <functional>
#include <string>

#include "platform/win_sync.h"
#include "platform/win_types.h"

// Access rights and share modes of CreateFileA. The engine opens for reading (GENERIC_READ, FILE_SHARE_READ)
// or for reading and writing without sharing. Linux has no mandatory share modes: the share argument is
// accepted and not enforced.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD FILE_SHARE_READ = 0x00000001u;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002u;

// Creation dispositions: OPEN_EXISTING for reads; CREATE_ALWAYS truncates, OPEN_ALWAYS keeps the contents.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

// Attributes and flags. FILE_FLAG_SEQUENTIAL_SCAN becomes a read-ahead hint.
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010u;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;
constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u;

// SetFilePointer origins and the failure values of SetFilePointer and GetFileSize.
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFFu;

// MoveFileExA: replace an existing target (otherwise a move onto an existing file fails, as MoveFileA does);
// write through: return only once the move is on the disk (the folders holding both names are synced).
constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001u;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008u;

// SetErrorMode: the engine asks for no system dialog on an empty drive. There are no such dialogs here.
constexpr UINT SEM_FAILCRITICALERRORS = 0x0001u;

// Further GetLastError codes of these calls.
constexpr DWORD ERROR_HANDLE_EOF = 38;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_DISK_FULL = 112;
constexpr DWORD ERROR_NEGATIVE_SEEK = 131;
constexpr DWORD ERROR_READ_FAULT = 30;
constexpr DWORD ERROR_WRITE_FAULT = 29;

struct SECURITY_ATTRIBUTES;  // never passed by the engine (always null)
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

struct FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
};

/// What FindFirstFileA reports: the attributes, the size, the name (cFileName, in Shift-JIS) and the time of
/// the last write (ftLastWriteTime, hundreds of nanoseconds since 1601, to the file system's precision).
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
};

/// Opens or creates a file; INVALID_HANDLE_VALUE on failure (GetLastError: ERROR_FILE_NOT_FOUND,
/// ERROR_PATH_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_FILE_EXISTS). Only a regular file opens: a folder, a
/// FIFO or a device gives ERROR_ACCESS_DENIED at once, never a wait in open. Release with CloseHandle.
/// Failure point "CreateFileA".
HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES security, DWORD disposition,
                   DWORD flagsAndAttributes, HANDLE templateFile);
/// Reads up to `toRead` bytes at the position; TRUE with *read = 0 at the end of the file. The overlapped
/// argument must be null. Failure point "ReadFile" (FALSE, nothing read, position unchanged).
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void* overlapped);
/// Writes `toWrite` bytes at the position (a short count only when the disk is full). Failure point
/// "WriteFile" (FALSE, nothing written).
BOOL WriteFile(HANDLE file, LPCVOID buffer, DWORD toWrite, LPDWORD written, void* overlapped);
/// Moves the position; with a null `high` the distance is a signed 32-bit value. Returns the low 32 bits of
/// the new position, INVALID_SET_FILE_POINTER on failure (a position before the start: ERROR_NEGATIVE_SEEK,
/// position unchanged). A position past the end is allowed.
DWORD SetFilePointer(HANDLE file, LONG distance, LPLONG high, DWORD origin);
/// Low 32 bits of the size (high bits into *high when given); INVALID_FILE_SIZE on failure.
DWORD GetFileSize(HANDLE file, LPDWORD high);
/// Pushes written data to the disk; the engine calls it before renaming a new file over an old one.
BOOL FlushFileBuffers(HANDLE file);

/// Existence of one file or folder (no wildcards: '*' and '?' are taken literally). A find handle on
/// success, released by FindClose; INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND otherwise.
HANDLE FindFirstFileA(LPCSTR path, WIN32_FIND_DATAA* data);
BOOL FindClose(HANDLE find);

/// Deletes a file (not a folder).
BOOL DeleteFileA(LPCSTR path);
/// Renames a file; fails with ERROR_ALREADY_EXISTS when the target exists.
BOOL MoveFileA(LPCSTR from, LPCSTR to);
/// As MoveFileA; with MOVEFILE_REPLACE_EXISTING an existing target is replaced in one atomic step.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);

/// Returns the previous mode; no effect here.
UINT SetErrorMode(UINT mode);
