#include "adventure/script_tool_helper.h"

#include <random>

#include "base/appframe/app_initializer.h"
#include "base/auxiliary/debug_print.h"
#include "base/thread/global_critical_section.h"

namespace VuskGameSDK4th::GameLibrary {

namespace {

std::string& ProcessMappingName() {
  static std::string name = CScriptToolInterface::kMappingName;
  return name;
}

struct ProcessLink {
  CScriptToolHelper helper{ProcessMappingName()};
};

}  // namespace

CScriptToolHelper& CScriptToolHelper::GetInstance() {
  return Base::Thread::GetLazySingleton<ProcessLink>().helper;
}

void CScriptToolHelper::SetProcessMappingNameForTesting(const std::string& name) { ProcessMappingName() = name; }

CScriptToolHelper::CScriptToolHelper(std::string mappingName) : m_MappingName(std::move(mappingName)) {
  std::random_device random;
  m_NoteOwner = random() | 1u;
}

CScriptToolHelper::~CScriptToolHelper() {
  if (m_bAttached && m_Client->Lock()) {
    m_Client->ClearNoteMark(m_NoteOwner);
    m_Client->WriteEnded(true);
    m_Client->WriteEnded2(true);
    m_Client->Unlock();
  }
  m_Client.reset();
}

void CScriptToolHelper::Initialize() {
  std::vector<std::string> arguments;
  for (int i = 0; i < Base::AppFrame::CAppInitializer::GetArgCount(); ++i)
    arguments.push_back(Base::AppFrame::CAppInitializer::GetArg(i));
  Initialize(arguments);
}

void CScriptToolHelper::Initialize(const std::vector<std::string>& arguments) {
  if (m_bAttached) return;
  m_Arguments = arguments;
  // The block is made only for a run the tool started: an ordinary run leaves nothing behind that another
  // process could open, hold or fill.
  if (m_Arguments.size() < 2 || m_Arguments[1] != kExecuteArgument) return;
  m_Client = std::make_unique<CScriptToolInterfaceClient>(m_MappingName);
  if (!m_Client->Lock()) {
    m_Client.reset();
    return;
  }
  m_Client->WriteAttached(true);
  m_Client->Unlock();
  m_bAttached = true;
}

bool CScriptToolHelper::HasScriptList() const { return m_Arguments.size() > 2; }

std::string CScriptToolHelper::GetScriptArg(int i) const {
  const size_t index = static_cast<size_t>(i) + 2;
  return i >= 0 && index < m_Arguments.size() ? m_Arguments[index] : std::string();
}

int CScriptToolHelper::GetScriptArgCount() const {
  if (!HasScriptList()) return 0;
  int count = 0;
  while (!GetScriptArg(count).empty()) ++count;
  return count;
}

void CScriptToolHelper::NotifyScript(const std::string& name) {
  if (!m_bAttached || !m_Client->Lock()) return;
  m_Client->WriteScriptName(name);
  m_Client->WriteNoteMark(m_NoteOwner);
  m_Client->Unlock();
}

void CScriptToolHelper::NotifyCommand(uint32_t id) {
  if (!m_bAttached || !m_Client->Lock()) return;
  m_Client->WriteCommandId(id);
  m_Client->Unlock();
}

std::string CScriptToolHelper::GetRequestedScript() {
  if (!m_bAttached || !m_Client->Lock()) return std::string();
  std::string name = m_Client->ReadScriptName();
  const bool note = m_Client->IsNote();
  m_Client->Unlock();
  if (note) {
    Base::Auxiliary::DebugPrint(
        "The script tool's block names \"%s\" as a game's own note of the script it plays, not as a request\n",
        name.c_str());
    return std::string();
  }
  return name;
}

}  // namespace VuskGameSDK4th::GameLibrary
