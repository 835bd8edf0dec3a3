#include "adventure/script_tool_interface.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/little_endian.h"
#include "base/auxiliary/string_functions.h"
#include "platform/win_sync.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

constexpr uint32_t kPresentOffset = 1;
constexpr uint32_t kCommandIdOffset = 264;
constexpr uint32_t kAttachedOffset = 268;
constexpr uint32_t kEndedOffset = 269;
constexpr uint32_t kEnded2Offset = 542;
constexpr uint8_t kNoteTag[2] = {'S', 'N'};
// The tag, the owner token, the check.
constexpr uint32_t kNoteMarkSize = 10;

// FNV-1a of the name's bytes and its length.
uint32_t NoteCheck(const char* text, size_t length) {
  uint32_t hash = 0x811C9DC5u;
  for (size_t i = 0; i < length; ++i) {
    hash ^= static_cast<uint8_t>(text[i]);
    hash *= 0x01000193u;
  }
  return hash ^ static_cast<uint32_t>(length);
}

}  // namespace

CScriptToolInterfaceClient::CScriptToolInterfaceClient(const std::string& name) {
  if (!m_Mapping.Create(name.c_str(), kBlockSize)) return;
  if (Lock()) {
    _WriteFlag(kPresentOffset, true);
    Unlock();
  }
}

CScriptToolInterfaceClient::~CScriptToolInterfaceClient() {
  if (Lock()) {
    _WriteFlag(kPresentOffset, false);
    Unlock();
  }
  m_Mapping.Close();
}

bool CScriptToolInterfaceClient::Lock() {
  Unlock();
  m_pView = static_cast<uint8_t*>(m_Mapping.Map());
  return m_pView != nullptr;
}

void CScriptToolInterfaceClient::Unlock() {
  if (m_pView != nullptr) m_Mapping.Unmap();
  m_pView = nullptr;
}

void CScriptToolInterfaceClient::_WriteFlag(uint32_t offset, bool flag) {
  if (m_pView != nullptr) m_pView[offset] = flag ? 1 : 0;
}

void CScriptToolInterfaceClient::WriteScriptName(const std::string& name) {
  if (m_pView == nullptr) return;
  size_t length = 0;
  while (length < name.size() && name[length] != '\0') {
    const size_t step = Base::Auxiliary::IsSJISLeadByte(static_cast<unsigned char>(name[length])) ? 2 : 1;
    if (length + step > kNameField - 1 || length + step > name.size()) break;
    length += step;
  }
  std::memcpy(m_pView + kNameOffset, name.data(), length);
  m_pView[kNameOffset + length] = 0;
}

std::string CScriptToolInterfaceClient::ReadScriptName() const {
  if (m_pView == nullptr) return std::string();
  const char* field = reinterpret_cast<const char*>(m_pView + kNameOffset);
  size_t length = 0;
  while (length < kNameField - 1 && field[length] != '\0') ++length;
  return std::string(field, length);
}

namespace {

// Where the mark of the field's name would be; null when the name leaves it no room.
uint8_t* NoteMarkOf(uint8_t* view, size_t* length) {
  const char* field = reinterpret_cast<const char*>(view + CScriptToolInterface::kNameOffset);
  size_t n = 0;
  while (n < CScriptToolInterface::kNameField - 1 && field[n] != '\0') ++n;
  *length = n;
  if (n + 1 + kNoteMarkSize > CScriptToolInterface::kNameField) return nullptr;
  return view + CScriptToolInterface::kNameOffset + n + 1;
}

// The system refused a claim (not another holder's): said once in the run, as it holds for every later note.
void ReportClaimRefused(int why) {
  static std::atomic<bool> reported{false};
  if (reported.exchange(true)) return;
  Base::Auxiliary::DebugPrint(
      "The script tool's block: the system takes no claim on it (%s), so this game's notes of the script it "
      "plays carry no mark, and every game on the block, this one too, takes them for the tool's requests\n",
      std::strerror(why));
}

}  // namespace

void CScriptToolInterfaceClient::WriteNoteMark(uint32_t owner) {
  if (m_pView == nullptr) return;
  size_t length = 0;
  uint8_t* mark = NoteMarkOf(m_pView, &length);
  if (mark == nullptr) return;
  if (!m_bNoteClaimed || m_NoteOwner != owner) {
    m_bNoteClaimed = m_Mapping.HoldClaim(owner);
    const int why = errno;
    if (!m_bNoteClaimed && GetLastError() != ERROR_ALREADY_EXISTS) ReportClaimRefused(why);
    m_NoteOwner = owner;
  }
  if (!m_bNoteClaimed) {
    // A mark nobody holds would count for nothing; what stood behind the name before goes with it, so that
    // no older mark that happens to check against the name speaks for this one.
    std::memset(mark, 0, kNoteMarkSize);
    return;
  }
  mark[0] = kNoteTag[0];
  mark[1] = kNoteTag[1];
  Base::Auxiliary::WriteLE32(mark + 2, owner);
  Base::Auxiliary::WriteLE32(mark + 6, NoteCheck(reinterpret_cast<const char*>(m_pView + kNameOffset), length));
}

bool CScriptToolInterfaceClient::IsNote() const {
  if (m_pView == nullptr) return false;
  size_t length = 0;
  const uint8_t* mark = NoteMarkOf(m_pView, &length);
  if (mark == nullptr || mark[0] != kNoteTag[0] || mark[1] != kNoteTag[1] ||
      Base::Auxiliary::ReadLE32(mark + 6) != NoteCheck(reinterpret_cast<const char*>(m_pView + kNameOffset), length))
    return false;
  // A game killed before it could clear its mark leaves it behind: the mark speaks for its writer only while
  // that game holds its claim on the block. Process ids cannot say it: they come round again, and in a
  // process-id namespace (a sandboxed or contained start of the game) every game is process 1, and the
  // reader's own view of the system names another process by the writer's id.
  const uint32_t owner = Base::Auxiliary::ReadLE32(mark + 2);
  return (m_bNoteClaimed && owner == m_NoteOwner) || m_Mapping.IsClaimHeldElsewhere(owner);
}

void CScriptToolInterfaceClient::ClearNoteMark(uint32_t owner) {
  if (!IsNote()) return;
  size_t length = 0;
  uint8_t* mark = NoteMarkOf(m_pView, &length);
  if (Base::Auxiliary::ReadLE32(mark + 2) == owner) std::memset(mark, 0, kNoteMarkSize);
}

void CScriptToolInterfaceClient::WriteCommandId(uint32_t id) {
  if (m_pView == nullptr) return;
  Base::Auxiliary::WriteLE32(m_pView + kCommandIdOffset, id);
}

void CScriptToolInterfaceClient::WriteAttached(bool flag) { _WriteFlag(kAttachedOffset, flag); }
void CScriptToolInterfaceClient::WriteEnded(bool flag) { _WriteFlag(kEndedOffset, flag); }
void CScriptToolInterfaceClient::WriteEnded2(bool flag) { _WriteFlag(kEnded2Offset, flag); }

}  // namespace VuskGameSDK4th::GameLibrary
