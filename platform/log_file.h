#pragma once
// The few file calls behind the run log: appending one line at a time, reading the log back for its
// rotation, and replacing it durably. Paths are engine paths (Shift-JIS, '\' separators) naming files in a
// folder the engine creates itself, so names are taken exactly (no case matching) after Shift-JIS to
// UTF-8 and '\' to '/'. The bytes are written as given: the caller decides their encoding.

#include <string>
#include <string_view>

namespace platform {

/// Appends `bytes`, creating the file when it does not exist. One open, write and close: the bytes are in
/// the file when it returns. False (nothing or part written) when the file cannot be opened or written.
bool AppendToTextFile(std::string_view enginePath, std::string_view bytes);

/// The whole file; false when it does not exist or cannot be read.
bool ReadTextFile(std::string_view enginePath, std::string& bytes);

/// Creates or truncates the file, writes every byte and flushes it to the disk. On any failure the partial
/// file is removed and the result is false. Failure point "WriteTextFileDurably".
bool WriteTextFileDurably(std::string_view enginePath, std::string_view bytes);

/// Renames `from` to `to`, replacing `to` in one atomic step (a reader sees the old or the new file).
bool ReplaceTextFile(std::string_view fromEnginePath, std::string_view toEnginePath);

/// Removes a file; true when it is gone (also when it never existed).
bool RemoveTextFile(std::string_view enginePath);

}  // namespace platform
