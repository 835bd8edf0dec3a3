#pragma once
// Collects the debug lines written while it lives, for tests that assert on the engine's log output.

#include <mutex>
#include <string>
#include <vector>

#include "base/auxiliary/debug_print.h"

namespace enginetest {

class LogCapture {
 public:
  LogCapture() {
    VuskGameSDK4th::Base::Auxiliary::SetDebugOutputObserver([this](const char* text) {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_lines.emplace_back(text);
    });
  }
  ~LogCapture() { VuskGameSDK4th::Base::Auxiliary::SetDebugOutputObserver({}); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lines;
  }
  size_t Count(const std::string& text) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    size_t n = 0;
    for (const auto& line : m_lines) n += line == text ? 1 : 0;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lines.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::vector<std::string> m_lines;
};

}  // namespace enginetest
