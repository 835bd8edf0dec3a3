#pragma once
// Named shared memory backed by the page file, shared with another process of the same user. Names are
// per-user here (another user cannot open or squat them) and the memory is readable and writable by its
// owner only. The object lives while a process keeps a handle; the process that created it removes the
// name when it closes its handle, and views already mapped stay valid.

#include <cstddef>
#include <cstdint>

#include "platform/win_sync.h"
#include "platform/win_file.h"
#include "platform/win_types.h"

using SIZE_T = size_t;

// The protection the engine asks for (read and write, committed at once) and the view access it maps with.
constexpr DWORD PAGE_READWRITE = 0x04u;
constexpr DWORD SEC_COMMIT = 0x08000000u;
constexpr DWORD FILE_MAP_WRITE = 0x0002u;
constexpr DWORD FILE_MAP_READ = 0x0004u;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001Fu;

/// Only page-file mappings are supported (file = INVALID_HANDLE_VALUE). Returns a handle both for a new
/// object and for an existing one of that name; GetLastError then says ERROR_ALREADY_EXISTS (or
/// ERROR_SUCCESS for a new one). Null on failure: a size of 0 for a new object, an object of that name that
/// is not private to this user (ERROR_ACCESS_DENIED). A null or empty name gives private memory.
/// Failure point "CreateFileMappingA". With ENGINE_SHM_NAMESPACE set to a word, every name of the process
/// lives in a set of names of that word (for test runs side by side that must not share a block).
HANDLE CreateFileMappingA(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name);
/// Maps `bytes` (0: the whole object) from the given offset; null on failure. Any thread may use the view.
LPVOID MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
/// Unmaps a view returned by MapViewOfFile; FALSE for any other address.
BOOL UnmapViewOfFile(LPCVOID view);

namespace platform {

/// Claims on a mapping's object, numbered by the caller: a handle holds a claim from HoldMappingClaim until
/// it is closed or its process ends, however it ends. Every process that has the object open sees them, in
/// whatever process-id namespace it runs, so a claim says "its holder is alive" where process ids cannot.
/// A claim locks none of the object's bytes. False when another handle holds the claim already (last error
/// ERROR_ALREADY_EXISTS), for a handle that is no mapping (ERROR_INVALID_HANDLE), or when the system takes no
/// such claim at all (a kernel without open file description locks, a sandbox that refuses them): last error
/// ERROR_NOT_ENOUGH_MEMORY, and errno says why.
bool HoldMappingClaim(HANDLE mapping, uint32_t claim);
/// A handle other than `mapping` holds claim `claim` on its object, in this process or another.
bool IsMappingClaimHeld(HANDLE mapping, uint32_t claim);

}  // namespace platform
