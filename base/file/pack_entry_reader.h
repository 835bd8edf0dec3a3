#pragma once
// Reading one compressed entry out of an open pack: the part both pack readers share.

#include <cstdint>

#include "base/file/file_win32.h"
#include "base/file/zip.h"

namespace VuskGameSDK4th::Base::File {

enum class PackEntryRead { Ok, BadLocation, NoMemory, Unreadable };

/// Checks that the entry lies inside the pack (64-bit arithmetic: a forged size cannot wrap the buffer),
/// reads it and inflates it into `zip`.
PackEntryRead ReadPackEntry(CFileWin32& pack, uint32_t offset, uint32_t size, CZip& zip);

}  // namespace VuskGameSDK4th::Base::File
