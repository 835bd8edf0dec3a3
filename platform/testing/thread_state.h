#pragma once
// What a test can see of another of its own threads that it cannot hold with a latch: whether the thread
// sleeps (in a lock's wait, say), read from the kernel's account of it.

#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <string>

namespace platform::testing {

/// The state letter of one of this process's threads ('S': asleep, as a thread waiting for a lock is); '?'
/// when there is no such thread.
inline char ThreadState(pid_t tid) {
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name in parentheses may hold anything, a ')' too: the state follows the last one.
  const size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() ? text[close + 2] : '?';
}

}  // namespace platform::testing
