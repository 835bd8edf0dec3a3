#pragma once
// The few file calls behind the run log: appending one line at a time and reading the log back for its
// rotation. Paths are engine paths (Shift-JIS, '\' separators) naming files in a folder the engine creates
// itself, so names are taken exactly (no case matching) after Shift-JIS to UTF-8 and '\' to '/'. The bytes are written as given: the caller decides their encoding.

#include <string>
#include <string_view>

namespace platform {

/// Appends `bytes`, creating the file when it does not exist. One open, write and close: the bytes are in
/// the file when it returns. False (nothing or part written) when the file cannot be opened or written.
bool AppendToTextFile(std::string_view enginePath, std::string_view bytes);

/// The whole file; false when it does not exist or cannot be read.
bool ReadTextFile(std::string_view enginePath, std::string& bytes);

// Replacing the log whole goes through ReplaceFileDurably (platform/durable_file.h).

}  // namespace platform
