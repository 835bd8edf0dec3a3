#pragma once
// The one way a test waits for another thread it cannot hold with a latch: poll a condition on the real
// clock (never the virtual one a test may have installed) until it holds. The bound only turns a hang into
// a failure; nothing is measured, so a slow machine passes as a fast one does.

#include <cstdint>
#include <thread>  // also the clocks: the whole <chrono> holds a literal Shift-JIS sources cannot take

namespace platform::testing {

/// True as soon as `condition()` holds; false when it still does not after `timeoutMs`.
template <class Condition>
bool WaitFor(Condition&& condition, uint32_t timeoutMs = 20000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace platform::testing
