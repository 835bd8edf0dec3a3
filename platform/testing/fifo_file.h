#pragma once
// Test support: files that are not regular files, for the tests that a data name never opens one.

#include <string>

namespace platform::testing {

/// Makes a FIFO (named pipe) at the Linux path; false when it cannot be made. Opening it for reading
/// would wait for a writer for good.
bool MakeFifo(const std::string& linuxPath);

}  // namespace platform::testing
