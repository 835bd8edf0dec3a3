#pragma once
// The game's side of the link with an outside script-authoring tool: a 544-byte named shared block, used
// only under its named mutex, in which the game writes which script and command it plays and the tool
// writes which script it wants played.
//
// Block layout (little-endian):
//   1        game present (1 while the game is attached)
//   4..263   script name, Shift-JIS, zero-terminated (at most 259 bytes of text); behind the terminator of
//            a name the game wrote as its own note, a note mark (see below)
//   264..267 id of the command being run
//   268      attached
//   269, 542 game ended (both set at exit)
// Every other byte belongs to the tool.
//
// The game and the tool share the name field: the game notes there the script it plays, the tool writes
// there the script it asks for. So that no game takes another game's note for a request, a game's note
// carries a mark in the unused part of the field, right behind the terminator: "SN", the writing game's
// token (LE32) and a check of the name (LE32). A tool that writes a name and its terminator leaves bytes
// behind it that no longer check against the new name, so its request reads as a request. The mark counts
// only while the game that wrote it holds its link: the game holds a claim numbered by its token on the
// block's memory (a lock the system drops with the game however it ends), which every process that opens
// the block sees, whatever the process ids say (in a process-id namespace of its own every game is process
// 1); the mark of a game that has ended no longer counts. A name too long for the mark (more than 249
// bytes) carries none.
//
// Where the system takes no claim on the block (a file system or sandbox that refuses open file description
// locks on the block's file, while the block's mutex, whose lock file lies elsewhere, still works), no game
// can vouch for its notes: a game writes its notes without a mark, and every game on the block, the writer
// included, reads every name in the field as the tool's request, as if no game noted anything there. The
// game still plays and notes what it plays; it says once in its run log that the claim was refused, with the
// system's reason. (Where no such lock can be had at all, a kernel older than them, the block's mutex cannot
// be had either: the game does not attach to the block, and says so in its log.)

#include <cstdint>
#include <string>

#include "base/file/file_mapping.h"

namespace VuskGameSDK4th::GameLibrary {

class CScriptToolInterface {
 public:
  static constexpr const char* kMappingName = "ScriptToolInterfaceShareMapping";
  static constexpr uint32_t kBlockSize = 544;
  static constexpr uint32_t kNameOffset = 4;
  static constexpr uint32_t kNameField = 260;  // the text and its terminator

  CScriptToolInterface() = default;
  virtual ~CScriptToolInterface() = default;
  CScriptToolInterface(const CScriptToolInterface&) = delete;
  CScriptToolInterface& operator=(const CScriptToolInterface&) = delete;

 protected:
  Base::File::CFileMapping m_Mapping;
};

class CScriptToolInterfaceClient : public CScriptToolInterface {
 public:
  /// Creates or opens the block (private to this user) and marks the game present.
  explicit CScriptToolInterfaceClient(const std::string& name = kMappingName);
  /// Clears the presence mark and closes the block.
  ~CScriptToolInterfaceClient() override;

  /// Maps the block under its mutex; false when it cannot be had.
  bool Lock();
  void Unlock();

  // While locked (each does nothing, or reads "", without the block):
  /// At most 259 bytes of the name are kept (never half of a double-byte character), then the terminator,
  /// so a long name cannot reach the fields behind it.
  void WriteScriptName(const std::string& name);
  /// The text at the name field, ending at its terminator or after 259 bytes whatever the block holds.
  std::string ReadScriptName() const;
  /// Marks the name in the field as the note of the game holding `owner`, whose claim this client holds from
  /// then on, until it is destroyed. No mark when the name leaves it no room or the claim cannot be had (a
  /// claim the system refuses, rather than one another client holds, is logged the first time).
  void WriteNoteMark(uint32_t owner);
  /// The name in the field is a game's note (it carries a mark that checks against it, and the claim of the
  /// token it names is held, by this client or another), not a request.
  bool IsNote() const;
  /// Removes the mark when the name in the field is the note of `owner`: a game leaving the link no longer
  /// claims the name, so a tool may ask for that script again by writing the same name.
  void ClearNoteMark(uint32_t owner);
  void WriteCommandId(uint32_t id);
  void WriteAttached(bool flag);
  void WriteEnded(bool flag);
  void WriteEnded2(bool flag);

 private:
  void _WriteFlag(uint32_t offset, bool flag);

  uint8_t* m_pView = nullptr;
  /// The token whose claim this client holds for its notes, once it has one.
  bool m_bNoteClaimed = false;
  uint32_t m_NoteOwner = 0;
};

}  // namespace VuskGameSDK4th::GameLibrary
