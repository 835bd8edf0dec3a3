#pragma once
// A fresh folder below /tmp for each file test, removed afterwards together with the failures the test
// injected, and the test's own reads and writes of files in it (by host path, below the folder).

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/profile.h"

namespace platformtest {

class TempFolderTest : public ::testing::Test {
 protected:
  // `prefix` names the folder, so a folder left by a crashed test shows whose it was.
  explicit TempFolderTest(std::string prefix) : m_prefix(std::move(prefix)) {}
  void SetUp() override {
    std::string pattern = "/tmp/" + m_prefix + "-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
  }
  void TearDown() override {
    platform::ClearFailures();
    std::filesystem::remove_all(m_root);
  }
  void Write(const std::string& relative, const std::string& bytes) {
    const std::filesystem::path p = std::filesystem::path(m_root) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string Read(const std::string& relative) {
    std::ifstream in(std::filesystem::path(m_root) / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string m_root;

 private:
  std::string m_prefix;
};

}  // namespace platformtest
