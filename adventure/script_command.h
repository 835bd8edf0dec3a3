#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace VuskGameSDK4th::GameLibrary {

/// One command of a compiled adventure script.
struct SCRIPT_COMMAND {
  int32_t m_Code = 0;
  std::array<int32_t, 32> m_Arg{};
  std::array<std::string, 32> m_Str;
  /// The command that follows; 0 when none, or when no command of the file has that id.
  uint32_t m_NextId = 0;
  /// Further targets, resolved like the next id (only branch 0 is used).
  std::array<uint32_t, 16> m_BranchId{};
  /// Kept as read, never interpreted.
  std::array<uint32_t, 2> m_Extra{};
  std::string m_Text;
  uint32_t m_Id = 0;
};

}  // namespace VuskGameSDK4th::GameLibrary
