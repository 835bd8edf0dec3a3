#include "platform/testing/fifo_file.h"

#include <sys/stat.h>

namespace platform::testing {

bool MakeFifo(const std::string& linuxPath) { return mkfifo(linuxPath.c_str(), 0600) == 0; }

}  // namespace platform::testing
