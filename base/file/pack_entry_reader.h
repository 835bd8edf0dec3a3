#pragma once
// Reading one compressed entry out of an open pack: the part both pack readers share.

#include <cstdint>

#include "base/file/file_win32.h"
#include "base/file/pack_format.h"
#include "base/file/zip.h"

namespace VuskGameSDK4th::Base::File {

/// Checks that the entry lies inside the pack (64-bit arithmetic: a forged size cannot wrap the buffer),
/// reads it and inflates it into `zip`. A failure is logged as "<owner>::_Load() <reason>" with the
/// requested path; false then.
bool ReadPackEntry(CFileWin32& pack, const PackEntryLocation& entry, CZip& zip, const char* owner,
                   const char* fullPath);

}  // namespace VuskGameSDK4th::Base::File
