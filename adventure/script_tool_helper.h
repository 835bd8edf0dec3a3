#pragma once
// The game's one access point to an outside script tool. The tool starts the game with
// "SCRIPT_TOOL_EXECUTE" as the first argument (optionally followed by script names); only then is the
// shared block created or opened and the game attached. Without the tool nothing is created, and every
// operation but construction and destruction does nothing.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "adventure/script_tool_interface.h"

namespace VuskGameSDK4th::GameLibrary {

class CScriptToolHelper {
 public:
  static constexpr const char* kExecuteArgument = "SCRIPT_TOOL_EXECUTE";

  /// The process-wide link, made on first use.
  static CScriptToolHelper& GetInstance();
  /// Test seam: the block name the process-wide link will use instead of the tool's, so that test runs
  /// side by side never share one. Only before the first GetInstance. A member: the name is the class's own.
  static void SetProcessMappingNameForTesting(const std::string& name);

  /// A link over the block of that name (the process-wide one uses the tool's name).
  explicit CScriptToolHelper(std::string mappingName = CScriptToolInterface::kMappingName);
  /// When attached: marks the game ended, then the block is closed.
  virtual ~CScriptToolHelper();
  CScriptToolHelper(const CScriptToolHelper&) = delete;
  CScriptToolHelper& operator=(const CScriptToolHelper&) = delete;

  /// Attaches when the command line's first argument asks for the tool; called once at start-up.
  void Initialize();
  /// The same with the arguments given (argument 0 is the program).
  void Initialize(const std::vector<std::string>& arguments);

  bool IsAttached() const { return m_bAttached; }
  /// The command line holds at least one script name after "SCRIPT_TOOL_EXECUTE".
  bool HasScriptList() const;
  /// Script name i (command-line argument i + 2); "" when there is none.
  std::string GetScriptArg(int i) const;
  /// 0 without a script list; otherwise the consecutive non-empty script names.
  int GetScriptArgCount() const;

  /// When attached: the script the game starts playing.
  void NotifyScript(const std::string& name);
  /// When attached: the command the game runs.
  void NotifyCommand(uint32_t id);
  /// When attached: the script the tool asks for; otherwise "". A name that is a game's own note of the
  /// script it plays (another game in tool mode, or an earlier one) is no request: "" and a log line.
  std::string GetRequestedScript();

 private:
  std::string m_MappingName;
  std::vector<std::string> m_Arguments;
  std::unique_ptr<CScriptToolInterfaceClient> m_Client;
  bool m_bAttached = false;
  /// This game's token in the marks of its notes.
  uint32_t m_NoteOwner = 0;
};

}  // namespace VuskGameSDK4th::GameLibrary
