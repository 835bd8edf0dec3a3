#include "adventure/script_command_control.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "adventure/script_read_checker.h"
#include "base/auxiliary/debug_print.h"
#include "base/auxiliary/little_endian.h"
#include "base/file/file.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

constexpr char kMagic[] = "VURERAZ_ADVSCRIPT2";
constexpr size_t kMagicBytes = 19;  // the 18 characters and a zero byte
constexpr size_t kFixedRecordBytes = 212;
constexpr size_t kStringsPerRecord = 33;
// The fewest bytes a record can take: its fixed part and 33 lengths.
constexpr size_t kMinRecordBytes = kFixedRecordBytes + kStringsPerRecord * 4;

// Reads the file's little-endian fields; any read past the end marks the whole file as unreadable.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  uint32_t U32() {
    if (m_size - m_pos < 4) {
      m_short = true;
      return 0;
    }
    const uint8_t* p = m_data + m_pos;
    m_pos += 4;
    return Base::Auxiliary::ReadLE32(p);
  }
  // A script string: its byte count includes a terminator, and the last byte counts as one whatever it
  // holds; the text also ends at an earlier zero byte, as the program's C strings did.
  std::string Text() {
    const uint32_t length = U32();
    if (m_short) return std::string();
    if (length > m_size - m_pos) {
      m_short = true;
      return std::string();
    }
    const char* start = reinterpret_cast<const char*>(m_data + m_pos);
    m_pos += length;
    if (length == 0) return std::string();
    const size_t text = length - 1;
    const void* zero = std::memchr(start, 0, text);
    return std::string(start, zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - start) : text);
  }
  size_t Left() const { return m_size - m_pos; }
  bool IsShort() const { return m_short; }
  void Skip(size_t n) { m_pos += std::min(n, Left()); }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  bool m_short = false;
};

}  // namespace

CScriptCommandControl::CScriptCommandControl(IScriptTranslatorFactory* factory) : m_pFactory(factory) {}

CScriptCommandControl::~CScriptCommandControl() = default;

void CScriptCommandControl::Clear() {
  m_BoundRuns = 0;
  m_bBoundTold = false;
  m_Commands.clear();
  m_FirstIndex.clear();
  m_MaxId = 0;
  m_Position = 0;
}

void CScriptCommandControl::ClearAll() {
  Clear();
  m_ScriptName.clear();
}

void CScriptCommandControl::SwapScript(CScriptCommandControl& other) noexcept {
  m_Commands.swap(other.m_Commands);
  std::swap(m_Position, other.m_Position);
  m_ScriptName.swap(other.m_ScriptName);
  m_FirstIndex.swap(other.m_FirstIndex);
  std::swap(m_MaxId, other.m_MaxId);
  std::swap(m_BoundRuns, other.m_BoundRuns);
  std::swap(m_bBoundTold, other.m_bBoundTold);
}

bool CScriptCommandControl::Load(const std::string& scriptName) {
  ClearAll();
  Base::File::CFile file;
  if (file.Load(scriptName.c_str()) != 1) return false;
  const uint32_t size = file.GetSize();
  if (size < kMagicBytes + 4 || size > kMaxFileSize) return false;
  std::vector<uint8_t> bytes(size);
  if (file.Read(bytes.data(), 1, size) != size) return false;
  file.Close();
  return LoadFromMemory(scriptName, bytes.data(), bytes.size());
}

bool CScriptCommandControl::LoadFromMemory(const std::string& scriptName, const uint8_t* data, size_t size) {
  ClearAll();
  if (data == nullptr || size < kMagicBytes + 4) return false;
  if (std::memcmp(data, kMagic, kMagicBytes) != 0) return false;
  Reader reader(data + kMagicBytes, size - kMagicBytes);
  const uint32_t count = reader.U32();
  // A count the file cannot hold is refused before anything is made for it.
  if (count > reader.Left() / kMinRecordBytes) return false;

  std::vector<std::unique_ptr<SCRIPT_COMMAND>> commands;
  commands.reserve(count);
  for (uint32_t n = 0; n < count; ++n) {
    auto command = std::make_unique<SCRIPT_COMMAND>();
    command->m_Id = reader.U32();
    command->m_Extra[0] = reader.U32();
    command->m_Extra[1] = reader.U32();
    command->m_Code = static_cast<int32_t>(reader.U32());
    for (int32_t& arg : command->m_Arg) arg = static_cast<int32_t>(reader.U32());
    command->m_NextId = reader.U32();
    for (uint32_t& branch : command->m_BranchId) branch = reader.U32();
    command->m_Text = reader.Text();
    for (std::string& text : command->m_Str) text = reader.Text();
    if (reader.IsShort()) return false;
    commands.push_back(std::move(command));
  }
  m_Commands = std::move(commands);
  m_FirstIndex.reserve(m_Commands.size());
  for (size_t i = 0; i < m_Commands.size(); ++i)
    if (m_Commands[i]->m_Id != 0) _Index(i);

  // Targets that name no command of the file end the script there. (Ids given below are not targets.)
  auto resolve = [this](uint32_t& target) {
    if (target != 0 && m_FirstIndex.count(target) == 0) target = 0;
  };
  for (auto& command : m_Commands) {
    resolve(command->m_NextId);
    for (uint32_t& branch : command->m_BranchId) resolve(branch);
  }
  // Records without an id get theirs only now that every id of the file is known, so a new id can never
  // repeat one that a later record carries.
  for (size_t i = 0; i < m_Commands.size(); ++i) {
    if (m_Commands[i]->m_Id != 0) continue;
    m_Commands[i]->m_Id = _MakeNewId();
    _Index(i);
  }
  SetPosition(kStartId);
  m_ScriptName = scriptName;
  return true;
}

void CScriptCommandControl::_Index(size_t index) {
  const uint32_t id = m_Commands[index]->m_Id;
  m_FirstIndex.emplace(id, index);  // keeps the first command of an id
  m_MaxId = std::max(m_MaxId, id);
}

uint32_t CScriptCommandControl::_MakeNewId() const {
  const uint32_t base = std::max<uint32_t>(m_MaxId, 2);
  if (base < CScriptReadChecker::kEndId - 1) return base + 1;
  uint32_t id = 3;
  while (m_FirstIndex.count(id) != 0) ++id;
  return id;
}

uint32_t CScriptCommandControl::AddCommand(const SCRIPT_COMMAND& command) {
  m_Commands.push_back(std::make_unique<SCRIPT_COMMAND>(command));
  if (m_Commands.back()->m_Id == 0) m_Commands.back()->m_Id = _MakeNewId();
  _Index(m_Commands.size() - 1);
  return m_Commands.back()->m_Id;
}

SCRIPT_COMMAND* CScriptCommandControl::FindCommand(uint32_t id) {
  if (id == 0) return nullptr;
  auto found = m_FirstIndex.find(id);
  return found != m_FirstIndex.end() ? m_Commands[found->second].get() : nullptr;
}

const SCRIPT_COMMAND* CScriptCommandControl::FindCommand(uint32_t id) const {
  return const_cast<CScriptCommandControl*>(this)->FindCommand(id);
}

uint32_t CScriptCommandControl::GetNextId(uint32_t id) const {
  const SCRIPT_COMMAND* command = FindCommand(id);
  return command != nullptr ? command->m_NextId : 0;
}

SCRIPT_COMMAND* CScriptCommandControl::SetPosition(uint32_t id) {
  auto found = id != 0 ? m_FirstIndex.find(id) : m_FirstIndex.end();
  m_Position = found != m_FirstIndex.end() ? found->second : m_Commands.size();
  return GetCurrentCommand();
}

SCRIPT_COMMAND* CScriptCommandControl::GetCurrentCommand() {
  return m_Position < m_Commands.size() ? m_Commands[m_Position].get() : nullptr;
}

uint32_t CScriptCommandControl::GetCurrentId() {
  SCRIPT_COMMAND* command = GetCurrentCommand();
  if (command == nullptr) return 0;
  if (command->m_Id == 0) {
    command->m_Id = _MakeNewId();
    _Index(m_Position);
  }
  return command->m_Id;
}

SCRIPT_COMMAND* CScriptCommandControl::GetCommandAt(int index) {
  return index >= 0 && static_cast<size_t>(index) < m_Commands.size() ? m_Commands[static_cast<size_t>(index)].get()
                                                                        : nullptr;
}

bool CScriptCommandControl::Execute(int& outId) {
  if (m_pFactory == nullptr || m_Commands.empty() || IsEnd()) return false;
  // The run after one that stopped at the bound notes the ids it runs, to name them should it stop there too.
  const bool trace = m_BoundRuns > 0 && !m_bBoundTold;
  if (trace) {
    m_BoundIds.clear();
    m_bMoreBoundIds = false;
  }
  if (!_Run(outId, trace)) {
    m_BoundRuns = 0;
    m_bBoundTold = false;
    return true;
  }
  if (m_BoundRuns < INT32_MAX) ++m_BoundRuns;
  if (trace) {
    // Frame after frame the script gives the game no wait: said once, until it waits or ends again.
    m_bBoundTold = true;
    std::sort(m_BoundIds.begin(), m_BoundIds.end());
    std::string ids;
    for (uint32_t id : m_BoundIds) ids += (ids.empty() ? "" : ", ") + std::to_string(id);
    if (m_bMoreBoundIds) ids += ", ...";
    Base::Auxiliary::DebugPrint(
        "CScriptCommandControl::Execute() %s のコマンド %s が待ちなしで回り続けています (フレームごとに上限の %d 個まで実行)",
        m_ScriptName.c_str(), ids.c_str(), kMaxCommandsPerExecute);
  }
  return true;
}

bool CScriptCommandControl::_Run(int& outId, bool trace) {
  for (int run = 0; run < kMaxCommandsPerExecute; ++run) {
    if (IsEnd()) return false;
    SCRIPT_COMMAND* command = m_Commands[m_Position].get();
    if (trace && std::find(m_BoundIds.begin(), m_BoundIds.end(), command->m_Id) == m_BoundIds.end()) {
      if (m_BoundIds.size() < kMaxNamedBoundIds)
        m_BoundIds.push_back(command->m_Id);
      else
        m_bMoreBoundIds = true;
    }
    int status = 2;
    if (command->m_Id != kStartId) {
      if (IScriptTranslator* translator = m_pFactory->Create(command->m_Code)) {
        status = translator->Execute(*command);
        m_pFactory->Release(translator);
      } else {
        Base::Auxiliary::DebugPrint("CScriptCommandControl::Execute() IScriptTranslatorFactory::Create()に失敗");
      }
    }
    outId = static_cast<int>(GetCurrentId());
    if (status == 4) continue;
    if (status != 1 && status != 2) return false;
    // The command may have moved the position; the next one follows the command that ran.
    const SCRIPT_COMMAND* next = FindCommand(command->m_NextId);
    if (next == nullptr) {
      m_Position = m_Commands.size();
      return false;
    }
    m_Position = m_FirstIndex.find(next->m_Id)->second;
    if (status == 1) return false;
  }
  return true;
}

}  // namespace VuskGameSDK4th::GameLibrary
