#pragma once
// Loads a compiled adventure script ("VURERAZ_ADVSCRIPT2": a flat list of command records linked by ids),
// keeps the current position in it and runs its commands through the command objects of a translator
// factory.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "adventure/script_command.h"
#include "adventure/script_translator.h"

namespace VuskGameSDK4th::GameLibrary {

class CScriptCommandControl {
 public:
  /// Every script starts at this id; its record is passed over without running.
  static constexpr uint32_t kStartId = 1;
  /// The most commands one Execute runs. A script whose commands go on at once (status 2 or 4) around a
  /// loop would otherwise hold the game's thread for good; past this many the call returns and the run
  /// goes on from the same place in the next frame.
  static constexpr int kMaxCommandsPerExecute = 4096;
  /// The largest script file Load reads.
  static constexpr uint32_t kMaxFileSize = 256u * 1024 * 1024;

  explicit CScriptCommandControl(IScriptTranslatorFactory* factory);
  virtual ~CScriptCommandControl();
  CScriptCommandControl(const CScriptCommandControl&) = delete;
  CScriptCommandControl& operator=(const CScriptCommandControl&) = delete;

  /// Replaces every command by those of the file (loose or packed) and moves to id 1. False, with the
  /// control empty, when the file is missing, not a compiled script, or shorter than its counts say.
  bool Load(const std::string& scriptName);
  /// The same from the bytes of a compiled script.
  bool LoadFromMemory(const std::string& scriptName, const uint8_t* data, size_t size);
  /// Runs commands from the position; false when nothing could run (no factory, no commands, or the
  /// position already at the end). `outId` gets the id of the position after each command. A script that
  /// reaches the bound run after run without a wait is named in the log once, with the ids it went round.
  bool Execute(int& outId);

  /// Moves to the first command with the id (to the end when there is none); the command there, or null.
  SCRIPT_COMMAND* SetPosition(uint32_t id);
  /// The id at the position (0 at the end).
  uint32_t GetCurrentId();
  SCRIPT_COMMAND* GetCurrentCommand();
  /// The first command in file order with the id; null for 0 or an unknown id.
  SCRIPT_COMMAND* FindCommand(uint32_t id);
  const SCRIPT_COMMAND* FindCommand(uint32_t id) const;
  /// The next id of the command FindCommand gives, 0 when there is none.
  uint32_t GetNextId(uint32_t id) const;
  SCRIPT_COMMAND* GetCommandAt(int index);
  int GetCommandCount() const { return static_cast<int>(m_Commands.size()); }
  /// Appends a copy; one without an id gets a new one. Returns the copy's id.
  uint32_t AddCommand(const SCRIPT_COMMAND& command);
  std::string GetScriptName() const { return m_ScriptName; }
  bool IsEnd() const { return m_Position >= m_Commands.size(); }

  /// Exchanges the commands, the position and the name with another control; each keeps its factory.
  void SwapScript(CScriptCommandControl& other) noexcept;

  /// Deletes every command; the position goes to the end.
  void Clear();
  /// Clear, and forgets the name.
  void ClearAll();

 private:
  // An id not used by any command: one above the largest (at least 3), or, when that would reach the
  // reserved end id or wrap, the lowest free id from 3.
  uint32_t _MakeNewId() const;
  void _Index(size_t index);
  // The commands of one Execute; true when it stopped at the bound. `trace` notes the ids that run.
  bool _Run(int& outId, bool trace);

  // The most ids the line about a script going round without a wait names.
  static constexpr size_t kMaxNamedBoundIds = 16;

  IScriptTranslatorFactory* m_pFactory;
  std::vector<std::unique_ptr<SCRIPT_COMMAND>> m_Commands;
  size_t m_Position = 0;
  std::string m_ScriptName;
  // Id -> index of the first command with it, so lookups by id keep the first-in-file-order rule without
  // a walk over the whole list at every step.
  std::unordered_map<uint32_t, size_t> m_FirstIndex;
  uint32_t m_MaxId = 0;
  // Executes in a row that stopped at the bound; whether that has been said; the ids of the last such run.
  int m_BoundRuns = 0;
  bool m_bBoundTold = false;
  std::vector<uint32_t> m_BoundIds;
  bool m_bMoreBoundIds = false;
};

}  // namespace VuskGameSDK4th::GameLibrary
