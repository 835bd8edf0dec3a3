#pragma once
// Splitting the process command line into arguments the way the engine always has: only the blank (0x20)
// separates, a double-quoted argument may hold blanks, and two blanks in a row give an empty argument.

#include <string>
#include <vector>

namespace VuskGameSDK4th::Base::AppFrame {

/// Arguments of `commandLine` (the text of GetCommandLineA, program path first); none for null or "".
/// An argument opening with '"' ends at a '"' followed by a blank or the end of the text; a '"' followed by
/// anything else stays in the argument together with the character after it. A quote never closed gives
/// an argument that runs to the end and keeps its opening quote.
std::vector<std::string> SplitCommandLine(const char* commandLine);

}  // namespace VuskGameSDK4th::Base::AppFrame
