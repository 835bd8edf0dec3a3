#pragma once
// Which commands of each adventure script have been run, kept as ranges of command ids, and whether the
// script was played to its end. Skipping "read text only" asks it; it is saved in "\save\read.sav".

#include <cstdint>
#include <string>
#include <vector>

#include "base/file/archive.h"

namespace VuskGameSDK4th::GameLibrary {

class CScriptReadChecker {
 public:
  /// Recorded when a script was played to its end; never the id of a command.
  static constexpr uint32_t kEndId = 0xFFFFFFFEu;

  struct Range {
    uint32_t m_First;
    uint32_t m_Last;
  };
  struct Script {
    std::string m_Name;
    std::vector<Range> m_Ranges;  // in no particular order
  };

  CScriptReadChecker() = default;
  virtual ~CScriptReadChecker() = default;

  /// Records (read = true) or forgets (read = false) one id of a script; names compare exactly.
  void SetRead(const std::string& script, uint32_t id, bool read);
  bool IsRead(const std::string& script, uint32_t id) const;
  void SetEndRead(const std::string& script, bool read) { SetRead(script, kEndId, read); }
  bool IsEndRead(const std::string& script) const { return IsRead(script, kEndId); }

  /// Writes the record to an archive file (replacing the old file only once the new one is complete).
  bool Save(const char* path) const;
  /// Empties the record, then reads it from an archive file; false (and empty) when the file is missing or
  /// damaged.
  bool Load(const char* path);
  /// The same from an archive already loaded (read from its position).
  bool Load(Base::File::IArchive& archive);

  void Clear() { m_Scripts.clear(); }
  /// The entries in the order their scripts were first recorded.
  const std::vector<Script>& GetScripts() const { return m_Scripts; }

 private:
  Script* _Find(const std::string& name);
  const Script* _Find(const std::string& name) const;

  std::vector<Script> m_Scripts;
};

}  // namespace VuskGameSDK4th::GameLibrary
