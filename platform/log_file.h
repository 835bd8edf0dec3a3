#pragma once
// The few file calls behind the run log: appending one line at a time and reading the log back for its
// rotation. Paths are engine paths (Shift-JIS, '\' separators) naming files in a folder the engine creates
// itself, so names are taken exactly (no case matching) after Shift-JIS to UTF-8 and '\' to '/'. The bytes are written as given: the caller decides their encoding.
//
// Only a regular file (or a link to one) is a log: whatever else stands under the name (a FIFO, a device, a
// folder) is neither waited on, read nor written, and every open is made without blocking.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// Appends `bytes`, creating the file when it does not exist. One open, write and close: the bytes are in
/// the file when it returns. False (nothing or part written) when the file cannot be opened or written, or
/// when the name is not a regular file.
bool AppendToTextFile(std::string_view enginePath, std::string_view bytes);

/// Keeps a descriptor of the log `enginePath` open for the rest of the process (in place of the one kept
/// before, under the same number), for the lines AppendToKeptLog writes. The file is created when it does not
/// exist. False, with the one kept before left as it was, when it cannot be opened or is not a regular file.
bool KeepLogForLastLines(std::string_view enginePath);

/// Appends `line` and a CR LF to the kept log with one write, taking no lock and allocating nothing: for a
/// line that must reach the log from a thread that may not wait for the log's writer (which may be held for
/// good), or from a signal handler. Nothing when no log is kept.
void AppendToKeptLog(const char* line);

/// What a read of a text file found.
enum class TextFileRead { kRead, kMissing, kNotAFile, kFailed };

/// The file's last `maxBytes` bytes (the whole file when it is no larger) into `bytes`, and the file's whole
/// size into `*size`. kNotAFile, with nothing read, when the name is not a regular file.
TextFileRead ReadTextFileTail(std::string_view enginePath, uint64_t maxBytes, std::string& bytes, uint64_t* size);

// Replacing the log whole goes through ReplaceFileDurably (platform/durable_file.h).

}  // namespace platform
