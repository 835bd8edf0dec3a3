#pragma once
// Test support: what the process holds, for tests that a memory bound holds the process and that what a
// stopped script held is given back.

#include <cstdint>
#include <fstream>

#include <malloc.h>
#include <unistd.h>

namespace squirreltest {

/// What the C heap has handed out and not had back, or -1 where that cannot be read (a sanitizer's allocator
/// serves the process then, and keeps what is freed for a while on purpose).
inline int64_t HeapInUse() {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  const struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks + m.hblkhd);
#else
  return -1;
#endif
}

/// The process's resident bytes, or -1 as above.
inline int64_t ResidentBytes() {
  if (HeapInUse() < 0) return -1;
  std::ifstream statm("/proc/self/statm");
  int64_t size = 0, resident = 0;
  if (!(statm >> size >> resident)) return -1;
  return resident * static_cast<int64_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace squirreltest
